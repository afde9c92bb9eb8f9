#pragma once
// The look and the fixed wording that a video's graphics take from a brand.
// Every member is plain text; nothing here checks a colour, path or font.

#include <string>
#include <type_traits>

#include "corv/base/json.hpp"

namespace corv::project {

[[nodiscard]] inline std::string default_typeface() { return "Geist"; }

struct BrandKit {
  std::string id;
  std::string name;
  std::string primary;
  std::string accent;
  std::string background;
  std::string text;
  std::string opener_title;
  std::string end_headline;
  std::string end_cta;
  std::string typeface = default_typeface();
  std::string logo_path;  // empty: no logo
  std::string lower_third;

  friend bool operator==(const BrandKit&, const BrandKit&) = default;
};

constexpr auto describe(std::type_identity<BrandKit>) {
  using namespace corv::json;
  return record<BrandKit>("BrandKit", required("id", &BrandKit::id), required("name", &BrandKit::name),
                          required("primary", &BrandKit::primary), required("accent", &BrandKit::accent),
                          required("background", &BrandKit::background), required("text", &BrandKit::text),
                          required("opener_title", &BrandKit::opener_title),
                          required("end_headline", &BrandKit::end_headline), required("end_cta", &BrandKit::end_cta),
                          field("typeface", &BrandKit::typeface), field("logo_path", &BrandKit::logo_path),
                          field("lower_third", &BrandKit::lower_third));
}

// The product's own kit: the catalog's first kit, a new session's kit, and
// the source of every session timeline's end card.
[[nodiscard]] BrandKit default_brand_kit();

}  // namespace corv::project

// Compiled once, in brand_kit.cpp.
CORV_JSON_EXTERN(corv::project::BrandKit);
