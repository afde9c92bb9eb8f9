/*
 * Tests the sign-in flow with a script named after the browser opener, put first on PATH, that
 * appends each address it is given to a file. The tests read the opened addresses and their
 * states, check which callback links are accepted and that each is accepted only once, and check
 * that deep-link events with a bad entry and pages without https are refused.
 */
#include "corv/publish/sign_in.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <thread>

#include "corv/base/fs.hpp"
#include "corv/ipc/task_runtime.hpp"
#include "corv/test_support/scoped_env.hpp"
#include "corv/test_support/temp_folder.hpp"
#include "corv/ipc/null_app_for_tests.hpp"

namespace corv::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stand-in browser opener that notes each page it was asked to open.
    fs::create_directories(home_ / "bin");
    // The script writes its first argument on a line of its own. The owner-only mode includes
    // execute, so the script can be run.
    std::ofstream(home_ / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << (home_ / "opened").string()
                                              << "\"\n";
    fs::permissions(home_ / "bin" / "xdg-open", fs::perms::owner_all);
    // The script's folder goes first on PATH, so it is found before any installed opener.
    path_.emplace("PATH", (home_ / "bin").string() + ":" + std::getenv("PATH"));
  }

  // The state of the n-th page opened (from 1).
  std::string opened_state(std::size_t n) const {
    // The opener runs detached, so the file is polled every 20 ms for up to 250 tries, about 5 s.
    // An empty string means the file never reached n lines. The state is everything after
    // "state=", which is six characters long.
    for (int i = 0; i < 250; ++i) {
      auto text = read_file(home_ / "opened").value_or("");
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= n) {
        std::size_t at = 0;
        for (std::size_t k = 1; k < n; ++k) at = text.find('\n', at) + 1;
        auto line = text.substr(at, text.find('\n', at) - at);
        return line.substr(line.find("state=") + 6);
      }
      std::this_thread::sleep_for(20ms);
    }
    return "";
  }

  std::string pending() { return session_.sign_in.copy().state.value_or("<none>"); }

  test_support::TempFolder temp_{"corv-sign-in"};
  fs::path home_ = temp_.path();
  std::optional<test_support::ScopedEnv> path_;
  AppSession session_{desktop::AppPaths::under("/nowhere"), desktop::StudioState{}, "/nowhere", std::nullopt,
                      desktop::ServiceAddresses{.share = "https://share.test"}};
};

TEST_F(SignIn, OnlyTheLatestSignInsStateIsAcceptedAndOnlyOnce) {
  // The first call uses the session's share address. The second replaces the pending state with
  // its own.
  ASSERT_TRUE(begin_desktop_auth(session_, std::nullopt));
  std::string first = opened_state(1);
  ASSERT_TRUE(begin_desktop_auth(session_, " https://other.test// "));
  std::string second = opened_state(2);
  EXPECT_EQ(first.size(), 32u);
  // 32 hex characters: the 16 random bytes of random_state.
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first, second);
  EXPECT_EQ(read_file(home_ / "opened").value_or(""),
            "https://share.test/auth/desktop-login?state=" + first + "\nhttps://other.test/auth/desktop-login?state=" +
                second + "\n");
  // The base is kept as it was given, trailing "/" and all.
  EXPECT_EQ(session_.sign_in.copy().base, "https://other.test//");

  auto link = [](std::string_view rest) { return "brightquarry://auth?" + std::string(rest); };
  // The first state was replaced, so its link is refused. The second is accepted, with the token
  // exactly as sent, and refused when replayed.
  EXPECT_FALSE(read_sign_in_callback(session_, link("token=t&state=" + first)));
  EXPECT_EQ(read_sign_in_callback(session_, link("state=" + second + "&token=t%2B1")).value_or("-"), "t%2B1");
  EXPECT_FALSE(read_sign_in_callback(session_, link("state=" + second + "&token=t%2B1"))) << "replayed";
  EXPECT_EQ(pending(), "<none>");
}

TEST_F(SignIn, CallbackLinksAreReadStrictly) {
  const std::string state = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string link;
    std::optional<std::string> token;  // none: refused, and the pending state stays
  };
  // Refused: the scheme in capitals, a longer or different path, a missing state, an empty token
  // and a state one character short. Accepted: a later token overriding an earlier one, and a
  // value keeping its own "=" after a piece with no "=" is skipped.
  const Case cases[] = {
      {"BRIGHTQUARRY://auth?token=t&state=" + state, std::nullopt},
      {"brightquarry://authx?token=t&state=" + state, std::nullopt},
      {"brightquarry://other?token=t&state=" + state, std::nullopt},
      {"brightquarry://auth?token=t", std::nullopt},
      {"brightquarry://auth?token=&state=" + state, std::nullopt},
      {"brightquarry://auth?token=t&state=" + state.substr(1), std::nullopt},
      {"brightquarry://auth?token=t&state=" + state + "&token=later", "later"},
      {"brightquarry://auth?junk&token=a=b&x=1&state=" + state, "a=b"},
  };
  for (const auto& c : cases) {
    // The state is set afresh for each case, since an accepted link clears it.
    session_.sign_in.with([&](PendingSignIn& p) { p.state = state; });
    EXPECT_EQ(read_sign_in_callback(session_, c.link), c.token) << c.link;
    EXPECT_EQ(pending(), c.token ? "<none>" : state) << c.link;
  }
}

TEST_F(SignIn, AnEventWithSomethingThatIsNoLinkIsDroppedWhole) {
  const std::string state = "0123456789abcdef0123456789abcdef";
  NullApp app;
  TaskRuntime tasks(1, 1);
  CommandContext context{session_, app, tasks};
  const std::string good = "brightquarry://auth?token=t&state=" + state;
  // An array holding a number, an array holding text that is no link, an empty array and a bare
  // string that is not an array: none may touch the pending state.
  for (const json::Value& payload :
       {json::Value(json::Value::Array{json::Value(good), json::Value(5)}),
        json::Value(json::Value::Array{json::Value(good), json::Value("not a link")}),
        json::Value(json::Value::Array{}), json::Value(good)}) {
    session_.sign_in.with([&](PendingSignIn& p) { p.state = state; });
    on_auth_deep_link(context, payload);
    EXPECT_EQ(pending(), state) << json::to_compact(payload);
  }
  // Waits for any blocking task before the runtime and the context go away.
  tasks.join();
}

TEST_F(SignIn, OnlyHttpsPagesAreOpened) {
  // Plain http, a scheme with no host, a file address and an address starting with "-" are all
  // refused with the same text.
  for (const char* base : {"http://share.example", "https://", "https:", "file:///etc/passwd", "-https://x"}) {
    auto r = begin_desktop_auth(session_, std::string(base));
    EXPECT_EQ(r ? "<opened>" : r.error(), "The sign-in page needs an https address.") << base;
  }
  // Refusals come before the state is stored, so nothing is pending.
  EXPECT_EQ(pending(), "<none>");
  // Plain http is let through for localhost.
  EXPECT_TRUE(begin_desktop_auth(session_, std::string("http://localhost:3000")));
}

}  // namespace
}  // namespace corv::shell
