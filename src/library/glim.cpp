// The library's face over the pipeline: encode and render through the
// writer's stages with glimko's settings, read through the reader core with
// the caller's workspace.
#include "glim/glim.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "decode/decode_matrix.h"
#include "encode/render/bitmap_render.h"
#include "encode/render/symbol_file.h"
#include "encode/symbol_matrix.h"
#include "encode/write_context.h"
#include "picture/image_acquisition.h"
#include "picture/image_load.h"
#include "picture/large_image.h"
#include "picture/pixel_buffer.h"
#include "picture/pixel_plane.h"
#include "position.h"
#include "read/read_image.h"
#include "read/read_large.h"
#include "refine_position.h"
#include "symbol/bmp_layout.h"
#include "symbol/module_geometry.h"
#include "symbol/symbol_parameters.h"
#include "workspace.h"

namespace glim {

namespace {

ModuleMatrix matrix_of(const Symbol& symbol) {
    return ModuleMatrix{symbol.modules};
}

bool holds_symbol(const Symbol& symbol) {
    return symbol.side >= 11 && symbol.side <= MAX_SIDE && symbol.side % 2 == 1;
}

// The mask whose format information the writer drew beside the finder.
std::uint16_t drawn_mask(const ModuleMatrix& matrix, FormatNumber format) {
    for (std::uint16_t mask = 0; mask < 4; ++mask) {
        const std::uint16_t code = format_info_code(static_cast<std::uint16_t>(format * 4 + mask));
        bool same = true;
        for (std::uint16_t k = 0; k < 15 && same; ++k) {
            const ModulePosition at = format_module(k);
            same = module_at(matrix, at.x, at.y) == ((code >> k) & 1U);
        }
        if (same) return mask;
    }
    return 0;
}

// The writer's record for drawing `symbol` with `settings` as glimko does.
WriteContext render_context(const BmpSettings& settings, ModuleMatrix& matrix,
                            EncodeResult& result) {
    WriteContext context{};
    context.image_format = 1;
    context.row_order = 1;
    context.density = 1;
    context.quiet_zone = settings.border;
    context.bit_count = settings.bit_count;
    context.module_pixels = settings.module_pixels;
    context.plain = settings.plain ? 1 : 0;
    context.look = &settings;
    context.matrix = &matrix;
    context.result = &result;
    return context;
}

// The look of `settings` on a drawn BMP file: at 24 bits the black pixels
// become the dark colour, the white ones the light colour and the
// watermark's grey the dark colour's; the dpi goes into the header.
void apply_look(std::uint8_t* bmp, const BmpSettings& settings) {
    if (settings.dpi != 0) {
        const auto per_metre = static_cast<std::int32_t>((settings.dpi * 10000U + 127U) / 254U);
        put_i32(bmp + FILE_HEADER_SIZE + BI_X_PELS_PER_METER, per_metre);
        put_i32(bmp + FILE_HEADER_SIZE + BI_Y_PELS_PER_METER, per_metre);
    }
    const std::uint16_t bit_count = get_u16(bmp + FILE_HEADER_SIZE + BI_BIT_COUNT);
    if (bit_count != 24 || (settings.dark == BLACK && settings.light == WHITE)) return;
    const std::int32_t width = get_i32(bmp + FILE_HEADER_SIZE + BI_WIDTH);
    const std::int32_t height = get_i32(bmp + FILE_HEADER_SIZE + BI_HEIGHT);
    const std::uint32_t rows = static_cast<std::uint32_t>(height < 0 ? -height : height);
    const std::uint32_t stride = bmp_row_stride(static_cast<std::uint32_t>(width), 24);
    std::uint8_t* pixels = bmp + get_u32(bmp + BF_OFF_BITS);
    const Colour& dark = settings.dark;
    const Colour& light = settings.light;
    const std::array<std::uint8_t, 3> dark_bgr{dark.blue, dark.green, dark.red};
    const std::array<std::uint8_t, 3> light_bgr{light.blue, light.green, light.red};
    const std::array<std::uint8_t, 3> grey_bgr{static_cast<std::uint8_t>(dark.blue | 0x40),
                                               static_cast<std::uint8_t>(dark.green | 0x40),
                                               static_cast<std::uint8_t>(dark.red | 0x40)};
    for (std::uint32_t y = 0; y < rows; ++y) {
        std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
        for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(width); ++x) {
            std::uint8_t* pixel = row + 3 * x;
            const std::uint8_t value = pixel[0];
            if (value != pixel[1] || value != pixel[2]) continue;
            const std::array<std::uint8_t, 3>* colour = value == 0      ? &dark_bgr
                                                        : value == 0xFF ? &light_bgr
                                                        : value == 0x40 ? &grey_bgr
                                                                        : nullptr;
            if (colour != nullptr) std::memcpy(pixel, colour->data(), 3);
        }
    }
}

// The reader core's outcome as the public record; the text only on success.
// The text runs to the end of its last segment, a NUL byte inside it
// included; without its segments, to the decoder's count of its bytes.
void fill_result(const SliceOutcome& outcome, const SymbolInfo& info, const LargeRead& way,
                 ReadResult& result) {
    result.status = outcome.status;
    result.version = info.version;
    result.ec_level = info.ec_level;
    result.corrected = info.corrected;
    result.used_percent = info.used_percent;
    result.slices = outcome.slices;
    result.pass = outcome.pass;
    if (outcome.status != ReadStatus::SUCCESS) {
        result.text.fill('\0');
        result.text_length = 0;
        return;
    }
    result.large = way.way;
    if (result.large == LargeWay::WINDOW) {
        result.window_x = way.x;
        result.window_y = way.y;
        result.window_scale = way.scale;
    }
    result.segment_count = info.segments.count <= MAX_TEXT_SEGMENTS ? info.segments.count : 0;
    std::size_t end = 0;
    for (std::uint16_t i = 0; i < result.segment_count; ++i) {
        const DataSegment& segment = info.segments.segments[i];
        result.segments[i] = segment;
        end = static_cast<std::size_t>(segment.start) + segment.length;
    }
    // The text is bytes: a NUL inside it is one of them, never its end.
    if (result.segment_count == 0) end = info.segments.length;
    result.text_length =
        static_cast<std::uint16_t>(end < READ_TEXT_SIZE ? end : READ_TEXT_SIZE - 1);
}

// The order in which Format::AUTO tries the formats: by size, and within a
// size the highest level first.
constexpr std::array<Format, FORMAT_COUNT> AUTO_ORDER{Format::M1,   Format::M2_M, Format::M2_L,
                                                      Format::M3_M, Format::M3_L, Format::M4_Q,
                                                      Format::M4_M, Format::M4_L};

// Tries `format`, or for Format::AUTO each format in AUTO_ORDER, in `mode`:
// the status of the first success, else of the last format tried.
WriteStatus encode_formats(WriteContext& context, Mode mode, Format format, Format& encoded) {
    context.mode = mode;
    if (format != Format::AUTO) {
        encoded = format;
        context.format = format_number(format);
        return encode_symbol(context);
    }
    WriteStatus status = WriteStatus::SUCCESS;
    for (const Format candidate : AUTO_ORDER) {
        encoded = candidate;
        context.format = format_number(candidate);
        status = encode_symbol(context);
        if (status == WriteStatus::SUCCESS) break;
    }
    return status;
}

}  // namespace

