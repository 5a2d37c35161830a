// Helpers of the end-to-end tests: processes, files, BMP bytes, drawn symbols
// and the in-process slice loop (see e2e_support.h).
#include "e2e/e2e_support.h"


#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "encode/symbol_matrix.h"
#include "encode/write_context.h"
#include "locate/binarize.h"
#include "locate/read_attempt.h"
#include "picture/image_acquisition.h"
#include "read/read_image.h"
#include "support/write_symbol.h"
#include "symbol/bmp_layout.h"

using namespace glim;

namespace e2e {

// Truncation drops what the path held before, so a test can write one name again and again, as the
// damage tests do with damaged.bmp, without a longer earlier file leaving its tail behind.
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// `name` is the bare case name, with no folder and no suffix. When read_file gives no bytes the
// result is an empty string, which the damage test rules out before it compares.
std::string golden_report(const std::string& name) {
    const std::vector<std::uint8_t> bytes =
        read_file(std::string(GLIM_TEST_DATA) + "/golden/e2e/" + name + ".out");
    return std::string(bytes.begin(), bytes.end());
}

// A name with a slash is tested as it stands; any other is looked up in the PATH folders in their
// order, and the first executable hit wins. An empty string means not found.
std::string find_tool(const std::string& name) {
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    if (path == nullptr) return "";
    std::string all(path);
    std::size_t start = 0;
    // With PATH "/a:/b" (size 5), `start` goes 0, 3, 6 and the loop ends after the last folder,
    // which has no colon behind it and so takes `all.size()` as its end.
    while (start <= all.size()) {
        std::size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        const std::string candidate = all.substr(start, end - start) + "/" + name;
        // An empty PATH entry would turn the candidate into "/" + name, a file in the root folder,
        // so it is passed over.
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// ---------------------------------------------------------------- BMP bytes

namespace {

// The weights add up to 100, so a pixel with three equal channels keeps its value and white stays
// 255.
std::uint8_t grey_of(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    return static_cast<std::uint8_t>((blue * 33 + green * 34 + red * 33) / 100);
}

// BMP rows are padded to whole 32-bit words: 13 pixels of 24 bits are 312 bits, (312 + 31) / 32 =
// 10 words, 40 bytes for 39 bytes of pixels.
std::size_t row_stride(int width, int bit_count) {
    return static_cast<std::size_t>((width * bit_count + 31) / 32) * 4;
}

}  // namespace

// Reads uncompressed BMPs of 1, 4, 8 or 24 bits into grey values with the top row first, whichever
// way the file stores its rows. `image` is not touched until the header checks have passed, so a
// false result leaves it as it was.
bool decode_bmp(const std::vector<std::uint8_t>& file, GreyImage& image) {
    if (file.size() < FILE_HEADER_SIZE + INFO_HEADER_SIZE || file[0] != 'B' || file[1] != 'M') return false;
    const std::uint8_t* info = file.data() + FILE_HEADER_SIZE;
    const std::int32_t width = get_i32(info + BI_WIDTH);
    const std::int32_t height = get_i32(info + BI_HEIGHT);
    const int bit_count = get_u16(info + BI_BIT_COUNT);
    const std::uint32_t info_size = get_u32(info + BI_SIZE);
    if (width <= 0 || height == 0 || get_u32(info + BI_COMPRESSION) != 0) return false;
    if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 24) return false;
    const int rows = height < 0 ? -height : height;
    // The palette follows the info header, whose length is taken from the file, so headers longer
    // than INFO_HEADER_SIZE work too.
    const std::size_t palette_at = FILE_HEADER_SIZE + info_size;
    const std::size_t data_at = get_u32(file.data() + BF_OFF_BITS);
    const std::size_t stride = row_stride(width, bit_count);
    if (data_at + stride * static_cast<std::size_t>(rows) > file.size()) return false;
    std::array<std::uint8_t, 256> palette{};
    if (bit_count != 24) {
        std::uint32_t entries = get_u32(info + BI_CLR_USED);
        // Zero used colours means a full table in a BMP, 16 entries for 4 bits; a count above that
        // is cut to the same number, which keeps `i` within the 256 places of `palette`.
        if (entries == 0 || entries > (1U << bit_count)) entries = 1U << bit_count;
        // The table also ends where the pixel data begins; entries not reached stay 0, black.
        for (std::uint32_t i = 0; i < entries && palette_at + 4 * i + 3 <= data_at; ++i) {
            const std::uint8_t* e = file.data() + palette_at + 4 * i;
            palette[i] = grey_of(e[0], e[1], e[2]);
        }
    }
    image.width = width;
    image.height = rows;
    image.grey.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows), 0);
    for (int r = 0; r < rows; ++r) {
        // A positive height means the bottom row comes first: with 3 rows, stored row 0 is picture
        // row 2.
        const int y = height < 0 ? r : rows - 1 - r;
        const std::uint8_t* row = file.data() + data_at + stride * static_cast<std::size_t>(r);
        for (int x = 0; x < width; ++x) {
            std::uint8_t g = 0;
            switch (bit_count) {
                // The leftmost pixel sits in the highest bit: x = 10 is byte 1, shifted right by
                // 5. With 4 bits, the even x has the high half of the byte.
                case 1: g = palette[(row[x / 8] >> (7 - x % 8)) & 1]; break;
                case 4: g = palette[(x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 15]; break;
                case 8: g = palette[row[x]]; break;
                default: g = grey_of(row[3 * x], row[3 * x + 1], row[3 * x + 2]); break;
            }
            image.grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = g;
        }
    }
    return true;
}

// The counterpart of decode_bmp, with a grey ramp as palette. Compression and the used-colour
// count are never written: the zero fill leaves them 0, which stands for uncompressed pixels and a
// full palette.
std::vector<std::uint8_t> encode_bmp(const GreyImage& image, int bit_count, bool top_down) {
    // Four bytes for each of the 2^bit_count entries: 4 << 4 = 64 for 4 bits.
    const std::size_t palette_bytes = bit_count == 24 ? 0 : 4U << bit_count;
    const std::size_t stride = row_stride(image.width, bit_count);
    const std::size_t data_at = FILE_HEADER_SIZE + INFO_HEADER_SIZE + palette_bytes;
    std::vector<std::uint8_t> file(data_at + stride * static_cast<std::size_t>(image.height), 0);
    file[0] = 'B';
    file[1] = 'M';
    put_u32(file.data() + BF_SIZE, static_cast<std::uint32_t>(file.size()));
    put_u32(file.data() + BF_OFF_BITS, static_cast<std::uint32_t>(data_at));
    std::uint8_t* info = file.data() + FILE_HEADER_SIZE;
    put_u32(info + BI_SIZE, INFO_HEADER_SIZE);
    put_i32(info + BI_WIDTH, image.width);
    put_i32(info + BI_HEIGHT, top_down ? -image.height : image.height);
    put_u16(info + BI_PLANES, 1);
    put_u16(info + BI_BIT_COUNT, static_cast<std::uint16_t>(bit_count));
    std::uint8_t* palette = info + INFO_HEADER_SIZE;
    const std::uint32_t entries = bit_count == 24 ? 0 : 1U << bit_count;
    for (std::uint32_t i = 0; i < entries; ++i) {
        // The ramp spans black to white at every depth: 0 and 255 for 1 bit, steps of 17 up to 15
        // * 17 = 255 for 4 bits, the index itself for 8.
        const std::uint32_t level = bit_count == 1 ? i * 255 : bit_count == 4 ? i * 17 : i;
        palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<std::uint8_t>(level);
    }
    for (int y = 0; y < image.height; ++y) {
        const int stored = top_down ? y : image.height - 1 - y;
        std::uint8_t* row = file.data() + data_at + stride * static_cast<std::size_t>(stored);
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t g = image.at(x, y);
            switch (bit_count) {
                case 1:
                    // Pixels are OR-ed into their byte, here and for 4 bits, which relies on the
                    // buffer starting at zero.
                    if (g >= 128) row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
                    break;
                case 4: {
                    // Rounds to the nearest ramp step: grey 100 gives 108 / 17 = 6, which reads
                    // back as 102, and 255 gives 15.
                    const auto index = static_cast<std::uint8_t>((g + 8) / 17);
                    row[x / 2] = static_cast<std::uint8_t>(row[x / 2] | (x % 2 == 0 ? index << 4 : index));
                    break;
                }
                case 8: row[x] = g; break;
                default: row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = g; break;
            }
        }
    }
    return file;
}

