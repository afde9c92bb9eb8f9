/*
 * Tests the json module from the outside. Record types declare their members through describe
 * overloads, which from_text, from_value, to_pretty, to_compact and to_value all use to read and
 * write them. Errors are checked as whole sentences, with a line and column when reading text and
 * without them when reading an already parsed Value. The helpers read_error and value_error reduce
 * each result to its error text or the marker (read fine), so tables of ErrorCase rows compare
 * plain strings. Later tests drive parse, Value and Object directly: key sorting, repeated keys,
 * depth, long input and UTF-8 checks.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "corv/base/json.hpp"

namespace corv::json::test {

// Three members are read through required and one through field, so the rows below can tell the
// array form's length rule apart from the rule for required members.
struct Person {
  std::string id;
  std::string name;
  std::string role;
  // Reads leave this default in place when face is absent, in object or array form, and writing
  // then puts it out as "none".
  std::string face = "none";
};
// Member order here is the order of the array form and of the written output, as the three-element
// array and the to_compact result below show.
constexpr auto describe(std::type_identity<Person>) {
  return record<Person>("Person", required("id", &Person::id), required("name", &Person::name),
                        required("role", &Person::role), field("face", &Person::face));
}

// Small nested record with no required member, read inside Sample, in arrays and on its own.
struct Inner {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};
constexpr auto describe(std::type_identity<Inner>) {
  return record<Inner>("Inner", field("x", &Inner::x), field("y", &Inner::y));
}

// One member of every kind the stored records use.
struct Sample {
  std::string id;
  std::uint64_t ms = 0;
  // Non-zero default, which the pretty layout below writes back as 7 when it is left untouched.
  std::uint32_t small = 7;
  std::int32_t offset = 0;
  double level = 1.0;
  float gain = 0.5f;
  bool on = false;
  std::vector<std::string> tags;
  std::map<std::string, std::string> bindings;
  std::optional<std::string> note;
  std::optional<Inner> place;
  Inner inner;
  std::vector<Inner> regions;
  // Generic member; the pretty test shows its object keys written in sorted order.
  Value extra;
};
// Only id and ms are required, and every other member keeps its default when its key is missing,
// so each error row below need name only the member under test.
constexpr auto describe(std::type_identity<Sample>) {
  return record<Sample>("Sample", required("id", &Sample::id), required("ms", &Sample::ms),
                        field("small", &Sample::small), field("offset", &Sample::offset),
                        field("level", &Sample::level), field("gain", &Sample::gain), field("on", &Sample::on),
                        field("tags", &Sample::tags), field("bindings", &Sample::bindings),
                        field("note", &Sample::note), field("place", &Sample::place), field("inner", &Sample::inner),
                        field("regions", &Sample::regions), field("extra", &Sample::extra));
}

// Reads text straight into T and gives the error sentence with its place, or (read fine), so a
// read that wrongly passes still fails the row with a readable mismatch.
template <class T>
std::string read_error(std::string_view text) {
  auto r = from_text<T>(text);
  if (r) return "(read fine)";
  return r.error().text();
}

// Goes through a parsed Value first, so the error comes from from_value and carries no place; a
// syntax error is wrapped in (unparsable: ...), so it can never equal an expected record error.
template <class T>
std::string value_error(std::string_view text) {
  auto v = parse(text);
  if (!v) return "(unparsable: " + v.error().text() + ")";
  auto r = from_value<T>(*v);
  if (r) return "(read fine)";
  return r.error().text();
}

// One row: the input text and the whole error sentence expected for it.
struct ErrorCase {
  const char* text;
  const char* error;
};

TEST(JsonRecordText, ErrorsCarryTheirTextAndPlace) {
  // The column counts the bytes read on the line so far, ending on the byte where reading stopped.
  // In the first duplicate row, {"id":"a","name":"b","name" is 27 bytes, so the place is the
  // closing quote of the repeated key. Empty input gives column 0, and the ID row shows that keys
  // match case exactly. The array rows name 4 elements, though the next test reads three strings
  // fine.
  const ErrorCase cases[] = {
      // Record rules: the place is where reading of the record stopped.
      {R"({})", "missing field `id` at line 1 column 2"},
      {R"({"name":"a"})", "missing field `id` at line 1 column 12"},
      {R"({"ID":"a","name":"b"})", "missing field `id` at line 1 column 21"},
      {R"({"id":"a","name":"b","name":"c"})", "duplicate field `name` at line 1 column 27"},
      {R"({"id":"a","name":"b","role":"x","role":"y"})", "duplicate field `role` at line 1 column 38"},
      {R"(["a","b"])", "invalid length 2, expected struct Person with 4 elements at line 1 column 9"},
      {R"([])", "invalid length 0, expected struct Person with 4 elements at line 1 column 2"},
      {R"(["a","b","c","d","e"])", "trailing characters at line 1 column 18"},
      {R"(["a","b","c","d",])", "trailing comma at line 1 column 18"},
      {R"(["a","b","c","d")", "EOF while parsing a list at line 1 column 16"},
      {R"({"id":"a","name":"b","role":null})", "invalid type: null, expected a string at line 1 column 32"},
      {R"({"id":5,"name":"b"})", "invalid type: integer `5`, expected a string at line 1 column 7"},
      {"{\n  \"id\": 5\n}", "invalid type: integer `5`, expected a string at line 2 column 9"},
      {R"({"id":"a\"b\n","name":1})", "invalid type: integer `1`, expected a string at line 1 column 23"},
      {R"({"id":["x"],"name":"b"})", "invalid type: sequence, expected a string at line 1 column 6"},
      {R"(null)", "invalid type: null, expected struct Person at line 1 column 4"},
      {R"("p")", "invalid type: string \"p\", expected struct Person at line 1 column 3"},
      // Syntax.
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {R"(["a","b","c"] x)", "trailing characters at line 1 column 15"},
      {R"(["a","b","c"]{})", "trailing characters at line 1 column 14"},
      {R"({"id":"a","name":"b",})", "trailing comma at line 1 column 22"},
      {R"({"id":"a" "name":"b"})", "expected `,` or `}` at line 1 column 11"},
      {R"({"id" "a"})", "expected `:` at line 1 column 7"},
      {R"({id:"a"})", "key must be a string at line 1 column 2"},
      {R"({"id":"a)", "EOF while parsing a string at line 1 column 8"},
      {R"({"id":"a")", "EOF while parsing an object at line 1 column 9"},
      {R"({"id":)", "EOF while parsing a value at line 1 column 6"},
      {R"({"id":"a\q","name":"b"})", "invalid escape at line 1 column 10"},
      {R"({"id":"\ud83d","name":"b"})", "unexpected end of hex escape at line 1 column 14"},
      {R"({"id":"\udc00","name":"b"})", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"({"id":"\u12","name":"b"})", "invalid escape at line 1 column 13"},
      {"{\"id\":\"a\x01\",\"name\":\"b\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 9"},
      {"{\"id\":\"\xC3\x28\",\"name\":\"b\"}", "invalid unicode code point at line 1 column 10"},
      {R"({"id":"a","name":"b","x":nul})", "expected ident at line 1 column 29"},
      {R"({"id":"a","name":"b","x":[1,]})", "expected value at line 1 column 29"},
      {R"({"id":"a","name":"b","x":01})", "invalid number at line 1 column 27"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Person>(c.text), c.error) << c.text;
}

TEST(JsonRecordText, NumbersAreExact) {
  // Integers must fit the member's type exactly: -1 is a bad value for u64. A fraction, an
  // exponent, -0 or a value past 18446744073709551615 makes a floating point number, which u64
  // refuses even when it is whole, so 2e3 shows as 2000.0 and -0 as -0.0. A double past its range,
  // as 1e999, is a syntax error, not a type error.
  const ErrorCase cases[] = {
      {R"({"id":"a","ms":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 17"},
      {R"({"id":"a","ms":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 18"},
      {R"({"id":"a","ms":2e3})", "invalid type: floating point `2000.0`, expected u64 at line 1 column 18"},
      {R"({"id":"a","ms":1.0})", "invalid type: floating point `1.0`, expected u64 at line 1 column 18"},
      {R"({"id":"a","ms":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 35"},
      {R"({"id":"a","ms":-0})", "invalid type: floating point `-0.0`, expected u64 at line 1 column 17"},
      {R"({"id":"a","ms":"5"})", "invalid type: string \"5\", expected u64 at line 1 column 18"},
      {R"({"id":"a","ms":true})", "invalid type: boolean `true`, expected u64 at line 1 column 19"},
      {R"({"id":"a","ms":{}})", "invalid type: map, expected u64 at line 1 column 15"},
      {R"({"id":"a","ms":1,"small":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 35"},
      {R"({"id":"a","ms":1,"offset":2147483648})", "invalid value: integer `2147483648`, expected i32 at line 1 column 36"},
      {R"({"id":"a","ms":1,"offset":-2147483649})", "invalid value: integer `-2147483649`, expected i32 at line 1 column 37"},
      {R"({"id":"a","ms":1,"level":"x"})", "invalid type: string \"x\", expected f64 at line 1 column 28"},
      {R"({"id":"a","ms":1,"level":1e999})", "number out of range at line 1 column 30"},
      {R"({"id":"a","ms":1.})", "invalid number at line 1 column 18"},
      {R"({"id":"a","ms":1.)", "EOF while parsing a value at line 1 column 17"},
      {R"({"id":"a","ms":1e+})", "invalid number at line 1 column 19"},
      {R"({"id":"a","ms":-})", "invalid number at line 1 column 17"},
      {R"({"id":"a","ms":1,"on":1})", "invalid type: integer `1`, expected a boolean at line 1 column 23"},
      {R"({"id":"a","ms":1,"tags":null})", "invalid type: null, expected a sequence at line 1 column 28"},
      {R"({"id":"a","ms":1,"tags":[1]})", "invalid type: integer `1`, expected a string at line 1 column 26"},
      {R"({"id":"a","ms":1,"bindings":[]})", "invalid type: sequence, expected a map at line 1 column 28"},
      {R"({"id":"a","ms":1,"inner":{"x":1,"x":2}})", "duplicate field `x` at line 1 column 35"},
      {R"({"id":"a","ms":1,"inner":[1,2,3]})", "trailing characters at line 1 column 31"},
      {R"({"id":"a","ms":1,"inner":null})", "invalid type: null, expected struct Inner at line 1 column 29"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Sample>(c.text), c.error) << c.text;

  // The exact bounds of each integer type still read: UINT64_MAX, UINT32_MAX and INT32_MIN, each
  // one step inside the values refused above.
  auto max = from_text<Sample>(R"({"id":"a","ms":18446744073709551615,"small":4294967295,"offset":-2147483648})");
  ASSERT_TRUE(max) << max.error().text();
  EXPECT_EQ(max->ms, UINT64_MAX);
  EXPECT_EQ(max->small, UINT32_MAX);
  EXPECT_EQ(max->offset, INT32_MIN);
}

TEST(JsonRecordText, FormsDefaultsAndUnknownKeys) {
  // The array form fills members in described order; the trailing face may be left out, but the
  // length rows above refuse two elements or none.
  auto three = from_text<Person>(R"(["a","b","c"])");
  ASSERT_TRUE(three);
  EXPECT_EQ(three->role, "c");
  EXPECT_EQ(three->face, "none");

  // Object keys may come in any order.
  auto in_object = from_text<Person>(R"({"role":"r","name":"b","id":"a"})");
  ASSERT_TRUE(in_object);
  EXPECT_EQ(in_object->face, "none");

  // Unknown keys are skipped whatever they hold (depth is not counted there)
  // and are gone when the record is written again.
  std::string deep(300, '[');
  // 300 nested levels, more than the 127 that parse accepts in DepthLimitCountsEveryLevel.
  deep += std::string(300, ']');
  // Trailing spaces and a newline after the record are accepted as well.
  auto extra = from_text<Person>(R"({"id":"a","x":{"y":[1,2.5e3,"\u00e9",null,true]},"deep":)" + deep +
                                 R"(,"name":"b","role":"r"}  )" "\n");
  ASSERT_TRUE(extra) << extra.error().text();
  // Output follows the described member order and includes face at its default.
  EXPECT_EQ(to_compact(*extra), R"({"id":"a","name":"b","role":"r","face":"none"})");

  // Optional members read null as none.
  auto sample = from_text<Sample>(R"({"id":"a","ms":3,"note":null,"place":{"x":1}})");
  ASSERT_TRUE(sample);
  EXPECT_FALSE(sample->note);
  // place reads from {"x":1} with y left at 0, since Inner requires neither member.
  ASSERT_TRUE(sample->place);
  EXPECT_EQ(sample->place->x, 1u);

  // A key repeated inside a map is no error: the later value wins.
  auto map = from_text<Sample>(R"({"id":"a","ms":3,"bindings":{"k":"1","k":"2"}})");
  // Maps have no duplicate check, unlike record members, which fail with duplicate field as above.
  ASSERT_TRUE(map);
  EXPECT_EQ(map->bindings.at("k"), "2");
}

TEST(JsonRecordText, DepthLimitCountsEveryLevel) {
  auto nested = [](int levels) { return std::string(static_cast<std::size_t>(levels), '[') +
                                        std::string(static_cast<std::size_t>(levels), ']'); };
  EXPECT_TRUE(parse(nested(127)));
  // 127 levels parse, and the 128th opening bracket, at column 128, is where the limit is passed.
  EXPECT_EQ(parse(nested(128)).error().text(), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonRecordText, LongArraysReadWholeAndTellTheirFaultsInPlace) {
  // Long enough to be counted ahead before the items are read.
  std::string items;
  // Each item is {"x":i,"z":[1,"]"]}, joined by a comma, a newline and a space, so item i sits on
  // line i+1, and the unknown key z puts a quoted ] inside every item.
  for (int i = 0; i < 1000; ++i) items += fmt::format("{}{{\"x\":{},\"z\":[1,\"]\"]}}", i == 0 ? "" : ",\n ", i);
  auto read = from_text<std::vector<Inner>>("[" + items + "]");
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->size(), 1000u);
  // A capacity equal to the size shows the vector was sized once for the 1000 items rather than
  // grown.
  EXPECT_EQ(read->capacity(), 1000u);
  EXPECT_EQ(read->back().x, 999u);

  // A fault near the end is told where it is, as in a short array.
  const std::string short_items = R"({"x":1})";
  // Each fault is appended both after the 1000 items and after one short item: a trailing comma, a
  // missing comma, text cut off inside or after an item, a bad literal, a wrong-typed x and a
  // broken array value.
  for (const char* fault : {",]", " {\"x\":2}]", ",{\"x\":", ",{\"x\":2}", ",nul]", ",{\"x\":\"2\"}]", ",{\"x\":[}]"}) {
    auto long_error = from_text<std::vector<Inner>>("[" + items + fault);
    auto short_error = from_text<std::vector<Inner>>("[" + short_items + fault);
    ASSERT_FALSE(long_error) << fault;
    ASSERT_FALSE(short_error) << fault;
    EXPECT_EQ(long_error.error().message, short_error.error().message) << fault;
    EXPECT_EQ(long_error.error().line, 1000u) << fault;
    // The fault's offset from the end of its last item must match. For ",]" the long text's last
    // line is 22 bytes and the error lands at column 24, while the short text errs at column 10
    // after its bracket and 7-byte item, so both give 2.
    EXPECT_EQ(long_error.error().column - std::string_view(R"( {"x":999,"z":[1,"]"]})").size(),
              short_error.error().column - 1 - short_items.size())
        << fault;
  }
}

TEST(JsonRecordValue, ReadsWithoutPlaces) {
  // Without text there is no place. A five-element array reports too many elements instead of
  // trailing characters, and unknown keys such as other are still skipped.
  const ErrorCase cases[] = {
      {R"(["a","b","c","d","e"])", "invalid length 5, expected fewer elements in array"},
      {R"(["a"])", "invalid length 1, expected struct Person with 4 elements"},
      {R"(null)", "invalid type: null, expected struct Person"},
      {R"({"name":"b"})", "missing field `id`"},
      {R"({"id":"a","name":"b"})", "missing field `role`"},
      {R"({"id":"a","name":"b","role":7})", "invalid type: integer `7`, expected a string"},
      {R"({"id":"a","name":"b","role":"x","face":"y","other":1})", "(read fine)"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<Person>(c.text), c.error) << c.text;
  // The number rules match the text reader's: a negative is a bad value and a fraction a bad type
  // for u64.
  EXPECT_EQ(value_error<Sample>(R"({"id":"a","ms":-1})"), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(value_error<Sample>(R"({"id":"a","ms":1.5})"), "invalid type: floating point `1.5`, expected u64");
}

TEST(JsonWrite, PrettyLayoutRoundTripsByteForByte) {
  Sample s;
  // The quote, tab and control byte need escapes, while the UTF-8 bytes are written as they are,
  // as expected shows.
  s.id = "take \"one\"\tcaf\xC3\xA9 \x01";
  s.ms = 1700000000000;
  // The whole double 2 is written as 2.0, and the float 0.1f below as 0.1 rather than the longer
  // double it widens to.
  s.level = 2;
  s.gain = 0.1f;
  s.on = true;
  s.tags = {"a", "b"};
  // Given z first, but the map writes a before z.
  s.bindings = {{"z", "1"}, {"a", "2"}};
  s.regions = {Inner{1, 2}};
  // Value keys are written sorted, a before b, whatever order they came in.
  s.extra = *parse(R"({"b":[],"a":{}})");
  const std::string expected = R"({
  "id": "take \"one\"\tcafé \u0001",
  "ms": 1700000000000,
  "small": 7,
  "offset": 0,
  "level": 2.0,
  "gain": 0.1,
  "on": true,
  "tags": [
    "a",
    "b"
  ],
  "bindings": {
    "a": "2",
    "z": "1"
  },
  "note": null,
  "place": null,
  "inner": {
    "x": 0,
    "y": 0
  },
  "regions": [
    {
      "x": 1,
      "y": 2
    }
  ],
  "extra": {
    "a": {},
    "b": []
  }
})";
  EXPECT_EQ(to_pretty(s), expected);
  // Reading the expected text and writing it again must give the same bytes, so reading loses no
  // member or default.
  auto back = from_text<Sample>(expected);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(to_pretty(*back), expected);
  // The compact form has no spaces or newlines.
  EXPECT_EQ(to_compact(Inner{3, 4}), R"({"x":3,"y":4})");
}

// Both optional members are left out of the output when empty instead of written as null, unlike
// Sample's note and place.
struct Marker {
  std::string id;
  std::optional<std::string> key;
  std::optional<Inner> at;
};
constexpr auto describe(std::type_identity<Marker>) {
  return record<Marker>("Marker", required("id", &Marker::id), omitted_if_none("key", &Marker::key),
                        omitted_if_none("at", &Marker::at));
}

TEST(JsonWrite, OmittedOptionalsLeaveTheirKeyOut) {
  EXPECT_EQ(to_compact(Marker{"m", std::nullopt, std::nullopt}), R"({"id":"m"})");
  EXPECT_EQ(to_pretty(Marker{"m", "k", Inner{1, 2}}), "{\n  \"id\": \"m\",\n  \"key\": \"k\",\n  \"at\": {\n    \"x\": 1,\n    \"y\": 2\n  }\n}");
  // The Value form also drops the empty key and, being a generic object, sorts at before id.
  EXPECT_EQ(to_compact(to_value(Marker{"m", std::nullopt, Inner{}})), R"({"at":{"x":0,"y":0},"id":"m"})");
  // An explicit null still reads as none.
  auto read = from_text<Marker>(R"({"id":"m","key":null})");
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->key);
}

struct Span {
  std::string id;
  std::uint64_t start_ms = 0;
};
constexpr auto describe(std::type_identity<Span>) {
  // start_ms also reads from startMs, and both names fill the one member.
  return record<Span>("Span", required("id", &Span::id), required("start_ms", &Span::start_ms).also_read_as("startMs"));
}

TEST(JsonRecordValue, AliasReadsTheSameMemberOnce) {
  EXPECT_EQ(value_error<Span>(R"({"id":"a","startMs":5})"), "(read fine)");
  // Giving both names counts as the same member twice, and the error uses the main name.
  EXPECT_EQ(value_error<Span>(R"({"id":"a","startMs":5,"start_ms":6})"), "duplicate field `start_ms`");
  EXPECT_EQ(value_error<Span>(R"({"id":"a"})"), "missing field `start_ms`");
  // The place is the end of the second key: {"id":"a","start_ms":1,"startMs" is 32 bytes.
  EXPECT_EQ(read_error<Span>(R"({"id":"a","start_ms":1,"startMs":5})"), "duplicate field `start_ms` at line 1 column 32");
  // Writing uses only the main name.
  EXPECT_EQ(to_compact(*from_text<Span>(R"({"id":"a","startMs":5})")), R"({"id":"a","start_ms":5})");
}

TEST(JsonRecordText, FloatsBeyondTheirRangeBecomeInfinite) {
  // 1e300 fits a double but not a float; it reads as infinity instead of failing like the 1e999
  // row for level.
  auto big = from_text<Sample>(R"({"id":"a","ms":1,"gain":1e300})");
  ASSERT_TRUE(big);
  EXPECT_TRUE(std::isinf(big->gain));

  // The largest floats, as written, read back as themselves.
  for (float f : {std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest()}) {
    // The written text of the largest and lowest floats must read back to exactly the same float.
    Sample s;
    s.id = "a";
    s.gain = f;
    EXPECT_EQ(from_text<Sample>(to_compact(s))->gain, f) << to_compact(s);
  }
}

TEST(JsonWrite, GenericValuesSortKeysAndNonFiniteIsNull) {
  Sample s;
  s.id = "x";
  s.level = std::numeric_limits<double>::infinity();
  auto v = to_value(s);
  const auto& obj = *v.as_object();
  // to_value gives a generic object with its keys sorted, so bindings comes first among Sample's
  // members rather than id.
  EXPECT_EQ(obj.begin()->first, "bindings");
  // Infinity has no JSON form and becomes null.
  EXPECT_TRUE(v["level"].is_null());
  // Numbers keep the form they were written in: 1e16 and 0.00001 come back unchanged.
  EXPECT_EQ(to_compact(*parse(R"({"b":1,"a":-2,"c":[1.5,1e16,0.00001]})")), R"({"a":-2,"b":1,"c":[1.5,1e16,0.00001]})");
}

TEST(JsonValue, ObjectsKeepOrderedMembersWhateverOrderTheyCameIn) {
  // Many members in reverse order, every one given twice: sorted, later value kept.
  std::string many = "{";
  std::string many_expected = "{";
  // Each key from k99 down to k00 is given 0 and then its own number, so the kept value shows the
  // later one won: k05 ends as 5.
  for (int i = 99; i >= 0; --i) many += fmt::format(R"("k{:02}":0,"k{:02}":{},)", i, i, i);
  for (int i = 0; i < 100; ++i) many_expected += fmt::format(R"({}"k{:02}":{})", i == 0 ? "" : ",", i, i);
  // Replaces the last trailing comma with the closing brace.
  many.back() = '}';
  many_expected += '}';

  // Run of 40 plain bytes set before the escape, the character beyond ASCII or the error in each
  // long-string case.
  const std::string long_run(40, 'a');
  // The empty key sorts first and A before a, so order is by bytes; a repeated key keeps its last
  // value at its sorted place.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"b":1,"a":2,"c":3})", R"({"a":2,"b":1,"c":3})"},
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {R"({"b":1,"a":2,"b":3,"a":4})", R"({"a":4,"b":3})"},
      {R"({"":1,"a":{},"A":[]})", R"({"":1,"A":[],"a":{}})"},
      // Containers inside containers, before and after plain items.
      {R"([1,[2,[3,{"z":[4,{}],"y":5}]],{"x":[6]},7])", R"([1,[2,[3,{"y":5,"z":[4,{}]}]],{"x":[6]},7])"},
      {R"({"o":{"b":[{"d":1,"c":2}],"a":null},"n":[[],[[]]]})", R"({"n":[[],[[]]],"o":{"a":null,"b":[{"c":2,"d":1}]}})"},
      // Long strings: plain runs, escapes and characters beyond ASCII on
      // either side of every sixteenth byte.
      {"\"" + long_run + "\\n" + long_run + "\"", "\"" + long_run + "\\n" + long_run + "\""},
      {"\"" + long_run + "caf\xC3\xA9" + long_run + "\\u00e9\"", "\"" + long_run + "caf\xC3\xA9" + long_run + "\xC3\xA9\""},
      {"[\"" + std::string(15, 'x') + "\xC3\xA9\",\"" + std::string(14, 'x') + "\xF0\x9F\x8E\xAC\"]",
       "[\"" + std::string(15, 'x') + "\xC3\xA9\",\"" + std::string(14, 'x') + "\xF0\x9F\x8E\xAC\"]"},
      {many, many_expected},
  };
  for (const auto& [text, compact] : cases) {
    auto v = parse(text);
    ASSERT_TRUE(v) << text << ": " << v.error().text();
    EXPECT_EQ(to_compact(*v), compact) << text;
  }

  // After the opening quote and 40 bytes, the control byte stands at column 42, while a broken
  // sequence is told at the closing quote: 44 for the two-byte case and 45 for the three-byte one.
  const std::pair<std::string, std::string> errors[] = {
      {"\"" + long_run + "\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 42"},
      {"\"" + long_run + "\xC3(\"", "invalid unicode code point at line 1 column 44"},
      {"\"" + long_run + "\xED\xA0\x80\"", "invalid unicode code point at line 1 column 45"},
      {"\"" + long_run, "EOF while parsing a string at line 1 column 41"},
      {"[\"" + long_run + "\",{\"a\":1,\"b\":[2,\"x\" 3]}]", "expected `,` or `]` at line 1 column 63"},
      {R"({"b":1,"a":[1,2}})", "expected `,` or `]` at line 1 column 16"},
  };
  for (const auto& [text, error] : errors) EXPECT_EQ(parse(text).error().text(), error) << text;
}

// The generic reader's separators and keys, at the start of the text, after
// indentation longer than sixteen bytes and with tabs and carriage returns:
// each mistake keeps its sentence and place.
TEST(JsonValue, SeparatorsAndKeysAfterAnyWhitespace) {
  // Twenty spaces, past sixteen bytes of indentation.
  const std::string pad(20, ' ');
  // Seventeen tabs, also past sixteen.
  const std::string tabs(17, '\t');
  // The third row mixes CR LF, tabs and spaces around colons and commas with a key escape that
  // reads as A; in the later rows, column 21 on a padded line is the first byte after the 20-byte
  // pad.
  const std::pair<std::string, std::string> cases[] = {
      {"[ \n ]", "[]"},
      {"{ \n }", "{}"},
      {"{\r\n" + tabs + "\"a\" :" + tabs + "1 ,\r\n" + tabs + R"("b\u0041\"" : [ ] })", R"({"a":1,"bA\"":[]})"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1]]", "trailing characters at line 1 column 4"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {R"({,"a":1})", "key must be a string at line 1 column 2"},
      {R"({"a":1,b:2})", "key must be a string at line 1 column 8"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {R"({"a":1,"a)", "EOF while parsing a string at line 1 column 9"},
      {"[\n" + pad + "1,\n" + pad + "2\n" + pad + "x]", "expected `,` or `]` at line 4 column 21"},
      {"{\n" + pad + "\"a\": 1,\n" + pad + "\"b\" 2}", "expected `:` at line 3 column 25"},
      {"{\n" + pad + "\"a\": 1,\n" + pad + "\n" + pad + "}", "trailing comma at line 4 column 21"},
  };
  for (const auto& [text, expected] : cases) {
    auto v = parse(text);
    // Each row expects either the compact form or the error sentence.
    EXPECT_EQ(v ? to_compact(*v) : v.error().text(), expected) << text;
  }
}

// Objects of one array usually repeat their keys in one order, and the
// reader then builds them in place: any other object beside them still
// reads as it would alone.
TEST(JsonValue, ObjectsAfterAnObjectOfOneShape) {
  const std::pair<std::string, std::string> cases[] = {
      {R"([{"b":1,"a":2},{"b":3,"a":4}])", R"([{"a":2,"b":1},{"a":4,"b":3}])"},
      {R"([{"b":1,"a":2},{"a":3,"b":4}])", R"([{"a":2,"b":1},{"a":3,"b":4}])"},
      {R"([{"b":1,"a":2},{"b":3}])", R"([{"a":2,"b":1},{"b":3}])"},
      {R"([{"b":1,"a":2},{"b":3,"a":4,"c":5}])", R"([{"a":2,"b":1},{"a":4,"b":3,"c":5}])"},
      // A key given again after the known ones, or in place of one.
      {R"([{"b":1,"a":2},{"b":3,"a":4,"b":5}])", R"([{"a":2,"b":1},{"a":4,"b":5}])"},
      {R"([{"b":1,"a":2},{"b":3,"b":4}])", R"([{"a":2,"b":1},{"b":4}])"},
      {R"([{"ab":1},{"a":2},{"abc":3}])", R"([{"ab":1},{"a":2},{"abc":3}])"},
      {R"([{"ab":1},{"a\u0062":2}])", R"([{"ab":1},{"ab":2}])"},
      {"[{\"\xC3\xA9\":1,\"a\":2},{\"\xC3\xA9\":3,\"a\":4}]", "[{\"a\":2,\"\xC3\xA9\":1},{\"a\":4,\"\xC3\xA9\":3}]"},
      {R"([{"t":[1],"o":{"k":1}},{"t":[],"o":{}},{}])", R"([{"o":{"k":1},"t":[1]},{"o":{},"t":[]},{}])"},
      // A key whose text holds an escape never matches raw bytes alike.
      {R"([{"a\"b":1},{"a\"b":2}])", R"([{"a\"b":1},{"a\"b":2}])"},
      {R"([{"a\"b":1},{"a"b":2}])", "expected `:` at line 1 column 17"},
      {"[{\"a\\nb\":1},{\"a\nb\":2}]", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      // Mistakes within an object of the known keys keep their sentence and place.
      {R"([{"a":1,"b":2},{"a":1,"b":}])", "expected value at line 1 column 27"},
      {R"([{"a":1,"b":2},{"a":1 "b":2}])", "expected `,` or `}` at line 1 column 23"},
      {R"([{"a":1,"b":2},{"a":1,"b":2,}])", "trailing comma at line 1 column 29"},
      {R"([{"a":1,"b":2},{"a":1,"b" 2}])", "expected `:` at line 1 column 27"},
      {R"([{"a":1,"b":2},{"a":1,"b")", "EOF while parsing an object at line 1 column 25"},
      {R"([{"a":1,"b":2},{"a":1,"b":2)", "EOF while parsing an object at line 1 column 27"},
      // The separators and colons of later members, beside, longer than or
      // unlike the first ones of their object, and mistakes right after them.
      {"[{\"a\":1,\"b\":2,\"c\":3},{\"a\":4 ,\"b\":5,\n\"c\":6}]", R"([{"a":1,"b":2,"c":3},{"a":4,"b":5,"c":6}])"},
      {R"([{"a":1,"b":2,"c":3},{"a":4, "b":5, "c" : 6, "d": 7}])", R"([{"a":1,"b":2,"c":3},{"a":4,"b":5,"c":6,"d":7}])"},
      {R"([{"a":1,"b":2,"c":3},{"a":4, "b":5, "d":6}])", R"([{"a":1,"b":2,"c":3},{"a":4,"b":5,"d":6}])"},
      {R"([{"a":1,"b":2,"c":3},{"a":4, "b":5,  "c":6}])", R"([{"a":1,"b":2,"c":3},{"a":4,"b":5,"c":6}])"},
      {"[{\"a\":1,\"b\":2,\"c\":3},{\"a\":4, \"b\":5, \"c\": \n6}]", R"([{"a":1,"b":2,"c":3},{"a":4,"b":5,"c":6}])"},
      {R"([{"a":1,"b":2,"c":3},{"a":4, "b":5, }])", "trailing comma at line 1 column 37"},
      {R"([{"a":1,"b":2,"c":3},{"a":4, "b":5, )", "EOF while parsing a value at line 1 column 36"},
      {R"([{"a":1,"b":2,"c":3},{"a":4, "b":5, "c": }])", "expected value at line 1 column 42"},
      {R"([{"a":1,"b":2,"c":3},{"a":4, "b":5, "c": )", "EOF while parsing a value at line 1 column 41"},
  };
  for (const auto& [text, expected] : cases) {
    auto v = parse(text);
    EXPECT_EQ(v ? to_compact(*v) : v.error().text(), expected) << text;
  }
}

// Characters beyond ASCII are checked where they stand; a bad one is told at
// the string's end, after its other mistakes.
TEST(JsonValue, StringsBeyondAscii) {
  // Bad UTF-8 is placed on the closing quote: in the second row the quote, a stray byte, a
  // six-byte escape and the closing quote make column 9. The control byte in the seventh row is
  // told at its own column 3.
  const std::pair<std::string, std::string> cases[] = {
      {"\"\xE2\x82\xAC\\n\xF0\x9F\x8E\xAC\"", "\"\xE2\x82\xAC\\n\xF0\x9F\x8E\xAC\""},
      {"\"\xC3\\u00a9\"", "invalid unicode code point at line 1 column 9"},
      {"\"\\u00e9\xA9\"", "invalid unicode code point at line 1 column 9"},
      {"\"ok\xE2\x82\"", "invalid unicode code point at line 1 column 6"},
      {"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 6"},
      {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 4"},
      {"\"\xC3\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xC3", "EOF while parsing a string at line 1 column 2"},
  };
  for (const auto& [text, expected] : cases) {
    auto v = parse(text);
    EXPECT_EQ(v ? to_compact(*v) : v.error().text(), expected) << text;
  }
}

// Text that is not UTF-8 (a file name, a name as typed) is written with
// U+FFFD for each broken sequence, so what is written always reads back.
TEST(JsonWrite, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  // Each raw string is written both as a value and as an object key, with broken bytes replaced as
  // the rows show.
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xC3\xA9 \xF0\x9F\x8E\xAC", "\"caf\xC3\xA9 \xF0\x9F\x8E\xAC\""},  // valid text stays
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},                                     // a stray byte
      {"\xE2\x82\"\n", "\"\xEF\xBF\xBD\\\"\\n\""},                       // a cut sequence, then escapes
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},          // a surrogate
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                          // an overlong form
      {"ok\xF0\x9F\x8E", "\"ok\xEF\xBF\xBD\""},                                 // cut at the end
  };
  for (const auto& [raw, written] : cases) {
    // The written text must also parse, so the replacements leave it valid.
    EXPECT_EQ(to_compact(Value(raw)), written) << raw;
    auto back = parse(written);
    ASSERT_TRUE(back) << written;
    // Keys get the same replacement as values.
    EXPECT_EQ(to_compact(Value(Value::Object{{raw, Value(std::string("v"))}})), "{" + written + R"(:"v"})") << raw;
  }
}

TEST(JsonValue, ObjectsAnswerLikeAMap) {
  Object o{{"b", Value::from_f64(1.5)}, {"a", Value("x")}, {"b", Value(false)}};
  EXPECT_EQ(to_compact(Value(o)), R"({"a":"x","b":1.5})");  // the first of a key given twice

  // emplace leaves an existing key alone and reports no insertion.
  EXPECT_FALSE(o.emplace("a", Value("y")).second);
  EXPECT_EQ(*o.at("a").as_string(), "x");
  // insert_or_assign replaces the value but reports false, since the key was already there.
  EXPECT_FALSE(o.insert_or_assign("a", Value("y")).second);
  EXPECT_EQ(*o.at("a").as_string(), "y");
  EXPECT_TRUE(o.insert_or_assign("c", Value::from_u64(3)).second);
  // operator[] adds a missing key with a null value, which makes four members.
  EXPECT_TRUE(o["0"].is_null());
  EXPECT_EQ(o.size(), 4u);
  // "0" sorts before every letter key.
  EXPECT_EQ(o.begin()->first, "0");

  EXPECT_EQ(o.find("zz"), o.end());
  EXPECT_FALSE(o.contains("zz"));
  // at throws for a missing key, as std::map does, and erase returns how many members it removed.
  EXPECT_THROW((void)o.at("zz"), std::out_of_range);
  EXPECT_EQ(o.erase("zz"), 0u);
  EXPECT_EQ(o.erase("b"), 1u);
  EXPECT_EQ(to_compact(Value(o)), R"({"0":null,"a":"y","c":3})");
  // Equality does not depend on the order the text gave the keys.
  EXPECT_EQ(Value(o), *parse(R"({"c":3,"a":"y","0":null})"));
}

}  // namespace corv::json::test
