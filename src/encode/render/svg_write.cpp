// Vector output: the bitmap's picture as rectangles on the bitmap's pixel
// grid, as SVG, EPS or PDF. The dark modules are one layer of horizontal
// runs, the band's word one layer of its dots, the watermark one layer of
// the pixels where its dots lie over dark modules, in the 24-bit bitmap's
// grey. Integer coordinates throughout, drawn with crisp edges, so a
// rendering at one unit a pixel is the bitmap.
#include <cstdio>
#include <cstring>
#include <new>

#include "encode/render/bitmap_render.h"
#include "encode/render/symbol_file.h"

namespace glim {

namespace {

// Appends text to the file; `failed` once memory has run out.
struct VectorText {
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
        char piece[200];
        const int length = std::snprintf(piece, sizeof piece, pattern, values...);
        if (length > 0) append(piece, static_cast<std::size_t>(length));
    }
};

// The layers of the picture, in the order they are drawn over the ground.
enum class Layer : std::uint8_t { MODULES = 0, BAND = 1, WATERMARK = 2 };

// The picture's size and its rectangles, each layer's in turn; `begin`
// opens a layer (the band and the watermark only when the picture has them),
// `rectangle` gives one w x h rectangle at (x, y) from the top-left corner.
template <typename Begin, typename Rectangle>
void for_each_rectangle(const WriteContext& context, Begin&& begin, Rectangle&& rectangle) {
    const std::uint32_t p = context.module_pixels;
    const std::uint32_t s = context.result->size;
    const std::uint32_t q = context.quiet_zone;
    const std::uint32_t width = (s + 2 * q) * p;
    const auto dark_module = [&](std::uint32_t x, std::uint32_t y) {
        return module_at(*context.matrix, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)) == 1;
    };

    // The modules, one horizontal run of dark modules per rectangle.
    begin(Layer::MODULES);
    for (std::uint32_t y = 0; y < s; ++y) {
        for (std::uint32_t x = 0; x < s;) {
            if (!dark_module(x, y)) {
                ++x;
                continue;
            }
            std::uint32_t end = x;
            while (end < s && dark_module(end, y)) ++end;
            rectangle((q + x) * p, (q + y) * p, (end - x) * p, p);
            x = end;
        }
    }
    if (context.plain == 1) return;

    // The band under the quiet zone: glyph row r at picture row width + r,
    // its pattern from the left quiet zone's end, clipped as the bitmap clips it.
    const std::uint32_t b = (p + 23) / p;
    const std::uint32_t pattern = b * p < (s + q) * p ? b * p : (s + q) * p;
    const auto dark_dot = [&](std::uint32_t r, std::uint32_t k) {
        return k < pattern && k < GLYPH_COLUMNS && MAKER_GLYPHS[r][k] != 0;
    };
    begin(Layer::BAND);
    for (std::uint32_t r = 0; r < band_rows(context); ++r) {
        for (std::uint32_t k = 0; k < pattern;) {
            if (!dark_dot(r, k)) {
                ++k;
                continue;
            }
            std::uint32_t end = k;
            while (dark_dot(r, end)) ++end;
            rectangle(q * p + k, width + r, end - k, 1);
            k = end;
        }
    }

    // The watermark: over the symbol square, the pixel rows from its
    // bottom (i = 0) take glyph row 7 - (i mod 16) / 2, the columns glyph
    // column (j mod 48) / 2; a dot shows only on a dark module.
    const std::uint32_t origin = q * p;
    const std::uint32_t extent = s * p;
    begin(Layer::WATERMARK);
    for (std::uint32_t y = 0; y < extent; ++y) {
        const std::uint32_t i = extent - 1 - y;
        const auto& glyph_row = MAKER_GLYPHS[7 - (i % WATERMARK_ROW_PERIOD) / 2];
        const auto shown = [&](std::uint32_t j) {
            return j < extent && glyph_row[(j % WATERMARK_COLUMN_PERIOD) / 2] != 0 &&
                   dark_module(j / p, y / p);
        };
        for (std::uint32_t j = 0; j < extent;) {
            if (!shown(j)) {
                ++j;
                continue;
            }
            std::uint32_t end = j;
            while (shown(end)) ++end;
            rectangle(origin + j, origin + y, end - j, 1);
            j = end;
        }
    }
}

