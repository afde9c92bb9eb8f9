/*
 * Starts a live stream by checking the session, claiming its stream slot, starting a publisher
 * thread and polling until the stream is live, the publisher reports, or the limit passes. The
 * publisher reports once through an OutcomeChannel. Once the stream is live, a watcher thread
 * takes over the publisher and the receiver, waits for the end, empties the slot when it still
 * holds this stream, restarts the preview and emits "stream-state". Watchers sit in one
 * process-wide list: a finished watcher is joined when the next stream starts, and all of them are
 * joined by join_stream_watchers. Each stop path sets the stream's stop flag and empties the slot
 * only when the slot still holds that stream.
 */
#include "corv/stream/live_stream.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "corv/base/text.hpp"
#include "corv/capture/live_bubble.hpp"
#include "corv/capture/publish.hpp"
#include "corv/capture/stream_address.hpp"
#include "corv/stream/stream_destinations.hpp"
#include "corv/studio/capture_request.hpp"
#include "corv/studio/capture_settings.hpp"
#include "corv/studio/preview_restart.hpp"
#include "corv/studio/studio_state.hpp"

namespace corv::shell {
namespace {

using namespace std::chrono_literals;

// The longest a start waits for the publisher to go live; at the 20 ms poll interval this is about
// a thousand polls.
constexpr auto kStartLimit = 20s;
constexpr auto kPollEvery = 20ms;

// What the publisher reports once: success, or the error's display text.
using StreamOutcome = std::expected<void, std::string>;

// A one-message channel from the publisher to whoever waits for it. A send
// after the receiver is gone is dropped; a sender that goes away without
// sending closes the channel.
struct OutcomeChannel {
  // Guards the three fields below; `changed` wakes a blocked receive.
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<StreamOutcome> message;
  // Set by the sender's destructor, so a receiver also wakes when the publisher ends without
  // sending.
  bool sender_gone = false;
  // Set by the receiver's destructor; after that, a send is dropped.
  bool receiver_gone = false;
};

// Move-only: a moved-from sender holds no channel, so its destructor does nothing, and only the
// last owner closes the channel.
class OutcomeSender {
 public:
  explicit OutcomeSender(std::shared_ptr<OutcomeChannel> channel) : channel_(std::move(channel)) {}
  OutcomeSender(OutcomeSender&&) = default;
  OutcomeSender& operator=(OutcomeSender&&) = delete;
  ~OutcomeSender() {
    if (!channel_) return;
    std::lock_guard lock(channel_->mutex);
    channel_->sender_gone = true;
    channel_->changed.notify_all();
  }
  // A second send before a receive would replace the first message; run_stream_publisher sends
  // exactly once.
  void send(StreamOutcome outcome) {
    std::lock_guard lock(channel_->mutex);
    if (channel_->receiver_gone) return;
    channel_->message = std::move(outcome);
    channel_->changed.notify_all();
  }

 private:
  std::shared_ptr<OutcomeChannel> channel_;
};

struct Closed {};
struct Nothing {};
using Received = std::variant<Nothing, Closed, StreamOutcome>;

class OutcomeReceiver {
 public:
  explicit OutcomeReceiver(std::shared_ptr<OutcomeChannel> channel) : channel_(std::move(channel)) {}
  OutcomeReceiver(OutcomeReceiver&&) = default;
  OutcomeReceiver& operator=(OutcomeReceiver&&) = delete;
  ~OutcomeReceiver() {
    if (!channel_) return;
    std::lock_guard lock(channel_->mutex);
    channel_->receiver_gone = true;
  }
  // Does not block; the start loop polls with it.
  Received try_receive() {
    std::lock_guard lock(channel_->mutex);
    return take();
  }
  // Blocks until a message arrives or the sender is gone; a message is still delivered after the
  // sender has ended, because take looks at the message first.
  Received receive() {
    std::unique_lock lock(channel_->mutex);
    channel_->changed.wait(lock, [&] { return channel_->message || channel_->sender_gone; });
    return take();
  }

