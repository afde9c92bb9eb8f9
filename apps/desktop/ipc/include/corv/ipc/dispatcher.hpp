#pragma once
// The one command table. Every call from the page, a page command by its
// exact name or a window service by its key "plugin:" SERVICE "|" COMMAND,
// finds its row here. A row holds the name, the typed arguments, the body,
// the thread it runs on and whether its work can be cancelled. Bodies read
// their named arguments in parameter order, call one function of a lower
// layer and answer compact JSON or one error sentence.
//
// A command family registers one row per command:
//
//   t.sync("reveal_take", reveal_take, Arg<std::string>{"path"});            // the serial command thread
//   t.async("transcribe_take", transcribe_take, Arg<std::string>{"path"});   // the blocking pool
//   t.async("export_take", export_take, Arg<std::string>{"path"}).cancellable();
//   t.async("stop_recording", stop_recording, State{}).queue("capture");     // the pool, in order
//   t.on_main("plugin:window|show", show, Host{}, Caller{});                 // the main loop
//   t.later(Runs::Main, "plugin:updater|check", check, Tasks{});             // answers through its responder
//
// Which thread: a body that reaches the network or a child program (the HTTP
// client, ffmpeg, ffprobe, a transcriber, lk) never runs on the serial
// thread, where it would hold every later command; the HTTP client and the
// process runner refuse there. Pool rows whose order matters share a queue:
// each runs after the serial commands delivered before it, and after the
// earlier calls of its queue.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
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
#include "corv/base/known_text.hpp"
#include "corv/base/try.hpp"
#include "corv/ipc/app_handle.hpp"

