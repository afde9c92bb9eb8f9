// The loopback media server of a running `corvanta repl` against Debian's
// nginx (Debian's nginx, sendfile on) serving the same 500 MiB take from the same
// folder, in one run:
//   - whole-file throughput (one download at a time);
//   - random 64 KiB ranges at concurrency 1, 8 and 32: requests per second
//     and p99 latency.
// Our server closes every connection after its reply, as the web view's
// player expects; nginx runs with keep-alive off so that both pay one
// connection per request. The client is a small libcurl loop per thread.
// The two servers take turns, round by round, each round starting with the
// other one; each row gives the median of its rounds (the p99 latency is
// taken over all requests of all rounds).
//
// Target: at least 0.8x nginx on every row, and the program's thread count
// back to its baseline after each row.

#include <curl/curl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/repl_session.hpp"
#include "corv/base/json.hpp"

// Passed to posix_spawnp, so nginx starts with the same environment as the bench.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// 500 << 20 is 524,288,000 bytes. make_folder writes it in 1 MiB blocks, so the take is exactly
// 500 blocks.
constexpr std::uint64_t kTakeBytes = 500ull << 20;
// 64 << 10 is 65,536 bytes. A range request counts as good only when exactly this many body bytes
// come back with status 206.
constexpr long kRangeBytes = 64 << 10;
constexpr int kRangeRounds = 12;
// Each concurrency row runs 12 rounds of one 250 ms slice per server, so it takes about 12 × 2 ×
// 250 ms = 6 s, plus thread start-up and the last requests finishing after the deadline.
constexpr auto kRangeSlice = std::chrono::milliseconds(250);
// With 5 rounds, ours goes first in rounds 0, 2 and 4, and nginx goes first in rounds 1 and 3.
constexpr int kWholeRounds = 5;

// home becomes the shell's CORVANTA_HOME, library is nginx's root, and take is the one file that
// both servers serve.
struct Folder {
  std::filesystem::path home;
  std::filesystem::path library;
  std::filesystem::path take;
};

Folder make_folder() {
  Folder f;
  f.home = std::filesystem::temp_directory_path() / fmt::format("corv-media-bench-{}", ::getpid());
  f.library = f.home / ".corvanta";  // the library folder when the settings name none
  f.take = f.library / "take.mp4";
  // Clears whatever an earlier run with the same pid left behind before the folders are made
  // again.
  std::filesystem::remove_all(f.home);
  std::filesystem::create_directories(f.library);
  // perms::all without others_write is 0777 & ~0002, so both folders end up 0775.
  std::filesystem::permissions(f.home, std::filesystem::perms::all & ~std::filesystem::perms::others_write);
  std::filesystem::permissions(f.library, std::filesystem::perms::all & ~std::filesystem::perms::others_write);
  // The fixed seed makes the take's bytes the same in every run. Each 64-bit draw is cut to its
  // low 8 bits by the cast.
  std::mt19937_64 random(42);
  std::string block(1 << 20, '\0');
  for (auto& c : block) c = static_cast<char>(random());
  std::ofstream out(f.take, std::ios::binary);
  // The one random block is written over and over until 500 MiB is reached.
  for (std::uint64_t written = 0; written < kTakeBytes; written += block.size()) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  return f;
}