// The watermark's grey, as the 24-bit bitmap ORs it into a dark pixel.
Colour watermark_colour(const Colour& dark) {
    return Colour{static_cast<std::uint8_t>(dark.red | 0x40),
                  static_cast<std::uint8_t>(dark.green | 0x40),
                  static_cast<std::uint8_t>(dark.blue | 0x40), dark.alpha};
}

Colour dark_of(const WriteContext& context) {
    return context.look != nullptr ? context.look->dark : BLACK;
}
Colour light_of(const WriteContext& context) {
    return context.look != nullptr ? context.look->light : WHITE;
}
std::uint16_t dpi_of(const WriteContext& context) {
    return context.look != nullptr ? context.look->dpi : 0;
}

bool valid_context(const WriteContext& context) {
    return context.result != nullptr && context.matrix != nullptr &&
           context.result->size <= MAX_SIDE;
}

// The picture's width and height in pixels.
std::uint32_t picture_width(const WriteContext& context) {
    return (context.result->size + 2U * context.quiet_zone) * context.module_pixels;
}

// An SVG fill: the colour, and its opacity when it is not opaque.
void svg_fill(VectorText& text, const Colour& colour) {
    text.format("fill=\"#%02x%02x%02x\"", colour.red, colour.green, colour.blue);
    if (colour.alpha != 255) text.format(" fill-opacity=\"%.4g\"", colour.alpha / 255.0);
}

// The colour as PostScript's or PDF's three components from 0 to 1.
void rgb_components(VectorText& text, const Colour& colour) {
    text.format("%.4g %.4g %.4g", colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
}

// Points a pixel: 72 / dpi, or one point a pixel without a dpi.
double points_a_pixel(const WriteContext& context) {
    const std::uint16_t dpi = dpi_of(context);
    return dpi == 0 ? 1.0 : 72.0 / dpi;
}

}  // namespace

WriteStatus write_svg(const WriteContext& context, FileBytes& svg) {
    if (!valid_context(context)) return WriteStatus::SYSTEM_ERROR;
    const std::uint32_t width = picture_width(context);
    const std::uint32_t height = width + band_rows(context);
    const Colour dark = dark_of(context);

    svg.size = 0;
    VectorText text{svg};
    text.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    if (dpi_of(context) == 0) {
        text.format(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%u\" height=\"%u\" ",
            width, height);
    } else {
        // The printed size: millimetres at the dpi.
        const double mm = 25.4 / dpi_of(context);
        text.format(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%.4gmm\" "
            "height=\"%.4gmm\" ",
            width * mm, height * mm);
    }
    text.format("viewBox=\"0 0 %u %u\" shape-rendering=\"crispEdges\">\n", width, height);
    text.format("<rect width=\"%u\" height=\"%u\" ", width, height);
    svg_fill(text, light_of(context));
    text.append("/>\n");

    bool open = false;
    for_each_rectangle(
        context,
        [&](Layer layer) {
            if (open) text.append("\"/>\n");
            text.append("<path ");
            svg_fill(text, layer == Layer::WATERMARK ? watermark_colour(dark) : dark);
            text.append(" d=\"");
            open = true;
        },
        [&](std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
            text.format("M%u %uh%uv%uh-%uz", x, y, w, h, w);
        });
    if (open) text.append("\"/>\n");
    text.append("</svg>\n");
    return text.failed ? WriteStatus::SYSTEM_ERROR : WriteStatus::SUCCESS;
}

