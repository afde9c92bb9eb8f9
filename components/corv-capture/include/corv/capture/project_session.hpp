#pragma once
// A running per-source project session as the capture back end hands it
// back: the session folder, when it started and the flag that stops its
// capture. While the session slot holds one, the studio counts as busy.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace corv::capture {

struct ProjectSession {
  std::filesystem::path folder;
  std::uint64_t started_unix_ms = 0;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace corv::capture
