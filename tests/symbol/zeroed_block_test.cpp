// Large working records from the system: zeroed, usable to the last byte,
// and, for the large-page block, starting on a 2 MB boundary.
#include "symbol/zeroed_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

using namespace glim;

namespace {

// About the size of glimsa's buffers, and not a whole number of 2 MB.
struct Record {
    std::array<std::uint8_t, 9 * 1024 * 1024 + 12345> bytes;
};

TEST(ZeroedBlock, LargeBlocksAreZeroedWholeAndAligned) {
    for (int round = 0; round < 3; ++round) {
        const LargeBlock<Record> block = allocate_zeroed_large<Record>();
        ASSERT_NE(block, nullptr);
#if defined(__linux__)
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % (std::uintptr_t{1} << 21), 0u);
#endif
        EXPECT_TRUE(std::all_of(block->bytes.begin(), block->bytes.end(),
                                [](std::uint8_t b) { return b == 0; }));
        // Written to the last byte; the next round's block is zero again.
        std::fill(block->bytes.begin(), block->bytes.end(), std::uint8_t{0xA5});
        EXPECT_EQ(block->bytes.back(), 0xA5);
    }
    const ZeroedBlock<Record> small = allocate_zeroed<Record>();
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->bytes.front(), 0);
}

}  // namespace
