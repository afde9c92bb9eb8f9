// Fuzz target: the reader must never crash, and whatever it accepts must
// write out and read back to the same thing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corv/base/json.hpp"

namespace {

// Feeds arbitrary bytes to the JSON reader twice: once as an untyped Value and once as the Item
// record described below. Each accepted input is written out, read back and written again. The
// process aborts when the reread fails or the second text differs from the first, so the fuzzer
// reports a crash or a mismatch.
struct Item {
  std::string id;
  std::uint64_t ms = 0;
  std::vector<std::string> tags;
  std::map<std::string, std::string> map;
  std::optional<double> f;
  corv::json::Value rest;
};
constexpr auto describe(std::type_identity<Item>) {
  using namespace corv::json;
  return record<Item>("Item", required("id", &Item::id), field("ms", &Item::ms), field("tags", &Item::tags),
                      field("map", &Item::map), field("f", &Item::f), field("rest", &Item::rest));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto value = corv::json::parse(text)) {
    for (auto layout : {corv::json::Layout::Pretty, corv::json::Layout::Compact}) {
      auto written = corv::json::to_text(*value, layout);
      auto back = corv::json::parse(written);
      if (!back || corv::json::to_text(*back, layout) != written) std::abort();
    }
    (void)corv::json::from_value<Item>(*value);
  }
  // The typed pass runs on the raw text whatever the untyped pass decided, so inputs the Value
  // reader rejects still reach from_text.
  if (auto item = corv::json::from_text<Item>(text)) {
    auto written = corv::json::to_pretty(*item);
    auto back = corv::json::from_text<Item>(written);
    if (!back || corv::json::to_pretty(*back) != written) std::abort();
  }
  return 0;
}
