/*
 * Tests the log filter parser against a table of texts. It also checks the stream sink's colour
 * choice by writing one warning line to a temporary file, a pipe and a pseudo-terminal, then
 * reading it back. Only the terminal with colour wanted should contain an escape byte.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corv/base/log.hpp"

namespace corv::log {
namespace {

TEST(LogFilter, ReadsLevelsAndTargets) {
  using spdlog::level::level_enum;
  struct Case {
    const char* text;
    bool valid;
    level_enum level;
    std::size_t targets;
  };
  // A targets-only filter keeps the default level, info, and a single invalid directive
  // invalidates the whole text.
  const Case cases[] = {
      {"debug", true, level_enum::debug, 0},
      {"warning", true, level_enum::warn, 0},
      {"corvanta_desktop_shell=trace,error", true, level_enum::err, 1},
      {"corvanta_desktop_shell=trace", true, level_enum::info, 1},
      {"loud", false, level_enum::info, 0},
      {"x=loud", false, level_enum::info, 0},
      {"=debug", false, level_enum::info, 0},
      {"", false, level_enum::info, 0},
  };
  for (const auto& c : cases) {
    auto f = parse_filter(c.text);
    ASSERT_EQ(f.has_value(), c.valid) << c.text;
    if (!f) continue;
    EXPECT_EQ(f->level, c.level) << c.text;
    EXPECT_EQ(f->targets.size(), c.targets) << c.text;
  }
}

// Where one warning line written through the sink ends up, read back.
struct Stream {
  std::FILE* writer = nullptr;
  int reader = -1;

  static Stream file() {
    std::FILE* f = std::tmpfile();
    // The duplicated descriptor reads the file apart from the stdio stream that writes it.
    return {f, f ? ::dup(::fileno(f)) : -1};
  }
  static Stream pipe() {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    return {::fdopen(fds[1], "w"), fds[0]};
  }
  static Stream terminal() {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
    // The log writes to the slave side, and the master end reads what reaches the terminal.
    std::FILE* slave = std::fopen(::ptsname(master), "w");
    return {slave, master};
  }

  std::string read_back() {
    std::string out;
    // This rewinds the temporary file; a pipe or a terminal cannot seek and fails with ESPIPE,
    // which is allowed.
    if (::lseek(reader, 0, SEEK_SET) != 0 && errno != ESPIPE) return out;
    char buffer[4096];
    // What was written is there already; the deadline only keeps a fault from hanging the test.
    pollfd p{reader, POLLIN, 0};
    // Waits up to 30 s until a newline has arrived, then takes only what is already readable.
    while (::poll(&p, 1, out.find('\n') == std::string::npos ? 30000 : 0) == 1 && (p.revents & POLLIN)) {
      auto n = ::read(reader, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  ~Stream() {
    if (writer) std::fclose(writer);
    if (reader >= 0) ::close(reader);
  }
};

TEST(LogSink, ColoursLevelsOnlyOnATerminal) {
  struct Case {
    const char* name;
    Stream (*open)();
    bool colour_wanted;
    bool coloured;
  };
  const Case cases[] = {
      {"file", &Stream::file, true, false},
      {"pipe", &Stream::pipe, true, false},
      {"terminal", &Stream::terminal, true, true},
      {"terminal under NO_COLOR", &Stream::terminal, false, false},
  };
  for (const auto& c : cases) {
    Stream stream = c.open();
    ASSERT_TRUE(stream.writer && stream.reader >= 0) << c.name << ": " << std::strerror(errno);
    spdlog::logger logger("corvanta_log_test", stream_sink(stream.writer, c.colour_wanted));
    logger.warn("disk nearly full");
    // Flushing pushes the stdio buffer out so that read_back sees the line.
    logger.flush();
    auto text = stream.read_back();
    EXPECT_NE(text.find(" corvanta_log_test: disk nearly full"), std::string::npos) << c.name << ": " << text;
    // The escape byte starts ANSI colour codes, so its presence shows whether the sink coloured
    // the level.
    EXPECT_EQ(text.find('\x1b') != std::string::npos, c.coloured) << c.name << ": " << text;
  }
}

}  // namespace
}  // namespace corv::log
