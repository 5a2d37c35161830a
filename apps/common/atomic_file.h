// Output files written whole or not at all: a temporary file beside the final
// one, flushed to disk and renamed over it, so that the name shows the old
// file or the new one and never a part of either. Names that are not plain
// files (devices, pipes) are written in place.
#pragma once

#include <cstdint>
#include <span>

namespace glim {

enum class OutputResult : std::uint8_t {
    WRITTEN = 0,       // the name holds all the bytes
    NAME_REFUSED = 1,  // nothing written: a missing or unusable folder, a folder, a
                       // link in a shared folder that may not be followed, a loop
    WRITE_FAILED = 2,  // the bytes could not be written whole; an old file is as it was
};

// Writes `bytes` under `name`.
//  - A plain file, or a new name, is replaced atomically. A new file gets mode
//    0666 less the umask; a replaced one keeps its read, write and execute bits
//    (and, where the user may give them, its owner and group).
//  - A symbolic link is followed, hop by hop: its final target is replaced and
//    the link stays. A link in a sticky folder that others may write, owned
//    neither by the user nor by the folder's owner, is refused (NAME_REFUSED),
//    whether or not the kernel's own guard is on.
//  - A device, a FIFO or a socket, directly or through links, is opened and
//    written in place, as is a plain file whose folder takes no new file.
// SIGHUP, SIGINT and SIGTERM during the write remove the temporary file before
// the program ends.
[[nodiscard]] OutputResult write_output_file(const char* name, std::span<const std::uint8_t> bytes);

}  // namespace glim
