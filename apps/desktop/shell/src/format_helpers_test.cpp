/*
 * Tests the shell formatting helpers through their outputs: hex digits per byte, one dash per
 * non-alphanumeric character, person rows whose pictures are read from a temporary project folder,
 * source rows and their ids, timeline tracks, and source references that prefer a saved name. The
 * people test writes real files under a TempFolder and reads them with desktop::read_face_picture,
 * so unreadable cases come from the file system itself. The source-reference test also records
 * which kind and id each saved name was asked for.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/desktop/session_folder.hpp"
#include "corv/shell/format_helpers.hpp"
#include "corv/test_support/temp_folder.hpp"

namespace corv::shell {
namespace {

namespace fs = std::filesystem;

TEST(FormatHelpers, HexEncodeAppendsTwoLowerCaseDigitsPerByte) {
  // 0, 15, 16, 255 and 10 become 00, 0f, 10, ff and 0a, appended after the existing "token=".
  const std::array<std::uint8_t, 5> bytes = {0, 15, 16, 255, 10};
  std::string out = "token=";
  hex_encode(bytes, out);
  EXPECT_EQ(out, "token=000f10ff0a");
}

TEST(FormatHelpers, SlugifyReplacesEachOtherCharacterWithOneDash) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"Intro: part 1", "Intro--part-1"},
      {"café", "caf-"},              // one character beyond ASCII, one dash
      {"", ""},
      {"a_b.c-d", "a-b-c-d"},
      {"  Zoom 9  ", "--Zoom-9--"},  // nothing trimmed
      {"日本", "--"},
      {"x\xff" "y", "x-y"},          // a stray byte counts as one character
  };
  for (const auto& [input, slug] : cases) {
    // The "p/" prefix checks that slugify appends and never clears out.
    std::string out = "p/";
    slugify(input, out);
    EXPECT_EQ(out, "p/" + std::string(slug)) << input;
  }
}

class PeopleRows : public ::testing::Test {
 protected:
  // Every picture is written under the faces folder of a fresh temporary folder.
  void SetUp() override { fs::create_directories(dir_ / "faces"); }

  // A picture in the project folder's "faces" folder (or `folder` of it).
  std::string write(std::string_view name, std::string_view bytes, std::string_view folder = "faces") {
    fs::path p = dir_ / folder / name;
    // Written in binary mode, so a two-byte string holding a NUL keeps both bytes.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

  test_support::TempFolder temp_{"corv-people"};
  // temp_ is declared first, so it already exists when dir_ reads its path.
  fs::path dir_ = temp_.path();
};

TEST_F(PeopleRows, FacesInBase64AndUnreadableFacesEmpty) {
  const std::vector<project::Person> people = {
      {"p1", "Ana", "host", write("three.jpg", "abc")},
      {"p2", "Ben", "guest", write("one.jpg", "a")},
      {"p3", "Cy", "", write("two.jpg", std::string("\xff\x00", 2))},
      {"p4", "Di", "guest", ""},                          // no picture
      {"p5", "Ed", "guest", (dir_ / "missing.jpg").string()},
      {"p6", "Fo", "guest", (dir_ / "faces").string()},  // a folder, not a file
      {"p7", "Gu", "guest", write("empty.jpg", "")},
      {"p8", "Hu", "guest", write("outside.jpg", "x", "")},  // not in the faces folder
  };
  // "abc", "a" and the bytes ff 00 encode to YWJj, YQ== and /wA=; an empty path, a missing file, a
  // folder, an empty file and a file outside faces all give an empty picture.
  const std::vector<PersonRow> expected = {
      {"p1", "Ana", "host", people[0].face_path, "YWJj"},
      {"p2", "Ben", "guest", people[1].face_path, "YQ=="},
      {"p3", "Cy", "", people[2].face_path, "/wA="},
      {"p4", "Di", "guest", "", ""},
      {"p5", "Ed", "guest", people[4].face_path, ""},
      {"p6", "Fo", "guest", people[5].face_path, ""},
      {"p7", "Gu", "guest", people[6].face_path, ""},
      {"p8", "Hu", "guest", people[7].face_path, ""},
  };
  // The reader is bound to dir_ as the project folder that face paths are judged against.
  auto faces = [&](const std::string& path) { return desktop::read_face_picture(dir_, path); };
  EXPECT_EQ(session_people_rows(people, faces), expected);
}

struct Chosen {
  std::string kind;
  std::string label;
  std::optional<std::uint32_t> display_id;
  std::optional<std::uint32_t> camera_index;
};

TEST(FormatHelpers, ChosenSourceRowsNameEachSource) {
  const std::vector<Chosen> chosen = {
      {"display", "Main", 1, std::nullopt},
      {"camera", "Cam", std::nullopt, 2},
      {"display", "Both", 7, 3},  // the camera index wins
      {"window", "None", std::nullopt, std::nullopt},
      {"Display ", "Odd", 4, std::nullopt},  // the kind is taken as given
  };
  const std::vector<SessionSource> expected = {
      {"display-1", "display", "Main", std::nullopt, 1},
      {"camera-2", "camera", "Cam", 2, std::nullopt},
      {"display-3", "display", "Both", 3, 7},
      {"window-0", "window", "None", std::nullopt, std::nullopt},
      {"Display -4", "Display ", "Odd", std::nullopt, 4},
  };
  // Each id is the kind, a dash and the camera index, else the display id, else 0.
  EXPECT_EQ(chosen_source_rows(chosen), expected);
}

TEST(FormatHelpers, TimelineTracksFromSession) {
  struct SessionTrack {
    std::string source_id, label, kind, path;
  };
  const std::vector<SessionTrack> tracks = {{"display-1", "Screen", "display", "/s/display-1.mp4"},
                                            {"camera-0", "", "camera", ""}};
  // The track with an empty label and path comes through unchanged, not dropped.
  EXPECT_EQ(timeline_tracks_from_session(tracks),
            (std::vector<project::TimelineTrack>{{"display-1", "Screen", "display", "/s/display-1.mp4"},
                                                 {"camera-0", "", "camera", ""}}));
}

TEST(FormatHelpers, SourceReferenceRowsPreferTheSavedName) {
  struct Entry {
    std::string kind;
    std::uint32_t id;
    std::string label;
  };
  const std::vector<Entry> sources = {
      {"Display", 1, "Built-in"}, {"Display", 2, "DELL U27"}, {"Window", 7, " Notes "}, {"Window", 8, "Mail"}};
  std::vector<std::pair<std::string, std::uint32_t>> asked;
  // Records each lookup; asked shows the kind arrives lowercase, "Display" asked as "display".
  auto saved_name = [&](std::string_view kind, std::uint32_t id) -> std::optional<std::string> {
    asked.emplace_back(kind, id);
    if (id == 1) return "  Left screen  ";
    if (id == 2) return "   ";
    if (id == 8) return "Inbox\n";
    return std::nullopt;
  };
  auto rows = source_reference_rows(
      sources, [](const Entry& e) { return ListedSource{e.kind, e.id, e.label}; }, saved_name);
  // "  Left screen  " and "Inbox\n" are trimmed, the blank "   " falls back to "DELL U27", and "
  // Notes " has no saved name so its spaces stay.
  EXPECT_EQ(rows, (std::vector<SourceReference>{
                      {"display", "Left screen", 1}, {"display", "DELL U27", 2}, {"window", " Notes ", 7}, {"window", "Inbox", 8}}));
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::uint32_t>>{
                       {"display", 1}, {"display", 2}, {"window", 7}, {"window", 8}}));
}

}  // namespace
}  // namespace corv::shell
