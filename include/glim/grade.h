// Print-quality grading of a Micro QR symbol: the symbol is read, then its
// parameters are measured on the grey picture over the grid the read
// sampled, and each is graded A to F (4 to 0) by the method of the
// two-dimensional print-quality test as Micro QR applies it. doc/grading.md
// gives every parameter, its formula and its thresholds.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "glim/read.h"

namespace glim {

// The graded parameters in the order glimsa reports them.
enum class GradeParameter : std::uint8_t {
    DECODE = 0,
    SYMBOL_CONTRAST = 1,
    MODULATION = 2,
    REFLECTANCE_MARGIN = 3,
    FIXED_PATTERN_DAMAGE = 4,
    AXIAL_NONUNIFORMITY = 5,
    GRID_NONUNIFORMITY = 6,
    UNUSED_ERROR_CORRECTION = 7,
    FORMAT_INFORMATION = 8,
};
constexpr std::uint16_t GRADE_PARAMETERS = 9;

// "decode", "symbol contrast", "modulation", "reflectance margin", "fixed
// pattern damage", "axial non-uniformity", "grid non-uniformity", "unused
// error correction", "format information"; "" past the list.
[[nodiscard]] std::string_view parameter_name(GradeParameter parameter);

// 'A' for 4 .. 'D' for 1, 'F' for 0 and anything else.
[[nodiscard]] char grade_letter(std::uint8_t grade);
// The letter of a mean of grades: A from 3.5, B from 2.5, C from 1.5, D
// from 0.5, else F.
[[nodiscard]] char mean_grade_letter(double grade);

// How to grade: the read's options, the synthetic aperture's diameter as a
// fraction of the module (taken as 0.1 below it, 1.5 above, 0.8 for NaN), and the
// calibration: the grey level (0 black .. 255 white, as GREY pixels hold it)
// that stands for 100% reflectance and the one that stands for 0% (a white
// not above the black is taken as 255 and 0).
struct GradeOptions {
    ReaderOptions reader{};
    double aperture = 0.8;
    std::uint8_t white = 255;
    std::uint8_t black = 0;
};

// One parameter's measured value and grade (4 A .. 0 F). The values:
// decode 1 or 0; symbol contrast in % reflectance; modulation and
// reflectance margin the lowest module's, as a fraction of the symbol
// contrast; fixed pattern damage the fixed-pattern modules of the wrong
// colour; the non-uniformities as fractions (axial) and modules (grid);
// unused error correction a fraction; format information the bits its BCH
// repair needs.
struct ParameterGrade {
    double value;
    std::uint8_t grade;
};

// How far a grade got: GRADED, every parameter measured (a picture beyond
// the plane on its reduction, as it was read); NOT_READ, the read failed and
// every grade is F; NO_GRID, the symbol was read in a window of a picture
// beyond the plane, or by a second chance on a plane of its own (turned,
// enlarged, inverted) where the slice loop located nothing, so that the
// grader has no grid: decode is A, every parameter it could not measure F
// (value NaN), and so the overall grade F.
enum class GradeWay : std::uint8_t { GRADED = 0, NOT_READ = 1, NO_GRID = 2 };

// The grid positions a grade covers: the symbol and two modules of quiet
// zone round it, 21 x 21 for M4.
constexpr std::uint16_t GRADE_GRID_SIDE = MAX_SIDE + 4;

// What a grade found at one module: where its centre lies in the picture,
// its reflectance (%), whether the symbol has it dark, its modulation grade
// (4..0), and its kind. `damaged`: a fixed-pattern or quiet-zone module
// that shows the wrong colour.
enum class ModuleKind : std::uint8_t { DATA = 0, FORMAT = 1, FIXED_PATTERN = 2, QUIET_ZONE = 3 };
struct GradedModule {
    float x;
    float y;
    float reflectance;
    std::uint8_t dark;
    std::uint8_t grade;
    ModuleKind kind;
    std::uint8_t damaged;
};

struct GradeResult {
    ReadResult read;
    GradeWay way;
    std::array<ParameterGrade, GRADE_PARAMETERS> parameters;
    std::uint8_t overall;     // the lowest parameter's grade, 4..0
    double print_growth_x;    // dark modules' growth along the rows and the columns,
    double print_growth_y;    // in modules (negative: shrunk); not graded
    double global_threshold;  // % reflectance, halfway between the extremes
    double module_pixels;     // picture pixels a module, along the rows
    double aperture_pixels;   // the synthetic aperture's diameter
    std::uint16_t side;       // 11..17 when graded, else 0
    // Position (column + 2, row + 2) at index (row + 2) x GRADE_GRID_SIDE + column + 2.
    std::array<GradedModule, GRADE_GRID_SIDE * GRADE_GRID_SIDE> modules;

    [[nodiscard]] const ParameterGrade& parameter(GradeParameter p) const {
        return parameters[static_cast<std::size_t>(p)];
    }
};

// Reads `pixels` as read() does and grades the symbol. Returns the read's
// status; SUCCESS with result.way GRADED or NO_GRID, any other status with
// NOT_READ.
[[nodiscard]] ReadStatus grade(Workspace& workspace, const Pixels& pixels, GradeResult& result,
                               const GradeOptions& options = {});

// The same for a picture file (as read_file) and for its bytes in memory.
[[nodiscard]] ReadStatus grade_file(Workspace& workspace, const char* path, GradeResult& result,
                                    const GradeOptions& options = {});
[[nodiscard]] ReadStatus grade_file_bytes(Workspace& workspace, std::span<const std::uint8_t> bytes,
                                          GradeResult& result, const GradeOptions& options = {});

// The grade of several scans of one symbol: the mean of their overall grades
// (0.0 for none).
[[nodiscard]] double scans_grade(std::span<const GradeResult> scans);

// The picture the last grade in `workspace` measured, as a PNG file in `out`
// (size its length): grey, the grid's module borders drawn, every module of
// the symbol tinted by its modulation grade (A green, B yellow-green, C
// yellow, D orange, F red) and each damaged fixed-pattern or quiet-zone
// module crossed in magenta. SUCCESS; OUTPUT_TOO_SHORT when `out` is shorter
// (size then the length needed); SYSTEM_ERROR for a grade without a grid,
// or no memory.
[[nodiscard]] WriteStatus grade_picture_png(const Workspace& workspace, const GradeResult& result,
                                            std::span<std::uint8_t> out, std::uint32_t& size);

}  // namespace glim
