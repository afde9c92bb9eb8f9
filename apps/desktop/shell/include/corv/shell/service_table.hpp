#pragma once
// The page's calls of the window shell's built-in services, invoke keys
// "plugin:" SERVICE "|" COMMAND, in one table. Entries read their arguments
// with the dispatcher's typed readers:
//
//   t.sync("plugin:event|listen", listen_body, Host{}, Caller{}, Arg<std::string>{"event"});
//   t.later("plugin:updater|check", check_body, Tasks{});  // answers through the responder it is handed
//
// The keys the page may call at all are the permission table's business
// (page_permissions.hpp); this table says what answers them.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corv/shell/dispatcher.hpp"
#include "corv/shell/window_host.hpp"

namespace corv::shell {

struct ServiceContext {
  CommandContext& command;
  WindowHost* host;    // none without windows (the headless harness)
  std::string window;  // the calling window's label
};

// Parameters only a service reads.
struct Host {};    // the window host; without one the key is not found
struct Caller {};  // the calling window's label
struct Tasks {};   // the task run time

// Found by argument-dependent lookup from the dispatcher's readers, so they
// sit in this namespace rather than in detail.
[[nodiscard]] std::expected<std::reference_wrapper<WindowHost>, std::string> read_arg(const Invocation& inv,
                                                                                      ServiceContext& c, const Host&);
[[nodiscard]] inline std::expected<std::string, std::string> read_arg(const Invocation&, ServiceContext& c,
                                                                      const Caller&) {
  return c.window;
}
[[nodiscard]] inline std::expected<std::reference_wrapper<TaskRuntime>, std::string> read_arg(const Invocation&,
                                                                                              ServiceContext& c,
                                                                                              const Tasks&) {
  return std::ref(c.command.tasks);
}
[[nodiscard]] inline std::expected<std::reference_wrapper<AppSession>, std::string> read_arg(const Invocation&,
                                                                                             ServiceContext& c,
                                                                                             const State&) {
  return std::ref(c.command.session);
}
[[nodiscard]] inline std::expected<std::reference_wrapper<AppHandle>, std::string> read_arg(const Invocation&,
                                                                                            ServiceContext& c,
                                                                                            const App&) {
  return std::ref(c.command.app);
}

class ServiceTable {
 public:
  using Handler = std::function<void(Invocation&&, ServiceContext&)>;

  // A service answered as soon as its body returns.
  template <class Body, class... Ps>
  void sync(std::string_view key, Body body, Ps... params) {
    add(key, [body = std::move(body), params...](Invocation&& inv, ServiceContext& c) mutable {
      Reply r = detail::call_with_args(inv, c, body, params...);
      inv.respond(std::move(r));
    });
  }

  // A service whose body takes the responder first and answers through it,
  // possibly later and from another thread. A call whose arguments cannot be
  // read is answered here.
  template <class Body, class... Ps>
  void later(std::string_view key, Body body, Ps... params) {
    add(key, [body = std::move(body), params...](Invocation&& inv, ServiceContext& c) mutable {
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
    });
  }

  // A key that is not of the form "plugin:SERVICE|COMMAND", or one already
  // taken, is not added; it is kept as a fault for the tests and the log.
  void add(std::string_view key, Handler handler);

  // Hands the invocation to the service of its key and reports true, or
  // reports false (the invocation untouched) when no entry has that key.
  bool invoke(Invocation& inv, ServiceContext& c) const;

  [[nodiscard]] std::vector<std::string> keys() const;
  [[nodiscard]] const std::vector<std::string>& faults() const { return faults_; }

 private:
  std::map<std::string, Handler, std::less<>> entries_;
  std::vector<std::string> faults_;
};

// Why `key` cannot name a service, if it cannot.
[[nodiscard]] std::optional<std::string> service_key_fault(std::string_view key);

}  // namespace corv::shell
