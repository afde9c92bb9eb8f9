/*
 * Reads, writes and resets the per-take motion document. load_motion_spec gives nullopt, with no
 * reason, for a missing, unreadable or unparsable file. prepare_motion_spec_save copies the spec
 * and clamps its float params to writable values. It then makes the parent folders and runs
 * keep_if_damaged on the old file before returning pretty JSON. Only after that does
 * save_motion_spec write the text atomically.
 */
#include "corv/project/motion_spec.hpp"

#include <cmath>
#include <limits>

#include "corv/base/fs.hpp"
#include "corv/base/try.hpp"
#include "corv/project/damaged_copy.hpp"
#include "corv/project/take_sidecars.hpp"

namespace corv::project {
namespace {

// Infinities are held at the float's limits and NaN becomes 0: the writer
// would put null there, which no reader takes back.
float writable(float v) {
  if (std::isnan(v)) return 0.0f;
  if (std::isinf(v)) return v > 0 ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
  return v;
}

}  // namespace

// Version and seed are 1 with all three output formats; beats, instances and cues stay empty.
MotionSpec default_motion_spec() {
  MotionSpec spec;
  spec.version = 1;
  spec.seed = 1;
  spec.formats = {"16:9", "9:16", "1:1"};
  return spec;
}

std::optional<MotionSpec> load_motion_spec(const std::filesystem::path& path) {
  std::error_code ec;
  // A folder, or a path whose check fails, counts as absent, the same as a missing file.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  auto bytes = read_file(path);
  if (!bytes) return std::nullopt;
  auto spec = json::from_text<MotionSpec>(*bytes);
  if (!spec) return std::nullopt;
  return std::move(*spec);
}

std::expected<std::string, std::string> prepare_motion_spec_save(const std::filesystem::path& path,
                                                                 const MotionSpec& spec) {
  MotionSpec out = spec;
  for (auto& instance : out.instances) {
    auto& p = instance.params;
    p.magnitude = writable(p.magnitude);
    p.dx = writable(p.dx);
    p.dy = writable(p.dy);
    p.rate = writable(p.rate);
  }
  // A bare file name has an empty parent, so no folder is made for it.
  if (auto folder = path.parent_path(); !folder.empty()) CORV_TRY(create_folders(folder));
  // Runs on the existing file before it is replaced, and its failure stops the save.
  CORV_TRY(keep_if_damaged<MotionSpec>(path));
  return json::to_pretty(out);
}

std::expected<void, std::string> save_motion_spec(const std::filesystem::path& path, const MotionSpec& spec) {
  auto text = CORV_TRY(prepare_motion_spec_save(path, spec));
  return write_file_atomic(path, text);
}

std::filesystem::path motion_file_path(const std::filesystem::path& take) {
  return take_sidecar_path(take, ".motion.json");
}

std::expected<void, std::string> reset_motion_spec_file(const std::filesystem::path& take) {
  return save_motion_spec(motion_file_path(take), default_motion_spec());
}

}  // namespace corv::project
