// The library's face over the grader: a read that records the grid its
// slice loop read with, then the grade over the plane the picture was
// loaded into; the names and letters of the grades; the picture of a grade.
#include "glim/grade.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "encode/render/symbol_file.h"
#include "grade/grade_symbol.h"
#include "picture/image_load.h"
#include "picture/pixel_buffer.h"
#include "symbol/bmp_layout.h"
#include "workspace.h"

namespace glim {

namespace {

// The rounding and square roots here are the floor and the processor's own
// instruction (the grade is built without errno for its maths), so that the
// programs import no mathematical function a plain read would not: each one
// costs every run of glimsa its dynamic lookup.

// The read with its grids recorded, then the grade over the loaded plane
// (or the reduced plane of a larger picture).
ReadStatus grade_loaded(Workspace& workspace, ReadStatus loaded, LargeImage& large,
                        const GradeOptions& options, GradeResult& result) {
    result = GradeResult{};
    GridRecord grids{};
    workspace.read.read_grid = &grids;
    const ReadStatus status = read_loaded(workspace, loaded, large, options.reader, result.read);
    workspace.read.read_grid = nullptr;
    if (status != ReadStatus::SUCCESS) {
        grade_unread(result);
        return status;
    }
    // The passes that read the loaded plane itself, as it is or with holes
    // closed or dark areas' thresholds moved, leave their grid in its
    // pixels; for the others the grid the slice loop located serves, the
    // timing patterns' measure setting it right.
    const Pass pass = result.read.pass;
    const bool own_plane = pass == Pass::SLICES || pass == Pass::HOLES || pass == Pass::DARK_AREAS;
    // A picture beyond the plane read reduced is graded on the reduced plane,
    // which the read left in the workspace; one read in a window is not.
    const bool fits = result.read.large == LargeWay::NONE || result.read.large == LargeWay::REDUCED;
    const SampledGrid* grid = nullptr;
    if (fits && own_plane && grids.decoded_set) {
        grid = &grids.decoded;
    } else if (fits && grids.located_set) {
        grid = &grids.located;
    }
    if (grid == nullptr || grid->dir_length <= 0) {
        grade_unread(result);
        result.way = GradeWay::NO_GRID;
        result.parameters[static_cast<std::size_t>(GradeParameter::DECODE)] = {1, 4};
        return status;
    }
    grade_symbol(view_of(workspace.plane), *grid, options, result);
    return status;
}

struct Rgb {
    std::uint8_t r, g, b;
};

// The tint of each modulation grade, F first.
constexpr std::array<Rgb, 5> GRADE_TINT{Rgb{230, 40, 40}, Rgb{245, 140, 30}, Rgb{240, 220, 40},
                                        Rgb{160, 220, 60}, Rgb{60, 190, 80}};

}  // namespace

ReadStatus grade(Workspace& workspace, const Pixels& pixels, GradeResult& result,
                 const GradeOptions& options) {
    LargeImage large;
    const ReadStatus loaded = load_pixel_buffer(pixels, workspace.plane, &large);
    return grade_loaded(workspace, loaded, large, options, result);
}

ReadStatus grade_file(Workspace& workspace, const char* path, GradeResult& result,
                      const GradeOptions& options) {
    LargeImage large;
    const ReadStatus loaded = load_image_file(path, workspace.plane, &large);
    return grade_loaded(workspace, loaded, large, options, result);
}

ReadStatus grade_file_bytes(Workspace& workspace, std::span<const std::uint8_t> bytes,
                            GradeResult& result, const GradeOptions& options) {
    LargeImage large;
    const ReadStatus loaded = load_image_bytes(bytes, workspace.plane, &large);
    return grade_loaded(workspace, loaded, large, options, result);
}

std::string_view parameter_name(GradeParameter parameter) {
    switch (parameter) {
        case GradeParameter::DECODE:
            return "decode";
        case GradeParameter::SYMBOL_CONTRAST:
            return "symbol contrast";
        case GradeParameter::MODULATION:
            return "modulation";
        case GradeParameter::REFLECTANCE_MARGIN:
            return "reflectance margin";
        case GradeParameter::FIXED_PATTERN_DAMAGE:
            return "fixed pattern damage";
        case GradeParameter::AXIAL_NONUNIFORMITY:
            return "axial non-uniformity";
        case GradeParameter::GRID_NONUNIFORMITY:
            return "grid non-uniformity";
        case GradeParameter::UNUSED_ERROR_CORRECTION:
            return "unused error correction";
        case GradeParameter::FORMAT_INFORMATION:
            return "format information";
        default:
            return "";
    }
}

char grade_letter(std::uint8_t grade) {
    switch (grade) {
        case 4:
            return 'A';
        case 3:
            return 'B';
        case 2:
            return 'C';
        case 1:
            return 'D';
        default:
            return 'F';
    }
}

char mean_grade_letter(double grade) {
    if (grade >= 3.5) return 'A';
    if (grade >= 2.5) return 'B';
    if (grade >= 1.5) return 'C';
    if (grade >= 0.5) return 'D';
    return 'F';
}

double scans_grade(std::span<const GradeResult> scans) {
    if (scans.empty()) return 0.0;
    double sum = 0;
    for (const GradeResult& scan : scans) sum += scan.overall;
    return sum / static_cast<double>(scans.size());
}

WriteStatus grade_picture_png(const Workspace& workspace, const GradeResult& result,
                              std::span<std::uint8_t> out, std::uint32_t& size) {
    size = 0;
    if (result.way != GradeWay::GRADED || result.side == 0) return WriteStatus::SYSTEM_ERROR;
    const PixelPlane& plane = workspace.plane;
    // The symbol and its quiet zone and a module more, enlarged so that a
    // module spans at least 12 pixels, within the PNG writer's 4096.
    const double quiet = 1.5;
    const int side = result.side;
    double left = plane.width, right = 0, top = plane.height, bottom = 0;
    const double pitch = std::max(result.module_pixels, 1.0);
    for (const GradedModule& m : result.modules) {
        if (m.x == 0 && m.y == 0) continue;
        left = std::min(left, m.x - quiet * pitch);
        right = std::max(right, m.x + quiet * pitch);
        top = std::min(top, m.y - quiet * pitch);
        bottom = std::max(bottom, m.y + quiet * pitch);
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(left)));
    const int y0 = std::max(0, static_cast<int>(std::floor(top)));
    const int x1 = std::min<int>(plane.width, static_cast<int>(-std::floor(-right)) + 1);
    const int y1 = std::min<int>(plane.height, static_cast<int>(-std::floor(-bottom)) + 1);
    if (x1 <= x0 || y1 <= y0) return WriteStatus::SYSTEM_ERROR;
    int scale = std::max(1, static_cast<int>(-std::floor(-12.0 / pitch)));
    while (scale > 1 && (x1 - x0) * scale > 4096) --scale;
    const int width = std::min(4096, (x1 - x0) * scale);
    const int height = (y1 - y0) * scale;
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t offset = FILE_HEADER_SIZE + INFO_HEADER_SIZE;
    const std::size_t bmp_size = offset + static_cast<std::size_t>(stride) * height;
    std::unique_ptr<std::uint8_t[]> bmp(new (std::nothrow) std::uint8_t[bmp_size]());
    if (!bmp) return WriteStatus::SYSTEM_ERROR;
    std::uint8_t* b = bmp.get();
    put_top_down_24_bit_headers(b, static_cast<std::uint32_t>(bmp_size), width, height);

