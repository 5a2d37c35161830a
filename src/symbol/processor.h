// What the processor offers the vector kernels, asked in this one place.
// A kernel with a vector form lives in two files side by side: `name.cpp`
// with the portable form that every processor of its kind runs, and
// `name_avx2.cpp`, built for AVX2 with POPCNT, BMI1 and BMI2 (the build's
// glim_avx2_sources), which is called only when avx2_kernels() is true.
#pragma once

namespace glim {

// True when this processor runs the *_avx2.cpp kernels: x86-64 with AVX2,
// POPCNT, BMI1 and BMI2. Always false elsewhere. Asked of the processor once
// per process; every later call reads the answer.
[[nodiscard]] bool avx2_kernels();

}  // namespace glim