// Binding port 0 on loopback lets the kernel pick a free port. getsockname reads it back, and the
// socket is closed so nginx can listen there.
std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// nginx in the foreground with its own configuration, ended with the bench.
class Nginx {
 public:
  // Writes nginx.conf under home/nginx, spawns nginx in its own process group, and then polls the
  // port until a connect succeeds.
  bool start(const Folder& f, std::uint16_t port) {
    auto dir = f.home / "nginx";
    std::filesystem::create_directories(dir);
    auto conf = dir / "nginx.conf";
    // daemon off keeps the spawned process as the master, so pid_ stays the one to wait for.
    // keepalive_timeout 0 ends every connection after one reply. The doubled braces are fmt
    // escapes for nginx's literal braces.
    std::ofstream(conf) << fmt::format(R"(daemon off;
{user}
worker_processes auto;
pid {dir}/nginx.pid;
error_log {dir}/error.log;
events {{ worker_connections 4096; }}
http {{
  access_log off;
  sendfile on;
  keepalive_timeout 0;
  types {{ video/mp4 mp4; }}
  client_body_temp_path {dir}/body;
  server {{
    listen 127.0.0.1:{port};
    root {root};
  }}
}}
)",
                                       fmt::arg("user", ::geteuid() == 0 ? "user root;" : ""),
                                       fmt::arg("dir", dir.string()), fmt::arg("port", port),
                                       fmt::arg("root", f.library.string()));
    std::string program = "nginx";
    // A later entry wins when both paths exist. With neither, posix_spawnp searches PATH for
    // "nginx".
    for (const char* known : {"/usr/sbin/nginx", "/sbin/nginx"})
      if (std::filesystem::exists(known)) program = known;
    std::vector<std::string> args{program, "-p", dir.string(), "-c", conf.string()};
    std::vector<char*> argv;
    // argv points into the strings in args, so args must stay alive through the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    ::posix_spawnattr_setpgroup(&attr, 0);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    int rc = ::posix_spawnp(&pid_, argv[0], nullptr, &attr, argv.data(), environ);
    ::posix_spawnattr_destroy(&attr);
    if (rc != 0) {
      // Resetting pid_ to -1 makes the destructor skip the kill and the wait.
      pid_ = -1;
      return false;
    }
    // 200 tries 25 ms apart allow nginx about 5 s to start listening.
    for (int i = 0; i < 200; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(port);
      bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(fd);
      if (up) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  // Ends the whole process group with SIGTERM, then reaps the master.
  ~Nginx() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = -1;
};

// This is the libcurl write callback. It counts the body bytes into the uint64_t behind `total`
// and keeps nothing. Returning the full size*count is what lets libcurl carry on with the
// transfer.
std::size_t discard(char*, std::size_t size, std::size_t count, void* total) {
  *static_cast<std::uint64_t*>(total) += size * count;
  return size * count;
}

// One transfer; the bytes of the body, or 0 when it failed.
struct Client {
  // One easy handle is reused for every fetch of this Client and freed in the destructor.
  CURL* curl = curl_easy_init();
  std::uint64_t got = 0;
  Client() {
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
    // NOSIGNAL keeps libcurl's timeout handling off signals, which is needed with many client
    // threads. FORBID_REUSE makes every request open a fresh connection, matching both servers.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  }
  ~Client() { curl_easy_cleanup(curl); }
  std::string last_failure;
  // A null range clears any earlier range, which gives a whole download. A transport error or a
  // status other than expected_status returns 0 and records the reason in last_failure.
  std::uint64_t fetch(const std::string& url, const char* range, long expected_status) {
    got = 0;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_RANGE, range);
    long status = 0;
    if (auto rc = curl_easy_perform(curl); rc != CURLE_OK) {
      last_failure = curl_easy_strerror(rc);
      return 0;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != expected_status) last_failure = fmt::format("status {}", status);
    return status == expected_status ? got : 0;
  }
};

struct Server {
  const char* name;
  std::string url;
  // main only ever counts the shell's threads. The nginx entry is never passed to thread_count.
  pid_t pid;  // whose threads are counted; -1 for none
};

// Parses the number after "Threads:" in /proc/<pid>/status; stoi skips the leading whitespace.
// Returns -1 when the file cannot be read or has no such line.
int thread_count(pid_t pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  return -1;
}

// Waits up to 5 s for the thread count to come back; the count reached.
int settle_threads(pid_t pid, int baseline) {
  int now = thread_count(pid);
  // Up to 250 checks 20 ms apart. The loop stops early once the count equals baseline, and
  // whatever count it ends on is returned, equal or not.
  for (int i = 0; i < 250 && now != baseline; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    now = thread_count(pid);
  }
  return now;
}

// Works on a copy of the values. An even count averages the two middle values, so {1,2,3,4} gives
// 2.5; an empty vector gives 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::ranges::sort(v);
  auto n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct WholeResult {
  std::vector<double> mib_per_s;  // one per round
  int failures = 0;
};

// One download of the whole take, its speed added to `r`.
void whole_file(const Server& s, WholeResult& r) {
  Client client;
  // The Client is made before the clock starts, so only the transfer, including its connect, is
  // timed.
  auto start = Clock::now();
  auto bytes = client.fetch(s.url, nullptr, 200);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // A short or failed download adds a failure and no speed, so it never enters the median.
  if (bytes != kTakeBytes) {
    ++r.failures;
    return;
  }
  // The speed is bytes / 2^20 / seconds; for example, 500 MiB in 0.5 s is 1000 MiB/s.
  r.mib_per_s.push_back(static_cast<double>(bytes) / (1 << 20) / seconds);
}

struct RangeResult {
  std::vector<double> per_second_of_round;
  std::vector<double> latencies_ms;
  std::uint64_t failures = 0;

