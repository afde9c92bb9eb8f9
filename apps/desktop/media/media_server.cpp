#include "corv/media/media_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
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
#include "corv/base/unique_fd.hpp"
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
// after a burst the count returns to that one thread. It is the listener's
// receive limit, and so also how long a connection waits for its request:
// Linux gives an accepted connection its listener's socket options, which
// spares two calls per connection.
constexpr auto kWorkerLinger = std::chrono::seconds(2);
constexpr auto kReplyLimit = std::chrono::seconds(5);

// Where an admitted connection stands. Its own thread moves it from waiting
// to serving once the request is in; the limit or a stopping server moves a
// waiting one to dropped, under the lock. Either move happens once, so the
// two never both win.
enum class Phase { waiting, serving, dropped };
struct Connection {
  explicit Connection(int socket) : fd(socket) {}
  const int fd;
  std::atomic<Phase> phase{Phase::waiting};
};

struct MediaServer::State {
  std::filesystem::path token_source;

  std::mutex mutex;
  std::condition_variable slot_freed;
  std::optional<std::filesystem::path> root;
  std::optional<std::string> token;
  // Moves on whenever the root or the token changes, so that a connection
  // thread takes the lock only to renew its own copy of them.
  std::atomic<std::uint64_t> generation{1};
  std::uint16_t port = 0;
  int listener = -1;
  bool stopping = false;
  // Connections admitted and not dropped.
  std::size_t active = 0;
  std::uint64_t next_id = 0;
  // Every admitted connection not yet closed, by the order they came in, so
  // that the limit can drop the one that has waited longest for its request
  // and stopping can cut them all short. Each is closed by its own thread,
  // under the lock, and leaves the map then.
  std::map<std::uint64_t, Connection> connections;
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

// What a connection thread keeps of the server's root and token between
// requests.
struct GrantCopy {
  std::uint64_t generation = 0;
  std::optional<std::filesystem::path> root;
  std::optional<std::string> token;
};

void renew(MediaServer::State& state, GrantCopy& copy) {
  if (state.generation.load(std::memory_order_acquire) == copy.generation) return;
  std::lock_guard lock(state.mutex);
  copy.generation = state.generation.load(std::memory_order_relaxed);
  copy.root = state.root;
  copy.token = state.token;
}

// What follows `folder` and a "/" in `path`; none when `path` does not start
// so or names nothing below. A suffix of a string, so it ends in a NUL.
std::optional<std::string_view> below(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && folder.ends_with('/')) folder.remove_suffix(1);
  if (folder == "/") folder = {};
  if (path.size() <= folder.size() + 1 || !path.starts_with(folder) || path[folder.size()] != '/') return std::nullopt;
  return path.substr(folder.size() + 1);
}

std::atomic<bool> refuse_beneath_for_testing{false};

// Opens `path` (NUL-terminated) from `folder` with openat2, refusing any
// link on the way (ELOOP); with RESOLVE_BENEATH also any ".." or absolute
// path that leaves the folder (EXDEV). ENOSYS or EPERM: the kernel or a
// sandbox's filter refuses openat2 itself.
int open_unlinked(int folder, const char* path, std::uint64_t resolve) {
  if (refuse_beneath_for_testing.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  how.resolve = resolve | RESOLVE_NO_SYMLINKS;
  return static_cast<int>(::syscall(SYS_openat2, folder, path, &how, sizeof how));
}

int open_beneath(int folder, const char* relative) { return open_unlinked(folder, relative, RESOLVE_BENEATH); }

// True when no component of `relative` is "..".
bool stays_below(std::string_view relative) {
  while (!relative.empty()) {
    auto slash = relative.find('/');
    if (relative.substr(0, slash) == "..") return false;
    if (slash == std::string_view::npos) break;
    relative.remove_prefix(slash + 1);
  }
  return true;
}

bool beneath_refused(int error) { return error == ENOSYS || error == EPERM; }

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
  state.generation.fetch_add(1, std::memory_order_release);
  return *state.token;
}

