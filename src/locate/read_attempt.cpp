// The locator's part of one read attempt on the BinaryImage of one slice: the
// context is checked, the symbol is located once, and each of up to fifteen
// tries samples the module grid turned by whole degrees about the finder.
#include "locate/read_attempt.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "glim/status.h"
#include "locate/binarize.h"
#include "locate/finder_search.h"
#include "locate/rotation.h"
#include "locate/sampling.h"
#include "locate/symbol_frame.h"

namespace glim {

// Rows i = 0..45 degrees: tan, cos and sin of i degrees, times 10000, rounded
// half up. Computed once with 40-digit arithmetic (floor(10000 f(i deg) + 0.5)
// for f = tan, cos, sin) and written here as integers; no entry lies near a half.
// clang-format off
constexpr std::array<AngleRow, 46> ANGLE_TABLE = {
    //       tan    cos    sin      degrees
    AngleRow{    0, 10000,     0},  //  0
    AngleRow{  175,  9998,   175},  //  1
    AngleRow{  349,  9994,   349},  //  2
    AngleRow{  524,  9986,   523},  //  3
    AngleRow{  699,  9976,   698},  //  4
    AngleRow{  875,  9962,   872},  //  5
    AngleRow{ 1051,  9945,  1045},  //  6
    AngleRow{ 1228,  9925,  1219},  //  7
    AngleRow{ 1405,  9903,  1392},  //  8
    AngleRow{ 1584,  9877,  1564},  //  9
    AngleRow{ 1763,  9848,  1736},  // 10
    AngleRow{ 1944,  9816,  1908},  // 11
    AngleRow{ 2126,  9781,  2079},  // 12
    AngleRow{ 2309,  9744,  2250},  // 13
    AngleRow{ 2493,  9703,  2419},  // 14
    AngleRow{ 2679,  9659,  2588},  // 15
    AngleRow{ 2867,  9613,  2756},  // 16
    AngleRow{ 3057,  9563,  2924},  // 17
    AngleRow{ 3249,  9511,  3090},  // 18
    AngleRow{ 3443,  9455,  3256},  // 19
    AngleRow{ 3640,  9397,  3420},  // 20
    AngleRow{ 3839,  9336,  3584},  // 21
    AngleRow{ 4040,  9272,  3746},  // 22
    AngleRow{ 4245,  9205,  3907},  // 23
    AngleRow{ 4452,  9135,  4067},  // 24
    AngleRow{ 4663,  9063,  4226},  // 25
    AngleRow{ 4877,  8988,  4384},  // 26
    AngleRow{ 5095,  8910,  4540},  // 27
    AngleRow{ 5317,  8829,  4695},  // 28
    AngleRow{ 5543,  8746,  4848},  // 29
    AngleRow{ 5774,  8660,  5000},  // 30
    AngleRow{ 6009,  8572,  5150},  // 31
    AngleRow{ 6249,  8480,  5299},  // 32
    AngleRow{ 6494,  8387,  5446},  // 33
    AngleRow{ 6745,  8290,  5592},  // 34
    AngleRow{ 7002,  8192,  5736},  // 35
    AngleRow{ 7265,  8090,  5878},  // 36
    AngleRow{ 7536,  7986,  6018},  // 37
    AngleRow{ 7813,  7880,  6157},  // 38
    AngleRow{ 8098,  7771,  6293},  // 39
    AngleRow{ 8391,  7660,  6428},  // 40
    AngleRow{ 8693,  7547,  6561},  // 41
    AngleRow{ 9004,  7431,  6691},  // 42
    AngleRow{ 9325,  7314,  6820},  // 43
    AngleRow{ 9657,  7193,  6947},  // 44
    AngleRow{10000,  7071,  7071},  // 45
};
// clang-format on
static_assert(ANGLE_TABLE[30].tan == 5774 && ANGLE_TABLE[45].tan == 10000);
static_assert(ANGLE_TABLE[0].cos == 10000 && ANGLE_TABLE[45].cos == ANGLE_TABLE[45].sin);

namespace {

// Statuses of the locator steps as the read attempt reports them.

// The last row a tilted try may use.
constexpr std::int32_t MAX_TRY_ROW = 44;

// The first row whose tangent exceeds the ratio: the measured angle rounded
// up to whole degrees, 1..45.
std::int32_t base_row(std::int32_t ratio) {
    const auto key = static_cast<std::uint16_t>(ratio);
    for (std::int32_t i = 0; i <= MAX_TRY_ROW; ++i) {
        if (ANGLE_TABLE[static_cast<std::size_t>(i)].tan > key) {
            return i;
        }
    }
    return 45;
}

std::int32_t scale_component(std::int32_t component, std::uint16_t target, std::uint16_t base) {
    return (component * target + base / 2) / base;
}

}  // namespace

TryDirection try_direction(std::int32_t a, std::int32_t b, std::int32_t t) {
    // ratio: the smaller component over the larger, times 10000, rounded.
    const bool x_larger = a >= b;
    const std::int32_t larger = std::max<std::int32_t>(x_larger ? a : b, 1);
    const std::int32_t smaller = x_larger ? b : a;
    const std::int32_t ratio = (smaller * 10000 + larger / 2) / larger;
    const std::int32_t base = base_row(ratio);
    if (t <= 0) {
        return {true, static_cast<std::uint16_t>(base), static_cast<std::int16_t>(a),
                static_cast<std::int16_t>(b)};
    }
    const std::int32_t g = (t + 1) / 2;
    std::int32_t target = 0;
    if (t % 2 == 1) {
        target = base + g;
        if (target > MAX_TRY_ROW) {
            return {false, 0, 0, 0};
        }
    } else {
        if (base < g) {
            return {false, 0, 0, 0};
        }
        target = base - g;
    }
    // Always from the measured components, never from the previous try's.
    const AngleRow& from = ANGLE_TABLE[static_cast<std::size_t>(base)];
    const AngleRow& to = ANGLE_TABLE[static_cast<std::size_t>(target)];
    std::int32_t dir_x = 0;
    std::int32_t dir_y = 0;
    if (x_larger) {
        dir_x = scale_component(a, to.cos, from.cos);
        dir_y = scale_component(b, to.sin, from.sin);
    } else {
        dir_x = scale_component(a, to.sin, from.sin);
        dir_y = scale_component(b, to.cos, from.cos);
    }
    return {true, static_cast<std::uint16_t>(target), static_cast<std::int16_t>(dir_x),
            static_cast<std::int16_t>(dir_y)};
}

ReadStatus validate_read_context(const ReadContext& context) {
    if (context.image_width == 0 || context.image_height == 0 ||
        context.image_width > MAX_PLANE_WIDTH || context.image_height > MAX_PLANE_HEIGHT) {
        return ReadStatus::IMAGE_SIZE_INVALID;
    }
    if (context.region_width == 0 || context.region_height == 0) {
        return ReadStatus::REGION_INVALID;
    }
    const std::uint32_t right = std::uint32_t{context.region_x} + context.region_width;
    const std::uint32_t bottom = std::uint32_t{context.region_y} + context.region_height;
    if (right > context.image_width || bottom > context.image_height) {
        return ReadStatus::REGION_INVALID;
    }
    return ReadStatus::SUCCESS;
}

ReadStatus locate_symbol(LocatorState& state) {
    const ReadStatus found = find_finder_pattern(state);
    if (found != ReadStatus::SUCCESS) {
        return found;
    }
    if (estimate_rotation(state) != 0) {
        return ReadStatus::ANGLE_UNCORRECTABLE;
    }
    if (determine_orientation(state) != 0) {
        return ReadStatus::ORIENTATION_UNKNOWN;
    }
    measure_finder_extent(state);
    return ReadStatus::SUCCESS;
}

ReadStatus locate_in_slice(const ReadContext& context, LocatorState& state) {
    const ReadStatus status = validate_read_context(context);
    if (status != ReadStatus::SUCCESS) {
        return status;
    }
    prepare_locator(context, state);
    return locate_symbol(state);
}

void prepare_locator(const ReadContext& context, LocatorState& state) {
    state = LocatorState{};
    state.bits = context.binary_image;
    state.bits_width = context.region_width;
    state.bits_height = context.region_height;
    state.window_left = 0;
    state.window_top = 0;
    state.window_right = static_cast<std::uint16_t>(context.region_width - 1);
    state.window_bottom = static_cast<std::uint16_t>(context.region_height - 1);
    state.finder_scratch = context.finder_scratch;
    state.line_rows = binarized_rows(context);
    state.line_row_words = (context.region_width + 63u) / 64u;
}

bool sample_try(LocatorState& state, std::int32_t a, std::int32_t b, std::int32_t t,
                ModuleMatrix& matrix) {
    const TryDirection direction = try_direction(a, b, t);
    if (!direction.runs) {
        return false;
    }
    state.dir_x = direction.dir_x;
    state.dir_y = direction.dir_y;
    matrix = ModuleMatrix{};
    sample_modules(state, matrix, MAX_SIDE);
    return true;
}

}  // namespace glim
