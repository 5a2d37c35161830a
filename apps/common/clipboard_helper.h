// Runs the desktop's clipboard helper programs (xclip, wl-copy, wl-paste):
// started without a shell from a fixed argument list, data over pipes, every
// wait bounded; a helper that hangs is killed and reaped.
#pragma once

#include <cstdint>
#include <memory>

namespace glim {

// The longest a helper may take by default, from its start to its exit, in
// milliseconds.
constexpr std::int32_t HELPER_TIMEOUT_MS = 3000;

// Sets the bound of every later helper run (1 ms and up; a smaller value
// means the default). The clipboard's callers use the default; a test of a
// hanging helper need not wait that long.
void set_helper_timeout_ms(std::int32_t milliseconds);
[[nodiscard]] std::int32_t helper_timeout_ms();

// What a helper wrote on its standard output.
struct HelperOutput {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint32_t size = 0;
};

// True when an executable file `name` is in one of the folders of PATH.
[[nodiscard]] bool find_on_path(const char* name);

// Starts argv[0] (looked up on PATH; argv ends with nullptr), writes the `size`
// bytes to its standard input, closes it and waits for the helper to exit.
// True only when it took every byte and exited with 0; a helper that fails
// while taking them is killed before it sees the end of its input.
[[nodiscard]] bool feed_helper(const char* const* argv, const std::uint8_t* bytes, std::uint32_t size);

// Starts argv[0] with no input and collects its standard output (at most
// MAX_BLOCK_BYTES). True only when it ended its output and exited with 0.
[[nodiscard]] bool drain_helper(const char* const* argv, HelperOutput& output);

}  // namespace glim