WriteStatus encode(std::span<const std::uint8_t> text, Mode mode, Format format, Symbol& symbol) {
    return encode(text, mode, format, EncodeOptions{}, symbol);
}

WriteStatus encode(std::span<const std::uint8_t> text, Mode mode, Format format,
                   const EncodeOptions& options, Symbol& symbol) {
    symbol = Symbol{};
    // The encoder takes a NUL-terminated text, so a NUL inside cannot pass.
    if (text.size() > MAX_TEXT_BYTES) return WriteStatus::DATA_TOO_LONG;
    if (std::memchr(text.data(), 0, text.size()) != nullptr) return WriteStatus::DATA_INVALID;
    if (options.mask > BEST_MASK) return WriteStatus::MASK_INVALID;
    std::array<unsigned char, TEXT_BUFFER_SIZE> buffer{};
    std::memcpy(buffer.data(), text.data(), text.size());

    ModuleMatrix matrix{};
    EncodeResult result{};
    WriteContext context{};
    context.text = buffer.data();
    context.matrix = &matrix;
    context.result = &result;
    context.forced_mask =
        options.mask == BEST_MASK ? 0 : static_cast<std::uint16_t>(options.mask + 1);
    Format encoded = format;
    const WriteStatus status = encode_formats(context, mode, format, encoded);
    const bool mended = status != WriteStatus::SUCCESS;
    if (status != WriteStatus::SUCCESS) {
        // Mixed mode keeps its own split wherever that fits; where it fits no
        // format asked for, the shortest split may.
        if (mode != Mode::MIXED ||
            encode_formats(context, Mode::AUTO, format, encoded) != WriteStatus::SUCCESS) {
            return status;
        }
    }

    SymbolLayout layout{};
    load_symbol_parameters(layout, context.format);
    symbol.modules = matrix.bytes;
    symbol.side = result.size;
    symbol.format = encoded;
    symbol.version = layout.version;
    symbol.ec_level = layout.ec_level;
    symbol.mask = drawn_mask(matrix, context.format);
    symbol.shortest_split = mended;
    symbol.data_bits = result.data_bits;
    symbol.capacity_bits = result.capacity_bits;
    symbol.segment_count = result.segments.count;
    symbol.segments = result.segments.segments;
    return WriteStatus::SUCCESS;
}

