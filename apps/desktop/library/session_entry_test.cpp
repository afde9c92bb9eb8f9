/*
 * Tests read_session_entry against sidecar texts. Each accepted text must yield exactly the listed
 * SessionEntry. Each refused text must yield a message that begins with the listed words.
 */
#include "corv/library/session_entry.hpp"

#include <gtest/gtest.h>

namespace corv::desktop {
namespace {

// Only path, scene and created_unix_ms are required, and the object and positional-array forms
// give the same entry. The largest unsigned 64-bit time still fits, and whitespace after the
// closing brace is allowed.
TEST(SessionEntryReader, OnlyThePathSceneAndTimeAreNeeded) {
  struct Case {
    const char* text;
    SessionEntry entry;
  } cases[] = {
      {R"({"path":"/l/a.mp4","scene":"screen","created_unix_ms":5})",
       {.path = "/l/a.mp4", .scene = "screen", .created_unix_ms = 5}},
      {R"(["/l/a.mp4","screen",5])", {.path = "/l/a.mp4", .scene = "screen", .created_unix_ms = 5}},
      // Keys in any order; unknown keys skipped whatever they hold; repeated tags kept.
      {R"({"created_unix_ms":18446744073709551615,"scene":"s","path":"p","other":{"x":[null]},)"
       R"("tags":["a","a"],"trashed":true})",
       {.path = "p", .scene = "s", .created_unix_ms = 18446744073709551615u, .tags = {"a", "a"}, .trashed = true}},
      {"{\"path\":\"p\",\"scene\":\"s\",\"created_unix_ms\":1}\n\t ", {.path = "p", .scene = "s", .created_unix_ms = 1}},
  };
  // ASSERT_TRUE ends the test before a failed result is dereferenced, and the printed error shows
  // why the reader refused it.
  for (const auto& c : cases) {
    auto entry = read_session_entry(c.text);
    ASSERT_TRUE(entry) << c.text << ": " << entry.error();
    EXPECT_EQ(*entry, c.entry) << c.text;
  }
}

// Missing required keys, negative, fractional or exponent times, a time one past the 64-bit range,
// and null in optional fields are all refused. So are mistyped tags or flags, a repeated key, an
// array of the wrong length, extra text and bytes before the opening brace.
TEST(SessionEntryReader, RefusesWhatTheSidecarNeverHolds) {
  struct Case {
    const char* text;
    const char* error;  // the start of the reader's message
  } cases[] = {
      {R"({"path":"p","created_unix_ms":1})", "missing field `scene`"},
      {R"({"path":"p","scene":"s"})", "missing field `created_unix_ms`"},
      {R"({"path":"p","scene":"s","created_unix_ms":-1})", "invalid value"},
      {R"({"path":"p","scene":"s","created_unix_ms":1.5})", "invalid type"},
      {R"({"path":"p","scene":"s","created_unix_ms":1e3})", "invalid type"},
      {R"({"path":"p","scene":"s","created_unix_ms":18446744073709551616})", "invalid"},
      {R"({"path":"p","scene":"s","created_unix_ms":1,"title":null})", "invalid type: null"},
      {R"({"path":"p","scene":"s","created_unix_ms":1,"tags":null})", "invalid type: null"},
      {R"({"path":"p","scene":"s","created_unix_ms":1,"tags":["a",2]})", "invalid type: integer `2`"},
      {R"({"path":"p","scene":"s","created_unix_ms":1,"trashed":"yes"})", "invalid type"},
      {R"({"path":"p","path":"q","scene":"s","created_unix_ms":1})", "duplicate field `path`"},
      {R"(["p","s"])", "invalid length 2, expected struct SessionEntry with 11 elements"},
      {R"(["p","s",1,"","","",[],"","","",false,"x"])", "trailing characters"},
      {R"({"path":"p","scene":"s","created_unix_ms":1} x)", "trailing characters"},
      {"\xEF\xBB\xBF{\"path\":\"p\",\"scene\":\"s\",\"created_unix_ms\":1}", "expected value"},
  };
  for (const auto& c : cases) {
    auto entry = read_session_entry(c.text);
    ASSERT_FALSE(entry) << c.text;
    // Only the start of the message is compared, so the reader may add detail after it without
    // breaking these cases.
    EXPECT_TRUE(entry.error().starts_with(c.error)) << c.text << "\n  gave: " << entry.error();
  }
}

}  // namespace
}  // namespace corv::desktop
