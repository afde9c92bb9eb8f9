/*
 * Checks the LiveKit ingress helpers against fixed inputs. The inputs cover the JSON body for
 * creating an ingress, the text that `lk ingress create` prints, the JSON that list, status and
 * access replies carry, and the small file that remembers one ingress under the data folder. Each
 * case states the exact result expected, so the rules for fallbacks, key spellings, time formats
 * and trimming can be read from the cases themselves.
 */
#include "corv/stream/livekit_ingress.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "corv/base/fs.hpp"
#include "corv/test_support/temp_folder.hpp"

namespace corv::desktop {
namespace {

namespace fs = std::filesystem;

// Unwraps the parse result without checking it, so every JSON literal handed to it must be well
// formed.
json::Value parsed(std::string_view text) { return json::parse(text).value(); }

TEST(LivekitCreate, RequestText) {
  // The name loses its outer spaces and keeps its quotes escaped. It fills name, participant
  // identity and participant name alike. An empty room falls back to "corvanta", and the keys come
  // out in alphabetical order.
  EXPECT_EQ(ingress_create_request(" Desk \"cam\" ", "", false),
            R"({"enable_transcoding":false,"input_type":"WHIP_INPUT","name":"Desk \"cam\"","participant_identity":"Desk \"cam\"","participant_name":"Desk \"cam\"","room_name":"corvanta"})");
  // A blank name falls back to "corvanta" just as an empty room does, and the transcoding flag
  // passes through unchanged.
  EXPECT_EQ(ingress_create_request("  ", "studio", true),
            R"({"enable_transcoding":true,"input_type":"WHIP_INPUT","name":"corvanta","participant_identity":"corvanta","participant_name":"corvanta","room_name":"studio"})");
}

TEST(LivekitCreate, OutputLines) {
  struct Case {
    std::string_view output;
    std::string answer;  // "id|url|key", or the error
  };
  // First case: only the first word after "IngressID:" is kept, and URL and Stream Key may share
  // one line. Second case: labels indented by spaces are not read. Third case: an empty IngressID
  // gives an empty id, and the first Stream Key on a line wins. Fifth case: a lowercase "url:" is
  // not a label.
  const Case cases[] = {
      {"IngressID: IN_abc extra\nURL: https://lk/w Stream Key: sk_1\n", "IN_abc|https://lk/w|sk_1"},
      {"  URL:  https://lk/w  \n  Stream Key: sk_1\n", "lk ingress create did not return a URL and stream key"},
      {"IngressID:\nURL: https://lk/w Stream Key: a Stream Key: b\n", "|https://lk/w|a"},
      {"URL: https://old Stream Key: k1\nURL: https://new\n", "|https://new|k1"},  // a later line replaces
      {"url: https://lk/w Stream Key: k\n", "lk ingress create did not return a URL and stream key"},
  };
  for (const auto& c : cases) {
    auto r = parse_ingress_create_output(c.output);
    // Joins the fields or takes the error, so one string comparison covers both success and
    // failure.
    EXPECT_EQ(r ? r->ingress_id + "|" + r->url + "|" + r->stream_key : r.error(), c.answer) << c.output;
  }
}

TEST(LivekitList, ItemsStatesAndFlags) {
  // The item without any id is dropped. A blank "ingressId" gives way to "IngressID". The URL is
  // trimmed. An empty state reads as ENDPOINT_INACTIVE, and a top-level "Status" is read when
  // there is no state object.
  auto rows = parse_ingress_list(R"({"items":[
      {"ingress_id":"IN_1","url":" https://lk/w ","name":"Desk","room_name":"r1","state":{"status":"ENDPOINT_PUBLISHING"},
       "created_at":"2024-05-01T10:00:00.5+01:00","enable_transcoding":false},
      {"name":"no id"},
      {"ingressId":"  ","IngressID":"IN_2","state":"","createdAt":1714557600,"input_type":"whip_input"},
      {"IngressID":"IN_3","Status":"ENDPOINT_BUFFERING","created_ms":"1714557600000","bypassTranscoding":"TRUE"}]})");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 3u);
  // 10:00:00.5 at +01:00 is 09:00:00.5 UTC on 1 May 2024: 1714554000 seconds, times 1000, plus 500
  // ms.
  EXPECT_EQ((*rows)[0], (LivekitIngressRow{"IN_1", "https://lk/w", "Desk", "r1", "ENDPOINT_PUBLISHING", 1714554000500, false}));
  // "createdAt" given in seconds, 1714557600, is scaled to milliseconds; "whip_input" in lowercase
  // still turns transcoding off.
  EXPECT_EQ((*rows)[1], (LivekitIngressRow{"IN_2", "", "", "", "ENDPOINT_INACTIVE", 1714557600000, false}));
  // "created_ms" given as a string is already in milliseconds, and a "TRUE" bypass flag turns
  // transcoding off.
  EXPECT_EQ((*rows)[2], (LivekitIngressRow{"IN_3", "", "", "", "ENDPOINT_BUFFERING", 1714557600000, false}));

  // A lone object with no "items" counts as one item, and a bare array is read item by item.
  EXPECT_EQ(parse_ingress_list(R"({"ingress_id":"solo"})")->size(), 1u);
  EXPECT_EQ(parse_ingress_list(R"([{"ingress_id":"a"},{"ingress_id":"b"}])")->size(), 2u);
  EXPECT_EQ(parse_ingress_list(R"({"items":[]})")->size(), 0u);
  // Text that is not JSON fails, and the error says nothing was published.
  auto broken = parse_ingress_list("Error: no credentials");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().ends_with(". Nothing was published.")) << broken.error();
}

