// Live-stream commands: destinations and their tests, the stream key's
// status, starting and stopping a stream, and LiveKit ingresses.
#include "corv/capture/publish.hpp"
#include "corv/capture/stream_address.hpp"
#include "corv/stream/livekit_ingress.hpp"
#include "corv/stream/stream_destinations.hpp"
#include "corv/session/app_session.hpp"
#include "corv/stream/live_stream.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {
namespace {

// Every command below that touches files reads and writes under the session's data folder.
const std::filesystem::path& data_folder(const AppSession& session) { return session.paths.data_folder; }

}  // namespace

// Each entry binds a command name to a handler. State{} hands the handler the session, and the Arg
// and OptArg entries name the request fields passed in order; the OptArg fields may be left out.
void register_stream_commands(CommandTable& d) {
  // A start waits until ffmpeg is live on the server; a stop must not
  // overtake it, nor a take's start or stop.
  d.async("start_stream", start_stream, App{}, State{}, Arg<std::string>{"url"}, OptArg<std::uint32_t>{"longEdge"},
          OptArg<std::uint32_t>{"fps"}, OptArg<bool>{"highQuality"})
      .queue(kCaptureQueue)
      .cancellable();
  // Stop shares the start's capture queue, so it runs only after a start already queued. Unlike
  // start it is not cancellable.
  d.async("stop_stream", stop_stream, State{}).queue(kCaptureQueue);
  // Probing a destination is not queued on kCaptureQueue, so it does not wait behind a stream's
  // start or stop.
  d.async("test_stream",
          [](AppSession& s, const std::string& url) { return desktop::test_stream(url, s.tools); }, State{},
          Arg<std::string>{"url"});
  d.async("test_all_stream_presets",
          [](AppSession& s) { return desktop::test_all_stream_presets(data_folder(s), s.tools); }, State{});
  d.sync("save_stream_preset",
         [](AppSession& s, const std::string& name, const std::string& url) {
           return desktop::save_stream_preset(data_folder(s), name, url);
         },
         State{}, Arg<std::string>{"name"}, Arg<std::string>{"url"});
  d.sync("list_stream_presets", [](AppSession& s) { return desktop::list_stream_presets(data_folder(s)); }, State{});
  d.sync("remember_stream_test",
         [](AppSession& s, const std::string& url, const std::string& result) {
           return desktop::remember_stream_test(data_folder(s), url, result, s.tools);
         },
         State{}, Arg<std::string>{"url"}, Arg<std::string>{"result"});
  // Reports on the key read from the environment, not on any key stored with a preset.
  d.sync("stream_key_status",
         [](AppSession& s) { return capture::stream_key_status(desktop::environment_stream_key(s.tools)); }, State{});
  // Stats and the docs command take no session, so they run without touching the data folder.
  d.sync("stream_stats", [] { return capture::stream_stats(); });
  d.sync("open_livekit_cli_docs", [] { return desktop::open_livekit_cli_docs(); });

  d.async("create_livekit_ingress",
          [](AppSession& s, const std::optional<std::string>& name, const std::optional<std::string>& room,
             std::optional<bool> transcoding) {
            return desktop::create_livekit_ingress(data_folder(s), name, room, transcoding);
          },
          State{}, OptArg<std::string>{"name"}, OptArg<std::string>{"room"}, OptArg<bool>{"enableTranscoding"});
  // Reusing an ingress needs the probe setup, meaning the CA file and the environment key, to
  // check the saved endpoint.
  d.async("reuse_livekit_ingress",
          [](AppSession& s) {
            return desktop::reuse_livekit_ingress(data_folder(s), desktop::whip_probe_setup(s.tools));
          },
          State{});
  d.async("list_livekit_ingresses", [](AppSession& s) { return desktop::list_livekit_ingresses(data_folder(s)); },
          State{});
  // Status needs only the ingress id; it reads nothing from the data folder.
  d.async("livekit_ingress_status", [](const std::string& id) { return desktop::ingress_status_lk(id); },
          Arg<std::string>{"id"});
  d.async("delete_livekit_ingress",
          [](AppSession& s, const std::string& id) { return desktop::delete_ingress_lk(data_folder(s), id); }, State{},
          Arg<std::string>{"id"});
  d.async("livekit_ingress_saved", [](AppSession& s) { return desktop::livekit_ingress_saved(data_folder(s)); },
          State{});
  // Forgetting is synchronous, and the call that follows sees the file already removed.
  d.sync("forget_saved_livekit_ingress",
         [](AppSession& s) { return desktop::forget_saved_ingress_file(data_folder(s)); }, State{});
}

}  // namespace corv::shell