bool is_dark(const Symbol& symbol, std::uint16_t x, std::uint16_t y) {
    if (x >= symbol.side || y >= symbol.side) return false;
    return module_at(matrix_of(symbol), x, y) == 1;
}

std::uint32_t bmp_size(const Symbol& symbol, const BmpSettings& settings) {
    if (!holds_symbol(symbol)) return 0;
    ModuleMatrix matrix = matrix_of(symbol);
    EncodeResult result{};
    result.size = symbol.side;
    const WriteContext context = render_context(settings, matrix, result);
    if (validate_render_settings(context) != WriteStatus::SUCCESS) return 0;
    return image_size(context);
}

WriteStatus render_bmp(const Symbol& symbol, const BmpSettings& settings,
                       std::span<std::uint8_t> out) {
    ModuleMatrix matrix = matrix_of(symbol);
    EncodeResult result{};
    result.size = symbol.side;
    WriteContext context = render_context(settings, matrix, result);
    const WriteStatus status = validate_render_settings(context);
    if (status != WriteStatus::SUCCESS) return status;
    if (!holds_symbol(symbol)) return WriteStatus::SYSTEM_ERROR;
    if (out.size() < image_size(context)) return WriteStatus::OUTPUT_TOO_SHORT;
    context.bitmap = out.data();
    const WriteStatus drawn = render_symbol(context);
    if (drawn == WriteStatus::SUCCESS) apply_look(out.data(), settings);
    return drawn;
}

WriteStatus render_file(const Symbol& symbol, const BmpSettings& settings, FileFormat format,
                        std::span<std::uint8_t> out, std::uint32_t& size) {
    size = 0;
    ModuleMatrix matrix = matrix_of(symbol);
    EncodeResult result{};
    result.size = symbol.side;
    WriteContext context = render_context(settings, matrix, result);
    const WriteStatus status = validate_render_settings(context);
    if (status != WriteStatus::SUCCESS) return status;
    if (!holds_symbol(symbol)) return WriteStatus::SYSTEM_ERROR;
    const std::uint32_t bmp_bytes = image_size(context);
    if (format == FileFormat::BMP) {
        size = bmp_bytes;
        if (out.size() < bmp_bytes) return WriteStatus::OUTPUT_TOO_SHORT;
        context.bitmap = out.data();
        const WriteStatus drawn = render_symbol(context);
        if (drawn == WriteStatus::SUCCESS) apply_look(out.data(), settings);
        return drawn;
    }
    // PNG and the vector files start from the drawn bitmap, as glimko's do.
    const std::unique_ptr<std::uint8_t[]> bitmap(new (std::nothrow) std::uint8_t[bmp_bytes]);
    if (!bitmap) return WriteStatus::SYSTEM_ERROR;
    context.bitmap = bitmap.get();
    const WriteStatus drawn = render_symbol(context);
    if (drawn != WriteStatus::SUCCESS) return drawn;
    FileBytes file;
    apply_look(bitmap.get(), settings);
    WriteStatus built = WriteStatus::SYSTEM_ERROR;
    switch (format) {
        case FileFormat::PNG:
            built = encode_png(std::span<const std::uint8_t>(bitmap.get(), bmp_bytes),
                               PngLook{settings.dpi, settings.dark, settings.light}, file);
            break;
        case FileFormat::SVG:
            built = write_svg(context, file);
            break;
        case FileFormat::EPS:
            built = write_eps(context, file);
            break;
        case FileFormat::PDF:
            built = write_pdf(context, file);
            break;
        default:
            break;
    }
    if (built != WriteStatus::SUCCESS) return built;
    size = static_cast<std::uint32_t>(file.size);
    if (out.size() < file.size) return WriteStatus::OUTPUT_TOO_SHORT;
    std::memcpy(out.data(), file.bytes.get(), file.size);
    return WriteStatus::SUCCESS;
}

