// Fuzz target: the writer. The input chooses the mode, the format, the output
// settings (also out of range), the text and how it arrives (directly, or
// through load_input_text from a "*" argument, a data file or the clipboard). An encoded
// symbol must decode back to its text through the decoder with the best mask
// chosen; render_symbol must refuse bad settings in its order and otherwise
// draw exactly the bitmap the layout describes into a buffer of image_size
// bytes; and the reader's loaders must take that bitmap back pixel for pixel.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bmp_model.h"
#include "decode/decode_matrix.h"
#include "encode/symbol_matrix.h"
#include "encode/write_context.h"
#include "fuzz_check.h"
#include "common/clipboard.h"
#include "common/clipboard_bitmap.h"
#include "common/messages.h"
#include "picture/image_acquisition.h"
#include "picture/image_load.h"
#include "symbol_model.h"
#include "encode/render/bitmap_render.h"
#include "glimko/data_input.h"

using namespace glim;

namespace {

std::string work_folder;  // removed with its files when the run ends

PixelPlane plane;
std::uint8_t expected_plane[MAX_PLANE_WIDTH * MAX_PLANE_HEIGHT];
std::string file_name;
std::string data_name;

// Largest bitmap handed to the loaders (the reader takes 1920 x 1280 at most).
constexpr std::uint32_t LOADER_LIMIT = 4u << 20;
constexpr std::uint32_t RENDER_LIMIT = 16u << 20;

bool model_mask_condition(std::uint16_t mask, std::uint32_t x, std::uint32_t y) {
    switch (mask) {
        case 0:
            return y % 2 == 0;
        case 1:
            return (y / 2 + x / 3) % 2 == 0;
        case 2:
            return ((x * y) % 2 + (x * y) % 3) % 2 == 0;
        default:
            return ((x + y) % 2 + (x * y) % 3) % 2 == 0;
    }
}

// The writer's mask score of the unmasked matrix under `mask`: the smaller
// dark count of right column and bottom row x 16 + the larger.
std::uint32_t model_mask_score(const ModuleMatrix& unmasked, std::uint16_t side,
                               std::uint16_t mask) {
    std::uint32_t right = 0;
    std::uint32_t bottom = 0;
    for (std::uint16_t k = 1; k < side; ++k) {
        const std::uint16_t last = side - 1;
        if (model_module(unmasked, last, k) != model_mask_condition(mask, last, k)) ++right;
        if (model_module(unmasked, k, last) != model_mask_condition(mask, k, last)) ++bottom;
    }
    return right < bottom ? right * 16 + bottom : bottom * 16 + right;
}

// Decodes the encoder's matrix with the reader's decoder: it must give back
// the format, the text and no corrections, with the best-scoring mask.
void check_round_trip(const ModuleMatrix& encoded, std::uint16_t format,
                      const unsigned char* text) {
    ModuleMatrix matrix = encoded;
    FormatBits bits{};
    const ReadStatus format_status = decode_format_info(matrix, bits, MAX_SIDE);
    FUZZ_CHECK(format_status == ReadStatus::SUCCESS);
    const int value = check_format_info(matrix, format_status, bits);
    FUZZ_CHECK(value >= 0 && value >> 2 == format);
    const std::uint16_t mask = static_cast<std::uint16_t>(value & 3);
    SymbolLayout layout = reader_layout(matrix, format, mask);

    unmask_modules(layout, matrix);
    std::uint32_t best = 0;
    std::uint16_t best_mask = 0;
    for (std::uint16_t m = 0; m < 4; ++m) {
        const std::uint32_t score = model_mask_score(matrix, layout.symbol_width, m);
        if (score > best) {
            best = score;
            best_mask = m;
        }
    }
    FUZZ_CHECK(mask == best_mask);

    std::array<std::uint8_t, MAX_CODEWORDS> bytes{};
    CodewordBuffer codewords{bytes.data(), 0};
    extract_codewords(codewords, layout);
    FUZZ_CHECK(codewords.count == layout.codeword_capacity);
    FUZZ_CHECK(syndromes_zero(bytes.data(), layout.codeword_capacity, layout.ec_codewords));
    std::array<std::uint16_t, MAX_CODEWORDS> words{};
    std::uint16_t corrected = 0;
    FUZZ_CHECK(checked_correction(layout, bytes.data(), words, corrected) == ReadStatus::SUCCESS);
    FUZZ_CHECK(corrected == 0);
    std::array<char, READ_TEXT_SIZE> decoded{};
    std::uint16_t used = 0;
    FUZZ_CHECK(checked_bit_stream(layout, words, decoded, used) == ReadStatus::SUCCESS);
    FUZZ_CHECK(std::strcmp(decoded.data(), reinterpret_cast<const char*>(text)) == 0);

    // The decoder's face over the same matrix gives the same text and summary.
    std::array<char, READ_TEXT_SIZE> face_text{};
    SymbolInfo info{};
    FUZZ_CHECK(decode_matrix(encoded, face_text, info) == ReadStatus::SUCCESS);
    FUZZ_CHECK(std::strcmp(face_text.data(), decoded.data()) == 0);
    FUZZ_CHECK(info.corrected == 0 && info.used_percent == used && info.version == layout.version &&
               info.ec_level == layout.ec_level);
}

// The stored value of one pixel: 0/1, a nibble, a palette index, or blue of 24 bits.
std::uint32_t stored_pixel(const std::uint8_t* row, std::uint16_t bit_count, std::uint32_t x) {
    switch (bit_count) {
        case 1:
            return (row[x / 8] >> (7 - x % 8)) & 1u;
        case 4:
            return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15u;
        case 8:
            return row[x];
        default:
            return row[3 * x];
    }
}

// Checks every pixel and pad byte of a rendered bitmap against the layout of
// the band, quiet zone, symbol and watermark.
void check_picture(const WriteContext& context, const std::uint8_t* buffer, std::uint32_t size) {
    const std::uint32_t s = context.result->size;
    const std::uint32_t p = context.module_pixels;
    const std::uint32_t q = context.quiet_zone;
    const std::uint16_t bits = context.bit_count;
    const std::uint32_t width = (s + 2 * q) * p;
    const std::uint32_t height = width + BAND_HEIGHT;
    const std::uint32_t stride = (width * bits + 31) / 32 * 4;
    const std::uint32_t palette = bits == 24 ? 0 : 4u << bits;
    const std::uint32_t offset =
        context.image_format == 1 ? FILE_HEADER_SIZE + INFO_HEADER_SIZE + palette : 0;
    FUZZ_CHECK(size == offset + height * stride);
    if (context.image_format == 1) {
        FUZZ_CHECK(buffer[0] == 'B' && buffer[1] == 'M');
        FUZZ_CHECK(get_u32(buffer + BF_SIZE) == size && get_u32(buffer + BF_OFF_BITS) == offset);
        const std::uint8_t* info = buffer + FILE_HEADER_SIZE;
        FUZZ_CHECK(get_u32(info + BI_SIZE) == INFO_HEADER_SIZE);
        FUZZ_CHECK(get_i32(info + BI_WIDTH) == static_cast<std::int32_t>(width));
        const std::int32_t signed_height = static_cast<std::int32_t>(height);
        FUZZ_CHECK(get_i32(info + BI_HEIGHT) ==
                   (context.row_order == 1 ? signed_height : -signed_height));
        FUZZ_CHECK(get_u16(info + BI_PLANES) == 1 && get_u16(info + BI_BIT_COUNT) == bits);
        FUZZ_CHECK(get_u32(info + BI_COMPRESSION) == 0 && get_u32(info + BI_CLR_USED) == 0);
        if (bits == 1) {
            const std::uint8_t black_white[8] = {0, 0, 0, 0, 255, 255, 255, 0};
            FUZZ_CHECK(std::memcmp(info + INFO_HEADER_SIZE, black_white, 8) == 0);
        }
    }
    const std::uint32_t full = bits == 24 ? 0xFF : (1u << bits) - 1;
    const std::uint32_t light = context.density == 1 ? full : 0;
    const std::uint32_t dark = full - light;
    const std::uint32_t watermark = bits == 1 ? 1 : bits == 4 ? 7 : bits == 8 ? 0x52 : 0x40;
    const std::uint32_t band_modules = (p + 23) / p;
    const std::uint32_t used_bytes = (width * bits + 7) / 8;

    for (std::uint32_t k = 0; k < height; ++k) {
        // k counts the picture's rows from the bottom, as stored with row_order 1.
        const std::uint32_t stored = context.row_order == 1 ? k : height - 1 - k;
        const std::uint8_t* row = buffer + offset + stored * stride;
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t want = light;
            if (k < BAND_HEIGHT) {
                const std::uint32_t column = x - q * p;
                if (x >= q * p && column < band_modules * p && column < GLYPH_COLUMNS &&
                    MAKER_GLYPHS[BAND_HEIGHT - 1 - k][column] != 0) {
                    want = dark;
                }
            } else if (k >= BAND_HEIGHT + q * p && k < BAND_HEIGHT + q * p + s * p && x >= q * p &&
                       x < (q + s) * p) {
                const std::uint32_t i = k - BAND_HEIGHT - q * p;
                const std::uint32_t j = x - q * p;
                const std::uint16_t my = static_cast<std::uint16_t>(s - 1 - i / p);
                const std::uint16_t mx = static_cast<std::uint16_t>(j / p);
                want = module_at(*context.matrix, mx, my) == 1 ? dark : light;
                if (MAKER_GLYPHS[7 - (i % 16) / 2][(j % 48) / 2] != 0) want |= watermark;
            }
            const std::uint32_t got = stored_pixel(row, bits, x);
            if (got != want) {
                std::fprintf(stderr, "pixel (%u, row %u from the bottom): %u, want %u\n", x, k, got,
                             want);
            }
            FUZZ_CHECK(got == want);
            if (bits == 24) FUZZ_CHECK(row[3 * x + 1] == want && row[3 * x + 2] == want);
        }
        // Bits after the last pixel of a partly filled byte, and the pad bytes, are zero.
        if ((width * bits) % 8 != 0) {
            FUZZ_CHECK((row[used_bytes - 1] & ((1u << (8 - (width * bits) % 8)) - 1)) == 0);
        }
        for (std::uint32_t b = used_bytes; b < stride; ++b) FUZZ_CHECK(row[b] == 0);
    }
}

