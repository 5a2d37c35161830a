// The benchmark images, built in memory as 24-bit BMP files: one M4-L symbol
// with 8-pixel modules on a white 1920 x 1280 page, and uniform random noise of
// the same size from a fixed seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
namespace bench {

constexpr int PAGE_WIDTH = 1920;
constexpr int PAGE_HEIGHT = 1280;

// The text of the benchmark symbol (M4-L, alphanumeric).
inline constexpr const char* SYMBOL_TEXT = "THE QUICK BROWN FOX 1";

std::vector<std::uint8_t> symbol_page_bmp();
std::vector<std::uint8_t> noise_page_bmp();

// Writes both images as symbol.bmp and noise.bmp into `folder`; false on a write error.
bool write_bench_images(const std::string& folder);

}  // namespace bench
