#include "corv/media/media_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <fmt/format.h>
#include <map>
#include <memory>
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

using Clock = std::chrono::steady_clock;

// Connections served at once. A flood of connections that never send their
// request could otherwise take every descriptor; at the limit the connection
// that has waited longest with nothing of its request received is dropped to
// make room, so the page's player always gets through. One whose request has
// arrived is never dropped: when every connection has its request or a
// reply, a newcomer waits in the listener's backlog. The page's player needs
// a handful.
constexpr std::size_t kMaxConnections = 64;
constexpr std::size_t kRequestBytes = 8192;
constexpr std::size_t kTokenBytes = 32;
// How long an accepted connection waits for its request, how long a reply
// may make no progress, and how long the rest of an over-long request is
// read before closing.
constexpr auto kRequestWait = std::chrono::seconds(2);
constexpr auto kReplyLimit = std::chrono::seconds(5);
constexpr auto kDrainLimit = std::chrono::seconds(1);
constexpr int kDrainReads = 16;
// Connections one worker accepts per wake, and file bytes it sends to one
// connection per turn, so that one busy peer does not hold up the others.
constexpr int kAcceptBatch = 8;
constexpr std::uint64_t kSendTurn = std::uint64_t{4} << 20;

// Where an admitted connection stands. Its worker moves it from waiting to
// serving before it reads the request (back to waiting when nothing came), or
// when its wait is over; the limit moves a waiting one with nothing received
// to dropped, under its worker's lock. Only one of the two moves from
// waiting wins.
enum class Phase { waiting, serving, dropped };
// What its worker does next with it.
enum class Stage { request, reply, drain };

struct Connection {
  Connection(int socket, std::uint64_t order) : fd(socket), id(order) {}
  // Closed by its worker, under the worker's lock, so that a dropping thread
  // never shuts down a descriptor number another open has taken since.
  const int fd;
  const std::uint64_t id;  // admission order, across workers
  std::atomic<Phase> phase{Phase::waiting};
  // The rest belongs to the worker.
  Stage stage = Stage::request;
  std::uint32_t watching = 0;  // the epoll events asked for
  Clock::time_point deadline;
  std::string head;
  std::size_t head_sent = 0;
  UniqueFd file;
  off_t offset = 0;
  std::uint64_t left = 0;
  int drain_reads = 0;
};

// One event loop. Each worker accepts connections itself and serves them to
// the end, without blocking on any, as the workers of an event-driven web
// server do: a request costs no hand-over between threads.
struct Worker {
  UniqueFd epoll;
  // The worker alone adds and removes connections, under the lock; others
  // take the lock only to drop a waiting one.
  std::mutex mutex;
  std::map<std::uint64_t, Connection> connections;
  std::thread thread;
};

struct MediaServer::State {
  std::filesystem::path token_source;

  std::mutex mutex;
  std::optional<std::filesystem::path> root;
  std::optional<std::string> token;
  // Moves on whenever the root or the token changes, so that a worker takes
  // the lock only to renew its own copy of them.
  std::atomic<std::uint64_t> generation{1};
  std::uint16_t port = 0;
  int listener = -1;
  // Written once when the server stops; every worker watches it.
  int wake = -1;
  std::atomic<bool> stopping{false};
  // Connections admitted and not yet closed or dropped.
  std::atomic<std::size_t> active{0};
  std::atomic<std::uint64_t> next_id{0};
  // Fixed once listening; each joined when the server stops.
  std::vector<std::unique_ptr<Worker>> workers;
  // Workers that stopped watching the listener because every slot serves a
  // request; the next slot freed brings them back.
  std::vector<Worker*> held_off;
  std::atomic<bool> any_held_off{false};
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

// What a worker keeps of the server's root and token between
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


// What a connection is sent: a head, then part of a file. None when the
// exchange ends without a reply.
struct Reply {
  std::string head;
  UniqueFd file;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
};

// The reply to one request.
std::optional<Reply> reply_to(MediaServer::State& state, GrantCopy& grant, std::string_view raw) {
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
    if (!granted || !is_servable_media(path, *grant.root)) return Reply{std::string(kRefusedReply), {}, 0, 0};
    return std::nullopt;
  }
  auto range = requested_range(request, opened->size);
  Reply reply;
  reply.head = media_reply_head(opened->name, opened->size, range);
  reply.start = range ? range->start : 0;
  reply.length = range ? range->end - range->start + 1 : opened->size;
  reply.file = std::move(opened->fd);
  return reply;
}

