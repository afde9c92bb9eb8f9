#pragma once
// The IPC command dispatcher. Every invocation from the page reaches
// `invoke_handler`, which finds the command by its exact name and hands the
// invocation to that command's handler. Handlers read their named arguments
// in parameter order, call one function of a lower layer and answer compact
// JSON or one error sentence.
//
// A command family registers its commands in one table:
//
//   d.sync("reveal_take", reveal_take, Arg<std::string>{"path"});
//   d.sync("set_source", set_source_body, Arg<std::string>{"kind"}, Arg<std::uint32_t>{"id"}, State{});
//   d.async("transcribe_take", transcribe_take, Arg<std::string>{"path"});

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "corv/base/action_table.hpp"
#include "corv/base/json.hpp"
#include "corv/base/try.hpp"
#include "corv/shell/app_handle.hpp"

namespace corv::shell {

class AppSession;
class TaskRuntime;

// One answer: success carries compact JSON text, failure the error sentence.
struct Reply {
  bool ok = false;
  std::string json;  // success: the value; failure: the sentence as a JSON string
  std::string error; // failure only: the sentence itself

  static Reply success(std::string json_text) { return Reply{true, std::move(json_text), {}}; }
  static Reply failure(std::string sentence) {
    Reply r{false, json::to_compact(sentence), {}};
    r.error = std::move(sentence);
    return r;
  }
};

using Responder = std::move_only_function<void(Reply)>;

struct Invocation {
  std::string command;
  json::Value args;            // the object of named arguments
  bool bytes_payload = false;  // the call carried raw bytes instead of arguments
  Responder respond;           // answers exactly once
};

// What every handler can reach besides its arguments.
struct CommandContext {
  AppSession& session;
  AppHandle& app;
  TaskRuntime& tasks;
};

// Parameters of a command, in the order the body takes them: Arg<T> and
// OptArg<T> (corv/base/action_table.hpp, shared with the action tables), and
// these two.
struct State {};  // the managed AppSession
struct App {};    // the application handle

namespace detail {

std::string args_error(std::string_view key, std::string_view command, std::string_view reason);

// The argument value under `key`: an error for a bytes payload and, when
// `required`, for a missing key; none for a missing key otherwise.
[[nodiscard]] std::expected<const json::Value*, std::string> arg_value(const Invocation& inv, std::string_view key,
                                                                       bool required);
[[nodiscard]] std::string arg_type_error(const Invocation& inv, std::string_view key, const json::Error& error);

// Arguments read from the argument object, for any table's context.
template <class T, class Ctx>
[[nodiscard]] std::expected<T, std::string> read_arg(const Invocation& inv, Ctx&, const Arg<T>& p) {
  const json::Value* v = CORV_TRY(arg_value(inv, p.key, true));
  auto out = json::from_value<T>(*v);
  if (!out) return std::unexpected(arg_type_error(inv, p.key, out.error()));
  return std::move(*out);
}

template <class T, class Ctx>
[[nodiscard]] std::expected<std::optional<T>, std::string> read_arg(const Invocation& inv, Ctx&, const OptArg<T>& p) {
  const json::Value* v = CORV_TRY(arg_value(inv, p.key, false));
  if (!v || v->is_null()) return std::optional<T>{};
  auto out = json::from_value<T>(*v);
  if (!out) return std::unexpected(arg_type_error(inv, p.key, out.error()));
  return std::optional<T>{std::move(*out)};
}

[[nodiscard]] inline std::expected<std::reference_wrapper<AppSession>, std::string> read_arg(const Invocation&,
                                                                                             CommandContext& c,
                                                                                             const State&) {
  return std::ref(c.session);
}
[[nodiscard]] inline std::expected<std::reference_wrapper<AppHandle>, std::string> read_arg(const Invocation&,
                                                                                            CommandContext& c,
                                                                                            const App&) {
  return std::ref(c.app);
}

template <class R>
struct is_expected : std::false_type {};
template <class T, class E>
struct is_expected<std::expected<T, E>> : std::true_type {};

// Turns what a body gave into the answer.
template <class R>
Reply to_reply(R&& result) {
  using T = std::remove_cvref_t<R>;
  if constexpr (is_expected<T>::value) {
    if (!result) return Reply::failure(std::string(std::forward<R>(result).error()));
    if constexpr (std::is_void_v<typename T::value_type>) return Reply::success("null");
    else return Reply::success(json::to_compact(*result));
  } else {
    return Reply::success(json::to_compact(result));
  }
}

template <class T>
T&& unwrap(T&& v) {
  return std::forward<T>(v);
}
template <class T>
T& unwrap(std::reference_wrapper<T> v) {
  return v.get();
}

// The values of a command's parameters, each in its own slot: a plain
// aggregate rather than a std::tuple, whose checked constructors cost much
// compile time in every family file.
template <std::size_t I, class T>
struct ArgSlot {
  std::optional<T> value;
};
template <class Seq, class... Ts>
struct ArgSlots;
template <std::size_t... I, class... Ts>
struct ArgSlots<std::index_sequence<I...>, Ts...> : ArgSlot<I, Ts>... {};

template <class Ctx, class P>
using arg_value_t = typename decltype(read_arg(std::declval<const Invocation&>(), std::declval<Ctx&>(),
                                               std::declval<const P&>()))::value_type;

template <class T, class Ctx, class P>
void read_into(std::optional<T>& slot, std::optional<std::string>& failure, const Invocation& inv, Ctx& c,
               const P& param) {
  if (failure) return;
  auto v = read_arg(inv, c, param);
  if (!v) failure = std::move(v).error();
  else slot.emplace(std::move(*v));
}

template <class Body, class Ctx, std::size_t... I, class... Ps>
Reply call_in_order(std::index_sequence<I...>, const Invocation& inv, Ctx& c, Body& body, const Ps&... params) {
  ArgSlots<std::index_sequence<I...>, arg_value_t<Ctx, Ps>...> values;
  std::optional<std::string> failure;
  // A comma fold runs strictly left to right: the first failure is the answer.
  (read_into(static_cast<ArgSlot<I, arg_value_t<Ctx, Ps>>&>(values).value, failure, inv, c, params), ...);
  if (failure) return Reply::failure(std::move(*failure));
  using Result =
      std::invoke_result_t<Body&, decltype(unwrap(*static_cast<ArgSlot<I, arg_value_t<Ctx, Ps>>&>(values).value))...>;
  if constexpr (std::is_void_v<Result>) {
    std::invoke(body, unwrap(*static_cast<ArgSlot<I, arg_value_t<Ctx, Ps>>&>(values).value)...);
    return Reply::success("null");
  } else {
    return to_reply(std::invoke(body, unwrap(*static_cast<ArgSlot<I, arg_value_t<Ctx, Ps>>&>(values).value)...));
  }
}

// Reads the parameters one by one; the first that fails is the answer.
template <class Body, class Ctx, class... Ps>
Reply call_with_args(const Invocation& inv, Ctx& c, Body&& body, const Ps&... params) {
  return call_in_order(std::index_sequence_for<Ps...>{}, inv, c, body, params...);
}

}  // namespace detail

class Dispatcher {
 public:
  using Handler = std::function<void(Invocation&&, CommandContext&)>;

