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
//  - The name is resolved once, on descriptors: each folder is opened from the
//    one before it, never through a link, and the file is looked at, made and
//    renamed through its folder's descriptor, so no name swapped meanwhile
//    sends the write elsewhere.
//  - A plain file, or a new name, is replaced atomically. A new file gets mode
//    0666 less the umask; a replaced one keeps its read, write and execute bits
//    (and, where the user may give them, its owner and group).
//  - A symbolic link is followed, hop by hop: its final target is replaced and
//    the link stays. A link in a sticky folder that others may write, owned
//    neither by the user nor by the folder's owner, is refused (NAME_REFUSED),
//    whether or not the kernel's own guard is on; so is a file or a FIFO there
//    of such another user.
//  - A device, a FIFO or a socket, directly or through links, is opened and
//    written in place, as is a plain file whose folder takes no new file;
//    only when it is still what was looked at.
//  - A name that stands for one of the program's descriptors (/dev/stdout,
//    /dev/fd/N, /proc/self/fd/N) is written to that descriptor where it
//    stands, in its own mode: a file opened for appending is appended to.
// The new file is made unnamed and named only once it is whole, so a run
// ended at any moment leaves no temporary file (SIGKILL, which nothing holds
// off, only between the two calls that name it and rename it over an old
// file); where the file system makes no unnamed file, a named temporary is
// removed by every ending signal that can be caught.
[[nodiscard]] OutputResult write_output_file(const char* name, std::span<const std::uint8_t> bytes);

// Why the last write_output_file refused its name, where the name alone does
// not tell (a planted link or file, a descriptor not open for writing); "" else.
[[nodiscard]] const char* output_refusal_cause();

}  // namespace glim
