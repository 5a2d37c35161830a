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

// The drawing calls take a matrix they may write to, so each caller keeps the result in a local of
// its own and leaves the const symbol alone.
ModuleMatrix matrix_of(const Symbol& symbol) {
    return ModuleMatrix{symbol.modules};
}

// Judges by the side alone: odd and from 11 to MAX_SIDE, so 11 and 13 pass while 0 and 12 fail.
// The modules themselves are not looked at.
bool holds_symbol(const Symbol& symbol) {
    return symbol.side >= 11 && symbol.side <= MAX_SIDE && symbol.side % 2 == 1;
}

// The mask whose format information the writer drew beside the finder.
std::uint16_t drawn_mask(const ModuleMatrix& matrix, FormatNumber format) {
    // Builds the format code for each of the four masks and compares its 15 bits with the modules
    // drawn at those places. The number encoded is format * 4 + mask: format 5 with mask 2 gives
    // 22. The first mismatch ends a candidate.
    for (std::uint16_t mask = 0; mask < 4; ++mask) {
        const std::uint16_t code = format_info_code(static_cast<std::uint16_t>(format * 4 + mask));
        bool same = true;
        for (std::uint16_t k = 0; k < 15 && same; ++k) {
            const ModulePosition at = format_module(k);
            // Bit k of the code, counted from the lowest, belongs to the place format_module(k)
            // names; both sides must keep the same numbering or no mask would match.
            same = module_at(matrix, at.x, at.y) == ((code >> k) & 1U);
        }
        if (same) return mask;
    }
    // Reached only when none of the four codes matches; the caller then sees the same value as for
    // mask 0.
    return 0;
}

