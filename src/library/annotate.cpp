// The annotated picture of glimsa --annotate: the picture as grey, each
// symbol read outlined in green and numbered, each finder located but not
// read outlined in red with its status.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "encode/render/symbol_file.h"
#include "glim/read.h"
#include "picture/image_load.h"
#include "picture/large_image.h"
#include "read/read_large.h"
#include "symbol/bmp_layout.h"
#include "workspace.h"

namespace glim {

namespace {

struct Colour {
    std::uint8_t r, g, b;
};
constexpr Colour READ_COLOUR{0, 200, 0};
constexpr Colour UNREAD_COLOUR{230, 0, 0};

// Digits 3 x 5, a row a byte's low three bits, the leftmost the highest.
constexpr std::uint8_t DIGITS[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
constexpr int DIGIT_SCALE = 3;

// A 24-bit top-down BMP of width x height to draw on.
struct Canvas {
    // One owned block holding the file header, the info header and then the rows, so the finished
    // drawing can go to the encoder as it stands.
    std::unique_ptr<std::uint8_t[]> bmp;
    std::size_t size = 0;
    int width = 0;
    int height = 0;
    // Bytes from one row to the next, padding included, so it can exceed width x 3.
    std::uint32_t stride = 0;

    // Points outside the picture are dropped here, which lets the line and label code pass
    // coordinates beyond the edges without checking them.
    void dot(int x, int y, Colour c) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        std::uint8_t* p = bmp.get() + FILE_HEADER_SIZE + INFO_HEADER_SIZE +
                          static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
        // A 24-bit bitmap stores blue first, the reverse of the order in Colour.
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    }

    // A line 3 pixels thick from a to b.
    void line(PicturePoint a, PicturePoint b, Colour c) {
        const float dx = b.x - a.x;
        const float dy = b.y - a.y;
        const float length = std::max(std::abs(dx), std::abs(dy));
        // Two steps per pixel of the longer axis leave no gaps, and the added 1 keeps the division
        // below valid when both ends coincide. With dx = 10 and dy = 4 there are 21 steps, each
        // moving x by about 0.48.
        const int steps = static_cast<int>(length * 2) + 1;
        for (int i = 0; i <= steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            const int x = static_cast<int>(a.x + dx * t);
            const int y = static_cast<int>(a.y + dy * t);
            for (int u = -1; u <= 1; ++u) {
                for (int v = -1; v <= 1; ++v) dot(x + u, y + v, c);
            }
        }
    }

    // `number` in digits whose top left corner is (x, y), on a white ground.
    void number(unsigned value, int x, int y, Colour c) {
        // Filled from the lowest digit up. The loop body runs at least once, so 0 still yields one
        // digit.
        char digits[12];
        int n = 0;
        do {
            digits[n++] = static_cast<char>(value % 10);
            value /= 10;
        } while (value != 0 && n < 11);
        // Each digit takes three columns and a gap, with one more column as the left margin; the
        // height is five rows and a margin above and below. Two digits give 27 x 21 pixels.
        const int w = n * 4 * DIGIT_SCALE + DIGIT_SCALE;
        const int h = 7 * DIGIT_SCALE;
        // The inner maximum keeps the upper bound from going below 0 when the label is larger than
        // the picture, since std::clamp needs ordered bounds.
        x = std::clamp(x, 0, std::max(0, width - w));
        y = std::clamp(y, 0, std::max(0, height - h));
        for (int v = 0; v < h; ++v) {
            for (int u = 0; u < w; ++u) dot(x + u, y + v, Colour{255, 255, 255});
        }
        for (int k = 0; k < n; ++k) {
            const std::uint8_t* glyph = DIGITS[static_cast<int>(digits[n - 1 - k])];
            for (int row = 0; row < 5; ++row) {
                for (int col = 0; col < 3; ++col) {
                    // Column 0 tests bit 2, so a glyph row of 5 (binary 101) paints the left and
                    // right columns.
                    if ((glyph[row] >> (2 - col) & 1) == 0) continue;
                    for (int v = 0; v < DIGIT_SCALE; ++v) {
                        for (int u = 0; u < DIGIT_SCALE; ++u) {
                            dot(x + DIGIT_SCALE + (k * 4 + col) * DIGIT_SCALE + u,
                                y + DIGIT_SCALE + row * DIGIT_SCALE + v, c);
                        }
                    }
                }
            }
        }
    }

    // The quadrilateral's outline and its number by its first corner.
    void mark(const std::array<PicturePoint, 4>& corners, float scale, unsigned label, Colour c) {
        std::array<PicturePoint, 4> at{};
        float top = 1e9f;
        float left = 1e9f;
        for (std::size_t k = 0; k < 4; ++k) {
            at[k] = {corners[k].x * scale, corners[k].y * scale};
            top = std::min(top, at[k].y);
            left = std::min(left, at[k].x);
        }
        for (std::size_t k = 0; k < 4; ++k) line(at[k], at[(k + 1) % 4], c);
        // The label starts at the left edge of the bounding box and 24 pixels above its top, clear
        // of the thick outline; near the border the clamp in number() moves it back inside.
        number(label, static_cast<int>(left), static_cast<int>(top) - 7 * DIGIT_SCALE - 3, c);
    }
};

}  // namespace

// Reloads the picture into workspace.plane, overwriting what was there, then draws on a BMP copy
// and encodes that. `size` stays 0 on every failure before the final copy; `scale` returns plane
// pixels per picture pixel.
WriteStatus annotate_png(Workspace& workspace, const char* path,
                         std::span<const ReadResult> symbols,
                         std::span<const LocatedFinder> candidates, std::span<std::uint8_t> out,
                         std::uint32_t& size, float& scale) {
    size = 0;
    scale = 1;
    LargeImage large;
    if (load_image_file(path, workspace.plane, &large) != ReadStatus::SUCCESS) {
        return WriteStatus::SYSTEM_ERROR;
    }
    std::uint32_t picture_width = workspace.plane.width;
    // A picture held in `large` is reduced into the plane first, and its full width is kept for
    // the scale.
    if (large.pixels != nullptr && large.width != 0) {
        const LargeView view{large.pixels.get(), large.width, large.height, large.two_level};
        if (reduce_to_plane(view, workspace.plane) != ReadStatus::SUCCESS) {
            return WriteStatus::SYSTEM_ERROR;
        }
        picture_width = large.width;
    }
    const PixelPlane& plane = workspace.plane;
    if (plane.width == 0 || plane.height == 0) return WriteStatus::SYSTEM_ERROR;
    // Corners are multiplied by this before drawing: a picture 8000 wide reduced to 4000 gives
    // 0.5, so a corner at x = 1000 is drawn at 500.
    scale = static_cast<float>(plane.width) / static_cast<float>(picture_width);
    Canvas canvas;
    canvas.width = plane.width;
    canvas.height = plane.height;
    // Rounds the row up to a multiple of 4 bytes, as BMP requires: width 5 needs 15 bytes and gets
    // 16.
    canvas.stride = (static_cast<std::uint32_t>(canvas.width) * 3 + 3) & ~3u;
    const std::uint32_t offset = FILE_HEADER_SIZE + INFO_HEADER_SIZE;
    canvas.size = offset + static_cast<std::size_t>(canvas.stride) * canvas.height;
    // The trailing parentheses zero the block, so the row padding has defined values.
    canvas.bmp.reset(new (std::nothrow) std::uint8_t[canvas.size]());
    if (!canvas.bmp) return WriteStatus::SYSTEM_ERROR;
    std::uint8_t* b = canvas.bmp.get();
    put_top_down_24_bit_headers(b, static_cast<std::uint32_t>(canvas.size), canvas.width, canvas.height);
    for (int y = 0; y < canvas.height; ++y) {
        std::uint8_t* row = b + offset + static_cast<std::size_t>(y) * canvas.stride;
        const std::uint8_t* from = plane.pixels.data() + static_cast<std::size_t>(y) * plane.width;
        for (int x = 0; x < canvas.width; ++x) {
            // The plane holds darkness, so it is inverted: 0 becomes white, 255 black.
            const auto grey = static_cast<std::uint8_t>(255 - from[x]);
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey;
        }
    }
    // Drawn before the read symbols, so green covers red where the two overlap.
    for (const LocatedFinder& candidate : candidates) {
        canvas.mark(candidate.corners, scale, code(candidate.status), UNREAD_COLOUR);
    }
    unsigned index = 1;
    for (const ReadResult& symbol : symbols) {
        if (symbol.located) canvas.mark(symbol.corners, scale, index, READ_COLOUR);
        // Advances for symbols without a location too, so a label is the symbol's position in
        // `symbols` counted from 1: if the second has none, the labels are 1 and 3.
        ++index;
    }
    FileBytes png;
    const WriteStatus status = encode_png(std::span<const std::uint8_t>(b, canvas.size), png);
    if (status != WriteStatus::SUCCESS) return status;
    return copy_out(png, out, size);
}

}  // namespace glim
