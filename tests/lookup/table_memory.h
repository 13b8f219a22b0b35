// Table memory for the length of a test.
#pragma once

#include <gtest/gtest.h>

#include "base/pages.h"
#include "tables/memory.h"

namespace fwd {

struct WithTableMemory : testing::Test {
    WithTableMemory() { table_memory = {.mmap_memory = map_pages(get_ucode_mem_size(true)), .lite = true}; }
    ~WithTableMemory() override { unmap_pages(std::exchange(table_memory, {}).mmap_memory); }
};

}  // namespace fwd
