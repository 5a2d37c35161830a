// The public Workspace as the library's face holds it, and the read of a
// loaded picture that read() and grade() share.
#pragma once

#include <array>
#include <cstddef>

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

// Reads the plane (or the large picture) a loader has just filled, or
// reports the loader's status, into `result`; `notes` when given.
ReadStatus read_loaded(Workspace& workspace, ReadStatus loaded, LargeImage& large,
                       const ReaderOptions& options, ReadResult& result,
                       ReadNotes* notes = nullptr);

}  // namespace glim
