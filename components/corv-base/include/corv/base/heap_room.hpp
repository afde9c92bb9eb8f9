#pragma once
// Room on the heap for a job that builds megabytes of short-lived records.
//
// On some virtual machines (the build machines among them) the first touch
// of each fresh 4 KiB page costs 20 to 50 µs, while a 2 MiB page made present
// in one call costs about as much as one of them. A job that is about to allocate a few
// MiB in many small blocks (a large catalog read into records, say) asks for
// its room first, and its blocks then land on pages that are already there.

#include <cstddef>

namespace corv::heap {

// For a process that runs one command and exits: blocks up to 32 MiB come from
// the heap, and what is freed stays there for the next block instead of going
// back to the system, which would hand it out page by page again. False where
// the allocator takes no such settings (a sanitizer's); rooms then do nothing.
bool keep_freed_memory();

// While it lives, the next `bytes` the heap hands out lie on pages made
// present at its start, in 2 MiB pages where the system has them. Does
// nothing for a small job, or unless the process keeps freed memory: in a
// long-lived process the prepared pages would outlast the job.
class Room {
 public:
  explicit Room(std::size_t bytes);
  ~Room();
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;

 private:
  void* lead_ = nullptr;  // holds the heap below the prepared pages until the job ends
};

}  // namespace corv::heap
