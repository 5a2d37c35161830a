// The position of a read symbol. Computed without errno, and with its own
// arc tangent, so that a plain read imports no mathematical function.
#include "position.h"

#include <cmath>

namespace glim {

namespace {

constexpr double PI = 3.14159265358979323846;

// atan(z) for |z| <= 1: halved twice by atan(z) = 2 atan(z / (1 + sqrt(1 + z^2))),
// so that the series to z^15 is good to 1e-9.
double small_atan(double z) {
    for (int k = 0; k < 2; ++k) z = z / (1.0 + std::sqrt(1.0 + z * z));
    const double z2 = z * z;
    double term = z;
    double sum = 0;
    for (int n = 1; n <= 15; n += 2) {
        sum += term / n;
        term *= -z2;
    }
    return 4.0 * sum;
}

// The direction of (x, y) in degrees, 0..360, clockwise on a picture whose
// y axis runs down.
double direction_degrees(double x, double y) {
    if (x == 0 && y == 0) return 0;
    double angle = 0;
    if (std::abs(x) >= std::abs(y)) {
        angle = small_atan(y / x);
        if (x < 0) angle += PI;
    } else {
        angle = PI / 2 - small_atan(x / y);
        if (y < 0) angle += PI;
    }
    double degrees = angle * 180.0 / PI;
    while (degrees < 0) degrees += 360.0;
    while (degrees >= 360.0) degrees -= 360.0;
    return degrees;
}

}  // namespace

namespace {

// Plane pixels to picture pixels: the reduction of a large picture, or the
// window it read in.
struct PictureScale {
    double x = 1;
    double y = 1;
    double shift_x = 0;
    double shift_y = 0;
};

PictureScale picture_scale(std::uint32_t plane_width, std::uint32_t plane_height,
                           const LargeImage& large, const LargeRead& way) {
    PictureScale scale;
    if (way.way == LargeWay::WINDOW) {
        scale.x = scale.y = way.scale;
        scale.shift_x = way.x;
        scale.shift_y = way.y;
    } else if (large.pixels != nullptr && large.width != 0 && plane_width != 0 &&
               plane_height != 0) {
        // A picture its decoder gave smaller stands for its full size.
        const bool smaller = large.reduction > 1;
        scale.x = static_cast<double>(smaller ? large.full_width : large.width) / plane_width;
        scale.y = static_cast<double>(smaller ? large.full_height : large.height) / plane_height;
    }
    return scale;
}

}  // namespace

bool located_finder(const GridRecord& record, std::uint32_t plane_width, std::uint32_t plane_height,
                    const LargeImage& large, std::array<PicturePoint, 4>& corners) {
    if (!record.located_set || record.located.dir_length <= 0) return false;
    const PictureScale scale = picture_scale(plane_width, plane_height, large, LargeRead{});
    const double at[4][2] = {{-0.5, -0.5}, {6.5, -0.5}, {6.5, 6.5}, {-0.5, 6.5}};
    for (std::size_t k = 0; k < 4; ++k) {
        const GridPoint point = grid_point(record.located, at[k][0], at[k][1]);
        corners[k] = {static_cast<float>(point.x * scale.x), static_cast<float>(point.y * scale.y)};
    }
    return true;
}

void fill_position(const GridRecord& record, std::uint32_t plane_width, std::uint32_t plane_height,
                   const LargeImage& large, const LargeRead& way, ReadResult& result) {
    result.located = false;
    result.mirrored = false;
    result.inverted = result.pass == Pass::INVERTED;
    if (result.status != ReadStatus::SUCCESS || result.version < 1 || result.version > 4) return;
    const SampledGrid* grid = nullptr;
    PlaneMap map{};
    bool mirrored = result.pass == Pass::MIRRORED;
    if (record.decoded_set) {
        grid = &record.decoded;
        map = record.decoded_map;
        mirrored = record.decoded_mirrored;
    } else if (record.located_set && way.way != LargeWay::WINDOW) {
        // A pass that read without a grid of its own (the kept tries, the
        // fitted slants): the symbol the loop located.
        grid = &record.located;
    }
    if (record.decoded_corners_set && !record.decoded_set) {
        map = record.decoded_map;
        mirrored = record.decoded_mirrored;
    }
    result.mirrored = mirrored;
    result.inverted = result.inverted || map.inverted;
    const PictureScale scale = picture_scale(plane_width, plane_height, large, way);
    const auto to_picture = [&](GridPoint point) {
        const GridPoint plane = map_to_loop_plane(map, point);
        return PicturePoint{static_cast<float>(plane.x * scale.x + scale.shift_x),
                            static_cast<float>(plane.y * scale.y + scale.shift_y)};
    };
    const double side = 2.0 * result.version + 9.0;
    if (record.decoded_corners_set && !record.decoded_set) {
        // A grid fitted as a whole (the oblique pass): its corners as they
        // are, the second and the fourth swapped for a transposed read.
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t from = mirrored && k % 2 == 1 ? 4 - k : k;
            result.corners[k] = to_picture(record.decoded_corners[from]);
        }
        const double dx = result.corners[1].x - result.corners[0].x;
        const double dy = result.corners[1].y - result.corners[0].y;
        result.angle = static_cast<float>(direction_degrees(dx, dy));
        result.module_px = static_cast<float>(std::sqrt(dx * dx + dy * dy) / side);
        result.located = true;
        return;
    }
    if (grid == nullptr || grid->dir_length <= 0) return;
    // The corners in symbol (column, row), module centres at whole numbers.
    const double corner_at[4][2] = {
        {-0.5, -0.5}, {side - 0.5, -0.5}, {side - 0.5, side - 0.5}, {-0.5, side - 0.5}};
    for (int k = 0; k < 4; ++k) {
        const double column = corner_at[k][mirrored ? 1 : 0];
        const double row = corner_at[k][mirrored ? 0 : 1];
        const GridPoint plane = map_to_loop_plane(map, grid_point(*grid, column, row));
        result.corners[static_cast<std::size_t>(k)] = {
            static_cast<float>(plane.x * scale.x + scale.shift_x),
            static_cast<float>(plane.y * scale.y + scale.shift_y)};
    }
    set_angle_and_module(result);
    result.located = true;
}

void set_angle_and_module(ReadResult& result) {
    const double side = 2.0 * result.version + 9.0;
    const double dx = result.corners[1].x - result.corners[0].x;
    const double dy = result.corners[1].y - result.corners[0].y;
    result.angle = static_cast<float>(direction_degrees(dx, dy));
    result.module_px = static_cast<float>(std::sqrt(dx * dx + dy * dy) / side);
}

}  // namespace glim
