// The status every fallible operation returns: 0 is success, anything else
// is a code of the program's status list (reader_status.h, writer_status.h).
#pragma once

#include <cstdint>

namespace glim {

using Status = std::uint16_t;

}  // namespace glim
