/*
 * Tests the service commands that register_services puts in a CommandTable. A fake WindowHost
 * records each thing it is asked to do as a line of text. The fixture calls a handler through the
 * table as the window "prompter" and waits on a promise for its reply. The cases check how
 * arguments are read and that a missing window label defaults to the caller. They also check that
 * bad input is answered without acting, what answers when there is no host, and which service keys
 * the table refuses.
 */
#include "corv/ipc/dispatcher.hpp"
#include "corv/ipc/window_host.hpp"

#include <gtest/gtest.h>

#include <future>
#include <map>

#include "corv/session/app_session.hpp"
#include "corv/ipc/startup.hpp"
#include "corv/ipc/task_runtime.hpp"
#include "corv/ipc/null_app_for_tests.hpp"

namespace corv::shell {
namespace {

// Two windows, "main" and "prompter"; records what the services asked of it.
class FakeHost : public WindowHost {
 public:
  // The version that plugin:app|version must answer with.
  FakeHost() { config_.version = "2.3.4"; }
  [[nodiscard]] const AppConfig& config() const override { return config_; }
  // Always hands out the id 7, so the listen case expects "7" and the unlisten case passes eventId
  // 7.
  std::uint64_t listen_page(const std::string& window, const std::string& event) override {
    done.push_back("listen " + window + " " + event);
    return 7;
  }
  void unlisten_page(const std::string& window, std::uint64_t id) override {
    done.push_back(fmt::format("unlisten {} {}", window, id));
  }
  // An empty target prints as "*"; the emit_to cases show the label that was picked from a string
  // or an object target.
  void emit_page(const std::optional<std::string>& only, const std::string& event,
                 const json::Value& payload) override {
    done.push_back(fmt::format("emit {} {} {}", only.value_or("*"), event, json::to_compact(payload)));
  }
  [[nodiscard]] std::vector<std::string> window_labels() const override { return {"main", "prompter"}; }
  // The window actions go through act, which refuses any label but "main" and "prompter" and
  // records nothing when it does.
  [[nodiscard]] std::expected<void, std::string> show_window(const std::string& label) override {
    return act("show", label);
  }
  [[nodiscard]] std::expected<void, std::string> close_window(const std::string& label, bool destroy) override {
    return act(destroy ? "destroy" : "close", label);
  }
  [[nodiscard]] std::expected<json::Value, std::string> current_monitor(const std::string& label) override {
    CORV_TRY(act("monitor", label));
    return json::Value();
  }
  [[nodiscard]] std::expected<void, std::string> open_window(const WindowOptions& o) override {
    // The recorded line is: label, url, 'title', width x height, x and y ("-" when absent), then
    // four 0/1 flags for always on top, decorations, focus and resizable. For example, "0111"
    // means not on top, decorated, focused and resizable.
    done.push_back(fmt::format("open {} {} '{}' {}x{} {} {} {}{}{}{}", o.label, o.url, o.title, o.width, o.height,
                               o.x ? fmt::format("{}", *o.x) : "-", o.y ? fmt::format("{}", *o.y) : "-",
                               int(o.always_on_top), int(o.decorations), int(o.focus), int(o.resizable)));
    return {};
  }
  void restart() override { done.push_back("restart"); }

  // The actions asked for so far; the table test clears it before each case.
  std::vector<std::string> done;

 private:
  std::expected<void, std::string> act(const char* what, const std::string& label) {
    if (label != "main" && label != "prompter") return std::unexpected(std::string("window not found"));
    done.push_back(std::string(what) + " " + label);
    return {};
  }
  AppConfig config_;
};

class ServiceTableTest : public ::testing::Test {
 protected:
  // The session lives under /tmp with no saved layout, and the updater points at a program file
  // that does not exist; only the services are registered, not the shell's commands.
  ServiceTableTest()
      : session_(desktop::AppPaths::under("/tmp"), desktop::StudioState{}, "/tmp", std::nullopt),
        context_{session_, app_, tasks_},
        updater_({}, "1.0.0", "/nonexistent/corvanta", {}) {
    register_services(table_, updater_);
  }

  // The call as the window "prompter" makes it; none when the key is not a service.
  std::optional<Reply> call(std::string key, std::string_view args, WindowHost* host) {
    // The reply comes back through the callback, so a future is used to wait for it, however late
    // the handler answers.
    std::promise<Reply> answered;
    auto answer = answered.get_future();
    Invocation inv{std::move(key), *json::parse(args), false,
                   [&answered](Reply r) { answered.set_value(std::move(r)); }};
    CallContext c{context_, host, "prompter"};
    // invoke_handler returns false when no handler holds the key; the promise would then never be
    // set, so the call returns here before get() can block forever.
    if (!table_.invoke_handler(inv, c)) return std::nullopt;
    return answer.get();
  }
  std::string answer(std::string key, std::string_view args) {
    auto r = call(std::move(key), args, &host_);
    if (!r) return "(not a service)";
    // Compact JSON on success, otherwise the error text with an "error: " prefix, which the
    // failure test matches with starts_with.
    return r->ok ? r->json : "error: " + r->error;
  }

