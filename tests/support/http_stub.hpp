/*
 * Binds a listening socket to a kernel-chosen loopback port, then starts one thread that polls it,
 * accepts connections one at a time and parses each request before calling the responder. The
 * recorded list is shared between that thread and the test, so requests() copies it under the
 * mutex. Connections are served in sequence, so a responder's delay holds back every later client.
 * The destructor sets the stop flag and shuts the listener down, then joins the thread before
 * closing the socket.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: every request is recorded
// (method, target, headers, body) and answered by the test's responder, one
// request per connection. It stops when dropped.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace corv::testing {

struct StubRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;

  // Compares exactly against the lower-cased stored names, so callers must pass lower case;
  // returns the first match, or the text "(none)" when absent, which keeps absent apart from an
  // empty value.
  std::string header(const std::string& name) const {
    for (const auto& [k, v] : headers)
      if (k == name) return v;
    return "(none)";
  }
};

struct StubResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds delay{0};  // before answering
};

class HttpStub {
 public:
  using Responder = std::function<StubResponse(const StubRequest&)>;

  explicit HttpStub(Responder responder) : responder_(std::move(responder)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port stays 0 from the zero-initialisation, so the kernel picks a free port; getsockname
    // reads it back into addr, which is why len is a variable.
    socklen_t len = sizeof addr;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len);
    ::listen(listener_, 16);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last so listener_ and port_ are set before serve() reads them.
    thread_ = std::thread([this] { serve(); });
  }
  ~HttpStub() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    // The loop sees stopping_ within one 100 ms poll timeout; joining before close keeps the
    // descriptor valid while serve() may still use it.
    thread_.join();
    ::close(listener_);
  }
  HttpStub(const HttpStub&) = delete;
  HttpStub& operator=(const HttpStub&) = delete;

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<StubRequest> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      // The timeout lets the loop notice stopping_ when no client connects; a timeout or error
      // just loops again.
      if (::poll(&p, 1, 100) <= 0) continue;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      handle(fd);
      ::close(fd);
    }
  }

  void handle(int fd) {
    // A client that never finishes its head or body makes recv fail after 5 s instead of blocking
    // the server thread forever.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string data;
    char buf[4096];
    std::size_t head_end = std::string::npos;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      data.append(buf, static_cast<std::size_t>(n));
    }
    StubRequest req;
    std::string head = data.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    std::string request_line = head.substr(0, line_end);
    auto sp1 = request_line.find(' ');
    // The last space ends the target, so "GET /a b HTTP/1.1" gives target "/a b".
    auto sp2 = request_line.rfind(' ');
    req.method = request_line.substr(0, sp1);
    req.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t length = 0;
    std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      auto end = head.find("\r\n", pos);
      if (end == std::string::npos) end = head.size();
      std::string line = head.substr(pos, end - pos);
      auto colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      if (name == "content-length") length = std::stoul(value);
      req.headers.emplace_back(name, value);
      // Stepping past the final line gives a pos beyond head.size(), which ends the loop.
      pos = end + 2;
    }
    // Skips the 4 bytes of "\r\n\r\n"; more than Content-Length bytes may already be here and are
    // kept.
    req.body = data.substr(head_end + 4);
    while (req.body.size() < length) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.body.append(buf, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard lock(mutex_);
      // Recorded before the responder runs, so requests() shows it even while a delay is pending.
      requests_.push_back(req);
    }
    StubResponse res = responder_(req);
    if (res.delay.count() > 0) std::this_thread::sleep_for(res.delay);
    // Content-Length and Connection: close are always written first, and responder headers follow
    // them.
    std::string out = "HTTP/1.1 " + std::to_string(res.status) + " Stub\r\nContent-Length: " +
                      std::to_string(res.body.size()) + "\r\nConnection: close\r\n";
    for (const auto& [k, v] : res.headers) out += k + ": " + v + "\r\n";
    out += "\r\n" + res.body;
    ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
  }

  Responder responder_;
  int listener_ = -1;
  int port_ = 0;
  // Atomic because the destructor writes it while the serving thread reads it.
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<StubRequest> requests_;
};

}  // namespace corv::testing
