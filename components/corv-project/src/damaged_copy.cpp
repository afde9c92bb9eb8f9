/*
 * Remembers, for the whole process, the stamp each file had when it was last noted as readable.
 * Both calls lock the same mutex. known_readable_document answers true only when the path was
 * noted with an equal stamp.
 */
#include "corv/project/damaged_copy.hpp"

#include <map>
#include <mutex>

namespace corv::project {
namespace {

struct Registry {
  std::mutex guard;
  std::map<std::filesystem::path, FileStamp> readable;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Past this many files the registry starts over; it only saves reads.
constexpr std::size_t kRegistryLimit = 256;

}  // namespace

void note_readable_document(const std::filesystem::path& file, const FileStamp& stamp) {
  auto& r = registry();
  std::lock_guard lock(r.guard);
  // At the limit the whole map is cleared, not one entry, so the next note starts the map over.
  if (r.readable.size() >= kRegistryLimit) r.readable.clear();
  r.readable.insert_or_assign(file, stamp);
}

bool known_readable_document(const std::filesystem::path& file, const FileStamp& stamp) {
  auto& r = registry();
  std::lock_guard lock(r.guard);
  auto it = r.readable.find(file);
  return it != r.readable.end() && it->second == stamp;
}

}  // namespace corv::project
