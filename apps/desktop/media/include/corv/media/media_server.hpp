#pragma once
// The loopback media server through which the page plays library takes.
//
// It listens on 127.0.0.1 at a port the system picks, and answers each
// connection with exactly one reply written byte for byte here (no HTTP
// library adds headers of its own): the whole file, one byte range of it, or
// a plain 404. It serves only video files inside the library folder, and only
// to requests that carry the process's token. Nothing about a request is
// logged: a URL carries the token and the take's path.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corv/base/unique_fd.hpp"

namespace corv::desktop {

inline constexpr std::string_view kTakeCannotPlay = "This take cannot play here. The file is still in the library.";

// A file name whose extension, ASCII lower-cased, is mp4, mov, m4v, mkv or webm.
[[nodiscard]] bool is_playable_video_path(const std::filesystem::path& path);

// The canonical path of a playable video that lies inside the library root
// (both resolved with their links followed, compared component by
// component); none for anything else, a path holding a NUL byte included.
[[nodiscard]] std::optional<std::filesystem::path> servable_media_path(const std::filesystem::path& path,
                                                                       const std::filesystem::path& root);
[[nodiscard]] bool is_servable_media(const std::filesystem::path& path, const std::filesystem::path& root);

// The decoded value of `key` in the target's query; empty when it is absent.
// "%" and two hex digits decode to a byte, everything else ("+" too) stays.
[[nodiscard]] std::string media_query_param(std::string_view target, std::string_view key);

// Every byte but A-Z, a-z, 0-9 and "-._~" as "%" and two upper-case digits.
[[nodiscard]] std::string percent_encode(std::string_view bytes);

// The byte range the request asks for, first and last byte included, or none
// for the whole file. Only the first "Range" header counts, one range of the
// form "bytes=first-last" or "bytes=first-"; what it cannot read sends the
// whole file.
struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool operator==(const ByteRange&) const = default;
};
[[nodiscard]] std::optional<ByteRange> requested_range(std::string_view request, std::uint64_t size);

// The status line and headers of a reply to a request for a file of `size`
// bytes, ending in the empty line. "video/webm" for .webm, else "video/mp4".
[[nodiscard]] std::string media_reply_head(const std::filesystem::path& served, std::uint64_t size,
                                           const std::optional<ByteRange>& range);
inline constexpr std::string_view kRefusedReply = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found";

// Opens the checked canonical path of a take for serving. The open follows
// no link and the descriptor must still name that path, so a file or folder
// swapped for a link after the check is refused. The error says why.
struct OpenedMedia {
  int fd = -1;
  std::uint64_t size = 0;
};
[[nodiscard]] std::expected<OpenedMedia, std::string> open_servable_media(const std::filesystem::path& canonical);

// A take opened for serving, its size when opened and its own file name
// (links resolved), which its content type goes by.
struct ServedMedia {
  UniqueFd fd;
  std::uint64_t size = 0;
  std::string name;
};

// Opens a take for serving by the rule of `servable_media_path`, the library
// folder found by its path for this request and kept open no longer: the
// open follows no link below the folder and never leaves it, so a file or
// folder swapped for a link after the check is refused. Where the system refuses such opens
// (an older kernel, a sandbox), the check and `open_servable_media` serve.
// The error says why.
[[nodiscard]] std::expected<ServedMedia, std::string> open_library_media(const std::filesystem::path& root,
                                                                         const std::filesystem::path& path);

// Tests only: opens beneath a folder answer ENOSYS, as where the system
// refuses them.
void refuse_openat2_for_testing(bool refuse);

// One media server: its listener, port, token and library root. The program
// has one for its whole life (`take_media_url`); tests make their own.
class MediaServer {
 public:
  // The token is read from `token_source` (32 bytes, written as 64
  // lower-case hex digits); tests name a missing file to see it fail.
  explicit MediaServer(std::filesystem::path token_source = "/dev/urandom");
  // Stops accepting, cuts the replies in progress short and joins its
  // workers.
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // Checks that the take is a video inside the library, starts the server on
  // first use and answers the take's URL. Errors: kTakeCannotPlay, the
  // system's text when no token can be made.
  [[nodiscard]] std::expected<std::string, std::string> take_media_url(const std::filesystem::path& library,
                                                                      std::string_view path);

  // The token, made once; the system's text when it cannot be read.
  [[nodiscard]] std::expected<std::string, std::string> player_token();

  // The port once listening, else 0.
  [[nodiscard]] std::uint16_t port() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The process's own server.
MediaServer& process_media_server();

// `take_media_url` of the process's server.
[[nodiscard]] std::expected<std::string, std::string> take_media_url(const std::filesystem::path& library,
                                                                    std::string_view path);

}  // namespace corv::desktop