// Expects a positive height. The picture stays the same because the row order and the sign of the
// height change together; header and palette bytes are otherwise kept.
std::vector<std::uint8_t> to_top_down(const std::vector<std::uint8_t>& bottom_up) {
    std::vector<std::uint8_t> file = bottom_up;
    std::uint8_t* info = file.data() + FILE_HEADER_SIZE;
    const std::int32_t height = get_i32(info + BI_HEIGHT);
    const int bit_count = get_u16(info + BI_BIT_COUNT);
    const std::size_t stride = row_stride(get_i32(info + BI_WIDTH), bit_count);
    const std::size_t data_at = get_u32(file.data() + BF_OFF_BITS);
    // Half the rows are enough, as each swap places two; in an odd height the middle row stays
    // where it is.
    for (std::int32_t r = 0; r < height / 2; ++r) {
        std::swap_ranges(file.begin() + static_cast<std::ptrdiff_t>(data_at + stride * static_cast<std::size_t>(r)),
                         file.begin() + static_cast<std::ptrdiff_t>(data_at + stride * static_cast<std::size_t>(r + 1)),
                         file.begin() + static_cast<std::ptrdiff_t>(data_at + stride * static_cast<std::size_t>(height - 1 - r)));
    }
    put_i32(info + BI_HEIGHT, -height);
    return file;
}

