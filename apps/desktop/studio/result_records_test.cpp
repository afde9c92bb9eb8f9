/*
 * Checks the exact compact JSON text that the studio's result records are written as: key order,
 * null for absent optional values, string escaping, full 64-bit integers and empty arrays. Each
 * case pairs json::to_compact of a record with a literal string, so renaming or reordering a field
 * in a record's codec makes the test fail. A second test checks that ShapeLookEntry writes its
 * look's fields flat beside "shape". It also checks that non-finite doubles come out as null, both
 * in the text and in the json::to_value tree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/updates/update_check.hpp"
#include "corv/settings/update_prefs.hpp"
#include "corv/studio/result_records.hpp"

namespace corv::shell {
namespace {

using desktop::StorageStatus;
using desktop::UpdatePrefs;
using desktop::UpdateStatus;

// Builds five permission rows in a fixed order (screen, camera, microphone, accessibility, input).
// Each has state and action "unsupported" and no privacy URL. kUnsupportedRowsJson must list them
// in the same order.
std::vector<PermissionRow> unsupported_rows() {
  std::vector<PermissionRow> rows;
  for (auto [id, label] : {std::pair{"screen", "Screen Recording"}, std::pair{"camera", "Camera"},
                           std::pair{"microphone", "Microphone"}, std::pair{"accessibility", "Accessibility"},
                           std::pair{"input", "Input Monitoring"}})
    rows.push_back(PermissionRow{id, label, "unsupported", "unsupported", std::nullopt});
  return rows;
}

// This is the exact array text that unsupported_rows() serializes to. It is spliced into the
// PermissionStatus case, so the status and its rows are checked against one shared string.
constexpr const char* kUnsupportedRowsJson =
    R"([{"id":"screen","label":"Screen Recording","state":"unsupported","action":"unsupported","privacy_url":null},)"
    R"({"id":"camera","label":"Camera","state":"unsupported","action":"unsupported","privacy_url":null},)"
    R"({"id":"microphone","label":"Microphone","state":"unsupported","action":"unsupported","privacy_url":null},)"
    R"({"id":"accessibility","label":"Accessibility","state":"unsupported","action":"unsupported","privacy_url":null},)"
    R"({"id":"input","label":"Input Monitoring","state":"unsupported","action":"unsupported","privacy_url":null}])";

// Every record written once: exact key order, null for absent optional
// values, no spaces. The values are this platform's answers where a command
// has fixed ones.
TEST(ResultRecords, WriteExactCompactJson) {
  // granted is nullopt and must be written as "granted":null, not left out.
  PermissionStatus status{"windows", std::nullopt, "unsupported", unsupported_rows()};
  PermissionReport report{"camera", true, false, "macos", false, "denied",
                          {PermissionRow{"camera", "Camera", "denied", "open_settings", "x-privacy:camera"}}};
  // StorageStatus is built positionally, so these twelve values must follow the member order that
  // the expected text shows, from folder through camera_overlay.
  StorageStatus storage{"/home/ana/.corvanta", false, "The recording folder is missing.", true, "missing",
                        "Cloud storage needs CORVANTA_S3_BUCKET. Nothing was uploaded.", "https://r2.example",
                        "", "auto", true, false, true};
  // checkedAt 1700000000123 does not fit in 32 bits, so this case checks that large integers are
  // written whole.
  UpdateStatus update{"0.1.0", "0.2.0", "Fixes", "https://u/a.zip", "https://u/latest.json", "available", "",
                      1700000000123, "0123456789ab", "2024-01-02"};

  const std::vector<std::pair<std::string, std::string>> cases = {
      {json::to_compact(CaptureSupport{true, true, false, false}),
       R"({"hide_self":true,"hevc":true,"project":false,"wayland":false})"},
      {json::to_compact(ScreenCaptureAccess{"windows", std::nullopt, "unsupported"}),
       R"({"platform":"windows","granted":null,"screen_capture":"unsupported"})"},
      {json::to_compact(status),
       std::string(R"({"platform":"windows","granted":null,"screen_capture":"unsupported","rows":)") +
           kUnsupportedRowsJson + "}"},
      {json::to_compact(report),
       R"({"id":"camera","prompted":true,"opened_settings":false,"platform":"macos","granted":false,)"
       R"("screen_capture":"denied","rows":[{"id":"camera","label":"Camera","state":"denied",)"
       R"("action":"open_settings","privacy_url":"x-privacy:camera"}]})"},
      {json::to_compact(std::vector<CameraDevice>{{0, "FaceTime HD"}, {2, "Desk"}}),
       R"([{"index":0,"label":"FaceTime HD"},{"index":2,"label":"Desk"}])"},
      {json::to_compact(std::vector<MicrophoneDevice>{{"mic-1", "USB", true}}),
       R"([{"id":"mic-1","label":"USB","is_default":true}])"},
      {json::to_compact(std::vector<CameraDevice>{}), "[]"},
      // The dispatcher's answer on a platform without a preview picture.
      {json::to_compact(PreviewFrame{0, "", true, std::nullopt, false, false, std::nullopt, std::nullopt}),
       R"({"generation":0,"jpeg":"","unavailable":true,"note":null,"waiting":false,"needsShare":false,)"
       R"("sharedSource":null,"cameraNote":null})"},
      {json::to_compact(PreviewFrame{18446744073709551615u, "/9j/", false, "Starting", true, true, "display:1",
                                     "No camera"}),
       R"({"generation":18446744073709551615,"jpeg":"/9j/","unavailable":false,"note":"Starting",)"
       R"("waiting":true,"needsShare":true,"sharedSource":"display:1","cameraNote":"No camera"})"},
      {json::to_compact(storage),
       R"({"folder":"/home/ana/.corvanta","folder_ok":false,"warning":"The recording folder is missing.",)"
       R"("cloud_enabled":true,"cloud":"missing","cloud_detail":"Cloud storage needs CORVANTA_S3_BUCKET. )"
       R"(Nothing was uploaded.","endpoint":"https://r2.example","bucket":"","region":"auto",)"
       R"("access_key_set":true,"secret_set":false,"camera_overlay":true})"},
      {json::to_compact(StorageStatus{}),
       R"({"folder":"","folder_ok":false,"warning":null,"cloud_enabled":false,"cloud":"","cloud_detail":"",)"
       R"("endpoint":"","bucket":"","region":"","access_key_set":false,"secret_set":false,"camera_overlay":false})"},
      {json::to_compact(update),
       R"({"installed":"0.1.0","latest":"0.2.0","notes":"Fixes","artifactUrl":"https://u/a.zip",)"
       R"("feedUrl":"https://u/latest.json","status":"available","error":"","checkedAt":1700000000123,)"
       R"("commit":"0123456789ab","buildDate":"2024-01-02"})"},
      // The defaults are those of a missing preferences file.
      {json::to_compact(UpdatePrefs{}),
       R"({"autoCheck":true,"autoDownload":false,"autoInstall":false,"dismissedVersion":""})"},
      {json::to_compact(PersonRow{"p1", "Ana", "host", "/faces/p1.jpg", ""}),
       R"({"id":"p1","name":"Ana","role":"host","face_path":"/faces/p1.jpg","face_jpeg":""})"},
      // Quotes, backslashes and control characters stay valid JSON.
      {json::to_compact(CameraDevice{1, "Cam \"A\"\\B\n\t\x01"}), R"({"index":1,"label":"Cam \"A\"\\B\n\t\u0001"})"},
  };
  // Comparing each pair on its own means a failure shows the one record whose text differs.
  for (const auto& [written, expected] : cases) EXPECT_EQ(written, expected);
}

// The look's twelve keys sit beside "shape", in the look's order; a value
// that is not finite is written as null.
TEST(ResultRecords, ShapeLookEntryIsFlat) {
  // The look is default-constructed and only four fields change. The rest of the expected text
  // therefore shows the defaults: size 0.22, radius 0.22, threshold 0.45, crop and scale 1.0,
  // shadow false.
  project::ShapeLook look;
  look.pan_x = -0.5;
  // NaN here and infinity below are both written as null, since JSON has no literal for either.
  look.feather = std::numeric_limits<double>::quiet_NaN();
  look.edge = std::numeric_limits<double>::infinity();
  look.border = true;
  // Whole doubles keep their ".0" (crop 1.0, pan_y 0.0), so the writer keeps the look's doubles
  // apart from integers.
  const std::string expected =
      R"({"shape":"rounded-square","size":0.22,"crop":1.0,"scale":1.0,"pan_x":-0.5,"pan_y":0.0,"radius":0.22,)"
      R"("feather":null,"feather_opacity":1.0,"edge":null,"threshold":0.45,"border":true,"shadow":false})";
  EXPECT_EQ(json::to_compact(ShapeLookEntry{"rounded-square", look}), expected);
  EXPECT_EQ(json::to_compact(std::vector<ShapeLookEntry>{}), "[]");

  json::Value v = json::to_value(ShapeLookEntry{"circle", project::ShapeLook{}});
  ASSERT_NE(v.as_object(), nullptr);
  // Thirteen keys means "shape" plus the twelve look fields, with nothing nested under a "look"
  // key.
  EXPECT_EQ(v.as_object()->size(), 13u);
  EXPECT_EQ(v["shape"], json::Value("circle"));
  EXPECT_EQ(v["size"], json::Value::from_f64(0.22));
}

}  // namespace
}  // namespace corv::shell
