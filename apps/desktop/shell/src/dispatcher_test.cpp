/*
 * Tests the Dispatcher end to end: commands are registered with typed argument descriptors (Arg,
 * OptArg, State), invoked with a JSON arguments object, and judged by the Reply they send back.
 * The fixture builds an AppSession, then a CommandContext over a NullApp and a TaskRuntime, and
 * registers sync and async commands. call wraps each Invocation so that its respond callback
 * fulfils a promise, then blocks on the future, so sync and async answers are read the same way.
 * The cases cover unknown names, missing, null and out-of-range arguments, optional arguments,
 * records, thrown errors, bytes payloads, bad or repeated registrations and many async calls at
 * once.
 */
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "corv/shell/app_session.hpp"
#include "corv/shell/dispatcher.hpp"
#include "corv/shell/task_runtime.hpp"
#include "null_app_for_tests.hpp"

namespace corv::shell {
namespace {

// A record argument, used to check that a record decodes from both an array and an object.
struct Point {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};
// Lists x then y, both required, so [1,2] decodes to x=1, y=2 and {"y":2} fails with missing field
// `x`.
constexpr auto describe(std::type_identity<Point>) {
  using namespace corv::json;
  return record<Point>("Point", required("x", &Point::x), required("y", &Point::y));
}

class DispatcherTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so app_, tasks_ and session_ already exist when
  // context_ binds to them.
  DispatcherTest()
      : session_(desktop::AppPaths::under("/tmp"), desktop::StudioState{}, "/tmp", std::nullopt), context_{session_, app_, tasks_} {
    // A handler error such as the one for "missing" becomes the reply sentence; success with no
    // value answers JSON null.
    d_.sync("reveal_take", [](const std::string& path) -> std::expected<void, std::string> {
      if (path == "missing") return std::unexpected("that take is not on disk");
      return {};
    }, Arg<std::string>{"path"});
    // The five arguments are checked in order and the first failure answers; std::uint32_t turns
    // away 4294967296, -1 and 1.5.
    d_.sync("set_remember_bubble_layouts",
            [](bool on, std::uint32_t display, const std::string& layout, double x, double y) {
              return fmt::format("{} {} {} {} {}", on, display, layout, x, y);
            },
            Arg<bool>{"on"}, Arg<std::uint32_t>{"displayId"}, Arg<std::string>{"layout"}, Arg<double>{"x"},
            Arg<double>{"y"});
    // OptArg gives std::nullopt for a missing key and for null alike, which the handler prints as
    // "absent".
    d_.sync("set_capture_options",
            [](AppSession&, std::optional<bool> microphone, std::optional<std::vector<std::string>> ids) {
              return fmt::format("{}|{}", microphone ? (*microphone ? "on" : "off") : "absent",
                                 ids ? fmt::format("{}", ids->size()) : "absent");
            },
            State{}, OptArg<bool>{"microphone"}, OptArg<std::vector<std::string>>{"microphoneIds"});
    // Echoing the payload shows that the reply's compact JSON puts object keys in sorted order,
    // {"b":1,"a":2} coming back as {"a":2,"b":1}.
    d_.sync("editor_payload", [](const json::Value& payload) { return payload; }, Arg<json::Value>{"payload"});
    d_.sync("place_point", [](const Point& p) { return p; }, Arg<Point>{"point"});
    d_.sync("list_library", [] { return std::vector<std::string>{"a"}; });
    // The "boom" path throws inside the job; run_async catches it and answers "the
    // take_duration_ms task ended abnormally".
    d_.async("take_duration_ms", [](const std::string& path) -> std::expected<std::uint64_t, std::string> {
      if (path == "boom") throw std::runtime_error("boom");
      return 1500;
    }, Arg<std::string>{"path"});
  }