// ---------------------------------------------------------------- drawing

GreyImage draw_symbol(const ModuleMatrix& matrix, int side, double module_x, double module_y,
                      double degrees, int quiet, int margin, double keystone) {
    // Drawing goes backwards: each picture pixel is split into 16 sample points, each point is
    // carried back through turn and slant to a module, and the share of dark samples sets the
    // grey. This leaves no gaps at any angle and gives soft edges.
    const double pi = std::acos(-1.0);
    const double angle = degrees * pi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double w = (side + 2 * quiet) * module_x;
    const double h = (side + 2 * quiet) * module_y;
    GreyImage image;
    // The bounding box of the turned symbol with its quiet zone. Unturned, side 11 with quiet 2
    // and 6-pixel modules gives 15 * 6 = 90, plus the margin on both sides.
    image.width = static_cast<int>(std::ceil(std::fabs(w * c) + std::fabs(h * s))) + 2 * margin;
    image.height = static_cast<int>(std::ceil(std::fabs(w * s) + std::fabs(h * c))) + 2 * margin;
    image.grey.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 255);
    const double cx = image.width / 2.0;
    const double cy = image.height / 2.0;
    constexpr int SUB = 4;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            int dark = 0;
            for (int j = 0; j < SUB; ++j) {
                for (int i = 0; i < SUB; ++i) {
                    const double px = x + (i + 0.5) / SUB - cx;
                    const double py = y + (j + 0.5) / SUB - cy;
                    // Undo the clockwise turn, then move to the symbol's corner.
                    const double x_seen = px * c + py * s + w / 2.0;
                    const double y_seen = -px * s + py * c + h / 2.0;
                    // The slant undone: the seen point (X, Y) of symbol point
                    // (u, v) is X = w/2 + (u - w/2) / d, Y = v / d with
                    // d = 1 + a (h - v) / h, and the top edge's d is 1 / (1 - keystone).
                    const double a = keystone / (1.0 - keystone);
                    // `v` comes first because the scale of `u` depends on it; it is Y = v / d
                    // solved for v. The edges stay put (0 gives 0, h gives h), and keystone 0
                    // makes `a` 0 and leaves the point unchanged. Keystone must stay below 1, or
                    // `a` divides by zero.
                    const double v = y_seen * (1.0 + a) / (1.0 + a * y_seen / h);
                    const double u = w / 2.0 + (x_seen - w / 2.0) * (1.0 + a * (h - v) / h);
                    // floor rather than a plain cast: with no quiet zone, a point at -0.5 modules
                    // must become -1 and fall outside, where a cast would give 0 and paint it as
                    // part of the first module.
                    const int mx = static_cast<int>(std::floor(u / module_x)) - quiet;
                    const int my = static_cast<int>(std::floor(v / module_y)) - quiet;
                    if (mx >= 0 && my >= 0 && mx < side && my < side &&
                        module_at(matrix, static_cast<std::uint16_t>(mx), static_cast<std::uint16_t>(my)) == 1) {
                        ++dark;
                    }
                }
            }
            // Half of SUB * SUB is added to round: 8 dark samples give (2040 + 8) / 16 = 128 and
            // so grey 127, 16 give 0, none gives 255.
            image.grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(255 - (255 * dark + SUB * SUB / 2) / (SUB * SUB));
        }
    }
    return image;
}

// `format` must be 0..7, in the order of FORMAT_NAMES; formats of the same M number share a side.
int symbol_side(FormatNumber format) {
    static constexpr std::array<int, 8> SIDES = {11, 13, 13, 15, 15, 17, 17, 17};
    return SIDES[format];
}

// `side` is set on success only, but `matrix` is cleared in either case, so its former symbol is
// lost even when the result is false.
bool encode_text(FormatNumber format, Mode mode, const std::string& text, ModuleMatrix& matrix,
                 int& side) {
    // The programs' text buffer holds 255 bytes and the NUL.
    matrix = ModuleMatrix{};
    std::uint16_t written = 0;
    if (test_support::write_symbol(matrix, text.substr(0, TEXT_BUFFER_SIZE - 1), mode, format,
                                   &written) != WriteStatus::SUCCESS) {
        return false;
    }
    side = written;
    return true;
}

// ---------------------------------------------------------------- in-process reader

