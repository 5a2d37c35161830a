// The clipboard's bitmap: the writer's rendered symbol put on it as CF_DIB,
// and the CF_DIB block loaded into the reader's darkness plane.
#pragma once

#include "encode/render/bitmap_render.h"
#include "picture/image_acquisition.h"
#include "symbol/reader_status.h"
#include "symbol/writer_status.h"

namespace glim {

// Puts the rendered bitmap (image_format 1) on the clipboard as CF_DIB: the
// buffer without its 14-byte file header. Status 0 or 131.
[[nodiscard]] Status copy_bitmap_to_clipboard(const WriteContext& context);

// Status 0, 131 (clipboard unusable, no accepted bitmap), 122 (too large or the
// block shorter than its rows), 123 (damaged runs or picture data). A block
// holding a PNG file (a desktop's image/png offer) is read as that picture.
[[nodiscard]] Status load_clipboard_dib(PixelPlane& plane);

}  // namespace glim