void WorkspaceDeleter::operator()(Workspace* workspace) const {
    UnmapDeleter{workspace->mapped_length}(workspace);
}

WorkspacePtr make_workspace() {
    LargeBlock<Workspace> block = allocate_zeroed_large<Workspace>();
    if (!block) return WorkspacePtr();
    const std::size_t length = block.get_deleter().length;
    Workspace* workspace = block.release();
    workspace->mapped_length = length;
    return WorkspacePtr(workspace);
}

// Reads the plane (or the large picture) a loader has just filled, or
// reports the loader's status.
ReadStatus read_loaded(Workspace& workspace, ReadStatus loaded, LargeImage& large,
                       const ReaderOptions& options, ReadResult& result, ReadNotes* notes) {
    if (notes != nullptr) *notes = ReadNotes{};
    result = ReadResult{};
    SymbolInfo info{};
    LargeRead way{};
    if (loaded != ReadStatus::SUCCESS) {
        fill_result(SliceOutcome{loaded, 0, Pass::SLICES}, info, way, result);
        return result.status;
    }
    workspace.read.slice_loop_only = options.passes == Passes::SLICES;
    // Every read keeps the grid it read with, for the position; a grader
    // hands its own record.
    GridRecord own{};
    GridRecord* const record =
        workspace.read.read_grid != nullptr ? workspace.read.read_grid : &own;
    workspace.read.read_grid = record;
    const SliceOutcome outcome =
        read_loaded_picture(workspace.read, workspace.plane, large, result.text, info, &way);
    if (record == &own) workspace.read.read_grid = nullptr;
    fill_result(outcome, info, way, result);
    if (result.status == ReadStatus::SUCCESS) {
        result.mask = info.mask;
        fill_position(*record, workspace.plane.width, workspace.plane.height, large, way, result);
        refine_read_position(workspace.plane, large, result);
        if (notes != nullptr) notes->exact = result.located && record->decoded_set;
    } else if (notes != nullptr && result.status != ReadStatus::SUCCESS) {
        notes->finder = located_finder(*record, workspace.plane.width, workspace.plane.height,
                                       large, notes->finder_corners);
    }
    return result.status;
}

namespace {

PicturePoint quad_centre(const std::array<PicturePoint, 4>& corners) {
    float x = 0;
    float y = 0;
    for (const PicturePoint& corner : corners) {
        x += corner.x / 4;
        y += corner.y / 4;
    }
    return {x, y};
}

PicturePoint centre_of(const ReadResult& result) {
    return quad_centre(result.corners);
}

// Whether `p` lies inside the quadrilateral, whichever way round it runs.
bool inside_quad(const std::array<PicturePoint, 4>& quad, PicturePoint p) {
    int positive = 0;
    int negative = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const PicturePoint& a = quad[k];
        const PicturePoint& b = quad[(k + 1) % 4];
        const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        positive += cross >= 0 ? 1 : 0;
        negative += cross <= 0 ? 1 : 0;
    }
    return positive == 4 || negative == 4;
}

// The side of a read symbol in picture pixels, along its first row.
float side_of(const ReadResult& result) {
    return result.module_px * static_cast<float>(2 * result.version + 9);
}

// The read symbol's area and a module round it set to `value` in the
// darkness rows `pixels` (width x height).
void blank_symbol(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                  const ReadResult& result, std::uint8_t value) {
    const PicturePoint centre = centre_of(result);
    const float side = static_cast<float>(2 * result.version + 9);
    const float grow = (side + 2.0f) / side;
    std::array<PicturePoint, 4> quad{};
    float left = static_cast<float>(width), right = 0, top = static_cast<float>(height), bottom = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        quad[k] = {centre.x + (result.corners[k].x - centre.x) * grow,
                   centre.y + (result.corners[k].y - centre.y) * grow};
        left = std::min(left, quad[k].x);
        right = std::max(right, quad[k].x);
        top = std::min(top, quad[k].y);
        bottom = std::max(bottom, quad[k].y);
    }
    const auto x0 = static_cast<std::uint32_t>(std::max(0.0f, left));
    const auto y0 = static_cast<std::uint32_t>(std::max(0.0f, top));
    const auto x1 =
        static_cast<std::uint32_t>(std::clamp(right + 1, 0.0f, static_cast<float>(width)));
    const auto y1 =
        static_cast<std::uint32_t>(std::clamp(bottom + 1, 0.0f, static_cast<float>(height)));
    for (std::uint32_t y = y0; y < y1; ++y) {
        for (std::uint32_t x = x0; x < x1; ++x) {
            const PicturePoint p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
            if (inside_quad(quad, p)) pixels[std::size_t{y} * width + x] = value;
        }
    }
}