WriteStatus write_eps(const WriteContext& context, FileBytes& eps) {
    if (!valid_context(context)) return WriteStatus::SYSTEM_ERROR;
    const std::uint32_t width = picture_width(context);
    const std::uint32_t height = width + band_rows(context);
    const double scale = points_a_pixel(context);
    const Colour dark = dark_of(context);

    eps.size = 0;
    VectorText text{eps};
    text.append("%!PS-Adobe-3.0 EPSF-3.0\n");
    text.format("%%%%BoundingBox: 0 0 %u %u\n", static_cast<unsigned>(width * scale + 0.999),
                static_cast<unsigned>(height * scale + 0.999));
    text.format("%%%%HiResBoundingBox: 0 0 %.4f %.4f\n", width * scale, height * scale);
    text.append("%%Creator: glim\n%%Pages: 1\n%%EndComments\n");
    // Pixel units from the top-left corner, y downwards, as the bitmap's.
    text.format("gsave\n0 %.4f translate\n%.6g %.6g scale\n", height * scale, scale, -scale);
    rgb_components(text, light_of(context));
    text.format(" setrgbcolor\n0 0 %u %u rectfill\n", width, height);
    for_each_rectangle(
        context,
        [&](Layer layer) {
            rgb_components(text, layer == Layer::WATERMARK ? watermark_colour(dark) : dark);
            text.append(" setrgbcolor\n");
        },
        [&](std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
            text.format("%u %u %u %u rectfill\n", x, y, w, h);
        });
    text.append("grestore\nshowpage\n%%EOF\n");
    return text.failed ? WriteStatus::SYSTEM_ERROR : WriteStatus::SUCCESS;
}

WriteStatus write_pdf(const WriteContext& context, FileBytes& pdf) {
    if (!valid_context(context)) return WriteStatus::SYSTEM_ERROR;
    const std::uint32_t width = picture_width(context);
    const std::uint32_t height = width + band_rows(context);
    const double scale = points_a_pixel(context);
    const Colour dark = dark_of(context);

    // The page's drawing first, to know its length.
    FileBytes content;
    VectorText drawing{content};
    drawing.format("%.6g 0 0 %.6g 0 %.4f cm\n", scale, -scale, height * scale);
    rgb_components(drawing, light_of(context));
    drawing.format(" rg\n0 0 %u %u re f\n", width, height);
    bool open = false;
    for_each_rectangle(
        context,
        [&](Layer layer) {
            // Each layer's rectangles are filled in its own colour.
            if (open) drawing.append("f\n");
            rgb_components(drawing, layer == Layer::WATERMARK ? watermark_colour(dark) : dark);
            drawing.append(" rg\n");
            open = true;
        },
        [&](std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
            drawing.format("%u %u %u %u re\n", x, y, w, h);
        });
    drawing.append("f\n");
    if (drawing.failed) return WriteStatus::SYSTEM_ERROR;

    pdf.size = 0;
    VectorText text{pdf};
    std::size_t offsets[5] = {};
    text.append("%PDF-1.4\n");
    offsets[1] = pdf.size;
    text.append("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    offsets[2] = pdf.size;
    text.append("2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
    offsets[3] = pdf.size;
    text.format(
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.4f %.4f] /Contents 4 0 R "
        "/Resources << >> >>\nendobj\n",
        width * scale, height * scale);
    offsets[4] = pdf.size;
    text.format("4 0 obj\n<< /Length %zu >>\nstream\n", content.size);
    text.append(reinterpret_cast<const char*>(content.bytes.get()), content.size);
    text.append("endstream\nendobj\n");
    const std::size_t xref = pdf.size;
    text.append("xref\n0 5\n0000000000 65535 f \n");
    for (int k = 1; k <= 4; ++k) text.format("%010zu 00000 n \n", offsets[k]);
    text.format("trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n%zu\n%%%%EOF\n", xref);
    return text.failed ? WriteStatus::SYSTEM_ERROR : WriteStatus::SUCCESS;
}

}  // namespace glim
