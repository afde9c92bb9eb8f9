#pragma once
// An HTTP sender for tests that answers in place of the network and keeps
// every request it was given (a file body is read as the sender would).

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "corv/base/http_types.hpp"

namespace corv::desktop::testing {

struct SentRequest {
  std::string method;
  std::string url;
  std::vector<http::Header> headers;
  std::string body;
  bool secret = false;

  [[nodiscard]] std::string header(std::string_view name) const {
    for (const auto& h : headers)
      if (h.name == name) return h.value;
    return "<none>";
  }
};

using Answer = std::expected<http::Response, http::Error>;

inline Answer reply(long status, std::string body, std::vector<http::Header> headers = {}) {
  http::Response r{status, std::move(headers), std::move(body)};
  if (status >= 400) return std::unexpected(http::Error{"HTTP status " + std::to_string(status), std::move(r)});
  return r;
}
inline Answer no_reply(std::string description) { return std::unexpected(http::Error{std::move(description), {}}); }

class FakeSender {
 public:
  // Answers request number i (from 0) with `answer(i, request)`.
  explicit FakeSender(std::function<Answer(std::size_t, const SentRequest&)> answer) : answer_(std::move(answer)) {}

  http::Sender sender() {
    return [this](const http::Request& r) {
      SentRequest s{r.method, r.url, r.headers, {}, r.secret};
      if (const auto* text = std::get_if<std::string>(&r.body)) s.body = *text;
      if (const auto* file = std::get_if<http::FileBody>(&r.body)) {
        s.body.resize(file->size);
        std::size_t got = 0;
        while (got < file->size) {
          ssize_t n = ::read(file->fd, s.body.data() + got, file->size - got);
          if (n <= 0) break;
          got += static_cast<std::size_t>(n);
        }
        s.body.resize(got);
      }
      sent.push_back(std::move(s));
      return answer_(sent.size() - 1, sent.back());
    };
  }

  std::vector<SentRequest> sent;

 private:
  std::function<Answer(std::size_t, const SentRequest&)> answer_;
};

}  // namespace corv::desktop::testing