// The same symbol read again: the same text, its centre within half a side;
// any with the same text when `b`'s position is not `exact` (the loop's
// located grid, perhaps of another symbol).
bool same_symbol(const ReadResult& a, const ReadResult& b, bool exact = true) {
    if (a.text_view() != b.text_view()) return false;
    if (!a.located || !b.located || !exact) return true;
    const PicturePoint p = centre_of(a);
    const PicturePoint q = centre_of(b);
    const float near = std::max(side_of(a), side_of(b)) / 2;
    return std::abs(p.x - q.x) < near && std::abs(p.y - q.y) < near;
}

// Reading order: by the centre's y, then each row (centres within half a
// symbol of the row's first) by x; symbols without a position last.
void reading_order(std::span<ReadResult> all) {
    const auto placed = std::stable_partition(all.begin(), all.end(),
                                              [](const ReadResult& r) { return r.located; });
    const std::span<ReadResult> results(all.begin(), placed);
    std::stable_sort(results.begin(), results.end(), [](const ReadResult& a, const ReadResult& b) {
        return centre_of(a).y < centre_of(b).y;
    });
    std::size_t start = 0;
    while (start < results.size()) {
        const float row_y = centre_of(results[start]).y;
        const float reach = side_of(results[start]) / 2;
        std::size_t end = start + 1;
        while (end < results.size() && centre_of(results[end]).y - row_y < reach) ++end;
        std::stable_sort(results.begin() + static_cast<std::ptrdiff_t>(start),
                         results.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const ReadResult& a, const ReadResult& b) {
                             return centre_of(a).x < centre_of(b).x;
                         });
        start = end;
    }
}

// The windows of read_all's second round: squares of each of these sides in
// turn, half a side apart, so that every symbol of up to half a side with
// its quiet zone lies whole in one (17 modules of 10 pixels in the first),
// and the smaller hold fewer of a crowd's finders. The second chances run
// in the second size's windows only, the slice loop in all.
constexpr std::array<std::uint32_t, 3> ALL_WINDOWS = {480, 240, 120};
constexpr std::uint32_t ALL_WINDOW = ALL_WINDOWS[0];
// Reads of one window at most: each read symbol is blanked and the window
// read again.
constexpr std::uint16_t ALL_WINDOW_READS = 6;

// Keeps `read` unless it was kept before; false when `results` is full.
bool keep_symbol(std::span<ReadResult> results, std::size_t& count, const ReadResult& read,
                 bool exact) {
    for (std::size_t i = 0; i < count; ++i) {
        if (same_symbol(results[i], read, exact)) return true;
    }
    if (count >= results.size()) return false;
    results[count++] = read;
    return true;
}

// The finders located where no symbol read, for an annotated picture.
struct Candidates {
    std::span<LocatedFinder> out;
    std::uint16_t count = 0;

    void add(const ReadNotes& notes, ReadStatus status, std::uint32_t x0, std::uint32_t y0) {
        LocatedFinder candidate{notes.finder_corners, status};
        for (PicturePoint& corner : candidate.corners) {
            corner.x += static_cast<float>(x0);
            corner.y += static_cast<float>(y0);
        }
        const PicturePoint c = quad_centre(candidate.corners);
        const float side = std::abs(candidate.corners[1].x - candidate.corners[0].x) +
                           std::abs(candidate.corners[1].y - candidate.corners[0].y);
        for (std::uint16_t i = 0; i < count; ++i) {
            const PicturePoint o = quad_centre(out[i].corners);
            if (std::abs(o.x - c.x) < side && std::abs(o.y - c.y) < side) return;
        }
        if (count < out.size()) out[count++] = candidate;
    }

