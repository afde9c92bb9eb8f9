#include "corv/base/heap_room.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace corv::heap {
namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
// glibc takes no larger threshold on 64-bit systems: a block this size or
// more always has a mapping of its own.
constexpr int kLargestHeapBlock = 32 << 20;
constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE, Linux 5.14

std::atomic<bool> keeps_freed{false};

}  // namespace

// The sanitizers bring allocators of their own, which may take the settings
// and ignore them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kGlibcAllocator = false;
#else
constexpr bool kGlibcAllocator = true;
#endif

bool keep_freed_memory() {
  bool kept = kGlibcAllocator && ::mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock) == 1 &&
              ::mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1;
  keeps_freed.store(kept);
  return kept;
}

Room::Room(std::size_t bytes) {
  if (!keeps_freed.load() || bytes < 2 * kLargePage) return;
  // A large page more than asked, so that the pages from the block's first
  // 2 MiB boundary on still cover the room.
  std::size_t size = std::min<std::size_t>(bytes + kLargePage, kLargestHeapBlock - kLargePage);
  auto* block = static_cast<char*>(std::malloc(size));
  if (block == nullptr) return;
  auto start = reinterpret_cast<std::uintptr_t>(block);
  auto first = (start + kLargePage - 1) & ~(kLargePage - 1);
  auto last = (start + size) & ~(kLargePage - 1);
  if (last > first) {
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    (void)::madvise(reinterpret_cast<void*>(first), last - first, kPopulateWrite);
  }
  // The heap hands out its free top from the bottom up: the block shrinks
  // to its part below the first boundary, and holds it until the job ends,
  // so the job's blocks start on the prepared pages. glibc shrinks a block
  // in place and gives the rest back to the top.
  std::size_t lead = first - start;
  if (last <= first || lead < 64) {
    std::free(block);
    return;
  }
  void* kept = std::realloc(block, lead - 32);
  if (kept == nullptr) std::free(block);
  lead_ = kept;
}

Room::~Room() { std::free(lead_); }

}  // namespace corv::heap
