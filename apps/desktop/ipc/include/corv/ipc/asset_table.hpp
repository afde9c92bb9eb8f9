#pragma once
// The page's files, compiled into the program: each entry is a path within
// the page's origin, its MIME type and its bytes compressed with zlib. The
// entries are sorted by path, so a lookup is a binary search.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace corv::shell {

struct AssetEntry {
  std::string_view path;  // "/index.html"
  std::string_view mime;  // "text/html"
  std::size_t size = 0;   // bytes once decompressed
  std::span<const unsigned char> compressed{};
};

class AssetTable {
 public:
  AssetTable() = default;
  // `entries` must be sorted by path and outlive the table (the generated
  // table is static).
  explicit AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}

  [[nodiscard]] const AssetEntry* find(std::string_view path) const;
  // The decompressed bytes of the entry at `path`.
  [[nodiscard]] std::expected<std::string, std::string> read(std::string_view path) const;
  [[nodiscard]] std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;
};

// The asset path of a page address's path: the query and fragment dropped,
// and the origin's root answered by "/index.html".
std::string page_asset_path(std::string_view address_path);

// The page built into this program (generated at build time).
AssetTable embedded_asset_table();

}  // namespace corv::shell
