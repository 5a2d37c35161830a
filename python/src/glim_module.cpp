// glim._glim: the C++ half of the Python module. It speaks in statuses and
// plain values; glim/__init__.py turns them into exceptions, the Result and
// the Symbol. Every read releases the GIL and uses a workspace of its thread.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "binding_support.h"
#include "glim/glim.h"

namespace py = pybind11;

namespace {

// The workspace of the calling thread, made at its first read; null when the
// memory cannot be had.
glim::Workspace* thread_workspace() {
    // Built once for each thread and freed when the thread ends. A null result is kept too: a
    // thread whose first attempt failed does not try again, and its later calls find null as well.
    thread_local const glim::WorkspacePtr workspace = glim::make_workspace();
    return workspace.get();
}

// The memory budget every read of the process shares (read_many's threads
// among them), the library's default for one thread a processor.
glim::MemoryBudget& process_budget() {
    // The static is initialised once, even when several threads arrive together.
    // hardware_concurrency may return 0 when the count is unknown, and max turns that into one
    // thread.
    static glim::MemoryBudget budget(
        glim::default_memory_budget(std::max(1u, std::thread::hardware_concurrency())));
    return budget;
}

// The buffer takes the longest case, 127 text bytes at three bytes each plus the NUL, 382 in all.
// The string is built from the returned length and not up to a NUL, so a NUL inside the text is
// kept.
std::string utf8_text(const glim::ReadResult& result) {
    std::array<char, glim::UTF8_TEXT_SIZE> utf8{};
    return {utf8.data(), glim::text_utf8(result, utf8)};
}

// (status, message, text, bytes, version, level, corrected, used_percent,
// pass name, slice, position): text, pass name, slice and position only on
// success, version and level once the format information read. The position
// is (corners as four (x, y) pairs or None, angle or None, module_px or None,
// mirrored, inverted, mask).
py::tuple outcome_tuple(const glim::ReadResult& result) {
    // The raw bytes of the text, as the symbol held them. They go out beside the UTF-8 string, so
    // a caller can decode a byte segment by a rule of its own.
    const std::string_view text = result.text_view();
    const bool read = result.status == glim::ReadStatus::SUCCESS;
    py::object pass = py::none();
    py::object position = py::none();
    // The fields that only a success fills stay None otherwise, so a failed read cannot be taken
    // for one with pass 0 or mask 0.
    if (read) {
        pass = py::str(std::string(glim::pass_name(result.pass)));
        py::object corners = py::none();
        py::object angle = py::none();
        py::object module_px = py::none();
        // A symbol can read without a kept grid. Corners, angle and module size are then None,
        // while mirrored, inverted and mask below are still given.
        if (result.located) {
            py::list points;
            for (const glim::PicturePoint& point : result.corners) {
                points.append(py::make_tuple(double{point.x}, double{point.y}));
            }
            corners = points;
            angle = py::float_(result.angle);
            module_px = py::float_(result.module_px);
        }
        position = py::make_tuple(corners, angle, module_px, result.mirrored, result.inverted,
                                  result.mask);
    }
    // The order of this tuple is a contract with the Python side, which takes the values by
    // position. utf8_text has already spelt every stray byte as a character, which py::str needs
    // because it accepts valid UTF-8 only. The slice is given as an index from 0: `slices` counts
    // those tried, 1..17, with the last one read, so 1 becomes 0 and 17 becomes 16.
    return py::make_tuple(
        glim::code(result.status), py::str(std::string(glim::english(result.status))),
        py::str(utf8_text(result)), py::bytes(text.data(), text.size()), result.version,
        result.ec_level, result.corrected, result.used_percent, pass,
        read ? py::int_(result.slices - 1) : py::object(py::none()), position);
}

// The grade of one image as a dict: status, message, text, way ("graded",
// "not read", "no grid"), every parameter's (value or None, grade 0..4) by
// glimsa --json's key, overall, print growth along both axes, the global
// threshold, the module's pixels, and the grade picture's PNG when asked.
template <typename Grade>
py::dict grade_with(double aperture, int white, int black, bool picture, Grade&& grade_one) {
    glim::GradeResult result{};
    // Stands when the thread has no workspace; otherwise grade_one's status replaces it.
    glim::ReadStatus status = glim::ReadStatus::SYSTEM_ERROR;
    std::string png;
    {
        // The GIL is free until this block closes, so only C++ values may be touched inside it.
        // That is why the PNG is gathered in a std::string and becomes a Python object further
        // down.
        py::gil_scoped_release unlocked;
        glim::Workspace* workspace = thread_workspace();
        if (workspace != nullptr) {
            glim::GradeOptions options;
            options.aperture = aperture;
            // Clamped before the cast, which would wrap: 300 becomes 255 and not 44, and -1
            // becomes 0 and not 255.
            options.white = static_cast<std::uint8_t>(std::clamp(white, 0, 255));
            options.black = static_cast<std::uint8_t>(std::clamp(black, 0, 255));
            status = grade_one(*workspace, options, result);
            // Only a graded image has a grade picture; for the other ways `png` stays empty.
            if (picture && result.way == glim::GradeWay::GRADED) {
                std::uint32_t size = 0;
                std::span<std::uint8_t> none;
                // The first call has no room to write and serves to learn the length. The string
                // is then sized to it, and the second call draws into it.
                if (glim::grade_picture_png(*workspace, result, none, size) ==
                    glim::WriteStatus::OUTPUT_TOO_SHORT) {
                    png.resize(size);
                    std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(png.data()), size);
                    if (glim::grade_picture_png(*workspace, result, out, size) !=
                        glim::WriteStatus::SUCCESS) {
                        // An empty string is what the end of this function turns into None, so a
                        // failed drawing drops the picture and leaves the grade as it is.
                        png.clear();
                    }
                }
            }
        }
    }
    result.read.status = status;
    py::dict out;
    out["status"] = glim::code(status);
    out["message"] = std::string(glim::english(status));
    out["text"] = status == glim::ReadStatus::SUCCESS ? utf8_text(result.read) : std::string();
    // Anything that is neither graded nor without a grid counts as not read, which includes the
    // case of no workspace.
    out["way"] = result.way == glim::GradeWay::GRADED    ? "graded"
                 : result.way == glim::GradeWay::NO_GRID ? "no grid"
                                                         : "not read";
    py::dict parameters;
    for (std::uint16_t i = 0; i < glim::GRADE_PARAMETERS; ++i) {
        std::string key(glim::parameter_name(static_cast<glim::GradeParameter>(i)));
        // Spaces and hyphens become underscores to make the key, so a name "a b-c" gives "a_b_c".
        // The assignment takes the result of the whole conditional.
        for (char& c : key) c = c == ' ' || c == '-' ? '_' : c;
        const glim::ParameterGrade& g = result.parameters[i];
        // NaN marks a parameter without a value and goes out as None; the grade beside it is given
        // either way. Both branches are wrapped in py::object because the conditional needs one
        // common type.
        parameters[py::str(key)] = py::make_tuple(
            std::isnan(g.value) ? py::object(py::none()) : py::object(py::float_(g.value)),
            g.grade);
    }
    out["parameters"] = parameters;
    out["overall"] = result.overall;
    // The same rule for the single figures below: NaN becomes None, any other number a Python
    // float.
    const auto number = [](double v) {
        return std::isnan(v) ? py::object(py::none()) : py::object(py::float_(v));
    };
    // When nothing was graded, the figures are replaced by NaN so that `number` makes them None.
    // Left as they are, the zeros the result starts with would look like measurements.
    const bool graded = result.way == glim::GradeWay::GRADED;
    out["print_growth"] = py::make_tuple(number(graded ? result.print_growth_x : NAN),
                                         number(graded ? result.print_growth_y : NAN));
    out["global_threshold"] = number(graded ? result.global_threshold : NAN);
    out["module_pixels"] = number(graded ? result.module_pixels : NAN);
    out["picture"] = png.empty() ? py::object(py::none()) : py::object(py::bytes(png));
    return out;
}

