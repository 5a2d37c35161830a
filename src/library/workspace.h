// The public Workspace as the library's face holds it, and the read of a
// loaded picture that read() and grade() share.
#pragma once

#include <array>
#include <cstddef>

#include "encode/render/symbol_file.h"
#include "glim/read.h"
#include "picture/large_image.h"
#include "picture/pixel_plane.h"
#include "read/read_image.h"

namespace glim {

// Everything one read needs, in one zeroed block: the reader core's storage
// and the plane a picture is loaded into.
struct Workspace {
    ReadWorkspace read;
    PixelPlane plane;
    std::size_t mapped_length;  // how the block was had, for its release
    // Set while read_all (or the finder windows' last chance) reads: its
    // reads take no finder windows of their own.
    bool every_symbol;
};

// What read_all wants of a read besides its result: whether the position
// came from the grid of the try that read (`exact`; not the grid the loop
// located, which a pass without a grid of its own leaves), and on a failure
// the finder the loop located (`finder`, its corners in the picture).
struct ReadNotes {
    bool exact;
    bool finder;
    std::array<PicturePoint, 4> finder_corners;
};

// The last chance of a read of a plane-sized picture that every pass
// failed: the plane's finder-like spots, each read in a window of its own
// as read_all reads them; SUCCESS with the first symbol read in `result`
// (its pass FINDER_WINDOWS), else the plane's failure left as it was. The
// plane is the same after.
ReadStatus read_finder_windows_of_plane(Workspace& workspace, const ReaderOptions& options,
                                        ReadResult& result);

// A file the library built, handed to a caller's buffer: its length in
// `size` always, its bytes in `out` when they fit (else OUTPUT_TOO_SHORT).
[[nodiscard]] WriteStatus copy_out(const FileBytes& file, std::span<std::uint8_t> out,
                                   std::uint32_t& size);

// Reads the plane (or the large picture) a loader has just filled, or
// reports the loader's status, into `result`; `notes` when given.
ReadStatus read_loaded(Workspace& workspace, ReadStatus loaded, LargeImage& large,
                       const ReaderOptions& options, ReadResult& result,
                       ReadNotes* notes = nullptr);

}  // namespace glim
