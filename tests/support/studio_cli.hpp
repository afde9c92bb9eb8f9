#pragma once
// The real `corvanta` program run through `invoke` against a fresh home
// folder, with the machine's own cloud variables blanked so that they cannot
// leak into a test.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/base/process.hpp"
#include "corv/test_support/temp_folder.hpp"

namespace corv::testing {

using Env = std::vector<std::pair<std::string, std::string>>;

// A JSON text of a string, for building arguments.
inline std::string json_text(std::string_view text) { return json::to_compact(std::string(text)); }

class StudioCli : public ::testing::Test {
 protected:
  struct Answer {
    int code = -1;
    std::string out;  // the answer's JSON, without the final line break
  };

  Answer invoke(std::string_view command, std::string args = "{}", const Env& extra = {}) {
    return answer_of(invocation(command, std::move(args), extra));
  }

  // The program's run that `invoke` makes, for a test that runs it otherwise
  // (as another user, say) and reads its answer with `answer_of`.
  process::Command invocation(std::string_view command, std::string args = "{}", const Env& extra = {}) const {
    Env env{{"CORVANTA_HOME", home_.string()},
            {"NO_COLOR", "1"},
            {"CORVANTA_S3_ENDPOINT", ""},
            {"CORVANTA_S3_BUCKET", ""},
            {"CORVANTA_S3_ACCESS_KEY_ID", ""},
            {"CORVANTA_S3_SECRET_ACCESS_KEY", ""},
            {"CORVANTA_S3_REGION", ""},
            {"CORVANTA_CA_FILE", ""}};
    for (const auto& [key, value] : extra) {
      std::erase_if(env, [&](const auto& kv) { return kv.first == key; });
      env.emplace_back(key, value);
    }
    return {.program = CORVANTA_BIN,
            .args = {"invoke", std::string(command), std::move(args)},
            .timeout = std::chrono::seconds(60),
            .env = std::move(env)};
  }

  Answer answer_of(const process::Command& cmd) {
    auto r = process::run(cmd);
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    if (!r) return {};
    EXPECT_EQ(r->err, "") << (cmd.args.size() >= 2 ? cmd.args.end()[-2] : cmd.program);  // the command's name
    std::string out = r->out;
    if (out.ends_with('\n')) out.pop_back();
    return {r->exit_code, std::move(out)};
  }

  test_support::TempFolder temp_{"corv-e2e"};
  std::filesystem::path home_ = temp_.path();
};

}  // namespace corv::testing
