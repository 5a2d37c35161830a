// How a test failure shows the library's statuses: the code and its English
// text rather than the bytes of the enumeration.
#pragma once

#include <ostream>

#include "glim/status.h"

namespace glim {

inline void PrintTo(ReadStatus status, std::ostream* out) {
    *out << code(status) << " (" << english(status) << ")";
}

inline void PrintTo(WriteStatus status, std::ostream* out) {
    *out << code(status) << " (" << english(status) << ")";
}

}  // namespace glim