namespace corv::shell {

class AppSession;
class TaskRuntime;
class WindowHost;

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

// Hands a call (a row's name and its arguments) to the command table, as a
// window makes one, and does not wait for the answer.
using PostCall = std::function<void(std::string name, json::Value args)>;

// What every handler can reach besides its arguments.
struct CommandContext {
  AppSession& session;
  AppHandle& app;
  TaskRuntime& tasks;
  // The shell's road back into its table (for shortcuts and menu items); none
  // in a context that drives bodies alone.
  PostCall post{};
};

// Parameters of a command, in the order the body takes them: Arg<T> and
// OptArg<T> (corv/base/action_table.hpp, shared with the action tables), and
// these.
struct State {};  // the managed AppSession
struct App {};    // the application handle
struct Host {};    // the calling window's host; without one the name is not found
struct Caller {};  // the calling window's label
struct Tasks {};   // the task run time
struct Post {};    // the context's road into the command table

// Where a row's body runs: one after another on the serial command thread,
// in the order delivered (quick work that keeps the page's order); on the
// blocking pool (anything that waits on the network or a child program); or
// at once on the delivering thread, the window's main loop (the window
// services, which act on the windows).
enum class Runs : std::uint8_t { Serial, Pool, Main };

// One call as a row's body sees it: the shared state, and the window that
// made the call when a window made it.
struct CallContext {
  CommandContext& command;
  WindowHost* host = nullptr;  // none without windows (the headless harness)
  std::string window;          // the calling window's label
};

// One named argument of a row, as `corvanta invoke NAME --help` shows it.
struct ArgInfo {
  std::string key;
  std::string (*type)() = nullptr;  // its JSON type in words, made only when asked
  bool required = true;             // false: it may be left out or null
};

namespace detail {

template <class T>
struct is_vector : std::false_type {};
template <class E>
struct is_vector<std::vector<E>> : std::true_type {};
template <class T>
struct is_text_map : std::false_type {};
template <class V, class Cmp>
struct is_text_map<std::map<std::string, V, Cmp>> : std::true_type {};
template <class T>
struct is_known_text : std::false_type {};
template <class Names>
struct is_known_text<KnownText<Names>> : std::true_type {};
template <class T>
struct is_optional : std::false_type {};
template <class M>
struct is_optional<std::optional<M>> : std::true_type {};

template <class T>
std::string json_type_text();

// A record member's key and type; "?" marks one the record may go without,
// which then needs no "or null" besides.
template <class F>
std::string field_text(const F& f) {
  using M = std::remove_cvref_t<typename F::Member>;
  if constexpr (is_optional<M>::value)
    if (!f.required) return fmt::format("{}?: {}", f.key, json_type_text<typename M::value_type>());
  return fmt::format("{}{}: {}", f.key, f.required ? "" : "?", json_type_text<M>());
}

// The JSON an argument of type T reads, in words; a record names its keys.
template <class T>
std::string json_type_text() {
  if constexpr (std::is_same_v<T, std::string> || is_known_text<T>::value) return "string";
  else if constexpr (std::is_same_v<T, bool>) return "boolean";
  else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) return "whole number";
  else if constexpr (std::is_integral_v<T>) return "integer";
  else if constexpr (std::is_floating_point_v<T>) return "number";
  else if constexpr (std::is_same_v<T, json::Value>) return "any JSON value";
  else if constexpr (is_optional<T>::value) return json_type_text<typename T::value_type>() + " or null";
  else if constexpr (is_vector<T>::value) return "list of " + json_type_text<typename T::value_type>();
  else if constexpr (is_text_map<T>::value) return "object of " + json_type_text<typename T::mapped_type>();
  else if constexpr (json::Described<T>) {
    static constexpr auto desc = describe(std::type_identity<T>{});
    std::string out = "object {";
    json::apply_fields(desc.fields, [&](const auto&... f) {
      std::string_view sep;
      ((out += sep, out += field_text(f), sep = ", "), ...);
    });
    return out + "}";
  } else {
    static_assert(!sizeof(T), "an argument type the help cannot name");
  }
}

// What a row declares of one of its parameters: the named arguments only.
template <class T>
std::optional<ArgInfo> arg_info(const Arg<T>& p) {
  return ArgInfo{std::string(p.key), &json_type_text<T>, true};
}
template <class T>
std::optional<ArgInfo> arg_info(const OptArg<T>& p) {
  return ArgInfo{std::string(p.key), &json_type_text<T>, false};
}
template <class P>
std::optional<ArgInfo> arg_info(const P&) {
  return std::nullopt;
}
template <class... Ps>
std::vector<ArgInfo> arg_infos(const Ps&... params) {
  std::vector<ArgInfo> out;
  (
      [&] {
        if (auto info = arg_info(params)) out.push_back(std::move(*info));
      }(),
      ...);
  return out;
}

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
                                                                                             CallContext& c,
                                                                                             const State&) {
  return std::ref(c.command.session);
}
[[nodiscard]] inline std::expected<std::reference_wrapper<AppHandle>, std::string> read_arg(const Invocation&,
                                                                                            CallContext& c,
                                                                                            const App&) {
  return std::ref(c.command.app);
}
[[nodiscard]] inline std::expected<std::reference_wrapper<TaskRuntime>, std::string> read_arg(const Invocation&,
                                                                                              CallContext& c,
                                                                                              const Tasks&) {
  return std::ref(c.command.tasks);
}
[[nodiscard]] inline std::expected<std::string, std::string> read_arg(const Invocation&, CallContext& c,
                                                                      const Caller&) {
  return c.window;
}
[[nodiscard]] inline std::expected<std::reference_wrapper<const PostCall>, std::string> read_arg(const Invocation&,
                                                                                                 CallContext& c,
                                                                                                 const Post&) {
  return std::cref(c.command.post);
}
[[nodiscard]] std::expected<std::reference_wrapper<WindowHost>, std::string> read_arg(const Invocation& inv,
                                                                                      CallContext& c, const Host&);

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

// Runs `work` on the blocking pool and answers with what it gives, for a
// `later` row that decides per call whether its work is long. `command`
// names the call in the answer of a job that ends abnormally.
void answer_on_pool(TaskRuntime& tasks, Responder respond, std::string command,
                    std::move_only_function<Reply()> work);

class CommandTable {
 public:
  using Handler = std::function<void(Invocation&&, CallContext&)>;

  // What the table says of one row.
  struct RowInfo {
    std::string name;
    Runs runs = Runs::Serial;
    bool cancellable = false;  // its work (an upload, a render, a transcription, a publish, a stream) can be ended
    std::string queue;         // pool rows only: rows of one queue run one at a time, in the order delivered
    std::vector<ArgInfo> args; // the named arguments, in the order the body takes them
  };

