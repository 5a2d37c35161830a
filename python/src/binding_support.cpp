// The binding's additions: the format search as a loop over encode, the pass
// name from the read's summary, and files drawn with a second try when the
// first buffer is short.
#include "binding_support.h"

#include <array>

namespace glim::python {

namespace {

// Formats in the order the search tries them: by version, and within a
// version from the highest error correction level down.
constexpr std::array<Format, 8> SMALLEST_FIRST{Format::M1,   Format::M2_M, Format::M2_L,
                                               Format::M3_M, Format::M3_L, Format::M4_Q,
                                               Format::M4_M, Format::M4_L};

constexpr std::array<std::string_view, 5> FEATURES{"png_output", "svg_output", "plain_output",
                                                   "picture_formats", "kanji_text"};

}  // namespace

Status encode_smallest(std::span<const std::uint8_t> text, Mode mode, Symbol& symbol) {
    Status status = write_status::SUCCESS;
    for (const Format format : SMALLEST_FIRST) {
        status = encode(text, mode, format, symbol);
        // Too long for this format, or a mode it lacks: the next one may hold it.
        if (status != write_status::DATA_TOO_LONG && status != write_status::DATA_INVALID) break;
    }
    return status;
}

std::string pass_name(const ReadResult& result) {
    if (result.pass != 0) return glim::pass_name(result.pass);
    return "slice " + std::to_string(result.slices - 1);
}

bool has_feature(std::string_view feature) {
    for (const std::string_view name : FEATURES) {
        if (name == feature) return true;
    }
    return false;
}

Status render(const Symbol& symbol, FileFormat format, const BmpSettings& settings,
              std::string& out) {
    // A BMP file's size is known beforehand; a PNG file is never much larger.
    out.assign(bmp_size(symbol, settings) + 4096, '\0');
    std::uint32_t size = 0;
    auto attempt = [&] {
        auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
        return render_file(symbol, settings, format, std::span<std::uint8_t>(bytes, out.size()), size);
    };
    Status status = attempt();
    if (status == write_status::SYSTEM_ERROR && size > out.size()) {
        out.assign(size, '\0');
        status = attempt();
    }
    if (status != 0) {
        out.clear();
        return status;
    }
    out.resize(size);
    return status;
}

}  // namespace glim::python