    // Drops those that lie inside a symbol read.
    void drop_read(std::span<const ReadResult> symbols) {
        std::uint16_t kept = 0;
        for (std::uint16_t i = 0; i < count; ++i) {
            const PicturePoint c = quad_centre(out[i].corners);
            bool inside = false;
            for (const ReadResult& symbol : symbols) {
                inside = inside || (symbol.located && inside_quad(symbol.corners, c));
            }
            if (!inside) out[kept++] = out[i];
        }
        count = kept;
    }
};

// Reads whose position is the loop's located grid (a pass that kept no grid
// of its own): perhaps another symbol's, so never blanked; each is reported
// at the end unless a read with a grid gave its text.
struct Pending {
    static constexpr std::size_t SIZE = 8;
    std::array<ReadResult, SIZE> reads;
    std::size_t count = 0;

    void add(const ReadResult& read) {
        for (std::size_t i = 0; i < count; ++i) {
            if (reads[i].text_view() == read.text_view()) return;
        }
        if (count < SIZE) reads[count++] = read;
        // Its position may be another symbol's: none is given.
        if (count > 0 && reads[count - 1].text_view() == read.text_view()) {
            reads[count - 1].located = false;
            reads[count - 1].corners = {};
            reads[count - 1].angle = 0;
            reads[count - 1].module_px = 0;
        }
    }
};

// The second round: where the picture read whole gave out (the finder hits
// of several symbols meet on a busy page), windows of the darkness rows
// `page` (width x height), each read (as its own picture) until it gives no
// new symbol, every symbol found blanked in `page`.
void read_windows_of(Workspace& workspace, std::uint8_t* page, std::uint32_t width,
                     std::uint32_t height, const ReaderOptions& options,
                     std::span<ReadResult> results, std::size_t& count, Pending& pending,
                     Candidates& candidates) {
    const std::unique_ptr<std::uint8_t[]> window(new (std::nothrow)
                                                     std::uint8_t[ALL_WINDOW * ALL_WINDOW]);
    if (!window) return;
    ReadResult current{};
    ReaderOptions slice_loop = options;
    slice_loop.passes = Passes::SLICES;
    // The windows of the size before in which no slice found a finder at
    // all: the smaller windows inside them are not read.
    struct Area {
        std::uint32_t x0, y0, x1, y1;
    };
    std::vector<Area> empty;
    std::vector<Area> now_empty;
    for (const std::uint32_t side : ALL_WINDOWS) {
        // A picture no larger than the window was read whole.
        if (width <= side && height <= side) continue;
        empty.swap(now_empty);
        now_empty.clear();
        const std::uint32_t step = side / 2;
        for (std::uint32_t top = 0; top < height; top += step) {
            const std::uint32_t y0 = std::min(top, height > side ? height - side : 0u);
            const std::uint32_t h = std::min(side, height - y0);
            for (std::uint32_t left = 0; left < width; left += step) {
                const std::uint32_t x0 = std::min(left, width > side ? width - side : 0u);
                const std::uint32_t w = std::min(side, width - x0);
                bool skip = false;
                for (const Area& a : empty) {
                    skip = skip || (a.x0 <= x0 && a.y0 <= y0 && x0 + w <= a.x1 && y0 + h <= a.y1);
                }
                for (std::uint16_t round = 0; round < ALL_WINDOW_READS && !skip; ++round) {
                    // The window as a grey picture: brightness, 255 - darkness.
                    for (std::uint32_t y = 0; y < h; ++y) {
                        const std::uint8_t* from = page + (std::size_t{y0} + y) * width + x0;
                        std::uint8_t* to = window.get() + std::size_t{y} * w;
                        for (std::uint32_t x = 0; x < w; ++x)
                            to[x] = static_cast<std::uint8_t>(255 - from[x]);
                    }
                    const Pixels pixels{
                        std::span<const std::uint8_t>(window.get(), std::size_t{w} * h),
                        static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h),
                        PixelLayout::GREY};
                    // The slice loop first, whose reads keep their grid; the
                    // second chances only when it finds nothing.
                    LargeImage none;
                    ReadNotes notes{};
                    ReadStatus status = load_pixel_buffer(pixels, workspace.plane, &none);
                    if (status == ReadStatus::SUCCESS) {
                        status = read_loaded(workspace, status, none, slice_loop, current, &notes);
                    }
                    if (status == ReadStatus::FINDER_NOT_FOUND && round == 0) {
                        now_empty.push_back({x0, y0, x0 + w, y0 + h});
                    }
                    // The second chances in the middle windows, where a
                    // slice found a finder: the largest hold several symbols
                    // whose finders the passes would pair wrongly as well,
                    // at several times the cost.
                    if (status != ReadStatus::SUCCESS && status != ReadStatus::FINDER_NOT_FOUND &&
                        options.passes == Passes::ALL && side == ALL_WINDOWS[1]) {
                        status = load_pixel_buffer(pixels, workspace.plane, &none);
                        if (status == ReadStatus::SUCCESS) {
                            status = read_loaded(workspace, status, none, options, current, &notes);
                        }
                    }
                    if (status != ReadStatus::SUCCESS) {
                        if (notes.finder) candidates.add(notes, status, x0, y0);
                        break;
                    }
                    const bool exact = notes.exact;
                    for (PicturePoint& corner : current.corners) {
                        corner.x += static_cast<float>(x0);
                        corner.y += static_cast<float>(y0);
                    }
                    if (!exact) {
                        pending.add(current);
                        break;
                    }
                    if (!keep_symbol(results, count, current, exact)) return;
                    blank_symbol(page, width, height, current, current.inverted ? 255 : 0);
                }
                if (x0 + w >= width) break;
            }
            if (y0 + h >= height) break;
        }
    }
}

