/*
 * Sends one blocking request through a fresh libcurl easy handle. Callbacks share a Transfer:
 * on_body keeps at most 1 MiB of the answer, on_header gathers name/value pairs and starts over at
 * each status line, and on_read feeds the upload from a string or a file descriptor. send returns
 * the Response, or an Error for a transfer failure or a status of 400 and up, with that Response
 * attached.
 */
#include "corv/desktop/http_client.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"

namespace corv::desktop::http {
namespace {

constexpr std::size_t kBodyLimit = 1 << 20;
constexpr long kConnectSeconds = 30;

// call_once makes the process-wide libcurl set-up run once even when several threads send at the
// same time; its result is not checked.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// What the transfer callbacks share.
struct Transfer {
  Response response;
  const std::string* text_body = nullptr;
  // How many bytes of text_body have already been handed to libcurl.
  std::size_t text_offset = 0;
  FileBody file{};
  // Set by on_read when reading the file fails, so send can add the OS error to the message.
  int read_errno = 0;
};

// It reports the full chunk as taken, because libcurl aborts when a write callback returns less.
// For example, with 1,048,000 bytes held and a 1000-byte chunk, only 576 bytes are kept but 1000
// is returned.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  std::size_t room = kBodyLimit - std::min(kBodyLimit, t->response.body.size());
  t->response.body.append(data, std::min(n, room));
  return n;
}

// Lines without a colon, such as the status line and the blank end line, add nothing. Values are
// trimmed, which drops the trailing CR LF.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  std::string_view line(data, n);
  // A new status line (after "100 Continue" or a proxy's answer) starts over.
  if (line.starts_with("HTTP/")) t->response.headers.clear();
  auto colon = line.find(':');
  if (colon != std::string_view::npos)
    t->response.headers.push_back(
        {std::string(text::trim(line.substr(0, colon))), std::string(text::trim(line.substr(colon + 1)))});
  return n;
}

// Returning 0 tells libcurl that the upload is over: the string is used up, or read hit end of
// file. Interrupted reads are retried, and any other read error aborts the transfer.
std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t room = size * count;
  if (t->text_body) {
    std::size_t n = std::min(room, t->text_body->size() - t->text_offset);
    std::copy_n(t->text_body->data() + t->text_offset, n, buffer);
    t->text_offset += n;
    return n;
  }
  while (true) {
    ssize_t n = ::read(t->file.fd, buffer, room);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    t->read_errno = errno;
    return CURL_READFUNC_ABORT;
  }
}

bool same_name(std::string_view a, std::string_view b) { return text::eq_ignore_ascii_case(a, b); }

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& h : headers)
    if (same_name(h.name, name)) return h.value;
  return std::nullopt;
}

std::string Response::body_text() const { return text::is_valid_utf8(body) ? body : std::string(); }

std::expected<Response, Error> send(const Request& request) {
  global_init();
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected(Error{"the HTTP client could not start", std::nullopt});
  CURL* c = curl.get();

  Transfer t;
  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  // Keeps libcurl from using signals for its timeouts, which would disturb other threads of the
  // program.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  const char* ca_file = std::getenv("CORVANTA_CA_FILE");
  if (ca_file != nullptr && *ca_file != '\0') curl_easy_setopt(c, CURLOPT_CAINFO, ca_file);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  if (request.time_limit) curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(request.time_limit->count()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);

  // Upload mode with the exact size set. The custom request set below then replaces the method
  // word that upload mode would otherwise use.
  if (const auto* text = std::get_if<std::string>(&request.body)) {
    t.text_body = text;
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text->size()));
  } else if (const auto* file = std::get_if<FileBody>(&request.body)) {
    t.file = *file;
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file->size));
  }
  if (!std::holds_alternative<std::monostate>(request.body)) {
    curl_easy_setopt(c, CURLOPT_READFUNCTION, on_read);
    curl_easy_setopt(c, CURLOPT_READDATA, &t);
  }
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());

  // Only the caller's headers go out (besides Host): no "Accept", and no
  // "Expect: 100-continue" pause before a large body.
  std::unique_ptr<curl_slist, ListDeleter> headers;
  // When the append fails, the list stays owned by headers and is freed. When it succeeds,
  // ownership moves to the returned head without freeing anything.
  auto add = [&](const std::string& line) {
    curl_slist* head = curl_slist_append(headers.get(), line.c_str());
    if (head == nullptr) return false;
    (void)headers.release();  // `head` is the same list, grown
    headers.reset(head);
    return true;
  };
  for (const auto& h : request.headers)
    if (!add(fmt::format("{}: {}", h.name, h.value)))
      return std::unexpected(Error{"the HTTP client ran out of memory", std::nullopt});
  // A header with an empty value removes libcurl's own header of that name.
  if (!add("Accept:") || !add("Expect:"))
    return std::unexpected(Error{"the HTTP client ran out of memory", std::nullopt});
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) {
    // libcurl's own detail in the error buffer is preferred, and the generic text for the code is
    // used only when that buffer is empty.
    std::string cause = error_text[0] != '\0' ? std::string(text::trim(error_text)) : curl_easy_strerror(code);
    if (t.read_errno != 0) cause = fmt::format("{}: {}", cause, os_error_text(t.read_errno));
    return std::unexpected(Error{std::move(cause), std::nullopt});
  }
  // The status is the final response's; a 4xx or 5xx becomes an Error that still carries the
  // headers and the capped body.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.response.status);
  if (t.response.status >= 400)
    return std::unexpected(Error{fmt::format("HTTP status {}", t.response.status), std::move(t.response)});
  return std::move(t.response);
}

}  // namespace corv::desktop::http
