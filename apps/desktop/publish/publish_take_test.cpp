/*
 * Drives publish_take with a fake sender and a fake media side in a temporary home, checking the
 * order of its steps. The destination and credential file come first, then missing credentials,
 * then the take, clips and render, and only then the upload. The fixture records every render
 * request and can make the probe or the render fail. outcome_text flattens a result into
 * destination|state|detail, or into its error.
 */
#include "corv/publish/publish_take.hpp"

#include <gtest/gtest.h>

#include "corv/publish/publish_credentials.hpp"
#include "corv/net/fake_sender_for_tests.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using project::TimelineClip;
using testing::FakeSender;
using testing::reply;

class PublishTake : public testing::HomeTest {
 protected:
  // A media side whose probe gives `duration_` and whose render notes what
  // it was asked and writes a small export.
  TakeExport media() {
    return TakeExport{
        .probe_duration = [this](const std::filesystem::path&) -> std::expected<std::uint64_t, std::string> {
          // Setting duration_ to nullopt makes the probe fail, which publish_take treats as an
          // unknown length of 0.
          if (!duration_) return std::unexpected(std::string("unreadable"));
          return *duration_;
        },
        .render = [this](const std::filesystem::path& take, const std::vector<TimelineClip>& clips,
                         const std::filesystem::path& output) -> std::expected<void, std::string> {
          // Recorded before any failure, so a test can see what was asked even when render_error_
          // makes the render fail.
          rendered_.push_back({take, clips, output});
          if (render_error_) return std::unexpected(*render_error_);
          // These are the bytes the YouTube test expects as the upload body.
          write(output, "exported");
          return {};
        },
    };
  }

  std::expected<PublishOutcome, std::string> publish(std::string_view path, std::string_view destination,
                                                     std::vector<TimelineClip> clips = {}) {
    // A fresh EnvironmentValues is built from environment_ on every call, so changing environment_
    // between calls takes effect.
    return publish_take({.send = fake_.sender(), .addresses = {}, .environment = EnvironmentValues(environment_)},
                        media(), data(), path, destination, std::move(clips));
  }

  void store_all() {
    // The seven fields in positional order: three YouTube values, then four X values.
    ASSERT_TRUE(save_stored_credentials(publish_credentials_path(data()),
                                        {"yid", "ysecret", "yrefresh", "xkey", "xsecret", "xtoken", "xtokensecret"}));
  }

  struct Render {
    std::filesystem::path take;
    std::vector<TimelineClip> clips;
    std::filesystem::path output;
  };
  std::optional<std::uint64_t> duration_ = 5000;
  std::optional<std::string> render_error_;
  std::vector<Render> rendered_;
  // Any request a test did not plan for gets a 500, so an unexpected upload fails instead of
  // seeming to work.
  FakeSender fake_{[](std::size_t, const testing::SentRequest&) { return reply(500, "not expected"); }};
  EnvironmentValues::Values environment_;  // the variables the studio started with
};

std::string outcome_text(const std::expected<PublishOutcome, std::string>& o) {
  if (!o) return "error: " + o.error();
  return o->destination + "|" + o->state + "|" + o->detail;
}

TEST_F(PublishTake, MissingCredentialsBlockBeforeTheTakeIsLookedAt) {
  // With no file and no variables, all four X names are listed, in order.
  EXPECT_EQ(outcome_text(publish("/no/such/take.mov", "x")),
            "x|blocked|Direct X upload is blocked. Set CORVANTA_X_API_KEY, CORVANTA_X_API_SECRET, "
            "CORVANTA_X_ACCESS_TOKEN, CORVANTA_X_ACCESS_TOKEN_SECRET on this computer. Nothing was posted.");
  ASSERT_TRUE(save_stored_credentials(publish_credentials_path(data()), {.youtube_client_id = "id",
                                                                         .youtube_client_secret = "secret"}));
  // With two YouTube values stored, only the refresh token is missing, and the padded mixed-case
  // destination still counts as YouTube.
  EXPECT_EQ(outcome_text(publish("/no/such/take.mov", " YouTube\t")),
            "youtube|blocked|Direct YouTube upload is blocked. Set CORVANTA_YOUTUBE_REFRESH_TOKEN on this computer. "
            "Nothing was posted.");
  // A variable fills the gap; the environment counts here.
  environment_["CORVANTA_YOUTUBE_REFRESH_TOKEN"] = " from-env ";
  // Once the credentials are complete, the next step is the take itself, which fails before any
  // render or request.
  EXPECT_EQ(outcome_text(publish("/no/such/take.mov", "youtube")), "error: that take is not on disk");
  EXPECT_TRUE(rendered_.empty());
  EXPECT_TRUE(fake_.sent.empty());
}

TEST_F(PublishTake, DestinationAndCredentialFileComeFirst) {
  // Destinations other than YouTube or X fail before the credential file is read.
  for (const char* destination : {"", "  ", "tiktok", "you tube"})
    EXPECT_EQ(outcome_text(publish("/x.mov", destination)), "error: choose YouTube or X") << destination;
  // A damaged file stops both, even with every variable set.
  environment_ = {{"CORVANTA_X_API_KEY", "k"},
                  {"CORVANTA_X_API_SECRET", "s"},
                  {"CORVANTA_X_ACCESS_TOKEN", "t"},
                  {"CORVANTA_X_ACCESS_TOKEN_SECRET", "u"}};
  write(publish_credentials_path(data()), R"({"xApiKey": null})");
  for (const char* destination : {"x", "youtube"})
    EXPECT_TRUE(outcome_text(publish("/x.mov", destination))
                    .starts_with("error: publish-credentials.json is damaged and was not replaced: "))
        << destination;
}

