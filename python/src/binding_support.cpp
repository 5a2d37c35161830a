// The binding's stand-ins: status texts in a table, the format search as a
// loop over encode, picture bytes through an in-memory file, the text
// decoding and the pass name from the read's summary.
#include "binding_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdio>

namespace glim::python {

namespace {

struct StatusText {
    Status status;
    std::string_view english;
};

// Rows: the writer's codes and their English texts.
constexpr std::array<StatusText, 7> WRITE_TEXTS{{
    {write_status::MODE_INVALID, "the mode is not one of 0 to 4"},
    {write_status::FORMAT_INVALID, "the format is not one of 0 to 7"},
    {write_status::DATA_TOO_LONG, "too much data for the format"},
    {write_status::DATA_INVALID,
     "the data holds a character that the mode or the format cannot encode"},
    {write_status::BIT_COUNT_INVALID, "the bits per pixel are not 1, 4, 8 or 24"},
    {write_status::MODULE_PIXELS_INVALID, "the module size is not 3 to 22 pixels"},
    {write_status::SYSTEM_ERROR, "out of memory"},
}};

// Rows: the reader's codes and their English texts.
constexpr std::array<StatusText, 13> READ_TEXTS{{
    {read_status::FINDER_NOT_FOUND, "no finder pattern found"},
    {read_status::FINDER_UNCONFIRMED, "the finder pattern could not be confirmed"},
    {read_status::ANGLE_UNCORRECTABLE, "the symbol's angle could not be corrected"},
    {read_status::ORIENTATION_UNKNOWN, "the symbol's orientation could not be found"},
    {read_status::FORMAT_UNCORRECTABLE, "the format information cannot be corrected"},
    {read_status::DATA_UNCORRECTABLE, "the data cannot be corrected"},
    {read_status::DATA_ERROR, "the data does not fit the symbol"},
    {read_status::BIT_STREAM_ERROR, "the data cannot be turned into text"},
    {read_status::IMAGE_SIZE_INVALID, "the image size is out of range"},
    {read_status::REGION_INVALID, "the region is not inside the image"},
    {read_status::FILE_NAME_ERROR, "cannot open the image"},
    {read_status::FILE_SIZE_OVER, "the image is too large or its data too short"},
    {read_status::SYSTEM_ERROR, "out of memory"},
}};

template <std::size_t N>
std::string_view text_of(const std::array<StatusText, N>& table, Status status) {
    if (status == 0) return "success";
    for (const StatusText& row : table) {
        if (row.status == status) return row.english;
    }
    return "unknown status";
}

// Formats in the order the search tries them: by version, and within a
// version from the highest error correction level down.
constexpr std::array<Format, 8> SMALLEST_FIRST{Format::M1,   Format::M2_M, Format::M2_L,
                                               Format::M3_M, Format::M3_L, Format::M4_Q,
                                               Format::M4_M, Format::M4_L};

// The length of the valid UTF-8 sequence at text[i] (no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0; control characters count as one.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    std::size_t length = 0;
    unsigned char low = 0x80;  // bounds of the second byte
    unsigned char high = 0xBF;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (at(i + 1) < low || at(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string_view write_message(Status status) {
    return text_of(WRITE_TEXTS, status);
}

std::string_view read_message(Status status) {
    return text_of(READ_TEXTS, status);
}

Status encode_smallest(std::span<const std::uint8_t> text, Mode mode, Symbol& symbol) {
    Status status = write_status::SUCCESS;
    for (const Format format : SMALLEST_FIRST) {
        status = encode(text, mode, format, symbol);
        // Too long for this format, or a mode it lacks: the next one may hold it.
        if (status != write_status::DATA_TOO_LONG && status != write_status::DATA_INVALID) break;
    }
    return status;
}

Status read_image_bytes(Workspace& workspace, std::span<const std::uint8_t> bytes,
                        ReadResult& result) {
    result = ReadResult{};
    // Only BMP files are taken; the loader reads them from an in-memory file,
    // exactly as it reads a file on disk.
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') {
        result.status = read_status::FILE_NAME_ERROR;
        return result.status;
    }
    const int fd = memfd_create("glim-image", MFD_CLOEXEC);
    if (fd < 0) {
        result.status = read_status::SYSTEM_ERROR;
        return result.status;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    if (written < bytes.size()) {
        close(fd);
        result.status = read_status::SYSTEM_ERROR;
        return result.status;
    }
    std::array<char, 40> path{};
    std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", fd);
    const Status status = read_file(workspace, path.data(), result);
    close(fd);
    return status;
}

std::string decoded_text(const ReadResult& result) {
    const std::string_view text = result.text_view();
    std::string out;
    out.reserve(text.size() * 2);
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = utf8_sequence(text, i);
        if (length != 0) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        // U+0080..U+00FF as two bytes of UTF-8.
        const auto byte = static_cast<unsigned char>(text[i]);
        out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        ++i;
    }
    return out;
}

std::string pass_name(const ReadResult& result) {
    return "slice " + std::to_string(result.slices - 1);
}

bool has_feature(std::string_view) {
    return false;
}

Status render(const Symbol& symbol, Output output, const BmpSettings& settings, bool plain,
              std::string& out) {
    if (output != Output::BMP || plain) return write_status::SYSTEM_ERROR;
    // A size of 0 leaves `out` empty, and render_bmp gives the settings' status.
    out.assign(bmp_size(symbol, settings), '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
    const Status status = render_bmp(symbol, settings, std::span<std::uint8_t>(bytes, out.size()));
    if (status != 0) out.clear();
    return status;
}

}  // namespace glim::python
