// The grader's measurements: a read symbol's parameters taken on the grey
// plane over the grid its read sampled, and their grades.
#pragma once

#include <cstdint>

#include "glim/grade.h"
#include "locate/sampling.h"
#include "picture/pixel_plane.h"

namespace glim {

// The grade of a value against four thresholds, best first: 4 when the
// value reaches the first, 3 the second, .. 0 when it reaches none.
// `rising`: larger values are better (contrast), else smaller are (growth).
[[nodiscard]] std::uint8_t band_grade(double value, const double (&limits)[4], bool rising);

// Measures and grades the symbol the read in result.read found on `plane`
// (darkness bytes) through `grid`, and sets result.way GRADED and every
// parameter, module and the overall grade. The read must have succeeded.
void grade_symbol(const PlaneView& plane, const SampledGrid& grid, const GradeOptions& options,
                  GradeResult& result);

// Every parameter F, as for a symbol that was not read.
void grade_unread(GradeResult& result);

}  // namespace glim
