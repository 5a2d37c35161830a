// The clipboard's bitmap: glimko's rendered symbol put on it as CF_DIB, and
// the CF_DIB block read by the library for glimsa.
#pragma once

#include <cstdint>
#include <span>

#include "glim/read.h"

namespace glim {

// Puts a BMP file's bitmap on the clipboard as CF_DIB: the file without its
// 14-byte file header. 0, or CLIPBOARD_ERROR (131).
[[nodiscard]] std::uint16_t copy_bitmap_to_clipboard(std::span<const std::uint8_t> bmp);

// Reads the clipboard's bitmap with `workspace` into `result`: the code of
// read_dib's status, or CLIPBOARD_ERROR (131) when the clipboard is unusable
// or holds no bitmap the reader takes (a block read_dib calls no picture).
// result.status holds read_dib's status, or FILE_NAME_ERROR for 131.
[[nodiscard]] std::uint16_t read_clipboard_bitmap(Workspace& workspace, ReadResult& result,
                                                  const ReaderOptions& options = {});

// Every symbol of the clipboard's bitmap (read_dib_all) into `results`, the
// count in `found`: 0 when one was read, else as read_clipboard_bitmap.
[[nodiscard]] std::uint16_t read_clipboard_bitmap_all(Workspace& workspace,
                                                      std::span<ReadResult> results,
                                                      std::uint16_t& found);

}  // namespace glim