  // Where a handler runs: synchronous ones (and those written out by hand)
  // one after another on the command thread, in the order delivered, so the
  // window's main loop never waits for a body; asynchronous ones start on the
  // delivering thread and hand their work to the pool at once.
  enum class Lane : std::uint8_t { Command, Delivering };

  // A command that runs to completion on the command thread.
  template <class Body, class... Ps>
  void sync(std::string_view name, Body body, Ps... params) {
    add(name, [body = std::move(body), params...](Invocation&& inv, CommandContext& c) mutable {
      Reply r = detail::call_with_args(inv, c, body, params...);
      inv.respond(std::move(r));
    });
  }

  // A command whose arguments are read and body run off the delivering thread,
  // on the blocking-task pool; it answers when the work ends.
  template <class Body, class... Ps>
  void async(std::string_view name, Body body, Ps... params) {
    add(name, [body = std::move(body), params...](Invocation&& inv, CommandContext& c) mutable {
      run_async(c, std::move(inv), [body, params...](Invocation& i, CommandContext& ctx) mutable {
        return detail::call_with_args(i, ctx, body, params...);
      });
    }, Lane::Delivering);
  }

  // A handler written out by hand (a command answered inside the dispatcher).
  // A name the dispatcher cannot hold, or one already taken, is not added;
  // it is kept as a fault for the tests and the log.
  void add(std::string_view name, Handler handler, Lane lane = Lane::Command);

  // Hands the invocation to its command and reports true, or reports false
  // (the invocation untouched) when no command has that name.
  bool invoke_handler(Invocation& inv, CommandContext& c) const;

  // Like invoke_handler, but answers an unknown name itself.
  void invoke(Invocation inv, CommandContext& c) const;

  [[nodiscard]] std::vector<std::string> names() const;
  [[nodiscard]] const std::vector<std::string>& faults() const { return faults_; }

 private:
  static void run_async(CommandContext& c, Invocation&& inv,
                        std::move_only_function<Reply(Invocation&, CommandContext&)> work);
  static void run_on_command_thread(CommandContext& c, Invocation&& inv, std::shared_ptr<const Handler> handler);

  struct Entry {
    std::string name;
    // Shared with the command thread, which may still hold it after an answer.
    std::shared_ptr<const Handler> handler;
    Lane lane = Lane::Command;
  };
  // Commands grouped by the length of their name.
  std::array<std::vector<Entry>, 33> by_length_;
  std::vector<std::string> faults_;
};

// Why the dispatcher cannot hold a command named `name`, if it cannot: the
// page's command names are 8 to 32 lowercase letters, digits and underscores.
[[nodiscard]] std::optional<std::string> command_name_fault(std::string_view name);

std::string not_found_sentence(std::string_view command);

}  // namespace corv::shell