// The writer's record for drawing `symbol` with `settings` as glimko does.
WriteContext render_context(const BmpSettings& settings, ModuleMatrix& matrix,
                            EncodeResult& result) {
    // The context only borrows the settings, matrix and result by address, so all three must
    // outlive it. The bitmap is not set here: a caller that draws sets it first, while bmp_size
    // needs none.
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
        // Dots per inch to pixels per metre, which is dpi * 10000 / 254; adding 127, half the
        // divisor, rounds to nearest. For 96 dpi, 960127 / 254 gives 3780, where plain division
        // would give 3779.
        const auto per_metre = static_cast<std::int32_t>((settings.dpi * 10000U + 127U) / 254U);
        put_i32(bmp + FILE_HEADER_SIZE + BI_X_PELS_PER_METER, per_metre);
        put_i32(bmp + FILE_HEADER_SIZE + BI_Y_PELS_PER_METER, per_metre);
    }
    const std::uint16_t bit_count = get_u16(bmp + FILE_HEADER_SIZE + BI_BIT_COUNT);
    // Goes by the depth in the drawn header. The dpi is written before this return, so it reaches
    // files of other depths too, whose pixels stay as drawn.
    if (bit_count != 24 || (settings.dark == BLACK && settings.light == WHITE)) return;
    const std::int32_t width = get_i32(bmp + FILE_HEADER_SIZE + BI_WIDTH);
    const std::int32_t height = get_i32(bmp + FILE_HEADER_SIZE + BI_HEIGHT);
    // A negative height marks a BMP stored top row first. Only the number of rows matters here,
    // since each row is recoloured in the same way.
    const std::uint32_t rows = static_cast<std::uint32_t>(height < 0 ? -height : height);
    // BMP rows are padded to a multiple of four bytes, so rows are stepped by the stride and not
    // by 3 * width: 15 pixels take 45 bytes but 48 in the file.
    const std::uint32_t stride = bmp_row_stride(static_cast<std::uint32_t>(width), 24);
    std::uint8_t* pixels = bmp + get_u32(bmp + BF_OFF_BITS);
    const Colour& dark = settings.dark;
    const Colour& light = settings.light;
    // A 24-bit BMP stores each pixel as blue, green, red, so the colours are laid out in that
    // order and can be copied in whole.
    const std::array<std::uint8_t, 3> dark_bgr{dark.blue, dark.green, dark.red};
    const std::array<std::uint8_t, 3> light_bgr{light.blue, light.green, light.red};
    // The OR sets one bit in each channel: 0 becomes 0x40, 0x20 becomes 0x60, and a channel that
    // already has the bit, such as 0xFF, stays as it is.
    const std::array<std::uint8_t, 3> grey_bgr{static_cast<std::uint8_t>(dark.blue | 0x40),
                                               static_cast<std::uint8_t>(dark.green | 0x40),
                                               static_cast<std::uint8_t>(dark.red | 0x40)};
    for (std::uint32_t y = 0; y < rows; ++y) {
        std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
        for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(width); ++x) {
            std::uint8_t* pixel = row + 3 * x;
            // The colour is chosen from the value as drawn, and each pixel is visited once, so
            // dark and light may be swapped without one replacement undoing the other. For the
            // same reason the look goes onto a drawing once: with swapped colours a second run
            // would turn them back.
            const std::uint8_t value = pixel[0];
            if (value != pixel[1] || value != pixel[2]) continue;
            const std::array<std::uint8_t, 3>* colour = value == 0      ? &dark_bgr
                                                        : value == 0xFF ? &light_bgr
                                                        : value == 0x40 ? &grey_bgr
                                                                        : nullptr;
            // Any other value, and any pixel whose channels differ, is left as drawn.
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
    // The reader core writes straight into result.text, so a failed read may have left part of a
    // text there; it is wiped so that no caller takes it for a result. The fields set below keep
    // the defaults read_loaded gave them.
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
    // A count beyond the public array is treated as no segments at all, which keeps the loop
    // inside the array and sends the length to the decoder's own count.
    result.segment_count = info.segments.count <= MAX_TEXT_SEGMENTS ? info.segments.count : 0;
    std::size_t end = 0;
    for (std::uint16_t i = 0; i < result.segment_count; ++i) {
        const DataSegment& segment = info.segments.segments[i];
        result.segments[i] = segment;
        // Overwritten on each turn, so the last segment decides: segments at 0 with length 5 and
        // at 5 with length 3 end at 8.
        end = static_cast<std::size_t>(segment.start) + segment.length;
    }
    // The text is bytes: a NUL inside it is one of them, never its end.
    if (result.segment_count == 0) end = info.segments.length;
    // Capped one below the buffer's size, so the length reported never covers the last byte of the
    // text buffer.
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
        // The format tried is reported through `encoded` and left in context.format; the caller
        // needs both after a success, for the symbol's format and for looking up its parameters.
        encoded = format;
        context.format = format_number(format);
        return encode_symbol(context);
    }
    WriteStatus status = WriteStatus::SUCCESS;
    for (const Format candidate : AUTO_ORDER) {
        encoded = candidate;
        context.format = format_number(candidate);
        status = encode_symbol(context);
        // Stopping here leaves `encoded`, context.format, the matrix and the result all belonging
        // to the format that fitted. Without a success they belong to the last candidate, and so
        // does the status.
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
    // Cleared before any check, so a failed call leaves an empty symbol and not the one from an
    // earlier call.
    symbol = Symbol{};
    // The encoder takes a NUL-terminated text, so a NUL inside cannot pass.
    if (text.size() > MAX_TEXT_BYTES) return WriteStatus::DATA_TOO_LONG;
    if (std::memchr(text.data(), 0, text.size()) != nullptr) return WriteStatus::DATA_INVALID;
    if (options.mask > BEST_MASK) return WriteStatus::MASK_INVALID;
    // Zero-filled, so the bytes after the copied text serve as its terminating NUL. The length
    // check above has to come before the copy, as it bounds what goes in here.
    std::array<unsigned char, TEXT_BUFFER_SIZE> buffer{};
    std::memcpy(buffer.data(), text.data(), text.size());

    ModuleMatrix matrix{};
    EncodeResult result{};
    WriteContext context{};
    context.text = buffer.data();
    context.matrix = &matrix;
    context.result = &result;
    // Zero leaves the choice of mask to the encoder, so a mask asked for is passed one higher:
    // mask 0 as 1, mask 2 as 3.
    context.forced_mask =
        options.mask == BEST_MASK ? 0 : static_cast<std::uint16_t>(options.mask + 1);
    Format encoded = format;
    const WriteStatus status = encode_formats(context, mode, format, encoded);
    // Taken from the first attempt. The code below is reached after a failure only if the second
    // attempt succeeded, so in a returned symbol true means that the shortest split was used.
    const bool mended = status != WriteStatus::SUCCESS;
    if (status != WriteStatus::SUCCESS) {
        // Mixed mode keeps its own split wherever that fits; where it fits no
        // format asked for, the shortest split may.
        if (mode != Mode::MIXED ||
            encode_formats(context, Mode::AUTO, format, encoded) != WriteStatus::SUCCESS) {
            // Reports the status of the first attempt, in the mode the caller asked for, even when
            // the second failed differently.
            return status;
        }
    }

    SymbolLayout layout{};
    // context.format is the format that succeeded, a concrete one even when the caller passed
    // Format::AUTO.
    load_symbol_parameters(layout, context.format);
    symbol.modules = matrix.bytes;
    symbol.side = result.size;
    symbol.format = encoded;
    symbol.version = layout.version;
    symbol.ec_level = layout.ec_level;
    // Read back from the drawn modules, so it is found in the same way whether the mask was forced
    // or chosen by the encoder.
    symbol.mask = drawn_mask(matrix, context.format);
    symbol.shortest_split = mended;
    symbol.data_bits = result.data_bits;
    symbol.capacity_bits = result.capacity_bits;
    symbol.segment_count = result.segments.count;
    symbol.segments = result.segments.segments;
    return WriteStatus::SUCCESS;
}