// The clipboard's bitmap block through the loader the library's read_dib
// drives; the block must be there.
ReadStatus load_clipboard_block() {
    FUZZ_CHECK(open_clipboard());
    MemoryBlock* block = get_clipboard_data(CF_DIB);
    const std::uint8_t* bytes = block != nullptr ? lock_block(block) : nullptr;
    FUZZ_CHECK(bytes != nullptr);
    const ReadStatus status = load_bitmap_block({bytes, block_size(block)}, plane);
    unlock_block(block);
    close_clipboard();
    return status;
}

// The reader's two loaders must take the writer's bitmap back exactly.
void check_loaders(const WriteContext& context, const std::uint8_t* buffer, std::uint32_t size) {
    const BmpModel model = model_bitmap(buffer, size, true, expected_plane);
    const std::int32_t width = get_i32(buffer + FILE_HEADER_SIZE + BI_WIDTH);
    const bool too_large = width > MAX_PLANE_WIDTH || width + BAND_HEIGHT > MAX_PLANE_HEIGHT;
    FUZZ_CHECK(model.decided && model.status == (too_large ? FILE_SIZE_OVER : SUCCESS));
    const std::size_t count = static_cast<std::size_t>(model.width) * model.height;

    std::FILE* file = std::fopen(file_name.c_str(), "wb");
    FUZZ_CHECK(file != nullptr && std::fwrite(buffer, 1, size, file) == size &&
               std::fclose(file) == 0);
    const ReadStatus file_status = load_bmp_file(file_name.c_str(), plane);
    FUZZ_CHECK(file_status == model.status);
    if (too_large) {
        FUZZ_CHECK(copy_bitmap_to_clipboard({buffer, size}) == 0);
        FUZZ_CHECK(load_clipboard_block() == ReadStatus::FILE_SIZE_OVER);
        return;
    }
    FUZZ_CHECK(plane.width == model.width && plane.height == model.height &&
               plane.bit_count == context.bit_count);
    FUZZ_CHECK(std::memcmp(plane.pixels.data(), expected_plane, count) == 0);

    FUZZ_CHECK(copy_bitmap_to_clipboard({buffer, size}) == 0);
    FUZZ_CHECK(load_clipboard_block() == ReadStatus::SUCCESS);
    FUZZ_CHECK(plane.width == model.width && plane.height == model.height);
    FUZZ_CHECK(std::memcmp(plane.pixels.data(), expected_plane, count) == 0);
}

