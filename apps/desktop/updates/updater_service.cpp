/*
 * Serves update check, download and install as jobs on the task pool, keeping FoundUpdate and
 * Downloaded values in a mutex-guarded map under numeric resource ids. check stores a found update
 * and replies with its id. download takes that id, streams progress events to a window channel,
 * and stores the bytes under a new id. install needs both ids with matching versions, and close
 * drops an id.
 */
#include "corv/updates/updater_service.hpp"

#include <fmt/format.h>

namespace corv::shell {
namespace {

// A download's progress channel must start with this, or the request fails before any lookup.
constexpr std::string_view kChannelPrefix = "channel://";
// Progress goes out in steps of this many bytes, not once per network read.
constexpr std::uint64_t kProgressStep = 256 * 1024;

// Builds {"event": ..., "data": ...}, leaving out data when it is null, as for "Finished".
json::Value event_message(std::string_view event, json::Value data) {
  json::Value::Object message{{"event", json::Value(event)}};
  if (!data.is_null()) message.emplace("data", std::move(data));
  return json::Value(std::move(message));
}

}  // namespace

// The environment is read once, on the first call, and later changes are ignored; the static's
// initialisation is thread-safe in C++.
const desktop::UpdateSettings& update_settings() {
  static const desktop::UpdateSettings settings = desktop::UpdateSettings::from_environment();
  return settings;
}

UpdaterService::UpdaterService(desktop::UpdateSettings settings, std::string running_version,
                               std::filesystem::path program, desktop::http::ClientSetup client)
    : settings_(std::move(settings)),
      running_version_(std::move(running_version)),
      program_(std::move(program)),
      client_(std::move(client)) {}

// Each call takes the next id under the lock, so concurrent jobs never share an id.
std::uint64_t UpdaterService::keep(Resource resource) {
  std::lock_guard lock(mutex_);
  std::uint64_t rid = next_rid_++;
  resources_.emplace(rid, std::move(resource));
  return rid;
}

// Returns a copy, or nothing when the id is unknown or holds the other kind of resource, so a
// download id given as an update id fails.
template <class T>
std::optional<T> UpdaterService::find(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  auto it = resources_.find(rid);
  if (it == resources_.end()) return std::nullopt;
  const T* held = std::get_if<T>(&it->second);
  if (!held) return std::nullopt;
  return *held;
}

// The service lives in the shell, whose destructor waits for the pool, so the
// jobs below may hold `this`.
void UpdaterService::check(TaskRuntime& tasks, Responder respond) {
  tasks.spawn_blocking([this, respond = std::move(respond)]() mutable {
    auto found = desktop::find_update(settings_, running_version_, client_);
    if (!found) return respond(Reply::failure(std::move(found).error()));
    // An up-to-date program gets a JSON null, not an error.
    if (!*found) return respond(Reply::success("null"));
    const desktop::FoundUpdate& update = **found;
    json::Value::Object answer{{"currentVersion", json::Value(update.current_version)},
                               {"version", json::Value(update.version)},
                               {"date", json::Value(update.date)},
                               {"body", json::Value(update.notes)}};
    // The FoundUpdate is stored so that download and install can look it up by this id.
    answer.emplace("rid", json::Value::from_u64(keep(update)));
    respond(Reply::success(json::to_compact(json::Value(std::move(answer)))));
  });
}

void UpdaterService::download(std::uint64_t rid, const std::string& channel, const std::string& window, AppHandle& app,
                              TaskRuntime& tasks, Responder respond) {
  if (!channel.starts_with(kChannelPrefix))
    return respond(Reply::failure(fmt::format("the progress channel must be named {}...", kChannelPrefix)));
  auto update = find<desktop::FoundUpdate>(rid);
  if (!update) return respond(Reply::failure(fmt::format("no update with the resource id {}", rid)));

  tasks.spawn_blocking([this, update = std::move(*update), channel, window, &app,
                        respond = std::move(respond)]() mutable {
    auto send = [&](std::string_view event, json::Value data) {
      (void)app.emit_to(window, channel, event_message(event, std::move(data)));
    };
    // Received bytes accumulate until at least 256 KiB; e.g. three reads of 100 KiB send one event
    // with chunkLength 307200 and reset the count.
    std::uint64_t pending = 0;
    desktop::DownloadProgress progress{
        .started =
            [&](std::optional<std::uint64_t> total) {
              json::Value::Object data;
              if (total) data.emplace("contentLength", json::Value::from_u64(*total));
              send("Started", json::Value(std::move(data)));
            },
        .received =
            [&](std::uint64_t bytes) {
              pending += bytes;
              if (pending < kProgressStep) return;
              send("Progress", json::Value::Object{{"chunkLength", json::Value::from_u64(pending)}});
              pending = 0;
            },
        .finished =
            [&] {
              // Flushes the remainder so the chunkLength values add up to the bytes received.
              if (pending > 0) send("Progress", json::Value::Object{{"chunkLength", json::Value::from_u64(pending)}});
              pending = 0;
              send("Finished", json::Value());
            }};
    auto bytes = desktop::download_update(update, settings_, progress, client_);
    if (!bytes) return respond(Reply::failure(std::move(bytes).error()));
    // Held through a shared pointer to const, so copies made by find share the bytes instead of
    // copying them.
    auto held = std::make_shared<const std::string>(std::move(*bytes));
    // The version is stored so that install can reject bytes from another update.
    std::uint64_t bytes_rid = keep(Downloaded{std::move(held), update.version});
    respond(Reply::success(std::to_string(bytes_rid)));
  });
}

void UpdaterService::install(std::uint64_t update_rid, std::uint64_t bytes_rid, TaskRuntime& tasks,
                             Responder respond) {
  auto update = find<desktop::FoundUpdate>(update_rid);
  if (!update) return respond(Reply::failure(fmt::format("no update with the resource id {}", update_rid)));
  auto downloaded = find<Downloaded>(bytes_rid);
  if (!downloaded) return respond(Reply::failure(fmt::format("no downloaded update with the resource id {}", bytes_rid)));
  // Prevents installing one update's bytes under another update's metadata.
  if (downloaded->version != update->version)
    return respond(Reply::failure("the downloaded bytes belong to another update"));

  tasks.spawn_blocking(
      [this, update = std::move(*update), downloaded = std::move(*downloaded), respond = std::move(respond)]() mutable {
        // Lets only one job write the program file at a time.
        std::lock_guard lock(install_mutex_);
        auto installed = desktop::install_update(program_, update, *downloaded.bytes, settings_);
        respond(installed ? Reply::success("null") : Reply::failure(std::move(installed).error()));
      });
}

// An unknown id is ignored; a job that already copied the resource keeps its copy.
void UpdaterService::close(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  resources_.erase(rid);
}

}  // namespace corv::shell
