// What every fuzz target needs: a check that stops the run with a message
// when a property fails, and a reader of the input bytes that runs out gently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            __builtin_trap();                                                                      \
        }                                                                                          \
    } while (0)

// Takes bytes from the front of the fuzz input; past the end every byte is 0.
struct InputBytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;

    std::uint8_t next() { return position < size ? data[position++] : 0; }
    std::uint16_t next_u16() {
        const std::uint16_t low = next();
        return static_cast<std::uint16_t>(low | (next() << 8));
    }
    std::size_t remaining() const { return position < size ? size - position : 0; }
    const std::uint8_t* rest() const { return data + (position < size ? position : size); }
};