TEST(LivekitList, CreationTimes) {
  const std::pair<std::string_view, std::uint64_t> cases[] = {
      {R"({"created_at":"2024-02-31T00:00:00Z"})", 1709337600000},  // runs into 2 March
      {R"({"created_at":"2024-02-31 00:00:00Z"})", 0},
      {R"({"created_at":"1970-01-01T00:00:00.1234z"})", 123},
      {R"({"created_at":"2024-01-01T00:00:00."})", 0},
      {R"({"created_at":"2024-01-01T00:00:00+0100"})", 0},
      {R"({"created_at":"1969-12-31T23:59:59Z"})", 0},
      {R"({"created_at":"+970-01-01T00:00:00Z","created_ms":5})", 5000},  // unreadable date, next key
      {R"({"created_at":1714557600})", 1714557600000},
      {R"({"created_at":-5,"createdAt":" +7 "})", 7000},
      {R"({"created_at":1.5,"created_ms":1714557600123})", 1714557600123},
      {R"({"createdAt":"0","created_ms":99})", 0},  // a zero ends the search
      {R"({"created_at":"soon","created_ms":"-"})", 0},
      {R"({"created_at":"2024-05-01T10:00:00-00:30"})", 1714559400000},
  };
  for (const auto& [item, ms] : cases) EXPECT_EQ(ingress_created_ms(parsed(item)), ms) << item;
}

TEST(LivekitList, Transcoding) {
  // A string "TRUE" counts as true but "yes" does not, and a non-boolean value is skipped for the
  // next key. A bypass flag or the input types shown turn transcoding off, while a value of 0, an
  // array or no key at all leave it on.
  const std::pair<std::string_view, bool> cases[] = {
      {R"({"enableTranscoding":"TRUE"})", true},     {R"({"enable_transcoding":"yes"})", false},
      {R"({"enable_transcoding":7,"enableTranscoding":true})", true},
      {R"({"bypass_transcoding":true})", false},      {R"({"input_type":1})", false},
      {R"({"input_type":"WHIP_INPUT"})", false},      {R"({"input_type":"1"})", false},
      {R"({"input_type":0})", true},                  {R"({"input_type":true,"inputType":"whip_input"})", false},
      {R"({"inputType":[]})", true},                  {R"({})", true},
  };
  for (const auto& [item, on] : cases) EXPECT_EQ(ingress_transcoding(parsed(item)), on) << item;
}