// Has a worker's epoll set watch the listener: a connection wakes one
// worker. Its events carry no pointer, which marks them as the listener's.
bool watch_listener(int epoll, int listener) {
  epoll_event event{};
  event.events = EPOLLIN | EPOLLEXCLUSIVE;
  event.data.ptr = nullptr;
  return ::epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &event) == 0;
}

// Brings back the workers that held off; called with the lock held.
void resume_held_off(MediaServer::State& state) {
  for (Worker* worker : state.held_off)
    (void)watch_listener(worker->epoll.get(), state.listener);  // it watched it before
  state.held_off.clear();
  state.any_held_off.store(false);
}

// Frees a slot, bringing back the workers that held off for want of one.
void free_slot(MediaServer::State& state) {
  state.active.fetch_sub(1);
  if (!state.any_held_off.load()) return;
  std::lock_guard lock(state.mutex);
  if (state.listener >= 0) resume_held_off(state);
}

// A slot below the limit, if one is free.
bool take_free_slot(MediaServer::State& state) {
  std::size_t now = state.active.load();
  while (now < kMaxConnections)
    if (state.active.compare_exchange_weak(now, now + 1)) return true;
  return false;
}

// Whether a connection still waits with nothing of its request received:
// bytes that arrived and wait for its worker to read them make a request
// about to be served. Called under its worker's lock, which keeps the
// descriptor open.
bool droppable(const Connection& connection) {
  if (connection.phase.load() != Phase::waiting) return false;
  int unread = 0;
  return ::ioctl(connection.fd, FIONREAD, &unread) == 0 && unread == 0;
}

// The worker and admission number of the connection that has waited longest
// with nothing received, across the workers; none when every one has its
// request or a reply.
std::optional<std::pair<Worker*, std::uint64_t>> oldest_waiting(MediaServer::State& state) {
  std::optional<std::pair<Worker*, std::uint64_t>> oldest;
  for (auto& worker : state.workers) {
    std::lock_guard lock(worker->mutex);
    for (auto& [id, connection] : worker->connections) {
      if (!droppable(connection)) continue;
      if (!oldest || id < oldest->second) oldest.emplace(worker.get(), id);
      break;  // the rest of this worker's came later
    }
  }
  return oldest;
}

// Drops the connection that has waited longest with nothing received, if one
// still does; its slot passes to the caller.
bool drop_oldest_waiting(MediaServer::State& state) {
  while (auto oldest = oldest_waiting(state)) {
    auto& [owner, id] = *oldest;
    std::lock_guard lock(owner->mutex);
    auto found = owner->connections.find(id);
    if (found == owner->connections.end()) continue;  // closed meanwhile
    // Its request may have come since it was found.
    if (!droppable(found->second)) continue;
    Phase waiting = Phase::waiting;
    if (!found->second.phase.compare_exchange_strong(waiting, Phase::dropped)) continue;
    ::shutdown(found->second.fd, SHUT_RDWR);  // its worker wakes, sees it was dropped and closes it
    return true;
  }
  return false;
}

// Stops watching the listener until a slot is freed.
void hold_off(MediaServer::State& state, Worker& worker) {
  std::lock_guard lock(state.mutex);
  (void)::epoll_ctl(worker.epoll.get(), EPOLL_CTL_DEL, state.listener, nullptr);
  state.held_off.push_back(&worker);
  state.any_held_off.store(true);
  // A slot freed before this worker said it held off brings it back now.
  if (state.active.load() < kMaxConnections) resume_held_off(state);
}

void watch(Worker& worker, Connection& connection, std::uint32_t events) {
  if (connection.watching == events) return;
  epoll_event event{};
  event.events = events;
  event.data.ptr = &connection;
  (void)::epoll_ctl(worker.epoll.get(), EPOLL_CTL_MOD, connection.fd, &event);  // the socket stays open until closed here
  connection.watching = events;
}

// Closes a connection; it leaves its worker then.
void close_connection(MediaServer::State& state, Worker& worker, Connection& connection) {
  // Once it is no longer waiting, no other thread can drop it.
  Phase waiting = Phase::waiting;
  (void)connection.phase.compare_exchange_strong(waiting, Phase::serving);
  bool dropped = connection.phase.load() == Phase::dropped;
  {
    std::lock_guard lock(worker.mutex);
    ::close(connection.fd);  // also leaves the epoll set
    worker.connections.erase(connection.id);
  }
  if (!dropped) free_slot(state);
}