bool is_dark(const Symbol& symbol, std::uint16_t x, std::uint16_t y) {
    // Points beyond the symbol count as light, so an empty symbol with side 0 is light everywhere.
    if (x >= symbol.side || y >= symbol.side) return false;
    return module_at(matrix_of(symbol), x, y) == 1;
}

std::uint32_t bmp_size(const Symbol& symbol, const BmpSettings& settings) {
    // Zero stands for both refusals, no symbol and settings that do not validate; render_bmp tells
    // them apart by status.
    if (!holds_symbol(symbol)) return 0;
    ModuleMatrix matrix = matrix_of(symbol);
    EncodeResult result{};
    // The side is the only part of the encoder's record set for drawing; the context carries it to
    // the size calculation and the renderer.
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
    // Settings are checked before the symbol, so when both are wrong the caller gets the settings'
    // status.
    const WriteStatus status = validate_render_settings(context);
    if (status != WriteStatus::SUCCESS) return status;
    if (!holds_symbol(symbol)) return WriteStatus::SYSTEM_ERROR;
    // Checked before the bitmap is pointed at the caller's memory, so a short buffer is left
    // untouched.
    if (out.size() < image_size(context)) return WriteStatus::OUTPUT_TOO_SHORT;
    context.bitmap = out.data();
    const WriteStatus drawn = render_symbol(context);
    // Only after a successful drawing, since apply_look finds the depth, the dimensions and the
    // pixels through the headers the drawing wrote.
    if (drawn == WriteStatus::SUCCESS) apply_look(out.data(), settings);
    return drawn;
}

WriteStatus render_file(const Symbol& symbol, const BmpSettings& settings, FileFormat format,
                        std::span<std::uint8_t> out, std::uint32_t& size) {
    // Stays 0 on each failure before the file's length is known, so a nonzero size with
    // OUTPUT_TOO_SHORT is the length needed.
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
        // Set before the length check, so a caller with too short a buffer learns how much to
        // provide. A BMP is drawn straight into the caller's memory, without a scratch bitmap.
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
    // Recoloured before any of the writers runs: the PNG is made from these pixels, and the vector
    // writers get the same bitmap through the context.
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
        // A format outside the list leaves `built` at SYSTEM_ERROR, which is returned below.
        default:
            break;
    }
    if (built != WriteStatus::SUCCESS) return built;
    return copy_out(file, out, size);
}

WriteStatus copy_out(const FileBytes& file, std::span<std::uint8_t> out, std::uint32_t& size) {
    // The length is reported even when the copy is refused, so a caller can ask with an empty
    // buffer, allocate, and call again.
    size = static_cast<std::uint32_t>(file.size);
    if (out.size() < file.size) return WriteStatus::OUTPUT_TOO_SHORT;
    std::memcpy(out.data(), file.bytes.get(), file.size);
    return WriteStatus::SUCCESS;
}

void WorkspaceDeleter::operator()(Workspace* workspace) const {
    // The length is stored inside the block being unmapped, so it is read out into the deleter
    // first, while the memory is still there.
    UnmapDeleter{workspace->mapped_length}(workspace);
}

