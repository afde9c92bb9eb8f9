/*
 * Builds a reference row from a listed source: the kind lowercased, the id, and the label, which a
 * saved name replaces once trimmed unless that name is blank.
 */
#include "corv/studio/listed_sources.hpp"

namespace corv::shell {

std::string source_kind_text(const ListedSource& source) { return text::ascii_lowercase(source.kind_name); }

SourceReference source_reference_row(const ListedSource& source, const std::optional<std::string>& saved_name) {
  std::string label(source.label);
  if (saved_name && !text::is_blank(*saved_name)) label = text::trim(*saved_name);
  return SourceReference{source_kind_text(source), std::move(label), source.id};
}

}  // namespace corv::shell