// Sends what the connection has left to send; false when it is done with,
// true when it waits to send more.
bool send_reply(Connection& connection) {
  while (connection.head_sent < connection.head.size()) {
    std::string_view rest = std::string_view(connection.head).substr(connection.head_sent);
    int more = connection.left > 0 ? MSG_MORE : 0;
    ssize_t n = ::send(connection.fd, rest.data(), rest.size(), MSG_NOSIGNAL | more);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    connection.head_sent += static_cast<std::size_t>(n);
    connection.deadline = Clock::now() + kReplyLimit;
  }
  std::uint64_t turn = 0;
  while (connection.left > 0) {
    if (turn >= kSendTurn) return true;  // the others' turn; the socket is still writable
    std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(connection.left, kSendTurn));
    ssize_t n = ::sendfile(connection.fd, connection.file.get(), &connection.offset, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n < 0) return false;
    if (n == 0) {
      connection.left = 0;  // the file became shorter: the reply ends here
      return false;
    }
    connection.left -= static_cast<std::uint64_t>(n);
    turn += static_cast<std::uint64_t>(n);
    connection.deadline = Clock::now() + kReplyLimit;
  }
  return false;
}

// Once the reply is sent: closing with unread bytes resets the connection,
// which can discard the end of the reply before the peer reads it, so when
// the peer sent more than was read, end the reply and read the rest first.
// False when the connection can close now.
bool start_draining(Connection& connection) {
  int unread = 0;
  if (::ioctl(connection.fd, FIONREAD, &unread) != 0 || unread <= 0) return false;
  ::shutdown(connection.fd, SHUT_WR);
  connection.stage = Stage::drain;
  connection.deadline = Clock::now() + kDrainLimit;
  return true;
}

