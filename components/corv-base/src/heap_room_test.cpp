#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <memory>
#include <vector>

#include "corv/base/heap_room.hpp"

namespace corv::heap {
namespace {

long minor_faults() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

TEST(HeapRoom, AJobsBlocksLandOnPagesMadePresentBeforeIt) {
  if (!keep_freed_memory()) GTEST_SKIP() << "this allocator takes no heap settings";
  // 6 MiB in small blocks: about 1,500 fresh pages touched one by one
  // without a room.
  constexpr std::size_t kBlock = 1000, kJob = std::size_t{6} << 20;
  std::vector<std::unique_ptr<char[]>> blocks;
  blocks.reserve(kJob / kBlock + 1);
  long faults = 0;
  {
    Room room(kJob + (std::size_t{1} << 20));
    long before = minor_faults();
    for (std::size_t made = 0; made < kJob; made += kBlock) {
      blocks.emplace_back(new char[kBlock]);
      std::memset(blocks.back().get(), 1, kBlock);
    }
    faults = minor_faults() - before;
  }
  EXPECT_LT(faults, 64);
  // The blocks outlive the room.
  for (const auto& block : blocks) ASSERT_EQ(block[kBlock - 1], 1);
}

}  // namespace
}  // namespace corv::heap
