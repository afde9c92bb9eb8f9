#pragma once
// What the take and editor tests through `corvanta invoke` share: lavfi takes
// made by Debian's ffmpeg, a search path holding only the system's programs
// and the test's stand-ins, and answers read as JSON or as "error: " and the
// sentence.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corv/base/fs.hpp"
#include "corv/base/process.hpp"
#include "../support/studio_cli.hpp"

namespace corv::testing {

namespace fs = std::filesystem;

// Makes media files from lavfi sources; the arguments go between the inputs
// and the output.
inline void make_media(const fs::path& out, std::vector<std::string> args) {
  fs::create_directories(out.parent_path());
  std::vector<std::string> all{"-y", "-hide_banner", "-loglevel", "error"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back("file:" + out.string());
  auto r = process::run({.program = "ffmpeg", .args = all, .timeout = std::chrono::seconds(120)});
  ASSERT_TRUE(r && r->success()) << (r ? r->err : r.error());
}

inline std::vector<std::string> picture_and_tone(std::string_view seconds) {
  return {"-f", "lavfi", "-i", fmt::format("testsrc=size=160x120:rate=10:duration={}", seconds),
          "-f", "lavfi", "-i", fmt::format("sine=frequency=440:duration={}", seconds),
          "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest"};
}

// A stand-in whisper-cli: writes form A of the transcriber output where "-of" says.
inline constexpr std::string_view kWhisperCli = R"(while [ $# -gt 0 ]; do [ "$1" = -of ] && base=$2; shift; done
printf '{"transcription":[{"offsets":{"from":0,"to":2500},"text":" Hello there "},{"offsets":{"from":2500,"to":3000},"text":"bye"}]}' > "$base.json")";

class EditorCli : public StudioCli {
 protected:
  void SetUp() override {
    StudioCli::SetUp();
    fs::create_directories(home_ / "bin");
    take_ = home_ / "takes" / "take.mp4";
  }

  // Only the system's programs on the search path, and this test's stand-ins.
  Env env(Env extra = {}) {
    Env e{{"PATH", (home_ / "bin").string() + ":/usr/bin:/bin"},
          {"FFMPEG_PATH", ""},
          {"WHISPER_PATH", ""},
          {"CORVANTA_WHISPER_MODEL", ""},
          {"XAI_API_KEY", ""}};
    for (auto& kv : extra) {
      std::erase_if(e, [&](const auto& old) { return old.first == kv.first; });
      e.push_back(std::move(kv));
    }
    return e;
  }

  // The answer, or "error: " and the sentence.
  std::string call(std::string_view command, std::string args, Env extra = {}) {
    auto a = invoke(command, std::move(args), env(std::move(extra)));
    if (a.code == 0) return a.out;
    auto sentence = json::from_text<std::string>(a.out);
    return "error: " + (sentence ? *sentence : a.out);
  }
  json::Value value(std::string_view command, std::string args, Env extra = {}) {
    auto out = call(command, std::move(args), std::move(extra));
    auto v = json::parse(out);
    EXPECT_TRUE(v && !out.starts_with("error:")) << command << ": " << out;
    return v ? *v : json::Value();
  }
  json::Value editor(const fs::path& take, std::string_view action, std::string_view payload = "{}", Env extra = {}) {
    return value("editor_take", editor_args(take, action, payload), std::move(extra));
  }
  static std::string editor_args(const fs::path& take, std::string_view action, std::string_view payload) {
    return fmt::format(R"({{"path":{},"action":{},"payload":{}}})", json_text(take.string()), json_text(action),
                       payload);
  }

  // A stand-in program on this test's search path.
  fs::path program(std::string_view name, std::string_view body) {
    auto path = home_ / "bin" / std::string(name);
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }

  fs::path take_;
};

inline std::uint64_t u64(const json::Value& v) { return v.as_u64().value_or(999999999); }
inline std::string str(const json::Value& v) { return v.as_string() ? *v.as_string() : "<not text>"; }
inline std::string clips_of(const json::Value& view) { return json::to_compact(view["clips"]); }
// Item i of a list member; null when there is none.
inline const json::Value& item(const json::Value& v, std::size_t i) {
  static const json::Value none;
  const auto* list = v.as_array();
  return list && i < list->size() ? (*list)[i] : none;
}

}  // namespace corv::testing
