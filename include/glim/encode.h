// The write direction of the glim library: a text becomes a Micro QR symbol,
// and the symbol a BMP, PNG or SVG file in memory, byte for byte as glimko
// writes it. Nothing throws; every output buffer is the caller's.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "glim/status.h"

namespace glim {

// The data mode of the whole text; MIXED lets the writer split the text into
// numeric, alphanumeric, byte and kanji segments by its run rules (and, where
// that split does not fit the format but another does, the shortest split);
// AUTO takes the split of the shortest bit stream for each format, so that
// with Format::AUTO the symbol is the smallest there is.
enum class Mode : std::uint16_t {
    NUMERIC = 0,
    ALPHANUMERIC = 1,
    BYTE = 2,
    KANJI = 3,
    MIXED = 4,
    AUTO = 5
};

// Version and error correction level: M1 (error detection only), M2-L, M2-M,
// M3-L, M3-M, M4-L, M4-M, M4-Q; AUTO lets encode take the smallest version
// that holds the text in its mode, at the highest level that still holds it
// (as glimko's format `auto`).
enum class Format : std::uint16_t { M1 = 0, M2_L, M2_M, M3_L, M3_M, M4_L, M4_M, M4_Q, AUTO };

// Error correction levels as the encoder and the reader report them.
constexpr std::uint16_t LEVEL_L = 0;
constexpr std::uint16_t LEVEL_M = 1;
constexpr std::uint16_t LEVEL_Q = 2;
constexpr std::uint16_t LEVEL_NONE = 99;  // M1

// Text bytes encode takes at most; no format holds more than 35 of them.
constexpr std::uint16_t MAX_TEXT_BYTES = 255;

// Sides of the largest symbol (M4) and bytes of one stored module row.
constexpr std::uint16_t MAX_SIDE = 17;
constexpr std::uint16_t MODULE_ROW_BYTES = 3;

// One segment of an encoded text: its mode (NUMERIC..KANJI) and its bytes
// in the text given to encode.
struct WrittenSegment {
    Mode mode;
    std::uint16_t start;
    std::uint16_t length;
};

// The most segments an encoded text has: one per byte of the longest text
// the encoder looks at.
constexpr std::uint16_t MAX_WRITTEN_SEGMENTS = 36;

// One encoded symbol. Module (x, y), column x and row y from the top-left
// corner where the finder sits, is bit 0x80 >> (x % 8) of byte 3 y + x / 8 of
// `modules`, set for a dark module; is_dark reads it.
struct Symbol {
    std::array<std::uint8_t, MAX_SIDE * MODULE_ROW_BYTES> modules;
    std::uint16_t side;  // 11, 13, 15 or 17 modules; 0 when encode failed
    Format format;           // the one encoded, never AUTO
    std::uint16_t version;   // 1..4 for M1..M4
    std::uint16_t ec_level;  // LEVEL_L, LEVEL_M, LEVEL_Q, or LEVEL_NONE for M1
    std::uint16_t mask;      // data mask 0..3 the writer chose
    std::uint16_t data_bits;      // bits of the segments, before the terminator
    std::uint16_t capacity_bits;  // data bits the format holds
    bool shortest_split;          // MIXED whose own split fit no format asked for
    std::uint16_t segment_count;  // 0..MAX_WRITTEN_SEGMENTS
    std::array<WrittenSegment, MAX_WRITTEN_SEGMENTS> segments;
};

// Encodes `text` (0..255 bytes; CP932 byte pairs in kanji mode) in `mode` as
// a symbol of `format`. SUCCESS with `symbol` filled, or MODE_INVALID,
// FORMAT_INVALID, DATA_TOO_LONG, DATA_INVALID (a byte the mode cannot encode,
// or a NUL byte) with `symbol` all zero; for Format::AUTO the status of the
// largest format tried.
[[nodiscard]] WriteStatus encode(std::span<const std::uint8_t> text, Mode mode, Format format,
                                 Symbol& symbol);

// encode's choices beyond mode and format.
constexpr std::uint16_t BEST_MASK = 4;
struct EncodeOptions {
    std::uint16_t mask = BEST_MASK;  // 0..3, or BEST_MASK for the writer's choice
};

// encode with `options`; MASK_INVALID for a mask above BEST_MASK.
[[nodiscard]] WriteStatus encode(std::span<const std::uint8_t> text, Mode mode, Format format,
                                 const EncodeOptions& options, Symbol& symbol);

// The same for a text of chars.
[[nodiscard]] inline WriteStatus encode(std::string_view text, Mode mode, Format format,
                                        Symbol& symbol) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return encode(std::span<const std::uint8_t>(bytes, text.size()), mode, format, symbol);
}
[[nodiscard]] inline WriteStatus encode(std::string_view text, Mode mode, Format format,
                                        const EncodeOptions& options, Symbol& symbol) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return encode(std::span<const std::uint8_t>(bytes, text.size()), mode, format, options, symbol);
}

// ---------------------------------------------------------------------------
// Texts in UTF-8, as a UTF-8 locale, file or clipboard holds them. Kanji mode
// carries code page 932 (Shift_JIS) byte pairs; these make them from UTF-8
// with the C library's iconv, the converter that turns a read's kanji back.

// True when first x 256 + second is a code kanji mode carries: a code page
// 932 double-byte code in 0x8140..0x9FFC or 0xE040..0xEBBF whose second byte
// is 0x40 or more.
[[nodiscard]] bool is_kanji_code(std::uint8_t first, std::uint8_t second);

