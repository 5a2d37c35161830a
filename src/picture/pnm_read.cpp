// PGM and PPM pictures, read here: binary (P5, P6) and plain text (P2, P3),
// samples of 1 or 2 bytes (maximum value up to 65535) scaled to 0..255, then
// darkness. The header is words and comments; one white-space byte ends it
// before binary samples. Data after the first picture is not looked at.
#include <memory>

#include "glim/status.h"
#include "picture/image_acquisition.h"
#include "picture/image_decoders.h"

namespace glim {

namespace {

constexpr std::uint32_t MAX_SAMPLE = 65535;
// A header number of more digits than this is larger than anything read.
constexpr std::uint32_t MAX_DIGITS = 9;

// Reads the header's words and the plain samples; `at` is the next byte.
struct PnmScanner {
    std::span<const std::uint8_t> bytes;
    std::size_t at;

    static bool is_space(std::uint8_t c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    // Skips white space and comments ('#' to the end of the line).
    void skip_space() {
        while (at < bytes.size()) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r') ++at;
            } else if (is_space(bytes[at])) {
                ++at;
            } else {
                return;
            }
        }
    }

    // The next decimal number: SUCCESS, FILE_SIZE_OVER when the bytes end
    // first, IMAGE_DATA_DAMAGED for a byte that is no digit. Leading zeros
    // count for nothing; numbers beyond MAX_DIGITS digits read as 10^9.
    ReadStatus number(std::uint32_t& value) {
        skip_space();
        if (at == bytes.size()) return ReadStatus::FILE_SIZE_OVER;
        value = 0;
        std::uint32_t digits = 0;  // counted from the first that is not a leading zero
        const std::size_t first = at;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
            if (digits > 0 || bytes[at] != '0') {
                if (digits < MAX_DIGITS)
                    value = value * 10 + static_cast<std::uint32_t>(bytes[at] - '0');
                ++digits;
            }
            ++at;
        }
        if (at == first) return ReadStatus::IMAGE_DATA_DAMAGED;
        if (digits > MAX_DIGITS) value = 1000000000;
        // A number ends at white space, a comment or the end.
        if (at < bytes.size() && !is_space(bytes[at]) && bytes[at] != '#')
            return ReadStatus::IMAGE_DATA_DAMAGED;
        return ReadStatus::SUCCESS;
    }
};

}  // namespace

ReadStatus read_pnm(std::span<const std::uint8_t> bytes, const DarknessTarget& target) {
    const bool binary = bytes[1] == '5' || bytes[1] == '6';
    const bool colour = bytes[1] == '3' || bytes[1] == '6';
    PnmScanner scanner{bytes, 2};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t maximum = 0;
    ReadStatus status = scanner.number(width);
    if (status == ReadStatus::SUCCESS) status = scanner.number(height);
    if (status != ReadStatus::SUCCESS) return status;
    if (!target.takes(width, height)) return ReadStatus::FILE_SIZE_OVER;
    status = scanner.number(maximum);
    if (status != ReadStatus::SUCCESS) return status;
    if (maximum == 0 || maximum > MAX_SAMPLE) return ReadStatus::IMAGE_DATA_DAMAGED;

    const std::uint32_t channels = colour ? 3 : 1;
    const std::size_t samples = std::size_t{width} * height * channels;
    const std::size_t sample_bytes = maximum > 255 ? 2 : 1;
    if (binary) {
        // One white-space byte after the maximum, then the samples; a comment
        // right after the maximum runs to its line end, which is that byte.
        if (scanner.at < bytes.size() && bytes[scanner.at] == '#') {
            while (scanner.at < bytes.size() && bytes[scanner.at] != '\n' &&
                   bytes[scanner.at] != '\r') {
                ++scanner.at;
            }
        }
        if (scanner.at == bytes.size()) return ReadStatus::FILE_SIZE_OVER;
        ++scanner.at;
        if (bytes.size() - scanner.at < samples * sample_bytes) return ReadStatus::FILE_SIZE_OVER;
    }
    const auto next_sample = [&](std::uint32_t& value) -> ReadStatus {
        if (!binary) return scanner.number(value);
        const std::uint8_t* p = bytes.data() + scanner.at;
        value = sample_bytes == 2 ? static_cast<std::uint32_t>(p[0] << 8 | p[1]) : p[0];
        scanner.at += sample_bytes;
        return ReadStatus::SUCCESS;
    };
    const std::size_t pixels = std::size_t{width} * height;
    // Plain samples take two bytes each but the last: a picture larger than the
    // plane gets its block only when the file can hold its samples.
    const bool large = width > MAX_PLANE_WIDTH || height > MAX_PLANE_HEIGHT;
    if (large && !binary && (bytes.size() - scanner.at + 1) / 2 < samples)
        return ReadStatus::FILE_SIZE_OVER;
    std::uint8_t* const darkness = target.rows(width, height);
    if (darkness == nullptr) return ReadStatus::FILE_SIZE_OVER;
    for (std::size_t i = 0; i < pixels; ++i) {
        std::array<std::uint32_t, 3> rgb{};
        for (std::uint32_t c = 0; c < channels; ++c) {
            std::uint32_t value = 0;
            status = next_sample(value);
            if (status != ReadStatus::SUCCESS) return status;
            if (value > maximum) return ReadStatus::IMAGE_DATA_DAMAGED;
            rgb[c] = (value * 255 + maximum / 2) / maximum;
        }
        if (!colour) rgb[1] = rgb[2] = rgb[0];
        darkness[i] = pixel_darkness(static_cast<std::uint8_t>(rgb[2]), static_cast<std::uint8_t>(rgb[1]),
                                         static_cast<std::uint8_t>(rgb[0]));
    }
    target.finish(width, height, colour ? 24 : 8);
    return ReadStatus::SUCCESS;
}

}  // namespace glim
