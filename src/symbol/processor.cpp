// The processor's features for the vector kernels, asked once.
#include "symbol/processor.h"

namespace glim {

namespace {

bool ask_processor() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}

}  // namespace

bool avx2_kernels() {
    // A fact of the machine, not state: the same for every thread and read.
    static const bool answer = ask_processor();
    return answer;
}

}  // namespace glim
