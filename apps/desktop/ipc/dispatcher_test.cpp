/*
 * Tests the command table end to end. The fixture registers sync and async rows taking strings,
 * numbers, optional values, raw JSON and a record. Each call builds an Invocation whose responder
 * fulfils a promise, then waits on its future. Cases pin the exact answer text for unknown names,
 * missing or mistyped arguments and bodies that throw, and check that bad registrations become
 * faults without replacing earlier rows. The threading tests check delivery order and thread
 * placement: sync rows run on one thread that is not the caller's, async rows run together, and
 * queued pool rows start after the serial commands sent before them.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>
#include <stdexcept>

#include "corv/base/process.hpp"
#include "corv/net/http_client.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/dispatcher.hpp"
#include "corv/ipc/task_runtime.hpp"
#include "corv/ipc/null_app_for_tests.hpp"

namespace corv::shell {
namespace {

struct Point {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};
// Describes Point as a record with two required fields; the place_point cases show it read from an
// object or from an array [x, y], always answered as an object, and refused when a field is
// missing or the array has three items.
constexpr auto describe(std::type_identity<Point>) {
  using namespace corv::json;
  return record<Point>("Point", required("x", &Point::x), required("y", &Point::y));
}

class DispatcherTest : public ::testing::Test {
 protected:
  // context_ is built from session_, app_ and tasks_, which are declared above it and so are
  // constructed before it.
  DispatcherTest()
      : session_(desktop::AppPaths::under("/tmp"), desktop::StudioState{}, "/tmp", std::nullopt), context_{session_, app_, tasks_} {
    // The failure text is answered verbatim, and success with no value answers JSON null.
    d_.sync("reveal_take", [](const std::string& path) -> std::expected<void, std::string> {
      if (path == "missing") return std::unexpected("that take is not on disk");
      return {};
    }, Arg<std::string>{"path"});
    // Five parameters of mixed types let the cases check that the first failing key is the one
    // named and that u32 bounds are enforced.
    d_.sync("set_remember_bubble_layouts",
            [](bool on, std::uint32_t display, const std::string& layout, double x, double y) {
              return fmt::format("{} {} {} {} {}", on, display, layout, x, y);
            },
            Arg<bool>{"on"}, Arg<std::uint32_t>{"displayId"}, Arg<std::string>{"layout"}, Arg<double>{"x"},
            Arg<double>{"y"});
    // State{} hands over the session without reading an argument; each OptArg becomes nullopt
    // whether its key is missing or null.
    d_.sync("set_capture_options",
            [](AppSession&, std::optional<bool> microphone, std::optional<std::vector<std::string>> ids) {
              return fmt::format("{}|{}", microphone ? (*microphone ? "on" : "off") : "absent",
                                 ids ? fmt::format("{}", ids->size()) : "absent");
            },
            State{}, OptArg<bool>{"microphone"}, OptArg<std::vector<std::string>>{"microphoneIds"});
    // The value is answered as compact JSON with keys sorted, so {"b":1,"a":2} comes back as
    // {"a":2,"b":1}.
    d_.sync("editor_payload", [](const json::Value& payload) { return payload; }, Arg<json::Value>{"payload"});
    d_.sync("place_point", [](const Point& p) { return p; }, Arg<Point>{"point"});
    d_.sync("list_library", [] { return std::vector<std::string>{"a"}; });
    // A throw here turns into the answer "the take_duration_ms task ended abnormally" rather than
    // escaping the pool.
    d_.async("take_duration_ms", [](const std::string& path) -> std::expected<std::uint64_t, std::string> {
      if (path == "boom") throw std::runtime_error("boom");
      return 1500;
    }, Arg<std::string>{"path"});
  }

  // The responder captures answered by reference, so this method must not return before the
  // responder fires; answer.get() waits for that. Unparsable text records a test failure and sends
  // a null value instead.
  Reply call(std::string name, std::string_view args, bool bytes = false) {
    std::promise<Reply> answered;
    auto answer = answered.get_future();
    auto parsed = json::parse(args);
    EXPECT_TRUE(parsed) << args;
    Invocation inv{std::move(name), parsed ? *parsed : json::Value(), bytes,
                   [&answered](Reply r) { answered.set_value(std::move(r)); }};
    d_.invoke(std::move(inv), context_);
    return answer.get();
  }

  NullApp app_;
  TaskRuntime tasks_{1, 2};
  AppSession session_;
  CommandContext context_;
  CommandTable d_;
};

struct DispatchCase {
  const char* command;
  const char* args;
  bool ok;
  const char* answer;  // compact JSON on success, the sentence on failure
};

TEST_F(DispatcherTest, ArgumentsAndAnswers) {
  // Each case is called in order on the same fixture. displayId 4294967295 is the largest u32 and
  // passes; 4294967296 (one past) and -1 are refused as values, while 1.5 is refused as a type.
  const DispatchCase cases[] = {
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
  for (const auto& c : cases) {
    auto reply = call(c.command, c.args);
    EXPECT_EQ(reply.ok, c.ok) << c.command << " " << c.args;
    EXPECT_EQ(reply.ok ? reply.json : reply.error, c.answer) << c.command << " " << c.args;
    if (!reply.ok) {
      // A failure also carries its sentence as a JSON string in json, so "x" is answered as
      // "\"x\"".
      EXPECT_EQ(reply.json, json::to_compact(std::string(c.answer)));
    }
  }
}

// With bytes set, the path lookup is refused before the key is even read, so the "null" args are
// never consulted.
TEST_F(DispatcherTest, BytesPayloadIsRefused) {
  auto reply = call("reveal_take", "null", true);
  EXPECT_EQ(reply.error,
            "invalid args `path` for command `reveal_take`: command reveal_take expected a value for key path but the "
            "IPC call used a bytes payload");
}

// No registered name is 1, 9 or 26 characters long, and 40 is over the longest name a row may
// have, so each must fall through to the not-found sentence.
TEST_F(DispatcherTest, NamesOfUnusedLengthsNeverMatch) {
  for (auto name : {std::string("a"), std::string(9, 'a'), std::string(26, 'a'), std::string(40, 'a')})
    EXPECT_EQ(call(name, "{}").error, "Command " + name + " not found");
}

// A slip in a family file shows in the tests and the log; the program still
// starts, and the first registration of a name keeps answering.
TEST_F(DispatcherTest, NamesItCannotHoldOrHoldsAlreadyAreFaultsNotReplacements) {
  // Five names break the rule of 8 to 32 lowercase letters, digits and underscores (5 and 35
  // characters, an uppercase letter, a hyphen, a space), and list_library repeats the fixture's
  // row, giving six faults in that order.
  for (const char* name : {"short", "a_name_longer_than_thirty_two_chars", "List_library", "list-library",
                           "list library", "list_library"})
    d_.sync(name, [] { return std::string("second"); });
  EXPECT_EQ(d_.faults().size(), 6u);
  EXPECT_EQ(d_.faults().back(), "the command \"list_library\" is registered twice");
  EXPECT_EQ(d_.faults().front(),
            "the command name \"short\" is not 8 to 32 lowercase letters, digits and underscores");
  // The first list_library row still answers, so the duplicate replaced nothing.
  EXPECT_EQ(call("list_library", "{}").json, R"(["a"])");
  EXPECT_EQ(call("list-library", "{}").error, "Command list-library not found");
}

// Bodies that wait until `count` of them are inside at once; a body gives up
// after a few seconds, so calls that run one after another answer false.
class Rendezvous {
 public:
  explicit Rendezvous(int count) : count_(count) {}
  // Counts the caller in, wakes the others, then waits up to 5 s for count_ arrivals; false means
  // the wait timed out. inside_ never drops, so one instance serves a single group.
  bool arrive() {
    std::unique_lock lock(mutex_);
    ++inside_;
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return inside_ >= count_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_;
  int inside_ = 0;
};

// The promise sits in a shared_ptr so the responder can fire after this function returns; args
// must parse, since the result is dereferenced unchecked.
std::future<Reply> send(CommandTable& d, CommandContext& c, std::string name, std::string_view args = "{}") {
  auto answered = std::make_shared<std::promise<Reply>>();
  auto answer = answered->get_future();
  d.invoke(Invocation{std::move(name), *json::parse(args), false,
                      [answered](Reply r) { answered->set_value(std::move(r)); }},
           c);
  return answer;
}

// Both bodies must be inside at once; if async rows ran one after another, the first would time
// out after 5 s and answer false.
TEST_F(DispatcherTest, AsynchronousCallsRunTogether) {
  Rendezvous both(2);
  d_.async("meet_at_pool", [&both] { return both.arrive(); });
  auto first = send(d_, context_, "meet_at_pool");
  auto second = send(d_, context_, "meet_at_pool");
  EXPECT_EQ(first.get().json, "true");
  EXPECT_EQ(second.get().json, "true");
}

TEST_F(DispatcherTest, SynchronousCallsRunInOrderOnTheCommandThread) {
  std::mutex mutex;
  std::vector<int> order;
  std::set<std::thread::id> threads;
  // Body state is shared by pool and test threads, so each write is taken under the mutex.
  d_.sync("record_order", [&](int n) {
    std::lock_guard lock(mutex);
    order.push_back(n);
    threads.insert(std::this_thread::get_id());
  }, Arg<int>{"n"});
  std::vector<std::future<Reply>> answers;
  for (int n = 0; n < 50; ++n) answers.push_back(send(d_, context_, "record_order", fmt::format(R"({{"n":{}}})", n)));
  for (auto& a : answers) EXPECT_TRUE(a.get().ok);
  std::vector<int> expected(50);
  std::iota(expected.begin(), expected.end(), 0);
  // The values 0 to 49 in order show the 50 sync calls ran in delivery order.
  EXPECT_EQ(order, expected);
  ASSERT_EQ(threads.size(), 1u);
  // A single id other than the test thread's shows every sync body ran on one separate command
  // thread.
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST_F(DispatcherTest, SlowSynchronousBodyHoldsNeitherTheDeliveringThreadNorTheAsynchronousCommands) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  d_.sync("hold_the_command_thread", [released] { released.wait(); });
  // invoke only hands the body to the command thread, so send returns while released is still
  // unset.
  auto slow = send(d_, context_, "hold_the_command_thread");  // returns while the body waits
  auto fast = send(d_, context_, "take_duration_ms", R"({"path":"a"})");
  ASSERT_EQ(fast.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(fast.get().json, "1500");
  // Still pending here: the fast async answer came back while the sync body was held.
  EXPECT_EQ(slow.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  release.set_value();
  EXPECT_TRUE(slow.get().ok);
}

// Order traced: serial 1 runs, queued 1 reaches the steps queue behind it and blocks on released,
// queued 2 waits behind queued 1 in that queue, and serial 2 answers meanwhile. After release the
// queue finishes queued 1 then queued 2.
TEST_F(DispatcherTest, QueuedPoolRowsRunInOrderAfterTheSerialCommandsBeforeThemWithoutHoldingLaterOnes) {
  std::mutex mutex;
  std::vector<std::string> order;
  auto note = [&](std::string what) {
    std::lock_guard lock(mutex);
    order.push_back(std::move(what));
  };
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  d_.sync("serial_step", [&](int n) { note(fmt::format("serial {}", n)); }, Arg<int>{"n"});
  d_.async("queued_step",
           [&, released](int n) {
             if (n == 1) released.wait();
             note(fmt::format("queued {}", n));
           },
           Arg<int>{"n"})
      .queue("steps");
  auto serial_1 = send(d_, context_, "serial_step", R"({"n":1})");
  auto queued_1 = send(d_, context_, "queued_step", R"({"n":1})");
  auto queued_2 = send(d_, context_, "queued_step", R"({"n":2})");
  auto serial_2 = send(d_, context_, "serial_step", R"({"n":2})");
  // If queued 1 held the serial thread, this wait would never end, since the release comes only
  // after it.
  EXPECT_TRUE(serial_2.get().ok) << "answered while the first queued call waits";
  release.set_value();
  EXPECT_TRUE(queued_1.get().ok);
  EXPECT_TRUE(queued_2.get().ok);
  EXPECT_TRUE(serial_1.get().ok);
  EXPECT_EQ(order, (std::vector<std::string>{"serial 1", "serial 2", "queued 1", "queued 2"}));
}

// The HTTP client and the process runner refuse the serial command thread,
// so a row that should have gone to the pool fails in every test that calls it.
TEST_F(DispatcherTest, OnlyTheSerialThreadIsRefusedTheNetworkAndChildPrograms) {
  auto run_child = []() -> std::expected<std::string, std::string> {
    // CORV_TRY returns the process error early, so a refused run answers with that error text.
    auto ran = CORV_TRY(process::run({.program = "true"}));
    return ran.success() ? "ran" : "failed";
  };
  // Nothing listens on port 1 here: the pool's request fails on its own.
  auto send_request = []() -> std::expected<std::string, std::string> {
    auto sent = desktop::http::send({.method = "GET", .url = "http://127.0.0.1:1/"}, {});
    if (!sent) return std::unexpected(sent.error().description);
    return "sent";
  };
  d_.sync("child_on_serial", run_child);
  d_.async("child_on_pool", run_child);
  d_.sync("request_on_serial", send_request);
  d_.async("request_on_pool", send_request);
  // Both serial rows must fail with exactly this text, while the pool rows reach the real call.
  const std::string refused = "internal: network or child program on the serial command thread";
  EXPECT_EQ(call("child_on_serial", "{}").error, refused);
  EXPECT_EQ(call("request_on_serial", "{}").error, refused);
  EXPECT_EQ(call("child_on_pool", "{}").json, R"("ran")");
  auto pool_request = call("request_on_pool", "{}");
  EXPECT_FALSE(pool_request.ok);
  // The pool's request fails for its own reason (nothing on port 1), not because it was refused.
  EXPECT_NE(pool_request.error, refused);
}

TEST_F(DispatcherTest, AbnormalSynchronousBodyAnswersAndLaterCallsGoOn) {
  // The exception is caught around the body, and the next call shows the command thread keeps
  // serving.
  d_.sync("throw_on_command", []() -> int { throw std::runtime_error("boom"); });
  EXPECT_EQ(call("throw_on_command", "{}").error, "the throw_on_command command ended abnormally");
  EXPECT_EQ(call("list_library", "{}").json, R"(["a"])");
}

}  // namespace
}  // namespace corv::shell