  // Declares more of the row just added.
  class RowOptions {
   public:
    explicit RowOptions(RowInfo& info) : info_(info) {}
    RowOptions& cancellable() {
      info_.cancellable = true;
      return *this;
    }
    RowOptions& queue(std::string_view name) {
      info_.queue = name;
      return *this;
    }

   private:
    RowInfo& info_;
  };

  // A row run to completion on the serial command thread.
  template <class Body, class... Ps>
  RowOptions sync(std::string_view name, Body body, Ps... params) {
    return add(name, Runs::Serial, answering(std::move(body), params...), detail::arg_infos(params...));
  }

  // A row whose arguments are read and body run on the blocking pool; it
  // answers when the work ends.
  template <class Body, class... Ps>
  RowOptions async(std::string_view name, Body body, Ps... params) {
    return add(name, Runs::Pool, answering(std::move(body), params...), detail::arg_infos(params...));
  }

  // A row run at once on the delivering thread.
  template <class Body, class... Ps>
  RowOptions on_main(std::string_view name, Body body, Ps... params) {
    return add(name, Runs::Main, answering(std::move(body), params...), detail::arg_infos(params...));
  }

  // A row whose body takes the responder first and answers through it,
  // possibly later and from another thread (it may hand its work to the pool
  // for some calls only). A call whose arguments cannot be read is answered
  // here.
  template <class Body, class... Ps>
  RowOptions later(Runs runs, std::string_view name, Body body, Ps... params) {
    return add(
        name, runs,
        [body = std::move(body), params...](Invocation&& inv, CallContext& c) mutable {
          Responder respond = std::move(inv.respond);
          bool handed = false;
          Reply r = detail::call_with_args(
              inv, c,
              [&](auto&&... args) {
                handed = true;
                body(std::move(respond), std::forward<decltype(args)>(args)...);
              },
              params...);
          if (!handed) respond(std::move(r));
        },
        detail::arg_infos(params...));
  }

  // A row written out by hand. A name the table cannot hold (see
  // command_name_fault and service_key_fault), or one already taken, is not
  // added; it is kept as a fault for the tests and the log.
  RowOptions add(std::string_view name, Runs runs, Handler handler, std::vector<ArgInfo> args = {});

  // Hands the invocation to its row and reports true, or reports false (the
  // invocation untouched) when no row has that name.
  bool invoke_handler(Invocation& inv, const CallContext& c) const;

  // Like invoke_handler, but answers an unknown name itself.
  void invoke(Invocation inv, const CallContext& c) const;
  // A call made by no window.
  void invoke(Invocation inv, CommandContext& c) const { invoke(std::move(inv), CallContext{c, nullptr, {}}); }

  // Every row's name: the commands, then the service keys in order.
  [[nodiscard]] std::vector<std::string> names() const;
  [[nodiscard]] std::vector<RowInfo> rows() const;
  // The row named exactly `name`, if any.
  [[nodiscard]] const RowInfo* row(std::string_view name) const;
  [[nodiscard]] const std::vector<std::string>& faults() const { return faults_; }

 private:
  template <class Body, class... Ps>
  static Handler answering(Body body, Ps... params) {
    return [body = std::move(body), params...](Invocation&& inv, CallContext& c) mutable {
      Reply r = detail::call_with_args(inv, c, body, params...);
      inv.respond(std::move(r));
    };
  }

  struct Row {
    RowInfo info;
    // Shared with the thread that runs it, which may still hold it after an answer.
    std::shared_ptr<const Handler> handler;
  };
  void run(const Row& row, Invocation&& inv, const CallContext& c) const;
  [[nodiscard]] const Row* find(std::string_view name) const;

  // Commands grouped by the length of their name.
  std::array<std::vector<Row>, 33> by_length_;
  std::map<std::string, Row, std::less<>> services_;
  std::vector<std::string> faults_;
  RowInfo refused_;  // what the options of a row not added change
};

// Why the table cannot hold a command named `name`, if it cannot: the
// page's command names are 8 to 32 lowercase letters, digits and underscores.
[[nodiscard]] std::optional<std::string> command_name_fault(std::string_view name);

// Why `key` cannot name a service, if it cannot.
[[nodiscard]] std::optional<std::string> service_key_fault(std::string_view key);

std::string not_found_sentence(std::string_view command);

}  // namespace corv::shell
