// Memory for letter headers and their texts: a list of a million letters makes two small
// allocations per letter and frees them all together, which the general heap does slowly, a
// page at a time, and the kernel again when the program ends.
#pragma once

#include <cstddef>

namespace tessa {

// The size of a letter chunk.
inline constexpr std::size_t LETTER_MEMORY_CHUNK_BYTES = std::size_t{2} << 20;
// Allocations of at most this many bytes come from the letter chunks; larger ones from the
// general heap.
inline constexpr std::size_t LETTER_MEMORY_SMALL_MAX = 16384;

// SIZE bytes aligned for any object of up to eight bytes' alignment, from chunks of two
// megabytes laid out in huge pages where the system has them. Threads take slices of a chunk
// and fill them one after another, so that the letters of a list lie together; a chunk goes
// back to the system when everything allocated in it is freed and no thread fills it any
// more. Any thread may allocate and free. Throws std::bad_alloc when no memory is left.
void* allocateLetterMemory(std::size_t size);

// Frees P, allocated by allocateLetterMemory with the same SIZE.
void freeLetterMemory(void* p, std::size_t size) noexcept;

// The chunks that are mapped now (for tests and measurements).
std::size_t letterMemoryChunks();

// Hands the calling thread's slice back, as its ending does, so that its chunk may go.
void retireLetterMemorySlice() noexcept;

}  // namespace tessa