// The kanji mode code (first x 256 + second) of the UTF-8 character at the
// start of `utf8`, or 0 when it has none: ASCII, a character code page 932
// lacks (é, 😀) or holds outside kanji mode's ranges (half-width katakana,
// 髙). `length` gets the character's bytes, 1..4, or 0 when `utf8` is empty
// or starts with a byte that begins no valid UTF-8 character.
[[nodiscard]] std::uint16_t kanji_code(std::string_view utf8, std::uint16_t& length);

// A text made ready for encode: its bytes and the mode to encode them in.
struct TextBytes {
    std::array<std::uint8_t, MAX_TEXT_BYTES> bytes;
    std::uint16_t length;  // bytes used, 0..MAX_TEXT_BYTES
    Mode mode;             // the mode asked for, or BYTE (see text_from_utf8)
    std::uint16_t fault;   // DATA_INVALID: byte offset in `utf8` of the character at fault
};

// Makes the UTF-8 text `utf8` ready for encode in `mode`:
//  - KANJI: every character as its kanji mode code; DATA_INVALID, with
//    `fault` at the first character that has none.
//  - MIXED and AUTO: when every non-ASCII character has a kanji mode code, each becomes
//    its code, so that the mixed segmentation makes kanji segments of them;
//    otherwise the bytes stay UTF-8 and the mode becomes BYTE, since the
//    segmentation would take pairs of UTF-8 bytes for kanji.
//  - NUMERIC, ALPHANUMERIC, BYTE, and a text that is not valid UTF-8 in any
//    mode: the bytes as they are.
// SUCCESS, DATA_INVALID, or DATA_TOO_LONG for more than MAX_TEXT_BYTES bytes.
[[nodiscard]] WriteStatus text_from_utf8(std::string_view utf8, Mode mode, TextBytes& out);

// True for a dark module; false for a light one and for x or y at or beyond
// symbol.side.
[[nodiscard]] bool is_dark(const Symbol& symbol, std::uint16_t x, std::uint16_t y);

// How a symbol is drawn as a BMP file: a four-module quiet zone, dark
// modules black on white, bottom row stored first. `plain` (the default, as
// glimko --plain) draws the symbol alone, for any scanner; plain = false
// draws glimko's own look, the band with the maker's word under the symbol
// and the word as a watermark over the dark modules.
// A colour of the picture; alpha 255 is opaque. PNG and SVG files hold the
// alpha, the other files draw the colour opaque.
struct Colour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t alpha = 255;
    friend bool operator==(const Colour&, const Colour&) = default;
};
constexpr Colour BLACK{0, 0, 0, 255};
constexpr Colour WHITE{255, 255, 255, 255};

struct BmpSettings {
    std::uint16_t module_pixels = 4;  // pixels per module side, 3..22
    std::uint16_t bit_count = 24;     // bits per pixel: 1, 4, 8 or 24
    bool plain = true;                // the symbol in its quiet zone alone; false: glimko's look
    std::uint16_t border = 4;         // the quiet zone, in modules: 0..100
    Colour dark = BLACK;              // the dark modules and the band's word (24 bits)
    Colour light = WHITE;             // the light modules and the quiet zone (24 bits)
    std::uint16_t dpi = 0;            // the resolution the file records; 0: none
};

// The largest BMP file with the default border: an M4 symbol at 22 pixels a module and 24 bits, 550
// pixels square with its quiet zone plus the 10-row band, 1652-byte rows
// behind the 54 header bytes.
constexpr std::uint32_t MAX_BMP_BYTES = 54 + 560 * 1652;

// Bytes of the BMP file of `symbol` drawn with `settings` (at most
// MAX_BMP_BYTES with the default border);
// 0 for settings outside their ranges or a symbol that encode did not fill.
[[nodiscard]] std::uint32_t bmp_size(const Symbol& symbol, const BmpSettings& settings);

// Draws the whole BMP file into the first bmp_size bytes of `out` and leaves
// the rest alone. SUCCESS; BIT_COUNT_INVALID or MODULE_PIXELS_INVALID for
// settings outside their ranges; SYSTEM_ERROR for a symbol that encode did
// not fill; OUTPUT_TOO_SHORT for an `out` shorter than bmp_size.
[[nodiscard]] WriteStatus render_bmp(const Symbol& symbol, const BmpSettings& settings,
                                std::span<std::uint8_t> out);

// The files glimko writes by the output name's suffix: BMP, a PNG file with
// the BMP's pixels, and SVG, EPS and PDF files drawing the same picture in
// vector form, one unit a pixel (a point in EPS and PDF at 72 dpi, else
// scaled to the dpi's size).
enum class FileFormat : std::uint16_t { BMP = 0, PNG = 1, SVG = 2, EPS = 3, PDF = 4 };

// Writes the file of `symbol` in `format` into the first `size` bytes of
// `out`, byte for byte as glimko writes it. SUCCESS; BIT_COUNT_INVALID or
// MODULE_PIXELS_INVALID for settings outside their ranges; SYSTEM_ERROR for a
// symbol that encode did not fill or no memory; OUTPUT_TOO_SHORT for an `out`
// shorter than the file, with `size` then the bytes it needs, so that a call
// with an empty `out` asks the size. PNG and SVG files are built on the heap
// first.
[[nodiscard]] WriteStatus render_file(const Symbol& symbol, const BmpSettings& settings,
                                 FileFormat format, std::span<std::uint8_t> out,
                                 std::uint32_t& size);

}  // namespace glim