// The shared frame of the single reads: `read_one` gets the workspace, the options and the result
// to fill, and is called at most once, before this returns.
template <typename Read>
py::tuple read_with(int passes, Read&& read_one) {
    // All zero at the start, and a zero status is SUCCESS. The branch without a workspace
    // therefore has to set its own status.
    glim::ReadResult result{};
    {
        // Released before the read because the read may wait in the memory budget for other
        // threads' shares. Python threads go on meanwhile. The GIL is held again when the block
        // ends, which outcome_tuple needs to build its objects.
        py::gil_scoped_release unlocked;
        glim::Workspace* workspace = thread_workspace();
        if (workspace == nullptr) {
            result.status = glim::ReadStatus::SYSTEM_ERROR;
        } else {
            // Passes 1 asks for the slice loop alone; every other number runs all passes. The
            // status read_one returns is dropped because result.status holds it too.
            const glim::ReaderOptions options{passes == 1 ? glim::Passes::SLICES : glim::Passes::ALL,
                                              &process_budget()};
            (void)read_one(*workspace, options, result);
        }
    }
    return outcome_tuple(result);
}

// The most symbols read_all gives from one image.
constexpr std::size_t ALL_SYMBOLS = 64;

// Every symbol: a list of outcome tuples, one a symbol in reading order, or
// the one failure's when none read.
template <typename ReadAll>
py::list read_all_with(int passes, ReadAll&& read_all_of) {
    // Room for the most symbols one call can give, kept on the heap rather than on the calling
    // thread's stack. Every entry starts at zero.
    std::vector<glim::ReadResult> results(ALL_SYMBOLS);
    std::uint16_t count = 0;
    {
        py::gil_scoped_release unlocked;
        glim::Workspace* workspace = thread_workspace();
        if (workspace == nullptr) {
            // The count stays 0 here, so the loop below reports this entry as the one failure.
            results[0].status = glim::ReadStatus::SYSTEM_ERROR;
        } else {
            const glim::ReaderOptions options{passes == 1 ? glim::Passes::SLICES
                                                          : glim::Passes::ALL};
            count = read_all_of(*workspace, options, std::span<glim::ReadResult>(results));
        }
    }
    py::list out;
    // At least one tuple goes out. With a count of 3 the list has three; with 0 it has one, made
    // from results[0], where the library leaves the failed read. The caller tells the two apart by
    // the status in the tuple.
    for (std::uint16_t i = 0; i < std::max<std::uint16_t>(count, 1); ++i) {
        out.append(outcome_tuple(results[i]));
    }
    return out;
}