std::uint16_t read_all_loaded(Workspace& workspace, ReadStatus loaded, LargeImage& large,
                              const ReaderOptions& options, std::span<ReadResult> results,
                              Candidates& candidates) {
    if (results.empty()) return 0;
    // Every symbol is blanked and windows are cut in the picture's own
    // pixels, so a picture its decoder gave smaller is taken whole first.
    if (loaded == ReadStatus::SUCCESS && large.reduction > 1) {
        loaded = decode_full_resolution(large, workspace.plane);
    }
    if (loaded != ReadStatus::SUCCESS) {
        (void)read_loaded(workspace, loaded, large, options, results[0]);
        return 0;
    }
    const std::size_t limit = std::min<std::size_t>(results.size(), 0xFFFF);
    std::size_t count = 0;
    ReadResult current{};
    const std::unique_ptr<Pending> pending(new (std::nothrow) Pending);
    if (!pending) {
        results[0] = ReadResult{};
        results[0].status = ReadStatus::SYSTEM_ERROR;
        return 0;
    }
    const bool is_large = large.pixels != nullptr && large.width != 0;
    // Rounds over the whole picture with `passes`: each reads one symbol and
    // blanks it; a round that reads one already kept (its blanking missed),
    // or one without a grid of its own, ends the rounds.
    const auto whole_rounds = [&](const ReaderOptions& passes) {
        while (count < limit) {
            ReadNotes notes{};
            (void)read_loaded(workspace, ReadStatus::SUCCESS, large, passes, current, &notes);
            const bool exact = notes.exact;
            if (current.status != ReadStatus::SUCCESS) {
                if (count == 0) results[0] = current;
                if (notes.finder) candidates.add(notes, current.status, 0, 0);
                return;
            }
            if (!exact) {
                pending->add(current);
                return;
            }
            bool seen = false;
            for (std::size_t i = 0; i < count && !seen; ++i)
                seen = same_symbol(results[i], current, exact);
            if (seen) return;
            results[count++] = current;
            const std::uint8_t ground = current.inverted ? 255 : 0;
            if (is_large) {
                blank_symbol(large.pixels.get(), large.width, large.height, current, ground);
            } else {
                blank_symbol(workspace.plane.pixels.data(), workspace.plane.width,
                             workspace.plane.height, current, ground);
            }
        }
    };
    // The slice loop alone first: on a page of many symbols it reads one
    // after another, where the second chances would cost a page each.
    ReaderOptions slice_loop = options;
    slice_loop.passes = Passes::SLICES;
    whole_rounds(slice_loop);
    // The picture in windows, for the symbols its whole read did not reach:
    // the large picture's rows, or a copy of the plane (each window's read
    // loads the plane), put back after.
    const std::uint32_t width = is_large ? large.width : workspace.plane.width;
    const std::uint32_t height = is_large ? large.height : workspace.plane.height;
    if (count < limit && (width > ALL_WINDOWS.back() || height > ALL_WINDOWS.back())) {
        std::unique_ptr<std::uint8_t[]> copy;
        std::uint8_t* page = large.pixels.get();
        const std::size_t area = std::size_t{width} * height;
        const std::uint16_t bit_count = workspace.plane.bit_count;
        if (!is_large) {
            copy.reset(new (std::nothrow) std::uint8_t[area]);
            if (copy) std::memcpy(copy.get(), workspace.plane.pixels.data(), area);
            page = copy.get();
        }
        if (page != nullptr) {
            read_windows_of(workspace, page, width, height, options, results.first(limit), count,
                            *pending, candidates);
        }
        if (copy) {
            workspace.plane.width = static_cast<std::uint16_t>(width);
            workspace.plane.height = static_cast<std::uint16_t>(height);
            workspace.plane.bit_count = bit_count;
            std::memcpy(workspace.plane.pixels.data(), copy.get(), area);
        }
    }
    // Last, the whole picture with every pass, for the symbols only a second
    // chance reads.
    if (options.passes == Passes::ALL) whole_rounds(options);
    for (std::size_t i = 0; i < pending->count; ++i) {
        (void)keep_symbol(results.first(limit), count, pending->reads[i], false);
    }
    reading_order(results.first(count));
    candidates.drop_read(results.first(count));
    return static_cast<std::uint16_t>(count);
}

}  // namespace

