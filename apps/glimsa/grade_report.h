// glimsa --grade: each image read and graded, one line per parameter (or one
// JSON object per image), and for several scans of one symbol their mean.
#pragma once

#include <cstdint>
#include <string_view>

#include "glim/grade.h"

namespace glim {

// The settings of a grading run, as the options give them.
struct GradeSettings {
    bool json = false;
    GradeOptions options{};
    const char* picture = nullptr;  // --grade-image FILE.png, for one image
};

// The run's outcome: its exit status (0 when every image was read, else the
// first failure's status; 101 for --grade-image with more than one image;
// 124 when the picture could not be written) and what to say on standard
// error about it.
struct GradeRun {
    int exit_status;
    std::uint16_t status;
    const char* subject;
    std::string_view cause;
};

[[nodiscard]] GradeRun run_grade(const char* const* images, int count,
                                 const GradeSettings& settings);

}  // namespace glim