// Takes the <data> text through load_input_text as the input's `source`
// says: 0 the bytes directly (no loader), 1 a "*" argument, 2 a data file,
// 3 the clipboard's CF_TEXT; checks what the loader owes. False when the
// loader refuses the text (as a run would end there).
bool load_text(std::uint8_t source, const std::uint8_t* bytes, std::size_t size,
               std::array<unsigned char, TEXT_BUFFER_SIZE>& text) {
    const std::size_t until_nul = [&] {
        const void* nul = std::memchr(bytes, 0, size);
        return nul == nullptr
                   ? size
                   : static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes);
    }();
    text.fill(0xA5);
    if (source == 0) {
        const std::size_t length = std::min<std::size_t>(until_nul, TEXT_BUFFER_SIZE - 1);
        std::memcpy(text.data(), bytes, length);
        text[length] = 0;
        return true;
    }
    if (source == 1) {
        const std::string argument =
            "*" + std::string(reinterpret_cast<const char*>(bytes), until_nul);
        const std::uint16_t status = load_input_text(argument.c_str(), text.data());
        if (until_nul >= TEXT_BUFFER_SIZE) {
            FUZZ_CHECK(status == code(WriteStatus::DATA_TOO_LONG));
            return false;
        }
        FUZZ_CHECK(status == 0);
        FUZZ_CHECK(std::memcmp(text.data(), bytes, until_nul) == 0 && text[until_nul] == 0);
        return true;
    }
    if (source == 2) {
        std::FILE* file = std::fopen(data_name.c_str(), "wb");
        FUZZ_CHECK(file != nullptr && (size == 0 || std::fwrite(bytes, 1, size, file) == size) &&
                   std::fclose(file) == 0);
        // Each CR LF pair reads as LF; at most 128 bytes after that; a NUL among them is refused.
        std::string want;
        for (std::size_t i = 0; i < size && want.size() < DATA_FILE_LIMIT; ++i) {
            if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n') continue;
            want += static_cast<char>(bytes[i]);
        }
        const std::uint16_t status = load_input_text(data_name.c_str(), text.data());
        if (want.find('\0') != std::string::npos) {
            FUZZ_CHECK(status == code(WriteStatus::DATA_INVALID));
            return false;
        }
        FUZZ_CHECK(status == 0);
        FUZZ_CHECK(std::memcmp(text.data(), want.data(), want.size()) == 0 &&
                   text[want.size()] == 0);
        return true;
    }
    // The clipboard: a CF_TEXT block of the input's bytes, NUL or not.
    FUZZ_CHECK(open_clipboard());
    FUZZ_CHECK(empty_clipboard());
    bool handed_over = false;
    if (size > 0) {
        MemoryBlock* block = alloc_block(static_cast<std::uint32_t>(size));
        FUZZ_CHECK(block != nullptr);
        std::uint8_t* target = lock_block(block);
        FUZZ_CHECK(target != nullptr);
        std::memcpy(target, bytes, size);
        unlock_block(block);
        handed_over = set_clipboard_data(CF_TEXT, block);
        if (!handed_over) free_block(block);
        FUZZ_CHECK(handed_over);
    }
    close_clipboard();
    const std::uint16_t status = load_input_text("@cb", text.data());
    if (!handed_over) {
        FUZZ_CHECK(status == app::CLIPBOARD_ERROR);
        return false;
    }
    if (until_nul >= TEXT_BUFFER_SIZE) {
        FUZZ_CHECK(status == code(WriteStatus::DATA_TOO_LONG));
        return false;
    }
    if (until_nul == size) {
        // No NUL inside a short block: the loader stops at the block's end,
        // taking the bytes as the text or refusing them.
        FUZZ_CHECK(status == 0 || status == code(WriteStatus::DATA_TOO_LONG) ||
                   status == app::CLIPBOARD_ERROR);
        if (status != 0) return false;
    } else {
        // Bytes other than NUL after the first NUL: a text that holds a NUL,
        // which no mode encodes; NULs alone are the block's padding.
        bool holds_nul = false;
        for (std::size_t i = until_nul; i < size; ++i) holds_nul = holds_nul || bytes[i] != 0;
        if (holds_nul) {
            FUZZ_CHECK(status == code(WriteStatus::DATA_INVALID));
            return false;
        }
        FUZZ_CHECK(status == 0);
    }
    FUZZ_CHECK(std::memcmp(text.data(), bytes, until_nul) == 0 && text[until_nul] == 0);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/glim-fuzz-writer-XXXXXX";
    FUZZ_CHECK(mkdtemp(folder) != nullptr);
    work_folder = folder;
    std::atexit([] { std::filesystem::remove_all(work_folder); });
    file_name = std::string(folder) + "/symbol.bmp";
    data_name = std::string(folder) + "/data.txt";
    const std::string store = std::string(folder) + "/clipboard";
    FUZZ_CHECK(setenv("GLIM_CLIPBOARD_DIR", store.c_str(), 1) == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::uint16_t BIT_COUNTS[8] = {1, 4, 8, 24, 0, 2, 16, 32};
    InputBytes input{data, size};
    ModuleMatrix matrix{};
    EncodeResult result{};
    WriteContext context{};
    context.mode = static_cast<Mode>(input.next() % 7);  // AUTO + 1 is no mode
    context.format = input.next() % 9;
    context.image_format = input.next() % 3;
    context.row_order = input.next() % 3;
    context.density = input.next() % 3;
    context.bit_count = BIT_COUNTS[input.next() % 8];
    context.module_pixels = input.next() % 25;
    const std::uint8_t quiet = input.next();
    context.quiet_zone = (quiet & 0x80) != 0 ? 95 + (quiet & 7) : quiet % 8;

    // The text arrives as the writer's loaders deliver it; on a refusal the run ends.
    std::array<unsigned char, TEXT_BUFFER_SIZE> text{};
    const std::uint8_t source = input.next() % 4;
    if (!load_text(source, input.rest(), input.remaining(), text)) return 0;
    const std::size_t length = std::strlen(reinterpret_cast<const char*>(text.data()));
    context.text = text.data();
    context.matrix = &matrix;
    context.result = &result;
    result.size = 0xBEEF;

    const WriteStatus status = encode_symbol(context);
    if (context.mode > Mode::AUTO) {
        FUZZ_CHECK(status == WriteStatus::MODE_INVALID);
    } else if (context.format > 7) {
        FUZZ_CHECK(status == WriteStatus::FORMAT_INVALID);
    } else {
        FUZZ_CHECK(status == WriteStatus::SUCCESS || status == WriteStatus::DATA_TOO_LONG ||
                   status == WriteStatus::DATA_INVALID);
    }
    // The result is cleared first and gets the side as soon as the format is known.
    if (status == WriteStatus::MODE_INVALID || status == WriteStatus::FORMAT_INVALID) {
        FUZZ_CHECK(result.size == 0);
    }
    if (status != WriteStatus::SUCCESS) {
        if (status != WriteStatus::MODE_INVALID && status != WriteStatus::FORMAT_INVALID) {
            FUZZ_CHECK(result.size == MODEL_FORMATS[context.format].side);
        }
        return 0;
    }
    FUZZ_CHECK(length <= 35);
    FUZZ_CHECK(result.size == MODEL_FORMATS[context.format].side);
    check_round_trip(matrix, context.format, text.data());

    WriteStatus want = WriteStatus::SUCCESS;
    if (context.image_format > 1)
        want = WriteStatus::IMAGE_FORMAT_INVALID;
    else if (context.row_order > 1)
        want = WriteStatus::ROW_ORDER_INVALID;
    else if (context.density > 1)
        want = WriteStatus::DENSITY_INVALID;
    else if (context.bit_count != 1 && context.bit_count != 4 && context.bit_count != 8 &&
             context.bit_count != 24)
        want = WriteStatus::BIT_COUNT_INVALID;
    else if (context.module_pixels < 3 || context.module_pixels > 22)
        want = WriteStatus::MODULE_PIXELS_INVALID;
    else if (context.quiet_zone > 100)
        want = WriteStatus::QUIET_ZONE_INVALID;
    FUZZ_CHECK(validate_render_settings(context) == want);

    const std::uint32_t bytes = image_size(context);
    if (context.bit_count != 1 && context.bit_count != 4 && context.bit_count != 8 &&
        context.bit_count != 24) {
        FUZZ_CHECK(bytes == 0);
    }
    if (bytes > RENDER_LIMIT) return 0;  // quiet zones near 100 modules: valid, but slow to check
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[bytes == 0 ? 1 : bytes]);
    std::memset(buffer.get(), 0xA5, bytes == 0 ? 1 : bytes);
    context.bitmap = buffer.get();
    const WriteStatus rendered = render_symbol(context);
    FUZZ_CHECK(rendered == want);
    if (rendered != WriteStatus::SUCCESS) {
        FUZZ_CHECK(buffer[0] == 0xA5);  // nothing drawn
        return 0;
    }
    check_picture(context, buffer.get(), bytes);
    if (context.image_format == 1 && bytes <= LOADER_LIMIT)
        check_loaders(context, buffer.get(), bytes);
    return 0;
}