  // The members are built in the order they are declared: context_ refers to session_, app_ and
  // tasks_, so those come first. They are destroyed in reverse order, so tasks_ outlives the
  // context and the updater.
  NullApp app_;
  TaskRuntime tasks_{1, 2};
  AppSession session_;
  CommandContext context_;
  UpdaterService updater_;
  CommandTable table_;
  FakeHost host_;
};

TEST_F(ServiceTableTest, ArgumentsAreReadLikeCommandsAndWindowsDefaultToTheCaller) {
  // Each case pairs a key and its arguments with the expected answer and the one host action it
  // must cause. For example, show with no label acts on "prompter".
  const std::pair<const char*, const char*> cases[][2] = {
      {{"plugin:event|listen", R"({"event":"tick"})"}, {"7", "listen prompter tick"}},
      {{"plugin:event|unlisten", R"({"event":"tick","eventId":7})"}, {"null", "unlisten prompter 7"}},
      {{"plugin:event|emit", R"({"event":"tick"})"}, {"null", "emit * tick null"}},
      {{"plugin:event|emit_to", R"({"event":"tick","target":"main","payload":[1]})"}, {"null", "emit main tick [1]"}},
      {{"plugin:event|emit_to", R"({"event":"tick","target":{"kind":"Any","label":"main"}})"},
       {"null", "emit main tick null"}},
      {{"plugin:window|show", "{}"}, {"null", "show prompter"}},
      {{"plugin:window|close", R"({"label":"main"})"}, {"null", "close main"}},
      {{"plugin:window|destroy", "{}"}, {"null", "destroy prompter"}},
      {{"plugin:webview|create_webview_window", R"({"options":{"label":"prompter2","visible":true}})"},
       {"null", "open prompter2 / '' 800x600 - - 0111"}},
      {{"plugin:webview|create_webview_window",
        R"({"options":{"label":"p","url":"/?prompter=1","title":"T","width":300,"height":200.5,"x":-4,"y":null,)"
        R"("alwaysOnTop":true,"decorations":false,"focus":false,"resizable":false}})"},
       {"null", "open p /?prompter=1 'T' 300x200.5 -4 - 1000"}},
      {{"plugin:process|restart", "{}"}, {"null", "restart"}},
  };
  for (const auto& [call_, expected] : cases) {
    host_.done.clear();
    EXPECT_EQ(answer(call_.first, call_.second), expected.first) << call_.first << " " << call_.second;
    EXPECT_EQ(host_.done, std::vector<std::string>{expected.second}) << call_.first << " " << call_.second;
  }
  EXPECT_EQ(answer("plugin:app|version", "{}"), R"("2.3.4")");
  EXPECT_EQ(answer("plugin:window|get_all_windows", "{}"), R"(["main","prompter"])");
}

// Each of these must fail before anything reaches the host; the check after the loop proves done
// stayed empty across all of them.
TEST_F(ServiceTableTest, BadArgumentsAndUnknownWindowsAreAnsweredWithoutActing) {
  const std::pair<const char*, const char*> cases[] = {
      {"plugin:event|listen", "{}"},
      {"plugin:event|unlisten", R"({"eventId":"7"})"},
      {"plugin:event|emit_to", R"({"event":"tick","target":{"kind":"Any"}})"},
      {"plugin:window|show", R"({"label":"settings"})"},
      {"plugin:window|show", R"({"label":3})"},
      {"plugin:webview|create_webview_window", R"({"options":{"url":"/"}})"},
      {"plugin:webview|create_webview_window", R"({"options":{"label":"p","width":"wide"}})"},
      {"plugin:updater|download", R"({"onEvent":"channel://t"})"},
      {"plugin:updater|download", R"({"rid":9,"onEvent":"channel://t"})"},
      {"plugin:updater|install", R"({"updateRid":1})"},
  };
  for (const auto& [key, args] : cases) EXPECT_TRUE(answer(key, args).starts_with("error: ")) << key << " " << args;
  EXPECT_EQ(host_.done, std::vector<std::string>{});
  EXPECT_EQ(answer("plugin:event|listen", "{}"),
            "error: invalid args `event` for command `plugin:event|listen`: command plugin:event|listen missing "
            "required key event");
  // An unknown label gets the host's own refusal text back as the error.
  EXPECT_EQ(answer("plugin:window|show", R"({"label":"settings"})"), "error: window not found");
  EXPECT_EQ(answer("plugin:updater|download", R"({"rid":9,"onEvent":"channel://t"})"),
            "error: no update with the resource id 9");
}

// With no host, a window service still answers, but with "not found" as an error reply, while the
// updater's resources|close answers null. With a host, a key that no handler holds, whether a
// service or not, gives no reply at all.
TEST_F(ServiceTableTest, WithoutWindowsOnlyTheUpdaterAnswers) {
  EXPECT_EQ(call("plugin:window|show", "{}", nullptr)->error, "Command plugin:window|show not found");
  EXPECT_EQ(call("plugin:resources|close", R"({"rid":1})", nullptr)->json, "null");
  EXPECT_FALSE(call("plugin:window|maximize", "{}", &host_));
  EXPECT_FALSE(call("list_library", "{}", &host_));
}

// Eight registrations: the first is kept, and the rest give seven faults, one for the duplicate
// and one for each malformed key. The faults follow the order of registration.
TEST(ServiceKeys, OnlyPluginServiceCommandKeysAreHeldAndEachOnce) {
  CommandTable t;
  for (const char* key : {"plugin:app|version", "plugin:app|version", "app|version", "plugin:app", "plugin:|version",
                          "plugin:app|", "plugin:App|version", "plugin:app|a b"})
    t.sync(key, [] {});
  EXPECT_EQ(t.names(), std::vector<std::string>{"plugin:app|version"});
  ASSERT_EQ(t.faults().size(), 7u);
  EXPECT_EQ(t.faults()[0], "the service key \"plugin:app|version\" is registered twice");
  EXPECT_EQ(t.faults()[1], "the service key \"app|version\" is not of the form plugin:SERVICE|COMMAND");
}

}  // namespace
}  // namespace corv::shell
