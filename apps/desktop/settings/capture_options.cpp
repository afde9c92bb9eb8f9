/*
 * Tidies a list of texts: each is trimmed, empty ones are dropped, and repeats that differ only in
 * ASCII case are dropped.
 */
#include "corv/settings/capture_options.hpp"

#include <algorithm>

#include "corv/base/text.hpp"

namespace corv::desktop {

std::vector<std::string> unique_nonempty_strings(const std::vector<std::string>& texts) {
  std::vector<std::string> kept;
  for (const auto& t : texts) {
    auto trimmed = text::trim(t);
    if (trimmed.empty()) continue;
    // Compares against the already trimmed kept texts, so {" OBS ", "obs"} keeps only "OBS", the
    // first spelling.
    bool seen = std::any_of(kept.begin(), kept.end(),
                            [&](const std::string& k) { return text::eq_ignore_ascii_case(k, trimmed); });
    if (!seen) kept.emplace_back(trimmed);
  }
  return kept;
}

}  // namespace corv::desktop
