#include "corv/media/media_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "corv/base/fs.hpp"
#include "corv/base/paths.hpp"
#include "corv/base/text.hpp"
#include "corv/base/try.hpp"
#include "corv/net/digest.hpp"

namespace corv::desktop {

// Connections served at once. A flood of connections that never send their
// request could otherwise take every thread; at the limit the connection
// that has waited longest for its request is dropped to make room, so the
// page's player always gets through. The page's player needs a handful.
constexpr std::size_t kMaxConnections = 64;
constexpr std::size_t kRequestBytes = 8192;
constexpr std::size_t kTokenBytes = 32;
// Each connection is served by one thread, and the threads accept the
// connections themselves, so a request wakes one thread, as it wakes one
// worker of a classic web server. One thread always waits in accept; when
// it takes a connection and no other waits, it starts another first. A
// thread that waited this long in accept with another beside it ends, so
// after a burst the count returns to that one thread.
constexpr auto kWorkerLinger = std::chrono::seconds(2);

struct MediaServer::State {
  std::filesystem::path token_source;

  std::mutex mutex;
  std::condition_variable slot_freed;
  std::optional<std::filesystem::path> root;
  std::optional<std::string> token;
  std::uint16_t port = 0;
  int listener = -1;
  bool stopping = false;
  // Connections admitted and not dropped, and among them those still waiting
  // for their request, by the order they came in.
  std::size_t active = 0;
  std::uint64_t next_id = 0;
  std::map<std::uint64_t, int> waiting;
  // The connections being answered, so that stopping can cut them short.
  std::map<std::uint64_t, int> serving;
  // The connection threads, and how many of them wait in accept.
  std::size_t workers = 0;
  std::size_t accepting = 0;
  // Every connection thread is joined: a finished one by the next thread
  // started, the rest when the server stops.
  std::vector<std::thread> threads;
  std::vector<std::thread::id> finished;
};

namespace {

std::string_view file_extension(const std::filesystem::path& path) {
  const std::string& native = path.native();
  auto slash = native.rfind('/');
  std::string_view name = slash == std::string::npos ? std::string_view(native) : std::string_view(native).substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return {};
  return name.substr(dot + 1);
}

bool holds_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An unsigned decimal number: an optional "+", then ASCII digits only.
std::optional<std::uint64_t> parse_position(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

bool tokens_equal(std::string_view given, std::string_view own) {
  return equal_in_constant_time(given, own);
}

bool send_all(int fd, std::string_view bytes, int flags) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), flags | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Copies `length` bytes of the file from `start` to the socket; a file that
// became shorter ends the copy early.
bool send_file_part(int socket, int file, std::uint64_t start, std::uint64_t length) {
  auto offset = static_cast<off_t>(start);
  while (length > 0) {
    std::size_t chunk = length > (std::size_t{1} << 30) ? (std::size_t{1} << 30) : static_cast<std::size_t>(length);
    ssize_t n = ::sendfile(socket, file, &offset, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    length -= static_cast<std::uint64_t>(n);
  }
  return true;
}

void set_timeout(int fd, int option, std::chrono::milliseconds limit) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  (void)::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);  // a failure leaves the system's default
}

std::expected<std::string, std::string> token_of(MediaServer::State& state) {
  std::lock_guard lock(state.mutex);
  if (state.token) return *state.token;
  int fd = ::open(state.token_source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  std::array<char, kTokenBytes> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return std::unexpected(os_error_text(err));
    }
    if (n == 0) {
      ::close(fd);
      return std::unexpected(std::string("failed to fill whole buffer"));
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  state.token = hex_lower(std::string_view(bytes.data(), bytes.size()));
  return *state.token;
}

// Answers one request on a connected socket.
void serve_request(MediaServer::State& state, int fd, std::string_view raw) {
  std::string request = text::lossy_utf8(raw);
  std::string_view line = std::string_view(request).substr(0, request.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  auto pieces = text::split_whitespace(line);
  std::string_view target = pieces.size() > 1 ? pieces[1] : std::string_view{};

  std::string token = media_query_param(target, "token");
  std::string path = media_query_param(target, "path");
  auto own = token_of(state);
  std::optional<std::filesystem::path> root;
  {
    std::lock_guard lock(state.mutex);
    root = state.root;
  }
  std::optional<std::filesystem::path> canonical;
  if (own && root) canonical = servable_media_path(path, *root);
  if (!own || !tokens_equal(token, *own) || !canonical) {
    (void)send_all(fd, kRefusedReply, 0);  // the connection ends either way
    return;
  }

  auto opened = open_servable_media(*canonical);
  if (!opened) return;
  auto range = requested_range(request, opened->size);
  std::uint64_t start = range ? range->start : 0;
  std::uint64_t length = range ? range->end - range->start + 1 : opened->size;
  if (send_all(fd, media_reply_head(*canonical, opened->size, range), MSG_MORE))
    (void)send_file_part(fd, opened->fd, start, length);
  ::close(opened->fd);
}

// Serves one admitted connection and closes it.
void serve_connection(MediaServer::State& state, std::uint64_t id, int fd) {
  set_timeout(fd, SO_RCVTIMEO, std::chrono::seconds(2));
  set_timeout(fd, SO_SNDTIMEO, std::chrono::seconds(5));
  std::array<char, kRequestBytes> buffer{};
  ssize_t n = 0;
  do {
    n = ::recv(fd, buffer.data(), buffer.size(), 0);
  } while (n < 0 && errno == EINTR);

  bool dropped = false;
  {
    std::lock_guard lock(state.mutex);
    dropped = state.waiting.erase(id) == 0;
    if (!dropped) state.serving.emplace(id, fd);
  }
  if (!dropped && n >= 0) {
    serve_request(state, fd, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    // Closing with unread bytes resets the connection, which can discard
    // the end of the reply before the peer reads it: when the peer sent more
    // than was read, end the reply and read the rest first.
    int unread = 0;
    if (::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0) {
      ::shutdown(fd, SHUT_WR);
      set_timeout(fd, SO_RCVTIMEO, std::chrono::seconds(1));
      for (int i = 0; i < 16; ++i)
        if (::recv(fd, buffer.data(), buffer.size(), 0) <= 0) break;
    }
  }
  {
    std::lock_guard lock(state.mutex);
    // Closed under the lock, so a stopping server never shuts down a
    // descriptor number that another open has taken since.
    state.serving.erase(id);
    ::close(fd);
    if (!dropped) --state.active;
  }
  state.slot_freed.notify_one();
}

// Drops the connection that has waited longest for its request.
void drop_oldest_waiting(MediaServer::State& state) {
  auto oldest = state.waiting.begin();
  ::shutdown(oldest->second, SHUT_RDWR);  // its thread wakes, sees it was dropped and closes it
  state.waiting.erase(oldest);
  --state.active;
}

void start_connection_thread(const std::shared_ptr<MediaServer::State>& state);

// A connection thread: accepts a connection, serves it, and goes back to
// accept, until it has lingered in accept beside another thread.
void serve_connections(const std::shared_ptr<MediaServer::State>& state) {
  // A peer that hangs up mid-reply must not end the process with SIGPIPE;
  // sendfile has no flag to prevent it, so this thread blocks the signal.
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);

  std::unique_lock lock(state->mutex);
  const int listener = state->listener;
  while (!state->stopping) {
    ++state->accepting;
    lock.unlock();
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    int accept_error = errno;
    lock.lock();
    --state->accepting;
    if (state->stopping) {
      if (fd >= 0) ::close(fd);
      break;
    }
    if (fd < 0) {
      if ((accept_error == EAGAIN || accept_error == EWOULDBLOCK) && state->accepting > 0) break;
      if (accept_error == EMFILE || accept_error == ENFILE || accept_error == ENOBUFS || accept_error == ENOMEM) {
        // Out of descriptors or memory: wait a little rather than spin.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lock.lock();
      }
      continue;
    }
    while (!state->stopping && state->active >= kMaxConnections) {
      if (!state->waiting.empty()) drop_oldest_waiting(*state);
      else state->slot_freed.wait(lock);
    }
    if (state->stopping) {
      ::close(fd);
      break;
    }
    std::uint64_t id = state->next_id++;
    ++state->active;
    state->waiting.emplace(id, fd);
    if (state->accepting == 0 && state->workers <= kMaxConnections) start_connection_thread(state);
    lock.unlock();
    serve_connection(*state, id, fd);
    lock.lock();
  }
  // The last thread out of a stopped server closes the listener.
  if (--state->workers == 0 && state->stopping) ::close(listener);
  state->finished.push_back(std::this_thread::get_id());
}

// Starts one more connection thread; called with the lock held. A thread
// that cannot start leaves the others to accept.
void start_connection_thread(const std::shared_ptr<MediaServer::State>& state) {
  // A thread that said it finished only has its return left, which needs no lock.
  for (auto id : state->finished)
    std::erase_if(state->threads, [&](std::thread& t) {
      if (t.get_id() != id) return false;
      t.join();
      return true;
    });
  state->finished.clear();
  ++state->workers;
  try {
    state->threads.emplace_back(serve_connections, state);
  } catch (const std::system_error&) {
    --state->workers;
  }
}

// The port, listening first when there is none yet; 0 when no listener can
// be made.
std::uint16_t ensure_listening(const std::shared_ptr<MediaServer::State>& state) {
  std::lock_guard lock(state->mutex);
  if (state->port != 0 || state->stopping) return state->port;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ntohs(address.sin_port) == 0) {
    ::close(fd);
    return 0;
  }
  // A thread waiting in accept beside another gives up after a while.
  set_timeout(fd, SO_RCVTIMEO, kWorkerLinger);
  state->listener = fd;
  start_connection_thread(state);
  if (state->workers == 0) {
    state->listener = -1;
    ::close(fd);
    return 0;  // the next call tries again
  }
  state->port = ntohs(address.sin_port);
  return state->port;
}

}  // namespace

bool is_playable_video_path(const std::filesystem::path& path) {
  std::string_view extension = file_extension(path);
  if (!text::is_valid_utf8(extension)) return false;
  std::string lower = text::ascii_lowercase(extension);
  return lower == "mp4" || lower == "mov" || lower == "m4v" || lower == "mkv" || lower == "webm";
}

std::optional<std::filesystem::path> servable_media_path(const std::filesystem::path& path,
                                                         const std::filesystem::path& root) {
  if (holds_nul(path) || holds_nul(root) || !is_playable_video_path(path)) return std::nullopt;
  std::error_code ec;
  auto canonical = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  auto canonical_root = std::filesystem::canonical(root, ec);
  if (ec || !path_is_inside(canonical, canonical_root)) return std::nullopt;
  if (!std::filesystem::is_regular_file(canonical, ec) || !is_playable_video_path(canonical)) return std::nullopt;
  return canonical;
}

bool is_servable_media(const std::filesystem::path& path, const std::filesystem::path& root) {
  return servable_media_path(path, root).has_value();
}

std::string media_query_param(std::string_view target, std::string_view key) {
  auto question = target.find('?');
  std::string_view query = question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
  while (true) {
    auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    if (piece.size() > key.size() && piece.starts_with(key) && piece[key.size()] == '=') {
      std::string_view value = piece.substr(key.size() + 1);
      std::string bytes;
      bytes.reserve(value.size());
      for (std::size_t i = 0; i < value.size(); ++i) {
        int high = value[i] == '%' && i + 2 < value.size() ? hex_digit(value[i + 1]) : -1;
        int low = high >= 0 ? hex_digit(value[i + 2]) : -1;
        if (low >= 0) {
          bytes.push_back(static_cast<char>(high * 16 + low));
          i += 2;
        } else {
          bytes.push_back(value[i]);
        }
      }
      return text::lossy_utf8(bytes);
    }
    if (amp == std::string_view::npos) return {};
    query.remove_prefix(amp + 1);
  }
}

std::string percent_encode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kDigits[b >> 4]);
      out.push_back(kDigits[b & 15]);
    }
  }
  return out;
}

