// SVG output: the bitmap's picture as rectangles on the bitmap's pixel grid.
// The dark modules are one path of horizontal runs, the band's word one path
// of its dots, the watermark one path of the pixels where its dots lie over
// dark modules, in the 24-bit bitmap's grey. Integer coordinates throughout,
// drawn with crisp edges, so a rendering at one unit a pixel is the bitmap.
#include <cstdio>
#include <cstring>
#include <new>

#include "encode/render/bitmap_render.h"
#include "encode/render/symbol_file.h"

namespace glim {

namespace {

// Appends text to the file; `failed` once memory has run out.
struct SvgText {
    FileBytes& file;
    bool failed = false;

    void append(const char* text, std::size_t length) {
        if (failed) return;
        if (file.capacity - file.size < length) {
            std::size_t capacity = file.capacity == 0 ? 16384 : file.capacity;
            while (capacity - file.size < length) capacity *= 2;
            std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[capacity]);
            if (!grown) {
                failed = true;
                return;
            }
            if (file.size > 0) std::memcpy(grown.get(), file.bytes.get(), file.size);
            file.bytes = std::move(grown);
            file.capacity = capacity;
        }
        std::memcpy(file.bytes.get() + file.size, text, length);
        file.size += length;
    }
    void append(const char* text) { append(text, std::strlen(text)); }
    // printf-style, for the short numeric pieces.
    template <typename... Values>
    void format(const char* pattern, Values... values) {
        char piece[160];
        const int length = std::snprintf(piece, sizeof piece, pattern, values...);
        if (length > 0) append(piece, static_cast<std::size_t>(length));
    }
    // A rectangle w x h at (x, y) as a closed sub-path.
    void rectangle(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
        format("M%u %uh%uv%uh-%uz", x, y, w, h, w);
    }
};

}  // namespace

WriteStatus write_svg(const WriteContext& context, FileBytes& svg) {
    if (context.result == nullptr || context.matrix == nullptr || context.result->size > MAX_SIDE) {
        return WriteStatus::SYSTEM_ERROR;
    }
    const std::uint32_t p = context.module_pixels;
    const std::uint32_t s = context.result->size;
    const std::uint32_t q = context.quiet_zone;
    const std::uint32_t width = (s + 2 * q) * p;
    const std::uint32_t height = width + band_rows(context);
    const auto dark_module = [&](std::uint32_t x, std::uint32_t y) {
        return module_at(*context.matrix, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)) == 1;
    };

    svg.size = 0;
    SvgText text{svg};
    text.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    text.format("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%u\" height=\"%u\" "
                "viewBox=\"0 0 %u %u\" shape-rendering=\"crispEdges\">\n",
                width, height, width, height);
    text.format("<rect width=\"%u\" height=\"%u\" fill=\"#ffffff\"/>\n", width, height);

    // The modules, one horizontal run of dark modules per sub-path.
    text.append("<path fill=\"#000000\" d=\"");
    for (std::uint32_t y = 0; y < s; ++y) {
        for (std::uint32_t x = 0; x < s;) {
            if (!dark_module(x, y)) {
                ++x;
                continue;
            }
            std::uint32_t end = x;
            while (end < s && dark_module(end, y)) ++end;
            text.rectangle((q + x) * p, (q + y) * p, (end - x) * p, p);
            x = end;
        }
    }
    text.append("\"/>\n");

    if (context.plain != 1) {
        // The band under the quiet zone: glyph row r at picture row width + r,
        // its pattern from the left quiet zone's end, clipped as the bitmap clips it.
        const std::uint32_t b = (p + 23) / p;
        const std::uint32_t pattern = b * p < (s + q) * p ? b * p : (s + q) * p;
        const auto dark_dot = [&](std::uint32_t r, std::uint32_t k) {
            return k < pattern && k < GLYPH_COLUMNS && MAKER_GLYPHS[r][k] != 0;
        };
        text.append("<path fill=\"#000000\" d=\"");
        for (std::uint32_t r = 0; r < band_rows(context); ++r) {
            for (std::uint32_t k = 0; k < pattern;) {
                if (!dark_dot(r, k)) {
                    ++k;
                    continue;
                }
                std::uint32_t end = k;
                while (dark_dot(r, end)) ++end;
                text.rectangle(q * p + k, width + r, end - k, 1);
                k = end;
            }
        }
        text.append("\"/>\n");

        // The watermark: over the symbol square, the pixel rows from its
        // bottom (i = 0) take glyph row 7 - (i mod 16) / 2, the columns glyph
        // column (j mod 48) / 2; a dot shows only on a dark module.
        const std::uint32_t origin = q * p;
        const std::uint32_t extent = s * p;
        text.append("<path fill=\"#404040\" d=\"");
        for (std::uint32_t y = 0; y < extent; ++y) {
            const std::uint32_t i = extent - 1 - y;
            const auto& glyph_row = MAKER_GLYPHS[7 - (i % WATERMARK_ROW_PERIOD) / 2];
            const auto shown = [&](std::uint32_t j) {
                return j < extent && glyph_row[(j % WATERMARK_COLUMN_PERIOD) / 2] != 0 && dark_module(j / p, y / p);
            };
            for (std::uint32_t j = 0; j < extent;) {
                if (!shown(j)) {
                    ++j;
                    continue;
                }
                std::uint32_t end = j;
                while (shown(end)) ++end;
                text.rectangle(origin + j, origin + y, end - j, 1);
                j = end;
            }
        }
        text.append("\"/>\n");
    }
    text.append("</svg>\n");
    return text.failed ? WriteStatus::SYSTEM_ERROR : WriteStatus::SUCCESS;
}

}  // namespace glim