TEST_F(PublishTake, TheWholeTakeOrTheCheckedClipsAreRenderedBesideIt) {
  store_all();
  write(home_ / "takes" / "my-first-take.mov", "take");
  const auto take = (home_ / "takes" / "my-first-take.mov").string();
  // render_error_ makes every run stop right after rendering, so the cases check the clips that
  // reached the render without any upload.
  render_error_ = "ffmpeg could not encode";

  struct Case {
    const char* what;
    std::optional<std::uint64_t> duration;
    std::vector<TimelineClip> clips;
    std::string outcome;
    std::vector<TimelineClip> rendered;  // empty: nothing rendered
  };
  // A known length gives one clip-1 from 0 to that length. An unknown length gives a 1 ms clip and
  // lets a clip end anywhere. Chosen clips keep their order, and clips failing the checks never
  // reach the render.
  const Case cases[] = {
      {"whole take", 5000, {}, "error: ffmpeg could not encode", {{"clip-1", 0, 5000}}},
      {"length unknown", std::nullopt, {}, "error: ffmpeg could not encode", {{"clip-1", 0, 1}}},
      {"length unknown skips the end check", std::nullopt, {{"a", 0, 99999}}, "error: ffmpeg could not encode",
       {{"a", 0, 99999}}},
      {"chosen clips in order", 5000, {{"b", 3000, 4000}, {"a", 0, 1000}}, "error: ffmpeg could not encode",
       {{"b", 3000, 4000}, {"a", 0, 1000}}},
      {"past the end", 5000, {{"a", 0, 6000}}, "error: a clip cannot run past the end of the take (5000 ms)", {}},
      {"no id", 5000, {{" ", 0, 10}}, "error: a clip needs an id", {}},
      {"backwards", 5000, {{"a", 10, 10}}, "error: a clip has to end after it starts", {}},
  };
  for (const auto& c : cases) {
    rendered_.clear();
    duration_ = c.duration;
    EXPECT_EQ(outcome_text(publish(take, "x", c.clips)), c.outcome) << c.what;
    if (c.rendered.empty()) {
      EXPECT_TRUE(rendered_.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(rendered_.size(), 1u) << c.what;
    EXPECT_EQ(rendered_[0].take, take);
    EXPECT_EQ(rendered_[0].clips, c.rendered) << c.what;
    // The export is written beside the take and named after its stem.
    EXPECT_EQ(rendered_[0].output, home_ / "takes" / "my-first-take-export.mp4");
  }
  EXPECT_TRUE(fake_.sent.empty());

  std::filesystem::create_directories(home_ / "folder.mov");
  // A folder, even one named like a video, is not a take.
  EXPECT_EQ(outcome_text(publish((home_ / "folder.mov").string(), "x")), "error: that take is not on disk");
}

TEST_F(PublishTake, ExportNamesFollowTheStem) {
  // A name without a usable stem, such as an empty file name or one that is not UTF-8, falls back
  // to "take".
  const std::pair<const char*, const char*> cases[] = {
      {"/t/my-first-take.mov", "/t/my-first-take-export.mp4"},
      {"/t/a.b.mp4", "/t/a.b-export.mp4"},
      {"/t/.hidden", "/t/.hidden-export.mp4"},
      {"/t/noext", "/t/noext-export.mp4"},
      {"/t/", "/t/take-export.mp4"},
      {"/t/\xff.mov", "/t/take-export.mp4"},
      {"rel.mov", "rel-export.mp4"},
  };
  for (const auto& [take, out] : cases) EXPECT_EQ(publish_export_path(take), out) << take;
}

TEST_F(PublishTake, TheExportIsUploadedWithTheStemAsTitleAndStaysOnFailure) {
  store_all();
  write(home_ / "my-first-take.mov", "take");
  // Answers the three YouTube requests in turn: the token exchange, then the upload session with
  // its Location, then the upload that returns the video id.
  FakeSender youtube{[](std::size_t i, const testing::SentRequest&) {
    if (i == 0) return reply(200, R"({"access_token":"at"})");
    if (i == 1) return reply(200, "", {{"Location", "https://upload.test/s"}});
    return reply(200, R"({"id":"v1"})");
  }};
  auto published = publish_take({.send = youtube.sender(), .addresses = {}}, media(), data(),
                                (home_ / "my-first-take.mov").string(), "youtube", {});
  EXPECT_EQ(outcome_text(published),
            "youtube|posted|Uploaded to YouTube as a private video. https://youtu.be/v1");
  ASSERT_EQ(youtube.sent.size(), 3u);
  // The token request body carries the three stored YouTube values.
  EXPECT_EQ(youtube.sent[0].body, "client_id=yid&client_secret=ysecret&refresh_token=yrefresh&grant_type=refresh_token");
  EXPECT_NE(youtube.sent[1].body.find(R"("title":"my first take")"), std::string::npos);
  // The export's contents are the upload body.
  EXPECT_EQ(youtube.sent[2].body, "exported");

  FakeSender x{[](std::size_t, const testing::SentRequest&) { return reply(401, "Could not authenticate you"); }};
  auto failed = publish_take({.send = x.sender(), .addresses = {}}, media(), data(),
                             (home_ / "my-first-take.mov").string(), "x", {});
  // The 401 answer reaches the caller as the request helpers' HTTP sentence, and the rendered
  // export is left on disk.
  EXPECT_EQ(outcome_text(failed), "error: HTTP 401: Could not authenticate you");
  EXPECT_EQ(read(home_ / "my-first-take-export.mp4"), "exported");
}

}  // namespace
}  // namespace corv::desktop
