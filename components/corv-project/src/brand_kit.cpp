/*
 * Builds the kit used when no other is chosen: the Corvanta colours and texts, the default
 * typeface, and an empty logo path and lower third.
 */
#include "corv/project/brand_kit.hpp"

namespace corv::project {

BrandKit default_brand_kit() {
  return BrandKit{
      .id = "corvanta",
      .name = "Corvanta",
      .primary = "#111111",
      .accent = "#F5C400",
      .background = "#FFFFFF",
      .text = "#111111",
      .opener_title = "Corvanta",
      .end_headline = "Thanks for watching",
      .end_cta = "Corvanta",
      .typeface = default_typeface(),
      .logo_path = "",
      .lower_third = "",
  };
}

}  // namespace corv::project

CORV_JSON_INSTANTIATE(corv::project::BrandKit);
