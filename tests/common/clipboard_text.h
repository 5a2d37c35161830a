// Text put on the clipboard as another program would put it: through the
// clipboard layer, into the store of a test's own folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/clipboard.h"

namespace test_support {

// Puts `text` (and its NUL) on the clipboard whose store is folder `store`;
// the environment is left as it was.
inline void put_clipboard_text(const std::string& store, const std::string& text) {
    setenv("GLIM_CLIPBOARD_DIR", store.c_str(), 1);
    glim::MemoryBlock* block = glim::alloc_block(static_cast<std::uint32_t>(text.size() + 1));
    ASSERT_NE(block, nullptr);
    std::copy(text.begin(), text.end(), glim::lock_block(block));
    glim::unlock_block(block);
    ASSERT_TRUE(glim::open_clipboard());
    ASSERT_TRUE(glim::empty_clipboard());
    ASSERT_TRUE(glim::set_clipboard_data(glim::CF_TEXT, block));
    glim::close_clipboard();
    unsetenv("GLIM_CLIPBOARD_DIR");
}

}  // namespace test_support