// False when the connection is done with.
bool drain(Connection& connection) {
  std::array<char, kRequestBytes> buffer{};
  while (connection.drain_reads < kDrainReads) {
    ssize_t n = ::recv(connection.fd, buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    ++connection.drain_reads;
  }
  return false;
}

// Moves a reply on; false when the connection is done with.
bool reply_on(Worker& worker, Connection& connection) {
  if (send_reply(connection)) {
    watch(worker, connection, EPOLLOUT);
    return true;
  }
  if (connection.head_sent < connection.head.size() || connection.left > 0) return false;  // it failed
  connection.file.reset();
  if (!start_draining(connection)) return false;
  watch(worker, connection, EPOLLIN);
  return drain(connection);
}

// Reads the request and starts the reply; false when the connection is done
// with.
bool take_request(MediaServer::State& state, Worker& worker, GrantCopy& grant, Connection& connection) {
  // Claimed before it is read: a request read but not yet answered is no
  // longer in the socket for the limit to see.
  Phase waiting = Phase::waiting;
  if (!connection.phase.compare_exchange_strong(waiting, Phase::serving)) return false;
  std::array<char, kRequestBytes> buffer{};
  ssize_t n = 0;
  do {
    n = ::recv(connection.fd, buffer.data(), buffer.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    connection.phase.store(Phase::waiting);  // nothing came after all
    return true;
  }
  if (n < 0) return false;
  auto reply = reply_to(state, grant, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  if (!reply) return false;
  connection.stage = Stage::reply;
  connection.head = std::move(reply->head);
  connection.file = std::move(reply->file);
  connection.offset = static_cast<off_t>(reply->start);
  connection.left = reply->length;
  connection.deadline = Clock::now() + kReplyLimit;
  return reply_on(worker, connection);
}

// Accepts what the listener holds, up to a batch. At the limit a connection
// is accepted only to take the place of one still waiting with nothing
// received.
void accept_some(MediaServer::State& state, Worker& worker, int listener) {
  for (int i = 0; i < kAcceptBatch; ++i) {
    bool slot = take_free_slot(state);
    if (!slot && !oldest_waiting(state)) {
      hold_off(state, worker);
      return;
    }
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      int error = errno;
      if (slot) free_slot(state);
      if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // out of descriptors or memory: not a spin
      if (error == EINTR || error == ECONNABORTED) continue;
      return;
    }
    // Should the waiting one have received its request meanwhile, this one
    // is admitted above the limit rather than turned away.
    if (!slot && !drop_oldest_waiting(state)) state.active.fetch_add(1);
    Connection* connection = nullptr;
    {
      std::lock_guard lock(worker.mutex);
      std::uint64_t id = state.next_id.fetch_add(1);
      connection = &worker.connections.try_emplace(id, fd, id).first->second;
    }
    connection->deadline = Clock::now() + kRequestWait;
    connection->watching = EPOLLIN;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = connection;
    if (::epoll_ctl(worker.epoll.get(), EPOLL_CTL_ADD, fd, &event) != 0) close_connection(state, worker, *connection);
  }
}

// Ends connections whose time is up: one still waiting for its request is
// closed without a reply, as is a reply that made no progress.
int expire(MediaServer::State& state, Worker& worker) {
  auto now = Clock::now();
  std::vector<Connection*> over;
  auto next = Clock::time_point::max();
  for (auto& [id, connection] : worker.connections) {
    if (connection.phase.load() == Phase::dropped || connection.deadline <= now)
      over.push_back(&connection);
    else
      next = std::min(next, connection.deadline);
  }
  for (Connection* connection : over) close_connection(state, worker, *connection);
  if (next == Clock::time_point::max()) return -1;
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
  return static_cast<int>(std::clamp<std::int64_t>(wait, 0, 60'000));
}

void run_worker(const std::shared_ptr<MediaServer::State>& state, Worker& worker) {
  // A peer that hangs up mid-reply must not end the process with SIGPIPE;
  // sendfile has no flag to prevent it, so the worker blocks the signal.
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);

  GrantCopy grant;
  const int listener = state->listener;
  std::array<epoll_event, 64> events{};
  int timeout = -1;
  while (!state->stopping.load()) {
    int n = ::epoll_wait(worker.epoll.get(), events.data(), static_cast<int>(events.size()), timeout);
    if (state->stopping.load()) break;
    for (int i = 0; i < n; ++i) {
      void* tag = events[static_cast<std::size_t>(i)].data.ptr;
      if (tag == nullptr) {
        accept_some(*state, worker, listener);
        continue;
      }
      if (tag == &worker) continue;  // the stop signal, seen above
      auto& connection = *static_cast<Connection*>(tag);
      bool open = false;
      if (connection.phase.load() != Phase::dropped) {
        switch (connection.stage) {
          case Stage::request: open = take_request(*state, worker, grant, connection); break;
          case Stage::reply: open = reply_on(worker, connection); break;
          case Stage::drain: open = drain(connection); break;
        }
      }
      if (!open) close_connection(*state, worker, connection);
    }
    timeout = expire(*state, worker);
  }
  // Stopping: whatever is open ends here.
  std::lock_guard lock(worker.mutex);
  for (auto& [id, connection] : worker.connections) ::close(connection.fd);
  worker.connections.clear();
}

std::size_t worker_count() {
  unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores, 1, 8);
}

// Stops and joins the workers, then closes the listener.
void stop_serving(MediaServer::State& state) {
  std::vector<std::unique_ptr<Worker>> workers;
  {
    std::lock_guard lock(state.mutex);
    state.stopping.store(true);
    if (state.wake >= 0) {
      std::uint64_t one = 1;
      (void)::write(state.wake, &one, sizeof one);  // an eventfd's counter cannot be full here
    }
  }
  // The workers are fixed once listening, so none starts now.
  for (auto& worker : state.workers)
    if (worker->thread.joinable()) worker->thread.join();
  std::lock_guard lock(state.mutex);
  state.workers.clear();
  if (state.listener >= 0) ::close(state.listener);
  if (state.wake >= 0) ::close(state.wake);
  state.listener = state.wake = -1;
}

// The port, listening first when there is none yet; 0 when no listener can
// be made.
std::uint16_t ensure_listening(const std::shared_ptr<MediaServer::State>& state) {
  std::lock_guard lock(state->mutex);
  if (state->port != 0 || state->stopping.load()) return state->port;
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.get(), SOMAXCONN) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0 || ntohs(address.sin_port) == 0)
    return 0;
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.valid()) return 0;
  std::vector<std::unique_ptr<Worker>> workers;
  for (std::size_t i = 0; i < worker_count(); ++i) {
    auto worker = std::make_unique<Worker>();
    worker->epoll.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!worker->epoll.valid()) return 0;
    epoll_event on_wake{};
    on_wake.events = EPOLLIN;  // never read, so it wakes every worker
    on_wake.data.ptr = worker.get();
    if (!watch_listener(worker->epoll.get(), fd.get()) ||
        ::epoll_ctl(worker->epoll.get(), EPOLL_CTL_ADD, wake.get(), &on_wake) != 0)
      return 0;
    workers.push_back(std::move(worker));
  }
  state->listener = fd.release();
  state->wake = wake.release();
  state->workers = std::move(workers);
  // A worker that cannot start leaves the others to serve.
  std::size_t started = 0;
  for (auto& worker : state->workers) {
    try {
      worker->thread = std::thread(run_worker, state, std::ref(*worker));
      ++started;
    } catch (const std::system_error&) {
    }
  }
  std::erase_if(state->workers, [](const std::unique_ptr<Worker>& worker) { return !worker->thread.joinable(); });
  if (started == 0) {
    ::close(state->listener);
    ::close(state->wake);
    state->listener = state->wake = -1;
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

MediaServer::~MediaServer() { stop_serving(*state_); }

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