std::uint16_t read_all(Workspace& workspace, const Pixels& pixels, std::span<ReadResult> results,
                       const ReaderOptions& options) {
    LargeImage large;
    const ReadStatus loaded = load_pixel_buffer(pixels, workspace.plane, &large);
    Candidates none;
    return read_all_loaded(workspace, loaded, large, options, results, none);
}

std::uint16_t read_file_all(Workspace& workspace, const char* path, std::span<ReadResult> results,
                            const ReaderOptions& options) {
    LargeImage large;
    const ReadStatus loaded = load_image_file(path, workspace.plane, &large);
    Candidates none;
    return read_all_loaded(workspace, loaded, large, options, results, none);
}

std::uint16_t read_file_bytes_all(Workspace& workspace, std::span<const std::uint8_t> bytes,
                                  std::span<ReadResult> results, const ReaderOptions& options) {
    LargeImage large;
    const ReadStatus loaded = load_image_bytes(bytes, workspace.plane, &large);
    Candidates none;
    return read_all_loaded(workspace, loaded, large, options, results, none);
}

std::uint16_t read_file_all(Workspace& workspace, const char* path, std::span<ReadResult> results,
                            std::span<LocatedFinder> candidates, std::uint16_t& candidate_count,
                            const ReaderOptions& options) {
    LargeImage large;
    const ReadStatus loaded = load_image_file(path, workspace.plane, &large);
    Candidates found{candidates};
    const std::uint16_t count = read_all_loaded(workspace, loaded, large, options, results, found);
    candidate_count = found.count;
    return count;
}

std::uint8_t darkness(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return pixel_darkness(blue, green, red);
}

ReadStatus read(Workspace& workspace, const Pixels& pixels, ReadResult& result,
                const ReaderOptions& options) {
    LargeImage large;
    large.memory.attach(options.memory);
    const ReadStatus loaded = load_pixel_buffer(pixels, workspace.plane, &large);
    return read_loaded(workspace, loaded, large, options, result);
}

ReadStatus read_file(Workspace& workspace, const char* path, ReadResult& result,
                     const ReaderOptions& options) {
    LargeImage large;
    large.memory.attach(options.memory);
    const ReadStatus loaded = load_image_file(path, workspace.plane, &large);
    return read_loaded(workspace, loaded, large, options, result);
}

ReadStatus read_file_bytes(Workspace& workspace, std::span<const std::uint8_t> bytes,
                           ReadResult& result, const ReaderOptions& options) {
    LargeImage large;
    large.memory.attach(options.memory);
    const ReadStatus loaded = load_image_bytes(bytes, workspace.plane, &large);
    return read_loaded(workspace, loaded, large, options, result);
}

ReadStatus read_dib(Workspace& workspace, std::span<const std::uint8_t> dib, ReadResult& result,
                    const ReaderOptions& options) {
    // No large picture: a clipboard's bitmap is read at the plane's size.
    LargeImage none;
    const ReadStatus loaded = load_bitmap_block(dib, workspace.plane);
    return read_loaded(workspace, loaded, none, options, result);
}

}  // namespace glim