  double per_second() const { return median(per_second_of_round); }
  double p99_ms() {
    if (latencies_ms.empty()) return 0;
    // Uses the nearest rank at or below: for 1000 latencies the index is floor(999 × 0.99) = 989.
    // nth_element reorders latencies_ms, which is why p99_ms is not const.
    auto at = static_cast<std::size_t>(static_cast<double>(latencies_ms.size() - 1) * 0.99);
    std::nth_element(latencies_ms.begin(), latencies_ms.begin() + static_cast<std::ptrdiff_t>(at), latencies_ms.end());
    return latencies_ms[at];
  }
};

// One slice of random 64 KiB ranges from `concurrency` clients, added to `r`.
void range_slice(const Server& s, int concurrency, Clock::duration length, RangeResult& r) {
  // Each thread appends only to its own vector, so no lock is needed. The vectors are merged into
  // r after the join.
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(concurrency));
  std::atomic<std::uint64_t> failures{0};
  auto start = Clock::now();
  auto deadline = start + length;
  std::vector<std::thread> threads;
  for (int t = 0; t < concurrency; ++t) {
    // Captures everything by reference and t by value, so each thread knows its own slot.
    threads.emplace_back([&, t] {
      Client client;
      // Each thread seeds separately from random_device, so the threads request different offsets.
      std::random_device seed;
      std::mt19937_64 random(seed());
      // The largest first byte is kTakeBytes - 65,536, so the last requested byte never passes the
      // end of the take.
      std::uniform_int_distribution<std::uint64_t> offset(0, kTakeBytes - kRangeBytes);
      auto& mine = latencies[static_cast<std::size_t>(t)];
      while (Clock::now() < deadline) {
        std::uint64_t first = offset(random);
        // HTTP ranges are inclusive at both ends: first = 0 gives "0-65535", which is 65,536
        // bytes.
        auto range = fmt::format("{}-{}", first, first + kRangeBytes - 1);
        auto begin = Clock::now();
        auto bytes = client.fetch(s.url, range.c_str(), 206);
        // Failed requests still add a latency, so they count toward requests per second and the
        // p99.
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        if (bytes != static_cast<std::uint64_t>(kRangeBytes)) {
          // Only the first failure of the slice is printed. Every failure is still counted.
          if (failures++ == 0) fmt::print("  a failure on {}: {}\n", s.name, client.last_failure);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  // The time is taken after the join, so it includes the requests still running when the deadline
  // passed.
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::size_t requests = 0;
  for (auto& l : latencies) {
    requests += l.size();
    r.latencies_ms.insert(r.latencies_ms.end(), l.begin(), l.end());
  }
  r.per_second_of_round.push_back(static_cast<double>(requests) / seconds);
  r.failures += failures;
}

// Both servers in alternating slices, so that whatever else the machine
// runs weighs on both alike.
std::pair<RangeResult, RangeResult> random_ranges(const Server& ours, const Server& theirs, int concurrency) {
  RangeResult a;
  RangeResult b;
  // Even rounds start with ours and odd rounds with nginx, so with 12 rounds each server goes
  // first 6 times.
  for (int round = 0; round < kRangeRounds; ++round) {
    if (round % 2 == 0) {
      range_slice(ours, concurrency, kRangeSlice, a);
      range_slice(theirs, concurrency, kRangeSlice, b);
    } else {
      range_slice(theirs, concurrency, kRangeSlice, b);
      range_slice(ours, concurrency, kRangeSlice, a);
    }
  }
  return {std::move(a), std::move(b)};
}

// Applied both to requests-per-second ratios and to p99 ratios, which main orients so that above 1
// favours ours.
std::string verdict(double ratio) { return ratio >= 0.8 ? "ok" : "BELOW TARGET"; }

}  // namespace

int main() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  fmt::print("media server bench: making a {} MiB take\n", kTakeBytes >> 20);
  Folder folder = make_folder();
  int code = 0;
  {
    // CORVANTA_HOME points the shell at the bench's folder, so its default library folder is the
    // one nginx serves.
    auto repl = corv::testing::ReplSession::start(CORVANTA_BIN, {{"CORVANTA_HOME", folder.home.string()}, {"NO_COLOR", "1"}});
    Nginx nginx;
    std::uint16_t nginx_port = free_port();
    if (!repl) {
      fmt::print("media server bench: {}\n", repl.error());
      code = 1;
    } else if (!nginx.start(folder, nginx_port)) {
      fmt::print("media server bench: nginx did not start (install nginx; see scripts/setup.sh)\n");
      code = 1;
    } else {
      // The path is JSON-encoded before it is put into the request, so the shell gets a proper
      // JSON string.
      auto line = repl->call("take_media_url", fmt::format(R"({{"path":{}}})", corv::json::to_compact(folder.take.string())));
      auto answer = corv::json::parse(line);
      // A failed parse or a missing or non-string "value" leaves url null, and the bench stops
      // with code 1.
      const std::string* url = answer ? (*answer)["value"].as_string() : nullptr;
      if (url == nullptr) {
        fmt::print("media server bench: take_media_url answered {}\n", line);
        code = 1;
      } else {
        Server ours{"corvanta", *url, repl->pid()};
        Server theirs{"nginx", fmt::format("http://127.0.0.1:{}/take.mp4", nginx_port), -1};
        // Every "threads after" figure is compared with this count, taken before any request has
        // been made.
        int baseline = thread_count(ours.pid);
        fmt::print("corvanta threads at the start: {}\n\n", baseline);
        fmt::print("medians of {} rounds of whole downloads, {} rounds of {} ms of ranges; target: ratio at least "
                   "0.8\n",
                   kWholeRounds, kRangeRounds, kRangeSlice.count());
        fmt::print("{:<26} {:>14} {:>14} {:>8}  {}\n", "row", "corvanta", "nginx", "ratio", "threads after");

        WholeResult ours_whole;
        WholeResult their_whole;
        // One untimed download each first: the take into the page cache.
        WholeResult warm;
        // Both warm-up results go into one throwaway WholeResult that is never printed.
        whole_file(ours, warm);
        whole_file(theirs, warm);
        for (int round = 0; round < kWholeRounds; ++round) {
          if (round % 2 == 0) {
            whole_file(ours, ours_whole);
            whole_file(theirs, their_whole);
          } else {
            whole_file(theirs, their_whole);
            whole_file(ours, ours_whole);
          }
        }
        // Waits up to 5 s for the shell's thread count to fall back to the baseline after the row.
        int after = settle_threads(ours.pid, baseline);
        double our_speed = median(ours_whole.mib_per_s), their_speed = median(their_whole.mib_per_s);
        // If nginx produced no speed, the ratio is 0, which prints as BELOW TARGET.
        double ratio = their_speed > 0 ? our_speed / their_speed : 0;
        fmt::print("{:<26} {:>10.0f} MiB/s {:>8.0f} MiB/s {:>8.2f}  {} ({})\n", "whole file", our_speed, their_speed,
                   ratio, after, verdict(ratio));
        if (ours_whole.failures + their_whole.failures > 0)
          fmt::print("  failed downloads: corvanta {}, nginx {}\n", ours_whole.failures, their_whole.failures);

        // random_ranges runs both servers at this concurrency before the thread count is checked.
        for (int concurrency : {1, 8, 32}) {
          auto [our_ranges, their_ranges] = random_ranges(ours, theirs, concurrency);
          after = settle_threads(ours.pid, baseline);
          double rps = our_ranges.per_second() / their_ranges.per_second();
          double our_p99 = our_ranges.p99_ms();
          double their_p99 = their_ranges.p99_ms();
          // The ratio is flipped so that, as in the other rows, above 1 favours ours; for example,
          // nginx 2 ms against ours 1 ms gives 2.00.
          double p99 = their_p99 / our_p99;  // above 1: ours is faster
          fmt::print("{:<26} {:>10.0f} /s {:>11.0f} /s {:>8.2f}  {} ({})\n",
                     fmt::format("64 KiB ranges x{} req/s", concurrency), our_ranges.per_second(),
                     their_ranges.per_second(), rps, after, verdict(rps));
          fmt::print("{:<26} {:>10.3f} ms {:>11.3f} ms {:>8.2f}  ({}; ratio is nginx / ours)\n",
                     fmt::format("64 KiB ranges x{} p99", concurrency), our_p99, their_p99, p99, verdict(p99));
          if (our_ranges.failures + their_ranges.failures > 0)
            fmt::print("  failed requests: corvanta {} of {}, nginx {} of {}\n", our_ranges.failures,
                       our_ranges.latencies_ms.size(), their_ranges.failures, their_ranges.latencies_ms.size());
        }
        fmt::print("\ncorvanta threads at the end: {} (baseline {})\n", settle_threads(ours.pid, baseline), baseline);
      }
    }
  }
  // Removed only after the block above has ended, so the shell and nginx are already gone by then.
  std::filesystem::remove_all(folder.home);
  curl_global_cleanup();
  return code;
}