 private:
  Received take() {
    // The message is moved out and emptied, so it is delivered only once.
    if (channel_->message) return *std::exchange(channel_->message, std::nullopt);
    if (channel_->sender_gone) return Closed{};
    return Nothing{};
  }
  std::shared_ptr<OutcomeChannel> channel_;
};

// Hands the stream's stop flag and the shared live flag to the publisher and sends {} on success
// or the display text of the error on failure.
void run_stream_publisher(const std::string& address, const capture::RecordingRequest& request,
                          const std::shared_ptr<StreamHandle>& stream, const std::shared_ptr<std::atomic<bool>>& live,
                          const std::string& ffmpeg, OutcomeSender& sender) {
  auto published = capture::publish_live_stream(address, request, stream->stop, *live, ffmpeg);
  if (published) sender.send({});
  else sender.send(std::unexpected(capture::format_capture_error(published.error())));
}

// The watchers of live streams. Each holds the session and the application,
// so the shell stops the streams and joins the watchers before either goes
// (`join_stream_watchers`); a finished watcher is joined when the next starts.
struct Watchers {
  std::mutex mutex;
  std::vector<std::thread> threads;
  std::vector<std::thread::id> finished;

  // The watcher's last step: it cannot join itself, so it leaves its id for the next start to
  // join.
  void finish(std::thread::id id) {
    std::lock_guard lock(mutex);
    finished.push_back(id);
  }
  // Joins the watchers that said they finished; called with the lock held.
  void join_finished() {
    // Removes and joins the thread of each finished id; an id whose thread was already moved out
    // by join_stream_watchers matches nothing.
    for (auto id : finished)
      std::erase_if(threads, [&](std::thread& t) {
        if (t.get_id() != id) return false;
        t.join();
        return true;
      });
    finished.clear();
  }
};

Watchers& watchers() {
  static Watchers all;
  return all;
}

// Joins the publisher first, so the receive below returns at once with its message or with Closed.
void watch_stream(std::thread publisher, OutcomeReceiver receiver, AppHandle& app, AppSession& session,
                  std::shared_ptr<StreamHandle> stream) {
  publisher.join();
  Received got = receiver.receive();
  session.live_stream.with([&](std::shared_ptr<StreamHandle>& slot) {
    if (slot != stream) return;  // stopped already, or a newer stream
    (void)capture::finish_live_bubble(0);  // a stream keeps no segments of the bubble it ends
    slot.reset();
  });
  (void)restart_preview_now(session);  // the preview follows when it can
  // The state is "failed: " plus the masked error only when the publisher sent an error; a success
  // or a channel closed without a message gives "stopped".
  const auto* outcome = std::get_if<StreamOutcome>(&got);
  std::string state = outcome && !*outcome
                          ? "failed: " + capture::redact_stream_secrets(outcome->error(),
                                                                        desktop::environment_stream_key(session.tools))
                          : "stopped";
  (void)app.emit("stream-state", json::Value(state));
  watchers().finish(std::this_thread::get_id());
}

// Finished watchers are joined under the lock before the new one is added, so the list grows only
// by the watchers still running.
void start_watcher(std::thread publisher, OutcomeReceiver receiver, AppHandle& app, AppSession& session,
                   const std::shared_ptr<StreamHandle>& stream) {
  auto& all = watchers();
  std::lock_guard lock(all.mutex);
  all.join_finished();
  all.threads.emplace_back(watch_stream, std::move(publisher), std::move(receiver), std::ref(app), std::ref(session),
                           stream);
}

// Refuses while a take records or a stream runs; puts `stream` into the slot
// when it is given and nothing refused.
std::expected<void, std::string> check_and_claim(AppSession& session, const std::shared_ptr<StreamHandle>& stream) {
  // start_stream calls this twice: first with null, which only checks, then with the new stream,
  // where the check and the claim happen inside one `with`, so a stream claimed in between is
  // still refused.
  return session.live_stream.with([&](std::shared_ptr<StreamHandle>& slot) -> std::expected<void, std::string> {
    if (capture_busy(session)) return std::unexpected("Stop the recording before going live.");
    if (slot) return std::unexpected("a stream is already running. Stop it before starting another.");
    if (stream) slot = stream;
    return {};
  });
}

}  // namespace

// Stopping first sets the stop flag of any current stream, so its publisher, and with it its
// watcher, can end before the joins below.
void join_stream_watchers(AppSession& session) {
  (void)stop_stream(session);
  auto& all = watchers();
  std::vector<std::thread> running;
  {
    std::lock_guard lock(all.mutex);
    running = std::move(all.threads);
    // The moved-from vector is cleared so that it is certainly empty.
    all.threads.clear();
  }
  // Outside the lock: each watcher takes it once more to say it finished.
  for (auto& t : running) t.join();
  std::lock_guard lock(all.mutex);
  // Every thread listed as finished has now been joined, so their ids are dropped.
  all.finished.clear();
}

// The stop flag is set even when the slot holds a newer stream, so this publisher ends in any
// case.
void end_stream_if_current(AppSession& session, const std::shared_ptr<StreamHandle>& stream) {
  stream->stop = true;
  session.live_stream.with([&](std::shared_ptr<StreamHandle>& slot) {
    if (slot != stream) return;
    (void)capture::finish_live_bubble(0);
    slot.reset();
  });
}

// The slot is emptied under its own lock; the watcher later sees another value in the slot and
// skips the bubble and the reset. The answer is "stopped" even when nothing was running.
std::expected<std::string, std::string> stop_stream(AppSession& session) {
  session.live_stream.with([](std::shared_ptr<StreamHandle>& slot) {
    auto stream = std::exchange(slot, nullptr);
    if (!stream) return;
    stream->stop = true;
    (void)capture::finish_live_bubble(0);
  });
  return "stopped";
}

std::expected<std::string, std::string> start_stream(AppHandle& app, AppSession& session, const std::string& url,
                                                     std::optional<std::uint32_t> long_edge,
                                                     std::optional<std::uint32_t> fps,
                                                     std::optional<bool> high_quality) {
  take_in_studio_file(session);
  // The settings stay applied even when a later step refuses.
  set_output_settings(session, long_edge, fps, high_quality);
  // The URL is trimmed before the emptiness check, so a URL of spaces alone counts as missing.
  std::string_view trimmed = text::trim(url);
  if (trimmed.empty()) return std::unexpected("a stream URL is required");
  auto key = desktop::environment_stream_key(session.tools);
  // The environment's stream key is passed to add_stream_key_to_url, and that call's error is
  // returned unchanged.
  auto address = capture::add_stream_key_to_url(trimmed, key ? std::optional<std::string_view>(*key) : std::nullopt);
  if (!address) return std::unexpected(address.error());

  // The first check refuses before sync_default_layout runs; the claim below checks again.
  if (auto free = check_and_claim(session, nullptr); !free) return std::unexpected(free.error());
  sync_default_layout(session);
  auto stream = std::make_shared<StreamHandle>();
  if (auto claimed = check_and_claim(session, stream); !claimed) return std::unexpected(claimed.error());
  mark_preview_stopped(session);

  auto request = build_capture_request(session, "live.mp4", std::nullopt);
  if (!request) {
    end_stream_if_current(session, stream);
    (void)capture::finish_live_bubble(0);
    (void)restart_preview_now(session);  // the preview follows when it can
    return std::unexpected(request.error());
  }

  auto live = std::make_shared<std::atomic<bool>>(false);
  auto channel = std::make_shared<OutcomeChannel>();
  OutcomeReceiver receiver(channel);
  // The sender moves into the thread's closure and closes the channel when that closure is
  // destroyed, even if the publisher never sent.
  std::thread publisher([address = *address, request = std::move(*request), stream, live,
                         ffmpeg = session.tools.ffmpeg, sender = OutcomeSender(channel)]() mutable {
    run_stream_publisher(address, request, stream, live, ffmpeg, sender);
  });

  // Ends this stream and joins the publisher before answering, so no publisher outlives a failed
  // start; the receiver is destroyed on return.
  auto give_up = [&](std::string answer) -> std::expected<std::string, std::string> {
    end_stream_if_current(session, stream);
    publisher.join();
    (void)restart_preview_now(session);  // the preview follows when it can
    return std::unexpected(std::move(answer));
  };
  auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (true) {
    // The live flag is checked before any message, so a publisher that went live is handed to a
    // watcher even when it has already reported.
    if (live->load()) {
      start_watcher(std::move(publisher), std::move(receiver), app, session, stream);
      return "started";
    }
    Received got = receiver.try_receive();
    if (auto* outcome = std::get_if<StreamOutcome>(&got)) {
      // An error is masked with the environment's key; a success before going live still counts as
      // a failed start.
      if (!*outcome) return give_up(capture::redact_stream_secrets(outcome->error(), key));
      return give_up("stream ended before it was live");
    }
    if (std::holds_alternative<Closed>(got)) return give_up("stream publisher stopped before it was live");
    // At the limit, give_up sets the stop flag and then waits in join until the publisher returns.
    if (std::chrono::steady_clock::now() >= deadline) return give_up("stream did not start");
    std::this_thread::sleep_for(kPollEvery);
  }
}

}  // namespace corv::shell