TEST(LivekitStatus, AndAccess) {
  // The status is trimmed and the state's error is carried; an input_type of 1 gives false in the
  // third field.
  EXPECT_EQ(parse_ingress_status(R"({"items":[{"state":{"status":" ENDPOINT_ERROR ","error":"bad"},"input_type":1}]})").value(),
            (IngressStatus{"ENDPOINT_ERROR", "bad", false}));
  // A status outside a state object is not read, and the third field then defaults to true; an
  // empty array gives an all-default status.
  EXPECT_EQ(parse_ingress_status(R"([{"status":"outside state"}])").value(), (IngressStatus{"", "", true}));
  EXPECT_EQ(parse_ingress_status("[]").value(), IngressStatus{});

  // The access reply accepts the capitalised and camel-case spellings of its keys.
  EXPECT_EQ(parse_ingress_access(R"({"items":[{"IngressID":"IN","URL":"https://lk/w","streamKey":"sk"}]})").value(),
            (IngressAccess{"IN", "https://lk/w", "sk"}));
  EXPECT_EQ(parse_ingress_access(R"({"items":[]})").error(), "lk ingress list returned no ingress. Nothing was published.");
  // A stream key of spaces counts as absent, just as an empty list does.
  EXPECT_EQ(parse_ingress_access(R"({"url":"https://lk/w","stream_key":"  "})").error(),
            "lk ingress list did not return a URL and stream key. Nothing was published.");
}

class SavedIngress : public ::testing::Test {
 protected:
  void SetUp() override {
    // The data folder is not created here; the first save is the first thing to write into it.
    data_ = root_ / ".corvanta";
  }
  test_support::TempFolder temp_{"corv-lk"};
  fs::path root_ = temp_.path();
  fs::path data_;
};

TEST_F(SavedIngress, FileKeepsTheFirstCreationTimeAndNoKey) {
  EXPECT_EQ(livekit_ingress_saved(data_), SavedLivekitIngress{});
  // The name is saved exactly as given, spaces included, and loaded back trimmed.
  ASSERT_TRUE(save_livekit_ingress(data_, " Desk ", "room", {"IN_1", "https://lk/w", "sk_secret"}));
  std::string first = read_file(livekit_ingress_path(data_)).value();
  EXPECT_TRUE(first.starts_with(R"({"created_ms":)")) << first;
  // The file's keys are sorted, and the stream key is never written, which the next line confirms.
  EXPECT_TRUE(first.ends_with(R"(,"ingress_id":"IN_1","name":" Desk ","room":"room","url":"https://lk/w"})")) << first;
  EXPECT_EQ(first.find("sk_secret"), std::string::npos);
  auto saved = load_saved_livekit_ingress(data_);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->name, "Desk");
  EXPECT_GT(saved->created_ms, 0u);

  // A second save of the same id keeps the first creation time and replaces the URL.
  ASSERT_TRUE(save_livekit_ingress(data_, "Again", "room", {"IN_1", "https://lk/w2", "sk"}));
  EXPECT_EQ(load_saved_livekit_ingress(data_)->created_ms, saved->created_ms);
  EXPECT_EQ(saved_ingress_url(data_), "https://lk/w2");

  // A negative creation time together with a blank id makes the whole file unreadable, and the
  // saved state becomes all-default.
  std::ofstream(livekit_ingress_path(data_)) << R"({"created_ms":-1,"ingress_id":"  ","url":"u"})";
  EXPECT_EQ(load_saved_livekit_ingress(data_), std::nullopt);
  EXPECT_EQ(livekit_ingress_saved(data_), SavedLivekitIngress{});
  // With a readable id, a bad creation time loads as 0 and an absent URL as empty.
  std::ofstream(livekit_ingress_path(data_)) << R"({"created_ms":-1,"ingress_id":"IN"})";
  EXPECT_EQ(load_saved_livekit_ingress(data_), (SavedLivekitIngress{"IN", "", 0}));

  ASSERT_TRUE(forget_saved_ingress_file(data_));
  // Forgetting a file that is already gone still succeeds.
  ASSERT_TRUE(forget_saved_ingress_file(data_));
  EXPECT_FALSE(fs::exists(livekit_ingress_path(data_)));
}

}  // namespace
}  // namespace corv::desktop
