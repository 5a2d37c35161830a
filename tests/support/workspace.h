// The reader's working storage for tests that drive single stages: one
// binarization scratch and one finder scratch for the whole test binary,
// which runs its tests one after another.
#pragma once

#include "locate/binarize.h"
#include "locate/locator_state.h"
#include "symbol/zeroed_block.h"

using namespace glim;

namespace test_support {

inline BinarizeScratch& binarize_scratch() {
    static const ZeroedBlock<BinarizeScratch> held = allocate_zeroed<BinarizeScratch>();
    return *held;
}

inline FinderScratch& finder_scratch() {
    static const ZeroedBlock<FinderScratch> held = allocate_zeroed<FinderScratch>();
    return *held;
}

}  // namespace test_support
