// Picture input by content: the first bytes choose the decoder, never the
// name. A BMP file on disk is read with pread, a piece of rows at a time;
// every other input is read whole into one heap block and decoded from
// memory.
#include "picture/image_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "picture/image_acquisition.h"
#include "picture/image_decoders.h"

namespace glim {

namespace {

// The longest signature looked at: "RIFF", a 32-bit size, "WEBP".
constexpr std::size_t SIGNATURE_BYTES = 12;
constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

enum class PictureFormat : std::uint8_t { UNKNOWN, BMP, PNG, JPEG, WEBP, PNM };

bool is_pnm_space(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The format of the first bytes; UNKNOWN when too few are there to tell.
PictureFormat format_of(std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    const std::uint8_t* b = bytes.data();
    if (n >= sizeof PNG_SIGNATURE && std::memcmp(b, PNG_SIGNATURE, sizeof PNG_SIGNATURE) == 0)
        return PictureFormat::PNG;
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return PictureFormat::JPEG;
    if (n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0)
        return PictureFormat::WEBP;
    if (n >= 3 && b[0] == 'P' && (b[1] == '2' || b[1] == '3' || b[1] == '5' || b[1] == '6') &&
        (is_pnm_space(b[2]) || b[2] == '#')) {
        return PictureFormat::PNM;
    }
    if (n >= 2 && b[0] == 'B' && b[1] == 'M') return PictureFormat::BMP;
    return PictureFormat::UNKNOWN;
}

// Closes a descriptor on every exit, unless it was handed on.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

// Reads up to `count` bytes into `out`, as many as come before the end;
// -1 on a read error.
std::int64_t read_fully(int fd, std::uint8_t* out, std::uint64_t count) {
    std::uint64_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, out + got, static_cast<std::size_t>(count - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::uint64_t>(n);
    }
    return static_cast<std::int64_t>(got);
}

// A whole input in one heap block.
struct InputBlock {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint64_t size = 0;
};

// Reads the descriptor to its end into `block`, growing it by doubling from
// `first` bytes. An input whose first bytes are no signature is
// FILE_NAME_ERROR at once, without the rest; one beyond MAX_INPUT_BYTES is
// FILE_SIZE_OVER.
ReadStatus read_whole(int fd, std::uint64_t first, InputBlock& block) {
    std::uint64_t capacity = first < SIGNATURE_BYTES ? SIGNATURE_BYTES : first;
    if (capacity > MAX_INPUT_BYTES + 1) capacity = MAX_INPUT_BYTES + 1;
    block.bytes.reset(new (std::nothrow) std::uint8_t[capacity]);
    if (!block.bytes) return ReadStatus::SYSTEM_ERROR;
    const std::int64_t head = read_fully(fd, block.bytes.get(), SIGNATURE_BYTES);
    if (head < 0) return ReadStatus::FILE_NAME_ERROR;
    block.size = static_cast<std::uint64_t>(head);
    if (format_of({block.bytes.get(), block.size}) == PictureFormat::UNKNOWN)
        return ReadStatus::FILE_NAME_ERROR;
    for (;;) {
        if (block.size == capacity) {
            if (capacity > MAX_INPUT_BYTES) return ReadStatus::FILE_SIZE_OVER;
            std::uint64_t larger = capacity * 2;
            if (larger > MAX_INPUT_BYTES + 1) larger = MAX_INPUT_BYTES + 1;
            std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[larger]);
            if (!grown) return ReadStatus::SYSTEM_ERROR;
            std::memcpy(grown.get(), block.bytes.get(), static_cast<std::size_t>(block.size));
            block.bytes = std::move(grown);
            capacity = larger;
        }
        const std::int64_t got = read_fully(fd, block.bytes.get() + block.size, capacity - block.size);
        if (got < 0) return ReadStatus::FILE_NAME_ERROR;
        if (got == 0) break;
        block.size += static_cast<std::uint64_t>(got);
    }
    if (block.size > MAX_INPUT_BYTES) return ReadStatus::FILE_SIZE_OVER;
    return ReadStatus::SUCCESS;
}

}  // namespace

namespace {

// Decodes a whole input read into `block`; a large picture decoded smaller
// keeps the block as its source, for its full resolution later.
ReadStatus load_kept_block(InputBlock& block, PixelPlane& plane, LargeImage* large) {
    const ReadStatus status =
        load_image_bytes({block.bytes.get(), static_cast<std::size_t>(block.size)}, plane, large);
    if (status == ReadStatus::SUCCESS && large != nullptr && large->reduction > 1) {
        large->source_block = std::move(block.bytes);
        large->memory.hold(large->block_bytes + large->source.size());
    }
    return status;
}

}  // namespace

ReadStatus load_bitmap_block(std::span<const std::uint8_t> block, PixelPlane& plane) {
    if (has_picture_signature(block)) return load_image_bytes(block, plane);
    return load_dib_block(block, ReadStatus::FILE_NAME_ERROR, plane);
}

bool has_picture_signature(std::span<const std::uint8_t> bytes) {
    const PictureFormat format = format_of(bytes);
    return format != PictureFormat::UNKNOWN && format != PictureFormat::BMP;
}

ReadStatus load_image_bytes(std::span<const std::uint8_t> bytes, PixelPlane& plane,
                            LargeImage* large) {
    const DarknessTarget target{plane, large};
    switch (format_of(bytes)) {
        case PictureFormat::BMP:
            return load_bmp_bytes(bytes, target);
        case PictureFormat::PNG:
            return read_png(bytes, target);
        case PictureFormat::JPEG:
            return read_jpeg(bytes, target);
        case PictureFormat::WEBP:
            return read_webp(bytes, target);
        case PictureFormat::PNM:
            return read_pnm(bytes, target);
        case PictureFormat::UNKNOWN:
            break;
    }
    return ReadStatus::FILE_NAME_ERROR;
}

ReadStatus load_image_file(const char* name, PixelPlane& plane, LargeImage* large) {
    if (name == nullptr) return ReadStatus::FILE_NAME_ERROR;
    const bool standard_input = std::strcmp(name, "-") == 0;
    Descriptor input;
    input.fd = standard_input ? dup(STDIN_FILENO) : open(name, O_RDONLY | O_CLOEXEC);
    if (input.fd < 0) return ReadStatus::FILE_NAME_ERROR;
    struct stat status_of_file {};
    if (fstat(input.fd, &status_of_file) != 0 || S_ISDIR(status_of_file.st_mode)) {
        return ReadStatus::FILE_NAME_ERROR;
    }

    const std::uint64_t first = 64 << 10;
    if (S_ISREG(status_of_file.st_mode) && !standard_input) {
        // A file on disk: a BMP file is read in place, any other is read
        // whole when it is not above the bound.
        std::array<std::uint8_t, SIGNATURE_BYTES> head{};
        const ssize_t got = pread(input.fd, head.data(), head.size(), 0);
        const std::span<const std::uint8_t> signature(head.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
        const PictureFormat format = format_of(signature);
        if (format == PictureFormat::BMP) {
            return load_bmp_descriptor(input.fd, static_cast<std::uint64_t>(status_of_file.st_size),
                                       DarknessTarget{plane, large});
        }
        if (format == PictureFormat::UNKNOWN) return ReadStatus::FILE_NAME_ERROR;
        // Any other file is read whole, as long as its size was when it was
        // opened (one that shrinks meanwhile reads short, its data ending early).
        const std::uint64_t size = static_cast<std::uint64_t>(status_of_file.st_size);
        if (size > MAX_FILE_BYTES) return ReadStatus::FILE_SIZE_OVER;
        if (large != nullptr) large->memory.hold(size);
        InputBlock block;
        block.bytes.reset(new (std::nothrow) std::uint8_t[size > 0 ? size : 1]);
        if (!block.bytes)
            return size > MAX_INPUT_BYTES ? ReadStatus::FILE_SIZE_OVER : ReadStatus::SYSTEM_ERROR;
        const std::int64_t taken = read_fully(input.fd, block.bytes.get(), size);
        if (taken < 0) return ReadStatus::FILE_NAME_ERROR;
        block.size = static_cast<std::uint64_t>(taken);
        return load_kept_block(block, plane, large);
    }
    InputBlock block;
    const ReadStatus status = read_whole(input.fd, first, block);
    if (status != ReadStatus::SUCCESS) return status;
    return load_kept_block(block, plane, large);
}

ReadStatus decode_full_resolution(LargeImage& large, PixelPlane& plane) {
    if (large.reduction <= 1) return ReadStatus::SUCCESS;
    const std::span<const std::uint8_t> source = large.source;
    // The smaller block goes; the source block is held beside the full block
    // while it is decoded.
    large.pixels.reset();
    large.memory.hold(large.source_block ? source.size() : 0);
    const DarknessTarget target{plane, &large, false};
    ReadStatus status = read_jpeg(source, target);
    if (status == ReadStatus::SUCCESS && large.width == 0) status = ReadStatus::FILE_SIZE_OVER;
    if (status != ReadStatus::SUCCESS) large.pixels.reset();
    large.source = {};
    large.source_block.reset();
    large.memory.hold(status == ReadStatus::SUCCESS ? large.block_bytes : 0);
    return status;
}

void rgba_to_darkness(const std::uint8_t* rgba, std::size_t count, std::uint8_t* darkness) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = rgba + 4 * i;
        darkness[i] = pixel_darkness(static_cast<std::uint8_t>(composite_on_white(p[2], p[3])),
                                     static_cast<std::uint8_t>(composite_on_white(p[1], p[3])),
                                     static_cast<std::uint8_t>(composite_on_white(p[0], p[3])));
    }
}

}  // namespace glim
