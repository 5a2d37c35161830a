// Checks of internal contracts: a caller inside the library that breaks one has
// a fault, which no user input can cause, so the process stops at once in
// every build rather than carry on with a wrong result.
#pragma once

#include <cstdio>
#include <cstdlib>

#define GLIM_CONTRACT(condition)                                                                  \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: broken contract: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)