// A view and not a copy: it holds only as long as the bytes object lives. In the bindings below
// the call's own argument keeps that object alive, and since bytes do not change, the view can be
// read with the GIL released. The size comes from the object, so NUL bytes inside the data count.
std::span<const std::uint8_t> bytes_of(const py::bytes& data) {
    const auto* start = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(data.ptr()));
    return {start, static_cast<std::size_t>(PyBytes_GET_SIZE(data.ptr()))};
}

// The library's view of an H x W (x channels) uint8 array; a side beyond
// what the library takes is 0, which it refuses with its own status.
glim::Pixels pixels_of(const py::array_t<std::uint8_t, py::array::c_style>& pixels, int channels,
                       bool two_level) {
    // Pixels holds its sides in 16 bits, so a plain cast would wrap: a width of 65537 would pass
    // as 1. A 0 is refused as IMAGE_SIZE_INVALID instead.
    const auto fits = [](py::ssize_t n) { return n >= 0 && n <= 0xFFFF; };
    // NumPy gives rows first, so axis 0 is the height and axis 1 the width. An array with fewer
    // than two axes raises IndexError here.
    const auto height = pixels.shape(0);
    const auto width = pixels.shape(1);
    // The elements are single bytes, so size() over all axes, channels included, is the length in
    // bytes. row_bytes keeps its default 0, rows without gaps. That fits because the c_style
    // argument type makes pybind11 pass a strided or transposed array as a contiguous copy. The
    // view borrows the array's memory and must not outlive it.
    return glim::Pixels{
        std::span<const std::uint8_t>(pixels.data(), static_cast<std::size_t>(pixels.size())),
        static_cast<std::uint16_t>(fits(width) ? width : 0),
        static_cast<std::uint16_t>(fits(height) ? height : 0),
        static_cast<glim::PixelLayout>(channels), two_level};
}

}  // namespace