  // If the arguments fail to parse, the test fails and the command still runs with a null value,
  // so every call gets an answer.
  Reply call(std::string name, std::string_view args, bool bytes = false) {
    std::promise<Reply> answered;
    auto answer = answered.get_future();
    auto parsed = json::parse(args);
    EXPECT_TRUE(parsed) << args;
    Invocation inv{std::move(name), parsed ? *parsed : json::Value(), bytes,
                   [&answered](Reply r) { answered.set_value(std::move(r)); }};
    d_.invoke(std::move(inv), context_);
    // Blocks until respond runs, on this thread for a sync command or on a task thread for an
    // async one; answered must outlive that callback.
    return answer.get();
  }

  NullApp app_;
  TaskRuntime tasks_{1, 2};
  AppSession session_;
  CommandContext context_;
  Dispatcher d_;
};

struct Case {
  const char* command;
  const char* args;
  bool ok;
  const char* answer;  // compact JSON on success, the sentence on failure
};

TEST_F(DispatcherTest, ArgumentsAndAnswers) {
  const Case cases[] = {
      {"list_library", "{}", true, R"(["a"])"},
      {"LIST_LIBRARY", "{}", false, "Command LIST_LIBRARY not found"},
      {"list_library ", "{}", false, "Command list_library  not found"},
      {"reveal_tak", "{}", false, "Command reveal_tak not found"},
      {"reveal_take", "{}", false,
       "invalid args `path` for command `reveal_take`: command reveal_take missing required key path"},
      {"reveal_take", R"({"path":null})", false,
       "invalid args `path` for command `reveal_take`: invalid type: null, expected a string"},
      {"reveal_take", R"({"path":"missing"})", false, "that take is not on disk"},
      {"reveal_take", R"({"path":"x","other":[1,2]})", true, "null"},
      // The first failing parameter is the answer.
      {"set_remember_bubble_layouts", "{}", false,
       "invalid args `on` for command `set_remember_bubble_layouts`: command set_remember_bubble_layouts missing "
       "required key on"},
      {"set_remember_bubble_layouts", R"({"on":true,"displayId":4294967296,"layout":"pip","x":1,"y":2})", false,
       "invalid args `displayId` for command `set_remember_bubble_layouts`: invalid value: integer `4294967296`, "
       "expected u32"},
      {"set_remember_bubble_layouts", R"({"on":true,"displayId":-1,"layout":"pip","x":1,"y":2})", false,
       "invalid args `displayId` for command `set_remember_bubble_layouts`: invalid value: integer `-1`, expected u32"},
      {"set_remember_bubble_layouts", R"({"on":true,"displayId":1.5,"layout":"pip","x":1,"y":2})", false,
       "invalid args `displayId` for command `set_remember_bubble_layouts`: invalid type: floating point `1.5`, "
       "expected u32"},
      {"set_remember_bubble_layouts", R"({"on":true,"displayId":4294967295,"layout":"pip","x":3,"y":-3.5})", true,
       R"("true 4294967295 pip 3 -3.5")"},
      // Optional arguments: missing and null alike.
      {"set_capture_options", "{}", true, R"("absent|absent")"},
      {"set_capture_options", R"({"microphone":null,"microphoneIds":["a","b"]})", true, R"("absent|2")"},
      {"set_capture_options", R"({"microphone":"yes"})", false,
       "invalid args `microphone` for command `set_capture_options`: invalid type: string \"yes\", expected a "
       "boolean"},
      // A required JSON value accepts null but not a missing key.
      {"editor_payload", R"({"payload":null})", true, "null"},
      {"editor_payload", R"({"payload":{"b":1,"a":2}})", true, R"({"a":2,"b":1})"},
      {"editor_payload", "{}", false,
       "invalid args `payload` for command `editor_payload`: command editor_payload missing required key payload"},
      // Records in both forms.
      {"place_point", R"({"point":[1,2]})", true, R"({"x":1,"y":2})"},
      {"place_point", R"({"point":{"y":2}})", false,
       "invalid args `point` for command `place_point`: missing field `x`"},
      {"place_point", R"({"point":[1,2,3]})", false,
       "invalid args `point` for command `place_point`: invalid length 3, expected fewer elements in array"},
      // Asynchronous commands answer later, argument errors included.
      {"take_duration_ms", R"({"path":"a.mp4"})", true, "1500"},
      {"take_duration_ms", "{}", false,
       "invalid args `path` for command `take_duration_ms`: command take_duration_ms missing required key path"},
      {"take_duration_ms", R"({"path":"boom"})", false, "the take_duration_ms task ended abnormally"},
  };
  // Each case is a separate call; the command and arguments are printed on any mismatch.
  for (const auto& c : cases) {
    auto reply = call(c.command, c.args);
    EXPECT_EQ(reply.ok, c.ok) << c.command << " " << c.args;
    EXPECT_EQ(reply.ok ? reply.json : reply.error, c.answer) << c.command << " " << c.args;
    // A failure also carries its sentence in json as a compact JSON string, so "that take is not
    // on disk" appears there in quotes.
    if (!reply.ok) {
      EXPECT_EQ(reply.json, json::to_compact(std::string(c.answer)));
    }
  }
}

// arg_value checks bytes_payload before any key lookup, so the first required key, path, is the
// one named.
TEST_F(DispatcherTest, BytesPayloadIsRefused) {
  auto reply = call("reveal_take", "null", true);
  EXPECT_EQ(reply.error,
            "invalid args `path` for command `reveal_take`: command reveal_take expected a value for key path but the "
            "IPC call used a bytes payload");
}

// None of these lengths (1, 9, 26, 40) belongs to a registered name; 1 and 40 also fall outside
// the 8 to 32 characters add accepts.
TEST_F(DispatcherTest, NamesOfUnusedLengthsNeverMatch) {
  for (auto name : {std::string("a"), std::string(9, 'a'), std::string(26, 'a'), std::string(40, 'a')})
    EXPECT_EQ(call(name, "{}").error, "Command " + name + " not found");
}

// A slip in a family file shows in the tests and the log; the program still
// starts, and the first registration of a name keeps answering.
TEST_F(DispatcherTest, NamesItCannotHoldOrHoldsAlreadyAreFaultsNotReplacements) {
  // Five names break the naming rule (5 and 35 characters, an uppercase letter, a dash, a space)
  // and list_library repeats one already added, giving six faults in order.
  for (const char* name : {"short", "a_name_longer_than_thirty_two_chars", "List_library", "list-library",
                           "list library", "list_library"})
    d_.sync(name, [] { return std::string("second"); });
  EXPECT_EQ(d_.faults().size(), 6u);
  EXPECT_EQ(d_.faults().back(), "the command \"list_library\" is registered twice");
  EXPECT_EQ(d_.faults().front(),
            "the command name \"short\" is not 8 to 32 lowercase letters, digits and underscores");
  // The first registration of list_library still answers, not the later one returning "second".
  EXPECT_EQ(call("list_library", "{}").json, R"(["a"])");
  // A name refused at registration is never stored, so it answers as an unknown command.
  EXPECT_EQ(call("list-library", "{}").error, "Command list-library not found");
}

TEST_F(DispatcherTest, AsynchronousCallsRunTogether) {
  std::vector<std::future<Reply>> answers;
  std::vector<std::promise<Reply>> promises(8);
  // Each callback keeps a reference to its promise; promises is never resized after this, so those
  // references stay valid.
  for (auto& p : promises) {
    answers.push_back(p.get_future());
    Invocation inv{"take_duration_ms", *json::parse(R"({"path":"a"})"), false,
                   [&p](Reply r) { p.set_value(std::move(r)); }};
    d_.invoke(std::move(inv), context_);
  }
  // All eight calls are dispatched before any answer is awaited, and each must still arrive
  // through its own promise.
  for (auto& a : answers) EXPECT_EQ(a.get().json, "1500");
}

}  // namespace
}  // namespace corv::shell
