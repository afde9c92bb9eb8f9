// Action rows: the members a body declares, read by the payload rule (absent,
// null and another JSON type alike), and rows found by their exact name.
#include "corv/base/action_table.hpp"

#include <gtest/gtest.h>

namespace corv {
namespace {

// Records what a row's callable was given; flag starts true so a case can show that a row passed
// false.
struct Seen {
  std::string text;
  std::optional<std::uint32_t> count;
  bool flag = true;
  std::string payload;
};

using Table = ActionTable<Seen, std::string>;

// "note" declares three members and names no lane, so it runs on the Serial lane; "whole" runs on
// the Pool lane and receives the payload as one value.
Table make_table() {
  Table t;
  t.row("note", [](Seen& s, std::string text, std::optional<std::uint32_t> count, bool flag) {
     s.text = std::move(text);
     s.count = count;
     s.flag = flag;
     return std::string("noted");
   }, Arg<std::string>{"text"}, OptArg<std::uint32_t>{"count"}, Arg<bool>{"flag"})
      .row("whole", ActionLane::Pool, [](Seen& s, const json::Value& p) {
        // Compact text lets the test compare the payload with what it parsed.
        s.payload = json::to_compact(p);
        return std::string("whole");
      }, WholePayload{});
  return t;
}

TEST(ActionTable, MembersReadByTheirDeclaredType) {
  const auto table = make_table();
  const struct {
    std::string_view payload;
    std::string text;
    std::optional<std::uint32_t> count;
    bool flag;
  } cases[] = {
      {R"({"text":" as given ","count":7,"flag":true})", " as given ", 7u, true},
      {R"({})", "", std::nullopt, false},
      {R"({"text":null,"count":null,"flag":null})", "", std::nullopt, false},
      {R"({"text":5,"count":"7","flag":"true"})", "", std::nullopt, false},
      {R"({"count":-1})", "", std::nullopt, false},
      {R"({"count":1.5})", "", std::nullopt, false},
      {R"({"count":4294967296})", "", std::nullopt, false},
      {R"(["text"])", "", std::nullopt, false},
  };
  // A null, absent or wrongly typed member reads as an empty string, false or nullopt; -1, 1.5 and
  // 4294967296 do not fit a uint32 count, and an array payload yields no members, yet the row
  // still runs and answers "noted".
  for (const auto& c : cases) {
    Seen seen;
    EXPECT_EQ(table.find("note")->run(seen, *json::parse(c.payload)), "noted");
    EXPECT_EQ(seen.text, c.text) << c.payload;
    EXPECT_EQ(seen.count, c.count) << c.payload;
    EXPECT_EQ(seen.flag, c.flag) << c.payload;
  }
}

TEST(ActionTable, RowsAreFoundByExactNameWithTheirLane) {
  const auto table = make_table();
  // Lookup is exact: case, a trailing blank, the empty name and a longer name all find nothing.
  for (std::string_view name : {"Note", "note ", "", "notes"}) EXPECT_EQ(table.find(name), nullptr) << name;
  EXPECT_EQ(table.find("note")->lane, ActionLane::Serial);
  const auto* whole = table.find("whole");
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->lane, ActionLane::Pool);
  Seen seen;
  EXPECT_EQ(whole->run(seen, *json::parse(R"({"a":[1]})")), "whole");
  EXPECT_EQ(seen.payload, R"({"a":[1]})");
}

}  // namespace
}  // namespace corv
