#include "corv/project/clicks.hpp"

#include <tuple>
#include <utility>

namespace corv::json {
namespace {

using Event = corv::project::ClickEvent;
using Record = corv::project::detail::ClickEventRecord;

template <class M>
inline constexpr bool kIsOptional = false;
template <class M>
inline constexpr bool kIsOptional<std::optional<M>> = true;

template <class M>
bool present(const M& member) {
  if constexpr (kIsOptional<M>) return member.has_value();
  else return true;
}

// Calls `each(key, member)` for every field of the description that holds a
// value, in declaration order.
template <class Each>
void for_present_fields(const Event& v, Each&& each) {
  constexpr auto desc = describe(std::type_identity<Record>{});
  std::apply(
      [&](const auto&... f) {
        ((present(v.*(f.member)) ? each(f.key, v.*(f.member)) : void()), ...);
      },
      desc.fields);
}

}  // namespace

Status Codec<Event>::read(TextReader& r, Event& out) {
  Record record;
  CORV_TRY(Codec<Record>::read(r, record));
  out = std::move(static_cast<Event&>(record));
  return {};
}

Status Codec<Event>::read(const Value& v, Event& out) {
  Record record;
  CORV_TRY(Codec<Record>::read(v, record));
  out = std::move(static_cast<Event&>(record));
  return {};
}

void Codec<Event>::write(Writer& w, const Event& v) {
  w.begin_object();
  for_present_fields(v, [&]<class M>(std::string_view key, const M& member) {
    w.key(key);
    if constexpr (kIsOptional<M>) Codec<typename M::value_type>::write(w, *member);
    else Codec<M>::write(w, member);
  });
  w.end_object();
}

Value Codec<Event>::to_value(const Event& v) {
  Value::Object o;
  for_present_fields(v, [&]<class M>(std::string_view key, const M& member) {
    if constexpr (kIsOptional<M>) o.emplace(std::string(key), Codec<typename M::value_type>::to_value(*member));
    else o.emplace(std::string(key), Codec<M>::to_value(member));
  });
  return Value(std::move(o));
}

}  // namespace corv::json
