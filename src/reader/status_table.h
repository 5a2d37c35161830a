// The reader's statuses and their messages, as code page 932 bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "symbology/symbol_parameters.h"

namespace glim {

constexpr Status COMMAND_PARAMETER_ERROR = 101;

// The message line of a status of the reader's table ("    <code>:<text>\n"
// in CP932 bytes), or an empty view for 0 and for any status not in the table.
[[nodiscard]] std::string_view status_message(Status status);

}  // namespace glim