// Answers one request on a connected socket.
void serve_request(MediaServer::State& state, GrantCopy& grant, int fd, std::string_view raw) {
  std::string request = text::lossy_utf8(raw);
  std::string_view line = std::string_view(request).substr(0, request.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  auto pieces = text::split_whitespace(line);
  std::string_view target = pieces.size() > 1 ? pieces[1] : std::string_view{};

  std::string token = media_query_param(target, "token");
  std::filesystem::path path = media_query_param(target, "path");
  renew(state, grant);
  bool granted = grant.token && grant.root && tokens_equal(token, *grant.token);
  std::expected<ServedMedia, std::string> opened = std::unexpected(std::string("no take is granted"));
  if (granted) opened = open_library_media(*grant.root, path);
  if (!opened) {
    // A take that passes the check but cannot be opened (unreadable, or
    // changed meanwhile) ends the exchange without a reply, as it always
    // has; anything else is refused.
    if (!granted || !is_servable_media(path, *grant.root))
      (void)send_all(fd, kRefusedReply, 0);  // the connection ends either way
    return;
  }

  auto range = requested_range(request, opened->size);
  std::uint64_t start = range ? range->start : 0;
  std::uint64_t length = range ? range->end - range->start + 1 : opened->size;
  if (send_all(fd, media_reply_head(opened->name, opened->size, range), MSG_MORE))
    (void)send_file_part(fd, opened->fd.get(), start, length);
}

// Serves one admitted connection, without the lock; false when it was
// dropped before its request came in. Its thread closes it.
bool serve_connection(MediaServer::State& state, GrantCopy& grant, Connection& connection) {
  const int fd = connection.fd;
  std::array<char, kRequestBytes> buffer{};
  ssize_t n = 0;
  do {
    n = ::recv(fd, buffer.data(), buffer.size(), 0);
  } while (n < 0 && errno == EINTR);

  Phase waiting = Phase::waiting;
  if (!connection.phase.compare_exchange_strong(waiting, Phase::serving)) return false;
  if (n < 0) return true;
  serve_request(state, grant, fd, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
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
  return true;
}

// Drops the connection that has waited longest for its request, if one still
// waits; called with the lock held.
bool drop_oldest_waiting(MediaServer::State& state) {
  for (auto& [id, connection] : state.connections) {
    Phase waiting = Phase::waiting;
    if (!connection.phase.compare_exchange_strong(waiting, Phase::dropped)) continue;
    ::shutdown(connection.fd, SHUT_RDWR);  // its thread wakes, sees it was dropped and closes it
    --state.active;
    return true;
  }
  return false;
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

  GrantCopy grant;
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
    while (!state->stopping && state->active >= kMaxConnections)
      if (!drop_oldest_waiting(*state)) state->slot_freed.wait(lock);
    if (state->stopping) {
      ::close(fd);
      break;
    }
    auto mine = state->connections.try_emplace(state->next_id++, fd).first;
    Connection& connection = mine->second;  // the node stays where it is until this thread erases it
    ++state->active;
    if (state->accepting == 0 && state->workers <= kMaxConnections) start_connection_thread(state);
    lock.unlock();
    bool served = serve_connection(*state, grant, connection);
    lock.lock();
    // Closed under the lock, so a stopping server never shuts down a
    // descriptor number that another open has taken since.
    state->connections.erase(mine);
    ::close(fd);
    if (served) --state->active;
    state->slot_freed.notify_one();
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
  // A thread waiting in accept beside another gives up after a while; the
  // connections accepted inherit both limits.
  set_timeout(fd, SO_RCVTIMEO, kWorkerLinger);
  set_timeout(fd, SO_SNDTIMEO, kReplyLimit);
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

namespace {

std::string file_name_of(const std::filesystem::path& path) {
  const std::string& native = path.native();
  return native.substr(native.rfind('/') + 1);
}

std::expected<ServedMedia, std::string> regular_file(UniqueFd fd, std::string name) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
  return ServedMedia{std::move(fd), static_cast<std::uint64_t>(st.st_size), std::move(name)};
}

// Where openat2 is refused: the check, then an open that follows no link
// and must still name the path checked.
std::expected<ServedMedia, std::string> open_checked_media(const std::filesystem::path& root,
                                                           const std::filesystem::path& path) {
  auto canonical = servable_media_path(path, root);
  if (!canonical) return std::unexpected(std::string("not a video inside the library"));
  auto opened = CORV_TRY(open_servable_media(*canonical));
  return ServedMedia{UniqueFd(opened.fd), opened.size, file_name_of(*canonical)};
}

}  // namespace

std::expected<ServedMedia, std::string> open_library_media(const std::filesystem::path& root,
                                                           const std::filesystem::path& path) {
  if (holds_nul(path) || holds_nul(root) || !is_playable_video_path(path))
    return std::unexpected(std::string("not a video"));
  auto relative = below(path.native(), root.native());
  // The path as the root spells it, with no ".." below the root and no link
  // anywhere on the way: it lies in the folder as the root names it now, so
  // the open is the whole check, and nothing stays open after the request.
  if (relative && stays_below(*relative)) {
    UniqueFd fd(open_unlinked(AT_FDCWD, path.c_str(), 0));
    int error = errno;
    if (fd.valid()) return regular_file(std::move(fd), file_name_of(path));
    if (beneath_refused(error)) return open_checked_media(root, path);
    if (error != ELOOP) return std::unexpected(os_error_text(error));
  }
  // The folder as its path names it now, links followed as the check follows
  // them. Held for this request only, so that nothing keeps an external drive
  // holding the library busy between requests.
  UniqueFd folder(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return std::unexpected(os_error_text(errno));
  UniqueFd fd;
  std::string name;
  // The same path with links allowed in the root only, and ".." allowed while
  // it stays inside.
  if (relative) {
    fd.reset(open_beneath(folder.get(), relative->data()));
    if (fd.valid()) {
      name = file_name_of(path);
    } else {
      int error = errno;
      if (beneath_refused(error)) return open_checked_media(root, path);
      // EAGAIN: a rename raced a "..", which the resolving below settles.
      if (error != ELOOP && error != EXDEV && error != EAGAIN) return std::unexpected(os_error_text(error));
    }
  }
  if (!fd.valid()) {
    // Anything else is resolved first, as the check resolves it, and the
    // result opened beneath the same open folder with no link followed, so a
    // link swapped in after the check leads nowhere.
    std::error_code ec;
    auto canonical = std::filesystem::canonical(path, ec);
    if (ec) return std::unexpected(os_error_text(ec.value()));
    auto canonical_root = std::filesystem::canonical(root, ec);
    if (ec) return std::unexpected(os_error_text(ec.value()));
    if (!path_is_inside(canonical, canonical_root)) return std::unexpected(std::string("outside the library"));
    if (!is_playable_video_path(canonical)) return std::unexpected(std::string("not a video"));
    auto inside = below(canonical.native(), canonical_root.native());
    if (!inside) return std::unexpected(std::string("not a regular file"));  // the folder itself
    fd.reset(open_beneath(folder.get(), inside->data()));
    if (!fd.valid()) {
      int error = errno;
      if (beneath_refused(error)) return open_checked_media(root, path);
      return std::unexpected(error == ELOOP || error == EXDEV || error == EAGAIN
                                 ? std::string("the take moved after it was checked")
                                 : os_error_text(error));
    }
    name = file_name_of(canonical);
  }
  return regular_file(std::move(fd), std::move(name));
}

void refuse_openat2_for_testing(bool refuse) { refuse_beneath_for_testing.store(refuse); }

MediaServer::MediaServer(std::filesystem::path token_source) : state_(std::make_shared<State>()) {
  state_->token_source = std::move(token_source);
}

MediaServer::~MediaServer() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    if (state_->listener >= 0) ::shutdown(state_->listener, SHUT_RDWR);  // wakes the threads in accept
    while (drop_oldest_waiting(*state_)) {
    }
    // A reply being sent ends at its next write.
    for (const auto& [id, connection] : state_->connections) ::shutdown(connection.fd, SHUT_RDWR);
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
    state_->generation.fetch_add(1, std::memory_order_release);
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
