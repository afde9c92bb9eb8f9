/*
 * Blocking TCP helpers over POSIX sockets: resolve a host to addresses, connect to one within a
 * time limit, set send and receive timeouts, then write all of a buffer or read what is available.
 * Each call retries when a signal interrupts it. Failures come back as text from os_error_text,
 * except read_some, which returns the raw errno so a caller can test it with is_timeout. The order
 * implied is resolve_host, connect_within for an address, set_socket_timeouts on its descriptor,
 * then write_all and read_some.
 */
#include "corv/capture/tcp.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "corv/base/fs.hpp"

namespace corv::capture {

std::expected<std::vector<SocketAddress>, std::string> resolve_host(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port is given as decimal text, so no service-name lookup happens.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    // With EAI_SYSTEM the real cause is in errno; gai_strerror would only say that a system error
    // occurred.
    if (rc == EAI_SYSTEM) return std::unexpected(os_error_text(errno));
    return std::unexpected(std::string(::gai_strerror(rc)));
  }
  std::vector<SocketAddress> out;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    SocketAddress sa;
    // sockaddr_storage is large enough for an address of any family.
    std::memcpy(&sa.storage, a->ai_addr, a->ai_addrlen);
    sa.length = a->ai_addrlen;
    out.push_back(sa);
  }
  ::freeaddrinfo(found);
  return out;
}

std::expected<Socket, std::string> connect_within(const SocketAddress& address, std::chrono::milliseconds limit) {
  // The socket is non-blocking so that connect returns at once and the wait can be bounded by
  // poll.
  Socket s(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.get() < 0) return std::unexpected(os_error_text(errno));
  const auto* sa = reinterpret_cast<const sockaddr*>(&address.storage);
  if (::connect(s.get(), sa, address.length) != 0) {
    // EINPROGRESS means the connection continues in the background.
    if (errno != EINPROGRESS) return std::unexpected(os_error_text(errno));
    pollfd p{s.get(), POLLOUT, 0};
    int ready = 0;
    // After an interrupted poll the retry waits the full limit again.
    do ready = ::poll(&p, 1, static_cast<int>(limit.count()));
    while (ready < 0 && errno == EINTR);
    if (ready < 0) return std::unexpected(os_error_text(errno));
    // A poll that returns 0 means the limit passed; it is reported with the system's timeout text.
    if (ready == 0) return std::unexpected(os_error_text(ETIMEDOUT));
    int err = 0;
    socklen_t len = sizeof err;
    // A writable socket alone does not mean success; SO_ERROR holds the outcome of the connect.
    if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return std::unexpected(os_error_text(errno));
    if (err != 0) return std::unexpected(os_error_text(err));
  }
  int flags = ::fcntl(s.get(), F_GETFL);
  // The socket goes back to blocking mode, so later sends and receives block, bounded only by
  // set_socket_timeouts.
  if (flags < 0 || ::fcntl(s.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(os_error_text(errno));
  return s;
}

void set_socket_timeouts(int fd, std::chrono::milliseconds limit) {
  timeval tv{};
  // For example, 2500 ms becomes 2 s and 500000 µs.
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE signal.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    // Without this guard a send that returned 0 would loop forever.
    if (n == 0) return std::unexpected(std::string("failed to write whole buffer"));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<std::size_t, int> read_some(int fd, char* buffer, std::size_t capacity) {
  while (true) {
    ssize_t n = ::recv(fd, buffer, capacity, 0);
    // A result of 0 is passed up as is; for a stream socket it means the peer has closed.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(errno);
  }
}

// A blocking receive that hits SO_RCVTIMEO fails with EAGAIN or EWOULDBLOCK, so all three count as
// a timeout.
bool is_timeout(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT; }

}  // namespace corv::capture