// The name here must match the extension's file name, or Python cannot import it. Each reading and
// grading binding takes its view of the arguments first, while the GIL is held, and then passes a
// small lambda to read_with, read_all_with or grade_with, which release the GIL, find the
// workspace and build the answer.
PYBIND11_MODULE(_glim, m) {
    m.doc() = "The C++ half of glim: encode, render and read through the glim library.";

    // No constructor is bound, so Python gets its symbols from `encode` alone, and the fields are
    // read-only. What reaches `render` is thus a symbol the library filled in.
    py::class_<glim::Symbol>(m, "EncodedSymbol", "One symbol as the library encoded it.")
        .def_readonly("side", &glim::Symbol::side, "Modules on a side: 11, 13, 15 or 17.")
        .def_readonly("version", &glim::Symbol::version, "1..4 for M1..M4.")
        .def_readonly("ec_level", &glim::Symbol::ec_level, "0 L, 1 M, 2 Q, 99 for M1.")
        .def_readonly("mask", &glim::Symbol::mask, "The data mask the writer chose, 0..3.")
        .def_property_readonly(
            "format", [](const glim::Symbol& s) { return static_cast<int>(s.format); },
            "0..7 for M1, M2-L, M2-M, M3-L, M3-M, M4-L, M4-M, M4-Q.")
        .def(
            "matrix",
            [](const glim::Symbol& symbol) {
                py::array_t<bool> matrix({symbol.side, symbol.side});
                // The unchecked accessor skips bounds tests on every write; both loops stay below
                // `side`, the length of each axis.
                auto cells = matrix.mutable_unchecked<2>();
                for (std::uint16_t y = 0; y < symbol.side; ++y) {
                    // The array is indexed row first, (y, x), while is_dark takes x before y.
                    for (std::uint16_t x = 0; x < symbol.side; ++x) cells(y, x) = glim::is_dark(symbol, x, y);
                }
                return matrix;
            },
            "A new side x side array of bool, [row, column], True for a dark module.");

    m.def(
        "encode",
        [](const py::bytes& data, int mode, int format, int mask) {
            glim::Symbol symbol{};
            const auto text = bytes_of(data);
            // Any negative number means the smallest format that fits, not just the -1 of the
            // description.
            const glim::Format chosen = format < 0 ? glim::Format::AUTO
                                                   : static_cast<glim::Format>(format);
            glim::EncodeOptions options;
            // Held at 65535 before the narrowing, since 65536 cast as it stands would wrap to 0
            // and pass for a valid mask.
            options.mask = mask < 0 ? glim::BEST_MASK
                                    : static_cast<std::uint16_t>(mask > 0xFFFF ? 0xFFFF : mask);
            const glim::WriteStatus status =
                glim::encode(text, static_cast<glim::Mode>(mode), chosen, options, symbol);
            if (status != glim::WriteStatus::SUCCESS)
                return py::make_tuple(glim::code(status), py::none());
            // py::cast copies the symbol into the new Python object, so nothing refers to the
            // local one after the return.
            return py::make_tuple(glim::code(status), py::cast(symbol));
        },
        py::arg("data"), py::arg("mode"), py::arg("format"), py::arg("mask") = -1,
        "(status, EncodedSymbol or None); format -1 is the smallest that holds the data, "
        "mask -1 the writer's choice.");

    m.def(
        "render",
        [](const glim::Symbol& symbol, int output, int module_pixels, int bit_count, bool plain,
           int border, std::array<int, 4> dark, std::array<int, 4> light, int dpi) {
            const auto colour = [](const std::array<int, 4>& c) {
                return glim::Colour{
                    static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                    static_cast<std::uint8_t>(c[2]), static_cast<std::uint8_t>(c[3])};
            };
            if (border < 0 || border > 0xFFFF || dpi < 0 || dpi > 0xFFFF) {
                return py::make_tuple(glim::code(glim::WriteStatus::QUIET_ZONE_INVALID),
                                      py::none());
            }
            // These tests come before the casts to 16 bits below: 65544 bits a pixel would
            // otherwise arrive as 8 and be accepted. When both numbers are out of range, the
            // module size is the one reported.
            if (module_pixels < 0 || module_pixels > 0xFFFF || bit_count < 0 || bit_count > 0xFFFF) {
                // Out of any range the writer checks: its own statuses say so.
                return py::make_tuple(glim::code(module_pixels < 0 || module_pixels > 0xFFFF
                                                     ? glim::WriteStatus::MODULE_PIXELS_INVALID
                                                     : glim::WriteStatus::BIT_COUNT_INVALID),
                                      py::none());
            }
            // Filled by position, so the order must follow the members of BmpSettings. Several
            // neighbours share a type, and a swap of two of them would still compile.
            const glim::BmpSettings settings{static_cast<std::uint16_t>(module_pixels),
                                             static_cast<std::uint16_t>(bit_count),
                                             plain,
                                             static_cast<std::uint16_t>(border),
                                             colour(dark),
                                             colour(light),
                                             static_cast<std::uint16_t>(dpi)};
            std::string out;
            const glim::WriteStatus status = glim::python::render(
                symbol, static_cast<glim::FileFormat>(output), settings, out);
            if (status != glim::WriteStatus::SUCCESS)
                return py::make_tuple(glim::code(status), py::none());
            // Built from the string's length, so the NUL bytes of a binary file are kept.
            return py::make_tuple(glim::code(status), py::bytes(out));
        },
        py::arg("symbol"), py::arg("output"), py::arg("module_pixels"), py::arg("bit_count"),
        py::arg("plain"), py::arg("border") = 4, py::arg("dark") = std::array<int, 4>{0, 0, 0, 255},
        py::arg("light") = std::array<int, 4>{255, 255, 255, 255}, py::arg("dpi") = 0,
        "(status, file bytes or None); output 0 BMP, 1 PNG, 2 SVG, 3 EPS, 4 PDF; colours as "
        "(red, green, blue, alpha).");

    m.def(
        "has_feature", [](const std::string& name) { return glim::python::has_feature(name); },
        py::arg("name"),
        "True when this build has the feature: png_output, svg_output, plain_output, "
        "picture_formats, kanji_text.");

    m.def(
        "read_file",
        [](const std::string& path, int passes) {
            // The lambda captures by reference, which holds because read_with calls it before
            // returning. The path arrives as a std::string, which pybind11 fills from bytes
            // unchanged, so a file name that is not valid UTF-8 still works.
            return read_with(passes, [&](glim::Workspace& w, const glim::ReaderOptions& o,
                                         glim::ReadResult& r) {
                return glim::read_file(w, path.c_str(), r, o);
            });
        },
        py::arg("path"), py::arg("passes"),
        "Reads the picture file `path` (bytes of the file name); passes 0 all, 1 the slice loop alone.");
    m.def(
        "read_all_file",
        [](const std::string& path, int passes) {
            // The same frame for many symbols: the span covers all ALL_SYMBOLS entries, and the
            // library returns how many it filled.
            return read_all_with(passes, [&](glim::Workspace& w, const glim::ReaderOptions& o,
                                             std::span<glim::ReadResult> r) {
                return glim::read_file_all(w, path.c_str(), r, o);
            });
        },
        py::arg("path"), py::arg("passes"),
        "Every symbol on the picture file `path`: outcome tuples in reading order, or the one "
        "failure's.");
    m.def(
        "read_all_bytes",
        [](const py::bytes& data, int passes) {
            // Taken outside the lambda, because the lambda runs without the GIL and should not
            // touch the Python object.
            const auto bytes = bytes_of(data);
            return read_all_with(passes, [&](glim::Workspace& w, const glim::ReaderOptions& o,
                                             std::span<glim::ReadResult> r) {
                return glim::read_file_bytes_all(w, bytes, r, o);
            });
        },
        py::arg("data"), py::arg("passes"), "Every symbol on a picture file's whole bytes.");
    m.def(
        "read_all_pixels",
        [](const py::array_t<std::uint8_t, py::array::c_style>& pixels, int channels,
           bool two_level, int passes) {
            // The view is made while the GIL is held, and `pixels` keeps the memory alive until
            // the call returns.
            const glim::Pixels view = pixels_of(pixels, channels, two_level);
            return read_all_with(passes, [&](glim::Workspace& w, const glim::ReaderOptions& o,
                                             std::span<glim::ReadResult> r) {
                return glim::read_all(w, view, r, o);
            });
        },
        py::arg("pixels"), py::arg("channels"), py::arg("two_level"), py::arg("passes"),
        "Every symbol on an H x W (x channels) uint8 array.");
    m.def(
        "read_bytes",
        [](const py::bytes& data, int passes) {
            const auto bytes = bytes_of(data);
            return read_with(passes, [&](glim::Workspace& w, const glim::ReaderOptions& o,
                                         glim::ReadResult& r) {
                return glim::read_file_bytes(w, bytes, r, o);
            });
        },
        py::arg("data"), py::arg("passes"), "Reads a picture file's whole bytes.");
    m.def(
        "read_pixels",
        [](const py::array_t<std::uint8_t, py::array::c_style>& pixels, int channels,
           bool two_level, int passes) {
            const glim::Pixels view = pixels_of(pixels, channels, two_level);
            return read_with(passes, [&](glim::Workspace& w, const glim::ReaderOptions& o,
                                         glim::ReadResult& r) { return glim::read(w, view, r, o); });
        },
        py::arg("pixels"), py::arg("channels"), py::arg("two_level"), py::arg("passes"),
        "Reads an H x W (x channels) uint8 array; channels 1 grey, 3 RGB, 4 RGBA.");

    m.def(
        "grade_file",
        [](const std::string& path, double aperture, int white, int black, bool picture) {
            // grade_with supplies the workspace and the clamped options; this lambda adds only the
            // path.
            return grade_with(
                aperture, white, black, picture,
                [&](glim::Workspace& w, const glim::GradeOptions& o, glim::GradeResult& r) {
                    return glim::grade_file(w, path.c_str(), r, o);
                });
        },
        py::arg("path"), py::arg("aperture"), py::arg("white"), py::arg("black"),
        py::arg("picture"), "Grades the picture file `path`; a dict of the grade.");
    m.def(
        "grade_bytes",
        [](const py::bytes& data, double aperture, int white, int black, bool picture) {
            const auto bytes = bytes_of(data);
            return grade_with(
                aperture, white, black, picture,
                [&](glim::Workspace& w, const glim::GradeOptions& o, glim::GradeResult& r) {
                    return glim::grade_file_bytes(w, bytes, r, o);
                });
        },
        py::arg("data"), py::arg("aperture"), py::arg("white"), py::arg("black"),
        py::arg("picture"), "Grades a picture file's whole bytes.");
    m.def(
        "grade_pixels",
        [](const py::array_t<std::uint8_t, py::array::c_style>& pixels, int channels,
           bool two_level, double aperture, int white, int black, bool picture) {
            // An array too large on a side is not stopped here: the view carries a 0, and the
            // library's status comes back in the dict.
            const glim::Pixels view = pixels_of(pixels, channels, two_level);
            return grade_with(aperture, white, black, picture,
                              [&](glim::Workspace& w, const glim::GradeOptions& o,
                                  glim::GradeResult& r) { return glim::grade(w, view, r, o); });
        },
        py::arg("pixels"), py::arg("channels"), py::arg("two_level"), py::arg("aperture"),
        py::arg("white"), py::arg("black"), py::arg("picture"),
        "Grades an H x W (x channels) uint8 array; channels 1 grey, 3 RGB, 4 RGBA.");

    m.def(
        "text_from_utf8",
        [](const py::bytes& data, int mode) {
            glim::TextBytes prepared{};
            const auto text = bytes_of(data);
            const glim::WriteStatus status = glim::text_from_utf8(
                std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                static_cast<glim::Mode>(mode), prepared);
            // The bytes, mode and fault are returned whatever the status is, so the Python side
            // can point at the character a failure names. The caller has to look at the status
            // before using the bytes.
            return py::make_tuple(
                glim::code(status),
                py::bytes(reinterpret_cast<const char*>(prepared.bytes.data()), prepared.length),
                static_cast<int>(prepared.mode), prepared.fault);
        },
        py::arg("data"), py::arg("mode"),
        "(status, bytes, mode, fault): a UTF-8 text made ready for encode in `mode`, kanji mode's "
        "characters as Shift_JIS pairs; fault is the byte offset of a character kanji mode lacks.");

    // Writers and readers need a lookup each because their codes overlap: 1 is MODE_INVALID for a
    // write and FINDER_NOT_FOUND for a read. A number outside the list gives "unknown status".
    m.def(
        "write_message",
        [](int status) { return std::string(glim::english(static_cast<glim::WriteStatus>(status))); },
        "The English text of a writer's status.");
    m.def(
        "read_message",
        [](int status) { return std::string(glim::english(static_cast<glim::ReadStatus>(status))); },
        "The English text of a reader's status.");

    // MAX_WIDTH and MAX_HEIGHT, 1920 and 1280, are the size read in one piece and not a limit on
    // the input; a larger picture is reduced or read in windows. MAX_SIDE, 16384, is the side
    // beyond which a picture is refused.
    m.attr("MAX_WIDTH") = glim::MAX_PLANE_WIDTH;
    m.attr("MAX_HEIGHT") = glim::MAX_PLANE_HEIGHT;
    m.attr("MAX_SIDE") = glim::MAX_PICTURE_SIDE;
}
