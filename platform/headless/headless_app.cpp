#include "headless_app.hpp"

#include <future>
#include <iostream>
#include <utility>

#include "corv/base/heap_room.hpp"
#include "corv/base/json.hpp"
#include "corv/base/log.hpp"
#include "corv/base/text.hpp"
#include "corv/settings/app_paths.hpp"
#include "corv/ipc/startup.hpp"
#include "corv/version.hpp"

namespace corv::platform {

bool HeadlessApp::emit(std::string_view event, const json::Value& payload) {
  if (sink_) sink_(event, payload);
  return true;
}

bool HeadlessApp::emit_to(std::string_view, std::string_view event, const json::Value& payload) {
  return emit(event, payload);
}

void HeadlessApp::request_exit(int code) {
  shell::ExitRequest request(code);
  shell::on_exit_requested(*this, request);
  if (request.prevented()) return;
  std::lock_guard lock(mutex_);
  if (!exit_code_) exit_code_ = code;
}

std::string HeadlessApp::version() const { return kVersion; }

std::optional<int> HeadlessApp::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

namespace {

// Ends a thread's lending to the commands once the answer came, or when the
// call is dropped unanswered, so the wait never outlasts the call.
class EndsLending {
 public:
  explicit EndsLending(shell::TaskRuntime& tasks) : tasks_(&tasks) {}
  EndsLending(EndsLending&& other) noexcept : tasks_(std::exchange(other.tasks_, nullptr)) {}
  EndsLending& operator=(EndsLending&&) = delete;
  ~EndsLending() { now(); }
  void now() {
    if (tasks_) std::exchange(tasks_, nullptr)->stop_lending();
  }

 private:
  shell::TaskRuntime* tasks_;
};

// Runs one invocation and waits for its answer (asynchronous commands too).
// The waiting thread runs the synchronous commands meanwhile: starting a
// thread costs a one-shot `corvanta invoke` more than its command does.
shell::Reply call(shell::Shell& shell, std::string name, json::Value args) {
  std::promise<shell::Reply> answered;
  auto answer = answered.get_future();
  shell::Invocation inv{std::move(name), std::move(args), false,
                        [&answered, ends = EndsLending(shell.tasks)](shell::Reply r) mutable {
                          answered.set_value(std::move(r));
                          ends.now();
                        }};
  // The shell's own services answer here too, as to the main window.
  shell.tasks.lend_thread_to_commands([&shell, &inv] { shell.invoke(std::move(inv), "main", nullptr); });
  return answer.get();
}

}  // namespace

int run_invoke(std::string_view name, std::string_view args_json) {
  (void)heap::keep_freed_memory();  // one command, then the process ends
  log::install();
  auto args = json::parse(args_json.empty() ? std::string_view("{}") : args_json);
  if (!args) {
    std::cout << json::to_compact("the arguments are not JSON: " + args.error().text()) << std::endl;
    return 1;
  }
  HeadlessApp app([](std::string_view event, const json::Value& payload) {
    json::Value::Object line{{"event", json::Value(std::string(event))}, {"payload", payload}};
    std::cerr << json::to_compact(json::Value(std::move(line))) << std::endl;
  });
  auto shell = shell::start_shell(app, desktop::AppPaths::from_environment(), shell::Frontend::Headless);
  auto reply = call(*shell, std::string(name), std::move(*args));
  std::cout << reply.json << std::endl;
  return reply.ok ? 0 : 1;
}

int run_repl(std::istream& in, std::ostream& out) {
  log::install();
  std::mutex out_mutex;
  auto print_text = [&](const std::string& text) {
    std::lock_guard lock(out_mutex);
    out << text << std::endl;
  };
  auto print = [&](const json::Value& v) { print_text(json::to_compact(v)); };
  HeadlessApp app([&](std::string_view event, const json::Value& payload) {
    print(json::Value(json::Value::Object{{"event", json::Value(std::string(event))}, {"payload", payload}}));
  });
  auto shell = shell::start_shell(app, desktop::AppPaths::from_environment(), shell::Frontend::Headless);
  std::string line;
  while (std::getline(in, line)) {
    auto trimmed = text::trim(line);
    if (trimmed.empty()) continue;
    auto space = trimmed.find_first_of(" \t");
    std::string name(trimmed.substr(0, space));
    std::string_view rest = space == std::string_view::npos ? std::string_view{} : text::trim(trimmed.substr(space));
    auto args = json::parse(rest.empty() ? std::string_view("{}") : rest);
    if (!args) {
      print_text("{\"ok\":false,\"error\":" + json::to_compact("the arguments are not JSON: " + args.error().text()) + "}");
      continue;
    }
    auto reply = call(*shell, std::move(name), std::move(*args));
    // The answer's own text is kept, so a record keeps its key order.
    if (reply.ok)
      print_text("{\"ok\":true,\"value\":" + reply.json + "}");
    else
      print_text("{\"ok\":false,\"error\":" + reply.json + "}");
    if (app.exit_code()) break;
  }
  return app.exit_code().value_or(0);
}

}  // namespace corv::platform