WorkspacePtr make_workspace() {
    LargeBlock<Workspace> block = allocate_zeroed_large<Workspace>();
    if (!block) return WorkspacePtr();
    // Ownership passes from the block to the WorkspacePtr, and the length moves from the block's
    // deleter into the workspace itself. It must be stored before the new pointer can be
    // destroyed, because WorkspaceDeleter knows the size from nowhere else.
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
    // With nothing loaded the plane is not read at all: the result carries the loader's status, no
    // slices and no text, and the notes stay blank.
    if (loaded != ReadStatus::SUCCESS) {
        fill_result(SliceOutcome{loaded, 0, Pass::SLICES}, info, way, result);
        return result.status;
    }
    // Set on each read, as the workspace is reused and would otherwise keep the previous caller's
    // choice.
    workspace.read.slice_loop_only = options.passes == Passes::SLICES;
    // Every read keeps the grid it read with, for the position; a grader
    // hands its own record.
    GridRecord own{};
    // A record already hung on the workspace, as grade_loaded does, is used in place of the local
    // one. The comparison with `own` below tells the two cases apart.
    GridRecord* const record =
        workspace.read.read_grid != nullptr ? workspace.read.read_grid : &own;
    workspace.read.read_grid = record;
    const SliceOutcome outcome =
        read_loaded_picture(workspace.read, workspace.plane, large, result.text, info, &way);
    // `own` dies with this call, so its address must not stay in the workspace, where the next
    // read would take it for a caller's record. A caller's pointer is left for the caller to
    // clear.
    if (record == &own) workspace.read.read_grid = nullptr;
    fill_result(outcome, info, way, result);
    if (result.status == ReadStatus::SUCCESS) {
        result.mask = info.mask;
        // The position comes from the recorded grid first; the refinement then works on what this
        // put into the result, so the two calls keep this order.
        fill_position(*record, workspace.plane.width, workspace.plane.height, large, way, result);
        refine_read_position(workspace.plane, large, result);
        if (notes != nullptr) {
            // Exact needs both a position that was found and a grid or corners recorded from the
            // decoding itself; a position from a merely located grid does not count.
            notes->exact = result.located && (record->decoded_set || record->decoded_corners_set);
        }
    } else if (notes != nullptr && result.status != ReadStatus::SUCCESS) {
        notes->finder = located_finder(*record, workspace.plane.width, workspace.plane.height,
                                       large, notes->finder_corners);
    }
    // Where every pass failed on a picture that fit the plane, its finders
    // each in a window of their own (a large picture has its windows
    // already; a grader's read and read_all's own take none).
    const bool plane_sized = large.pixels == nullptr || large.width == 0;
    // Only failures with codes up to BIT_STREAM_ERROR are worth a search in windows; a status with
    // a higher code is returned as it is.
    const bool searched = result.status != ReadStatus::SUCCESS &&
                          code(result.status) <= code(ReadStatus::BIT_STREAM_ERROR);
    if (searched &&
        options.passes == Passes::ALL && plane_sized && record == &own &&
        !workspace.every_symbol) {
        ReadResult found{};
        // The search fills a result of its own, so when it fails the first read's status and
        // figures stand. The notes are not passed on and keep what the first read wrote.
        if (read_finder_windows_of_plane(workspace, options, found) == ReadStatus::SUCCESS) {
            result = found;
        }
    }
    return result.status;
}

std::uint8_t darkness(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // The arguments are turned round on purpose: pixel_darkness takes blue first, in the order of
    // BMP pixels.
    return pixel_darkness(blue, green, red);
}

ReadStatus read(Workspace& workspace, const Pixels& pixels, ReadResult& result,
                const ReaderOptions& options) {
    // Lives until read_loaded returns, because the passes and the position both still use the
    // large picture. The caller's memory is attached before the load that fills it.
    LargeImage large;
    large.memory.attach(options.memory);
    const ReadStatus loaded = load_pixel_buffer(pixels, workspace.plane, &large);
    return read_loaded(workspace, loaded, large, options, result);
}

ReadStatus read_file(Workspace& workspace, const char* path, ReadResult& result,
                     const ReaderOptions& options) {
    LargeImage large;
    large.memory.attach(options.memory);
    // The loader's status is not tested here: read_loaded takes it, so each entry point reports a
    // failed load in the same way, with a cleared result.
    const ReadStatus loaded = load_image_file(path, workspace.plane, &large);
    return read_loaded(workspace, loaded, large, options, result);
}

ReadStatus read_file_bytes(Workspace& workspace, std::span<const std::uint8_t> bytes,
                           ReadResult& result, const ReaderOptions& options) {
    LargeImage large;
    large.memory.attach(options.memory);
    // The loader gets both the plane and the large picture, and read_loaded is handed the same
    // pair, so it can read whichever was filled.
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