std::optional<ByteRange> requested_range(std::string_view request, std::uint64_t size) {
  std::optional<std::string_view> value;
  std::string_view rest = request;
  while (!value) {
    auto newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto colon = line.find(':');
    if (colon == 5 && text::eq_ignore_ascii_case(line.substr(0, 5), "range")) value = line.substr(colon + 1);
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  if (!value) return std::nullopt;
  std::string_view spec = text::trim(*value);
  while (spec.starts_with("bytes=")) spec.remove_prefix(6);
  auto dash = spec.find('-');
  if (dash == std::string_view::npos || size == 0) return std::nullopt;
  auto first = parse_position(spec.substr(0, dash));
  if (!first) return std::nullopt;
  std::uint64_t start = std::min(*first, size - 1);
  auto last = parse_position(spec.substr(dash + 1));
  if (!last) return ByteRange{start, size - 1};
  if (*last < start) return std::nullopt;
  return ByteRange{start, std::min(*last, size - 1)};
}

std::string media_reply_head(const std::filesystem::path& served, std::uint64_t size,
                             const std::optional<ByteRange>& range) {
  std::string_view type = text::ascii_lowercase(file_extension(served)) == "webm" ? "video/webm" : "video/mp4";
  if (!range)
    return fmt::format(
        "HTTP/1.1 200 OK\r\nContent-Type: {}\r\nAccept-Ranges: bytes\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
        type, size);
  return fmt::format(
      "HTTP/1.1 206 Partial Content\r\nContent-Type: {}\r\nAccept-Ranges: bytes\r\nContent-Length: {}\r\nConnection: "
      "close\r\nContent-Range: bytes {}-{}/{}\r\n\r\n",
      type, range->end - range->start + 1, range->start, range->end, size);
}

std::expected<OpenedMedia, std::string> open_servable_media(const std::filesystem::path& canonical) {
  // The checked path has no links left in it; one that appears there now
  // was swapped in after the check.
  int fd = ::open(canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  auto fail = [fd](std::string why) -> std::expected<OpenedMedia, std::string> {
    ::close(fd);
    return std::unexpected(std::move(why));
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  // A folder on the way swapped for a link is followed by the open above;
  // the descriptor's own path tells where it really led.
  std::array<char, 4096> real{};
  auto link = fmt::format("/proc/self/fd/{}", fd);
  ssize_t n = ::readlink(link.c_str(), real.data(), real.size());
  if (n < 0) return fail(os_error_text(errno));
  if (std::string_view(real.data(), static_cast<std::size_t>(n)) != canonical.native())
    return fail("the take moved after it was checked");
  return OpenedMedia{fd, static_cast<std::uint64_t>(st.st_size)};
}

MediaServer::MediaServer(std::filesystem::path token_source) : state_(std::make_shared<State>()) {
  state_->token_source = std::move(token_source);
}

MediaServer::~MediaServer() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    if (state_->listener >= 0) ::shutdown(state_->listener, SHUT_RDWR);  // wakes the threads in accept
    while (!state_->waiting.empty()) drop_oldest_waiting(*state_);
    // A reply being sent ends at its next write.
    for (const auto& [id, fd] : state_->serving) ::shutdown(fd, SHUT_RDWR);
    state_->slot_freed.notify_all();
    threads = std::move(state_->threads);
    state_->threads.clear();
  }
  // No thread starts once stopping is set; those running take the lock to end.
  for (auto& t : threads) t.join();
}

std::expected<std::string, std::string> MediaServer::take_media_url(const std::filesystem::path& library,
                                                                   std::string_view path) {
  if (!is_servable_media(std::filesystem::path(path), library)) return std::unexpected(std::string(kTakeCannotPlay));
  {
    std::lock_guard lock(state_->mutex);
    state_->root = library;
  }
  std::uint16_t port = ensure_listening(state_);
  std::string token = CORV_TRY(player_token());
  if (port == 0) return std::unexpected(std::string(kTakeCannotPlay));
  return fmt::format("http://127.0.0.1:{}/media?token={}&path={}", port, token, percent_encode(path));
}

std::expected<std::string, std::string> MediaServer::player_token() { return token_of(*state_); }

std::uint16_t MediaServer::port() const {
  std::lock_guard lock(state_->mutex);
  return state_->port;
}

MediaServer& process_media_server() {
  // Never destroyed: the listener serves until the process ends.
  static auto* server = new MediaServer();
  return *server;
}

std::expected<std::string, std::string> take_media_url(const std::filesystem::path& library, std::string_view path) {
  return process_media_server().take_media_url(library, path);
}

}  // namespace corv::desktop
