#pragma once
// The updater as a service of the shell, called by the page with the keys
// "plugin:updater|check", "plugin:updater|download", "plugin:updater|install"
// and "plugin:resources|close". What it finds and downloads stays here and
// the page holds only numbers (resource ids) that name it. The network and
// file work runs on the blocking pool; download progress goes to the calling
// window as an event whose name the page chose ("channel://...").

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

#include "corv/updates/updater.hpp"
#include "corv/ipc/dispatcher.hpp"
#include "corv/ipc/task_runtime.hpp"

namespace corv::shell {

// The feed addresses and the public key in force for this process: the
// built-in ones or those of the environment, read once.
const desktop::UpdateSettings& update_settings();

class UpdaterService {
 public:
  // `client` is the HTTP client's setup of this run.
  UpdaterService(desktop::UpdateSettings settings, std::string running_version, std::filesystem::path program,
                 desktop::http::ClientSetup client);

  // Each answers through `respond` exactly once, possibly from another
  // thread. `window` is the label of the calling window, which hears the
  // download's progress on `channel`.
  void check(TaskRuntime& tasks, Responder respond);
  void download(std::uint64_t rid, const std::string& channel, const std::string& window, AppHandle& app,
                TaskRuntime& tasks, Responder respond);
  void install(std::uint64_t update_rid, std::uint64_t bytes_rid, TaskRuntime& tasks, Responder respond);
  void close(std::uint64_t rid);

 private:
  struct Downloaded {
    std::shared_ptr<const std::string> bytes;
    std::string version;
  };
  using Resource = std::variant<desktop::FoundUpdate, Downloaded>;

  std::uint64_t keep(Resource resource);
  template <class T>
  std::optional<T> find(std::uint64_t rid);

  const desktop::UpdateSettings settings_;
  const std::string running_version_;
  const std::filesystem::path program_;
  const desktop::http::ClientSetup client_;
  std::mutex mutex_;
  std::map<std::uint64_t, Resource> resources_;
  std::uint64_t next_rid_ = 1;
  std::mutex install_mutex_;  // one install at a time
};

}  // namespace corv::shell
