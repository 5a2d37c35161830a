// The binding's additions: the features of this build, and files drawn after
// the library has said their size.
#include "binding_support.h"

#include <array>

namespace glim::python {

namespace {

// has_feature compares whole names against this list, case included. The array length is written
// out, so a new name needs the 8 raised with it.
constexpr std::array<std::string_view, 8> FEATURES{"png_output",      "svg_output", "plain_output",
                                                   "picture_formats", "kanji_text", "eps_output",
                                                   "pdf_output",      "symbol_look"};

}  // namespace

bool has_feature(std::string_view feature) {
    for (const std::string_view name : FEATURES) {
        if (name == feature) return true;
    }
    return false;
}

WriteStatus render(const Symbol& symbol, FileFormat format, const BmpSettings& settings,
                   std::string& out) {
    out.clear();
    std::uint32_t size = 0;
    // The empty output span makes this a sizing call: OUTPUT_TOO_SHORT brings back the length in
    // `size`, and any other status ends the work before memory is taken.
    WriteStatus status = render_file(symbol, settings, format, {}, size);
    if (status != WriteStatus::OUTPUT_TOO_SHORT) return status;
    out.assign(size, '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
    // `out` is cleared on failure so no half-drawn file stays behind.
    status = render_file(symbol, settings, format, std::span<std::uint8_t>(bytes, out.size()), size);
    if (status != WriteStatus::SUCCESS) out.clear();
    return status;
}

}  // namespace glim::python
