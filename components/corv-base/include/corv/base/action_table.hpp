#pragma once
// Named actions as typed rows. The page speaks two small protocols inside
// one command each (the catalog's {action, payload}, the editor's); each is
// a table whose rows name the action, declare the payload members the body
// takes with the argument declarations of the command table, and say where
// the body runs:
//
//   table.row("add_tag", add_tag, Arg<std::string>{"path"}, Arg<std::string>{"tag"});
//   table.row("captions_export", ActionLane::Pool, export_captions, Arg<std::string>{"path"}, Arg<bool>{"burn"});
//
// Inside a payload a member that is absent, null or of another JSON type
// reads alike, as not given; a wrong type is never an error of its own.
// `OptArg<T>` hands the body none, `Arg<T>` the type's empty value (the empty
// text, false, 0, an empty list), `WholePayload` the payload object itself.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corv/base/json.hpp"

namespace corv {

// Parameters of a command or an action, in the order the body takes them.
template <class T>
struct Arg {  // commands: a missing key or null is an error (null is a value only for json::Value)
  std::string_view key;
};
template <class T>
struct OptArg {  // optional: a missing key and null are both absent
  std::string_view key;
};
struct WholePayload {};

// Where an action's body runs: one after another on the serial command
// thread, or on the blocking pool for work that reaches a child program
// (ffmpeg, ffprobe, a transcriber) or the network.
enum class ActionLane : std::uint8_t { Serial, Pool };

namespace action_detail {

template <class T>
[[nodiscard]] std::optional<T> member(const json::Value& payload, std::string_view key) {
  const json::Value* v = payload.get(key);
  if (!v || v->is_null()) return std::nullopt;
  auto out = json::from_value<T>(*v);
  if (!out) return std::nullopt;
  return std::move(*out);
}

template <class T>
[[nodiscard]] T read(const json::Value& payload, const Arg<T>& p) {
  return member<T>(payload, p.key).value_or(T{});
}
template <class T>
[[nodiscard]] std::optional<T> read(const json::Value& payload, const OptArg<T>& p) {
  return member<T>(payload, p.key);
}
[[nodiscard]] inline const json::Value& read(const json::Value& payload, const WholePayload&) { return payload; }

}  // namespace action_detail

// A payload member by the rule above, for code that reads a payload as a
// whole (a preset's many settings) rather than through a row.
template <class T>
[[nodiscard]] std::optional<T> payload_member(const json::Value& payload, std::string_view key) {
  return action_detail::member<T>(payload, key);
}

// The rows of one protocol; `Target` is what every body works on first.
template <class Target, class Answer>
class ActionTable {
 public:
  using Run = std::function<Answer(Target&, const json::Value&)>;
  struct Row {
    std::string name;
    ActionLane lane = ActionLane::Serial;
    Run run;
  };

  template <class Body, class... Ps>
  ActionTable& row(std::string_view name, ActionLane lane, Body body, Ps... params) {
    rows_.push_back(Row{std::string(name), lane, [body = std::move(body), params...](Target& target, const json::Value& payload) -> Answer {
                          return std::invoke(body, target, action_detail::read(payload, params)...);
                        }});
    return *this;
  }
  template <class Body, class... Ps>
  ActionTable& row(std::string_view name, Body body, Ps... params) {
    return row(name, ActionLane::Serial, std::move(body), params...);
  }

  // The row named exactly `name` (bytes compared, no trimming), if any.
  [[nodiscard]] const Row* find(std::string_view name) const {
    for (const auto& r : rows_)
      if (r.name == name) return &r;
    return nullptr;
  }
  [[nodiscard]] const std::vector<Row>& rows() const { return rows_; }

 private:
  std::vector<Row> rows_;
};

}  // namespace corv
