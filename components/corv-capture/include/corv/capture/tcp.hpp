#pragma once
// Blocking TCP for the destination tests: the resolver, a connect with a time
// limit, socket time-outs and whole writes. Errors are the system's texts.

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corv/base/unique_fd.hpp"

namespace corv::capture {

// An open socket, closed when dropped.
using Socket = UniqueFd;

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// The addresses of a host and port in the resolver's order (an IP literal
// resolves to itself); the error is the resolver's text.
[[nodiscard]] std::expected<std::vector<SocketAddress>, std::string> resolve_host(const std::string& host,
                                                                                  std::uint16_t port);

[[nodiscard]] std::expected<Socket, std::string> connect_within(const SocketAddress& address,
                                                                std::chrono::milliseconds limit);

// Read and write time-outs of a connected socket; failures are ignored.
void set_socket_timeouts(int fd, std::chrono::milliseconds limit);

// Writes every byte; "failed to write whole buffer" when nothing could be
// written, else the system's text.
[[nodiscard]] std::expected<void, std::string> write_all(int fd, std::string_view bytes);

// One read: the byte count (0 when the peer closed) or the error number.
[[nodiscard]] std::expected<std::size_t, int> read_some(int fd, char* buffer, std::size_t capacity);

// A read that ended because the socket's time-out ran out.
[[nodiscard]] bool is_timeout(int error);

}  // namespace corv::capture
