// Letter memory: allocations that stay apart and intact across threads, and chunks that go back
// to the system once nothing in them lives.
#include "core/letter_memory.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <utility>
#include <vector>

namespace tessa {
namespace {

struct Block {
    char* p;
    std::size_t size;
};

// Allocates blocks of varied sizes adding up to about BYTES, each filled with its own byte.
std::vector<Block> fill(std::size_t bytes, unsigned seed) {
    std::vector<Block> blocks;
    std::size_t total = 0;
    for (unsigned i = 0; total < bytes; ++i) {
        const std::size_t size = 1 + (i * 7919u + seed) % 400;
        auto* p = static_cast<char*>(allocateLetterMemory(size));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
        std::memset(p, static_cast<int>((i + seed) & 0xFF), size);
        blocks.push_back({p, size});
        total += size;
    }
    return blocks;
}

// Whether every block still holds its byte.
bool intact(const std::vector<Block>& blocks, unsigned seed) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto byte = static_cast<char>((i + seed) & 0xFF);
        for (std::size_t b = 0; b < blocks[i].size; ++b)
            if (blocks[i].p[b] != byte) return false;
    }
    return true;
}

TEST(LetterMemory, ThreadsFillApartAndChunksGoWhenAllIsFreed) {
    retireLetterMemorySlice();
    const std::size_t before = letterMemoryChunks();
    std::vector<Block> first, second;
    // Two threads at once, each about five chunks' worth; their slices go when they end.
    std::thread a([&first] { first = fill(10u << 20, 1); });
    std::thread b([&second] { second = fill(10u << 20, 2); });
    a.join();
    b.join();
    EXPECT_TRUE(intact(first, 1));
    EXPECT_TRUE(intact(second, 2));
    EXPECT_GE(letterMemoryChunks(), before + 8);
    // Freed on another thread, as the release thread frees a list.
    std::thread freer([&] {
        for (const Block& block : first) freeLetterMemory(block.p, block.size);
        for (const Block& block : second) freeLetterMemory(block.p, block.size);
    });
    freer.join();
    // Only the chunk still handing out slices may stay.
    EXPECT_LE(letterMemoryChunks(), before + 1);
}

TEST(LetterMemory, OneLivingAllocationKeepsItsChunk) {
    retireLetterMemorySlice();
    std::vector<Block> blocks = fill(5u << 20, 3);
    const Block kept = blocks[blocks.size() / 4];
    retireLetterMemorySlice();
    const std::size_t full = letterMemoryChunks();
    for (const Block& block : blocks)
        if (block.p != kept.p) freeLetterMemory(block.p, block.size);
    const std::size_t left = letterMemoryChunks();
    EXPECT_LT(left, full);
    // The kept block is still there and whole.
    const auto byte = static_cast<char>((blocks.size() / 4 + 3) & 0xFF);
    for (std::size_t b = 0; b < kept.size; ++b) ASSERT_EQ(kept.p[b], byte);
    freeLetterMemory(kept.p, kept.size);
    EXPECT_EQ(letterMemoryChunks(), left - 1);
}

TEST(LetterMemory, LargeAllocationsComeFromTheHeap) {
    retireLetterMemorySlice();
    const std::size_t before = letterMemoryChunks();
    const std::size_t size = LETTER_MEMORY_SMALL_MAX + 1;
    auto* p = static_cast<char*>(allocateLetterMemory(size));
    std::memset(p, 'x', size);
    EXPECT_EQ(letterMemoryChunks(), before);
    freeLetterMemory(p, size);
    // The largest small allocation fits a fresh slice.
    void* small = allocateLetterMemory(LETTER_MEMORY_SMALL_MAX);
    std::memset(small, 'y', LETTER_MEMORY_SMALL_MAX);
    freeLetterMemory(small, LETTER_MEMORY_SMALL_MAX);
}

}  // namespace
}  // namespace tessa
