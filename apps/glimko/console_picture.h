// The console picture of a finished symbol: one line of full-width characters
// per module row, without quiet zone, and the maker's word under it.
#pragma once

#include "glim/encode.h"

namespace glim {

// Prints "\n", then for each module row "　　" and ■ (dark) or 　 (light) per
// module (under a UTF-8 locale "  " and "██" or "  "), then "\n",
// "　　Ｖｅｓｋ\n", "\n", for a symbol of side 0..17.
void print_module_matrix(const Symbol& symbol);

}  // namespace glim
