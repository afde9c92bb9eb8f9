/*
 * Looks up zlib-compressed assets in a table searched by path, inflates them to their recorded
 * size, and maps a page's address path to the asset it loads.
 */
#include "corv/ipc/asset_table.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <zlib.h>

namespace corv::shell {

const AssetEntry* AssetTable::find(std::string_view path) const {
  // This is a binary search, so entries_ must stay sorted by path in ascending order, or lookups
  // miss entries that exist.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const AssetEntry& e, std::string_view p) { return e.path < p; });
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

std::expected<std::string, std::string> AssetTable::read(std::string_view path) const {
  const AssetEntry* entry = find(path);
  if (!entry) return std::unexpected(fmt::format("no asset {}", path));
  std::string out(entry->size, '\0');
  uLongf out_size = static_cast<uLongf>(out.size());
  int rc = ::uncompress(reinterpret_cast<Bytef*>(out.data()), &out_size, entry->compressed.data(),
                        static_cast<uLong>(entry->compressed.size()));
  // Short output counts as damage too: 900 bytes inflated where size says 1000 fails even with
  // Z_OK.
  if (rc != Z_OK || out_size != out.size())
    return std::unexpected(fmt::format("the asset {} is damaged (zlib {})", path, rc));
  return out;
}

std::string page_asset_path(std::string_view address_path) {
  auto end = address_path.find_first_of("?#");
  if (end != std::string_view::npos) address_path = address_path.substr(0, end);
  // "/", "" and "?x=1" all map to "/index.html".
  if (address_path.empty() || address_path == "/") return "/index.html";
  if (address_path.front() != '/') return "/" + std::string(address_path);
  return std::string(address_path);
}

}  // namespace corv::shell
