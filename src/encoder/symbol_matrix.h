// The finished symbol: function patterns, codeword placement, data mask and
// format information, from the data text of a WriteContext.
#pragma once

#include <cstdint>
#include <span>

#include "encoder/symbol_parameters.h"
#include "encoder/write_context.h"

// Writer statuses raised by the encoder.
constexpr Status MODE_INVALID = 1;
constexpr Status FORMAT_INVALID = 2;
constexpr Status DATA_TOO_LONG = 3;
constexpr Status DATA_INVALID = 4;

// Encodes context.text in context.mode as a symbol of context.format into
// *context.matrix and sets context.result->size. Status 0, 1 (mode above 4),
// 2 (format above 7), 4 (text or mode unsuitable), 3 (text too long).
[[nodiscard]] Status encode_symbol(WriteContext& context);
