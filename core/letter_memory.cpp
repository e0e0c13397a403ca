// Letter memory: two-megabyte chunks cut into slices that threads fill by bumping a pointer;
// each chunk counts what lives in it and is unmapped when that count falls to nothing.
#include "core/letter_memory.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <sys/mman.h>

namespace tessa {
namespace {

constexpr std::size_t kChunkBytes = LETTER_MEMORY_CHUNK_BYTES;
constexpr std::size_t kSliceBytes = std::size_t{64} << 10;
constexpr std::size_t kSlices = kChunkBytes / kSliceBytes;
// The chunk's count stands at the start; the first slice begins behind its cache line.
constexpr std::size_t kChunkHead = 64;
// Each slice holds the chunk by this much until its thread hands it back with the number of
// allocations made in it; far more than a slice can hold, so frees that come before that
// never bring the count to nothing.
constexpr std::int64_t kSliceHold = std::int64_t{1} << 32;

struct Chunk {
    std::atomic<std::int64_t> live;
};

std::atomic<std::size_t> gChunks{0};

Chunk* chunkOf(const void* p) {
    return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(p) & ~(kChunkBytes - 1));
}

void unmapChunk(Chunk* chunk) noexcept {
    chunk->~Chunk();
    ::munmap(chunk, kChunkBytes);
    gChunks.fetch_sub(1, std::memory_order_relaxed);
}

// Adds DELTA to CHUNK's count, unmapping it when that leaves nothing.
void adjust(Chunk* chunk, std::int64_t delta) noexcept {
    if (chunk->live.fetch_add(delta, std::memory_order_acq_rel) + delta == 0) unmapChunk(chunk);
}

// A chunk aligned to its size, so that any address in it finds its start.
Chunk* mapChunk() {
    void* area = ::mmap(nullptr, 2 * kChunkBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (start + kChunkBytes - 1) & ~(kChunkBytes - 1);
    if (aligned > start) ::munmap(area, aligned - start);
    const std::uintptr_t end = start + 2 * kChunkBytes;
    if (end > aligned + kChunkBytes)
        ::munmap(reinterpret_cast<void*>(aligned + kChunkBytes), end - aligned - kChunkBytes);
    void* chunk = reinterpret_cast<void*>(aligned);
    // A huge page holds the chunk where the system allows; otherwise it has small pages.
    ::madvise(chunk, kChunkBytes, MADV_HUGEPAGE);
    gChunks.fetch_add(1, std::memory_order_relaxed);
    return new (chunk) Chunk{kSliceHold * static_cast<std::int64_t>(kSlices)};
}

// The chunk whose slices are handed out now, and the next slice of it.
std::mutex gMutex;
Chunk* gCurrent = nullptr;
std::size_t gNextSlice = kSlices;

// A thread's slice: where the next allocation goes, and how many it made there.
struct Cursor {
    Chunk* chunk = nullptr;
    char* at = nullptr;
    char* end = nullptr;
    std::int64_t made = 0;

    ~Cursor() { retire(); }

    void retire() noexcept {
        if (!chunk) return;
        adjust(chunk, made - kSliceHold);
        chunk = nullptr;
        at = end = nullptr;
        made = 0;
    }

    void takeSlice() {
        retire();
        std::size_t slice;
        Chunk* from;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            if (gNextSlice == kSlices) {
                gCurrent = mapChunk();
                gNextSlice = 0;
            }
            from = gCurrent;
            slice = gNextSlice++;
        }
        char* base = reinterpret_cast<char*>(from);
        chunk = from;
        at = base + (slice == 0 ? kChunkHead : slice * kSliceBytes);
        end = base + (slice + 1) * kSliceBytes;
    }
};

thread_local Cursor tCursor;

constexpr std::size_t rounded(std::size_t size) {
    return (size + 7) & ~std::size_t{7};
}

}  // namespace

void* allocateLetterMemory(std::size_t size) {
    size = rounded(size == 0 ? 1 : size);
    if (size > LETTER_MEMORY_SMALL_MAX) return ::operator new(size);
    Cursor& cursor = tCursor;
    if (!cursor.chunk || static_cast<std::size_t>(cursor.end - cursor.at) < size)
        cursor.takeSlice();
    void* p = cursor.at;
    cursor.at += size;
    ++cursor.made;
    return p;
}

void freeLetterMemory(void* p, std::size_t size) noexcept {
    if (!p) return;
    if (rounded(size == 0 ? 1 : size) > LETTER_MEMORY_SMALL_MAX) {
        ::operator delete(p);
        return;
    }
    adjust(chunkOf(p), -1);
}

std::size_t letterMemoryChunks() {
    return gChunks.load(std::memory_order_relaxed);
}

void retireLetterMemorySlice() noexcept {
    tCursor.retire();
}

}  // namespace tessa