namespace {

// The working memory of one read, kept together so that a single allocation serves read_grey and
// locate_grey.
struct ReaderBuffers {
    std::array<std::uint8_t, MAX_PLANE_WIDTH * MAX_PLANE_HEIGHT> plane;
    ReadWorkspace workspace;
    std::array<char, READ_TEXT_SIZE> text;
    SymbolInfo info;
};

// Allocated and zeroed at the first call, then reused. Each read writes over the plane of the one
// before, so these helpers must not run on two threads at once, and nothing is zeroed again
// between reads.
ReaderBuffers& buffers() {
    static const ZeroedBlock<ReaderBuffers> held = allocate_zeroed<ReaderBuffers>();
    return *held;
}

// The returned view points into the shared plane and holds until the next call. Rows are packed
// without padding, and the image must fit into MAX_PLANE_WIDTH * MAX_PLANE_HEIGHT pixels.
PlaneView prepare(const GreyImage& image, bool two_level) {
    ReaderBuffers& b = buffers();
    for (std::size_t i = 0; i < image.grey.size(); ++i) {
        const std::uint8_t g = image.grey[i];
        b.plane[i] = pixel_darkness(g, g, g);
    }
    return {b.plane.data(), static_cast<std::uint16_t>(image.width),
            static_cast<std::uint16_t>(image.height), two_level};
}

}  // namespace

ReadOutcome read_grey(const GreyImage& image, bool two_level) {
    ReaderBuffers& b = buffers();
    const PlaneView plane = prepare(image, two_level);
    const SliceOutcome slices = read_plane(b.workspace, plane, b.text, b.info);
    ReadOutcome outcome;
    outcome.status = slices.status;
    if (outcome.status == ReadStatus::SUCCESS) {
        outcome.text = b.text.data();
        outcome.info = b.info;
        // Turns a count into an index: a count of 1 means slice 0.
        outcome.slice = slices.slices - 1;
    }
    return outcome;
}

// Tries just the given slice, without read_plane's loop. Binarizing comes before locating, and if
// it fails its status is returned with `state` untouched.
ReadStatus locate_grey(const GreyImage& image, std::uint16_t slice, LocatorState& state) {
    ReaderBuffers& b = buffers();
    ReadContext context = slice_context(b.workspace, prepare(image, false));
    context.slice = slice;
    const ReadStatus binarized = binarize_region(context);
    if (binarized != ReadStatus::SUCCESS) return binarized;
    return locate_in_slice(context, state);
}

// ---------------------------------------------------------------- placement

std::vector<std::pair<int, int>> placement_order(int side) {
    // A place in this list is the bit's number in the codeword stream: damage_codewords adds up
    // codeword_bits to find a codeword's first bit and looks its module up here. For side 11 the
    // list starts (10,10), (9,10), (10,9).
    std::vector<std::pair<int, int>> order;
    bool upward = true;
    // Columns are taken in pairs from the right. As sides are odd, the last pair is 2 and 1, and
    // column 0, which holds the timing pattern, is never visited.
    for (int right = side - 1; right >= 1; right -= 2) {
        for (int k = 0; k < side; ++k) {
            const int y = upward ? side - 1 - k : k;
            for (int x = right; x >= right - 1; --x) {
                if (!is_function_module(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y))) {
                    order.emplace_back(x, y);
                }
            }
        }
        upward = !upward;
    }
    return order;
}

std::vector<int> codeword_bits(FormatNumber format) {
    // data codewords, error correction codewords; M1 and M3 end their data with 4 bits
    static constexpr std::array<std::array<int, 2>, 8> COUNTS = {{
        {3, 2}, {5, 5}, {4, 6}, {11, 6}, {9, 8}, {16, 8}, {14, 10}, {10, 14},
    }};
    // Data codewords come first, then error correction, as in the symbol. Format 0 gives 8, 8, 4,
    // 8, 8, a sum of 36 that must equal the length of placement_order(11).
    std::vector<int> bits;
    const bool half = format == 0 || format == 3 || format == 4;
    for (int i = 0; i < COUNTS[format][0]; ++i) bits.push_back(half && i == COUNTS[format][0] - 1 ? 4 : 8);
    for (int i = 0; i < COUNTS[format][1]; ++i) bits.push_back(8);
    return bits;
}

// Gives the raw value of the first matching key: for "text":"01234" the quotes stay in the result,
// so an empty JSON string gives two quotes and differs from the empty result of a missing field.
// Escapes are not decoded.
std::string json_field(const std::string& record, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const std::size_t at = record.find(key);
    if (at == std::string::npos) return "";
    const std::size_t start = at + key.size();
    std::size_t end = start;
    if (record[start] == '"') {
        end = record.find('"', start + 1) + 1;
    } else {
        // A bare value such as a number runs up to the next comma or closing brace.
        end = record.find_first_of(",}", start);
    }
    return record.substr(start, end - start);
}

}  // namespace e2e
