// The reader's slice loop as glimsa runs it, with the checks every stage's
// result must pass: statuses the stages may return, the BinaryImage's spare
// bits clear, and on success a text NUL-terminated inside its 128 bytes, no
// longer than any symbol holds, with a version, level and correction count
// of the table and characters the version can carry.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_check.h"
#include "locate/binarize.h"
#include "read/read_image.h"

using namespace glim;
using enum glim::ReadStatus;

// The reader's correction limit by version and level code (99 for M1).
inline std::uint16_t reader_limit(std::uint16_t version, std::uint16_t level) {
    constexpr std::uint16_t LIMITS[8] = {0, 1, 2, 2, 3, 3, 4, 6};
    switch (version) {
        case 1:
            return LIMITS[0];
        case 2:
            return LIMITS[1 + level];
        case 3:
            return LIMITS[3 + level];
        default:
            return LIMITS[5 + level];
    }
}

// The checks on each slice as the reader core runs it: statuses the stages
// may return, and the BinaryImage's spare bits clear.
inline void check_binarized(void*, const ReadContext& context, ReadStatus status) {
    if (context.image_width == 0 || context.image_height == 0) {
        FUZZ_CHECK(status == IMAGE_SIZE_INVALID);
    } else if (context.image_width <= 2 * REGION_INSET || context.image_height <= 2 * REGION_INSET) {
        FUZZ_CHECK(status == REGION_INVALID);
    } else {
        FUZZ_CHECK(status == SUCCESS);
    }
    if (status != SUCCESS) return;
    // The bits beyond the region's width in each row's last byte stay 0.
    const std::uint32_t stride = (context.region_width + 7u) / 8u;
    const std::uint32_t spare = stride * 8u - context.region_width;
    if (spare > 0) {
        const std::uint8_t spare_mask = static_cast<std::uint8_t>((1u << spare) - 1u);
        for (std::uint32_t r = 0; r < context.region_height; ++r) {
            FUZZ_CHECK((context.binary_image[r * stride + stride - 1] & spare_mask) == 0);
        }
    }
}

inline void check_attempted(void*, const ReadContext&, ReadStatus status) {
    FUZZ_CHECK(status == SUCCESS || (status >= FINDER_NOT_FOUND && status <= ORIENTATION_UNKNOWN) ||
               status == FORMAT_UNCORRECTABLE || status == DATA_UNCORRECTABLE ||
               status == DATA_ERROR);
}

// Reads the plane of `width` x `height` darkness bytes through the reader
// core (one slice only when `single_slice`, as for a 1-bit image) and checks
// every slice and the outcome.
inline ReadStatus checked_read(const std::uint8_t* pixels, std::uint16_t width,
                               std::uint16_t height, bool single_slice) {
    static const ZeroedBlock<ReadWorkspace> workspace = allocate_zeroed<ReadWorkspace>();
    // Exactly the reader's buffer, so that a write past its 128 bytes is caught.
    std::unique_ptr<char[]> text(new char[READ_TEXT_SIZE]);
    SymbolInfo info{};
    const SliceHook hook{check_binarized, check_attempted, nullptr};
    const PlaneView plane{pixels, width, height, single_slice};
    const ReadStatus status =
        read_plane(*workspace, plane, std::span<char>(text.get(), READ_TEXT_SIZE), info, &hook)
            .status;
    if (status != SUCCESS) return status;

    const void* end = std::memchr(text.get(), 0, READ_TEXT_SIZE);
    FUZZ_CHECK(end != nullptr);
    // The densest stream, 35 digits of M4-L, is the longest text any symbol holds.
    FUZZ_CHECK(static_cast<const char*>(end) - text.get() <= 35);
    FUZZ_CHECK(info.version >= 1 && info.version <= 4);
    if (info.version == 1) {
        FUZZ_CHECK(info.ec_level == 99);
    } else {
        FUZZ_CHECK(info.ec_level <= (info.version == 4 ? 2 : 1));
    }
    FUZZ_CHECK(info.corrected <= reader_limit(info.version, info.ec_level));
    FUZZ_CHECK(info.used_percent <= 100);
    // M1 holds digits only, M2 digits and the alphanumeric set.
    constexpr const char* ALPHANUMERIC_SET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    for (const char* c = text.get(); *c != 0; ++c) {
        if (info.version == 1) FUZZ_CHECK(*c >= '0' && *c <= '9');
        if (info.version == 2) FUZZ_CHECK(std::strchr(ALPHANUMERIC_SET, *c) != nullptr);
    }
    return SUCCESS;
}