    // Picture point (px, py) -> the module whose cell holds it, through the
    // module centres' local frame.
    const auto at = [&](int c, int r) -> const GradedModule& {
        return result.modules[static_cast<std::size_t>((r + 2) * GRADE_GRID_SIDE + c + 2)];
    };
    const GradedModule& origin = at(0, 0);
    const GradedModule& along = at(side - 1, 0);
    const GradedModule& down = at(0, side - 1);
    const double ax = (along.x - origin.x) / (side - 1), ay = (along.y - origin.y) / (side - 1);
    const double bx = (down.x - origin.x) / (side - 1), by = (down.y - origin.y) / (side - 1);
    const double det = ax * by - ay * bx;
    if (std::abs(det) < 1e-9) return WriteStatus::SYSTEM_ERROR;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = b + offset + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const double px = x0 + (x + 0.5) / scale - 0.5;
            const double py = y0 + (y + 0.5) / scale - 0.5;
            const int sx = std::clamp(static_cast<int>(std::floor(px + 0.5)), 0, plane.width - 1);
            const int sy = std::clamp(static_cast<int>(std::floor(py + 0.5)), 0, plane.height - 1);
            const double grey = 255 - plane.pixels[static_cast<std::size_t>(sy) * plane.width + sx];
            double r = grey, g = grey, bl = grey;
            // Grid coordinates of the point from the nearest module centre.
            const double dx = px - origin.x, dy = py - origin.y;
            const double cf = (dx * by - dy * bx) / det;
            const double rf = (ax * dy - ay * dx) / det;
            // Clamped first: a point far off the grid is no module, and the
            // conversion must stay inside an int.
            const int c = static_cast<int>(std::floor(std::clamp(cf, -99.0, 99.0) + 0.5));
            const int rr = static_cast<int>(std::floor(std::clamp(rf, -99.0, 99.0) + 0.5));
            if (c >= -2 && rr >= -2 && c < side + 2 && rr < side + 2) {
                const GradedModule& m = at(c, rr);
                // Fine coordinates inside the module's own cell.
                const double mx = px - m.x, my = py - m.y;
                const double fc = (mx * by - my * bx) / det;
                const double fr = (ax * my - ay * mx) / det;
                const double edge = std::max(std::abs(fc), std::abs(fr));
                const bool border = edge > 0.5 - 1.0 / (pitch * scale);
                const bool symbol = c >= 0 && rr >= 0 && c < side && rr < side;
                if (m.damaged == 1 && std::abs(std::abs(fc) - std::abs(fr)) < 0.08 && edge < 0.45) {
                    r = 230, g = 0, bl = 230;
                } else if (border && symbol) {
                    r = 40, g = 110, bl = 230;
                } else if (symbol || m.damaged == 1 || m.grade < 4) {
                    const Rgb tint = GRADE_TINT[std::min<std::size_t>(m.grade, 4)];
                    const double k = 0.45;
                    r = grey * (1 - k) + tint.r * k;
                    g = grey * (1 - k) + tint.g * k;
                    bl = grey * (1 - k) + tint.b * k;
                }
            }
            row[3 * x] = static_cast<std::uint8_t>(std::clamp(bl, 0.0, 255.0));
            row[3 * x + 1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
            row[3 * x + 2] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
        }
    }
    FileBytes png;
    const WriteStatus status = encode_png(std::span<const std::uint8_t>(b, bmp_size), png);
    if (status != WriteStatus::SUCCESS) return status;
    return copy_out(png, out, size);
}

}  // namespace glim
