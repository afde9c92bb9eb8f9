#pragma once
// The records that commands answer with. Each is written as one compact JSON
// object with its keys in declaration order; an absent optional value is
// written as null with its key present. The front end reads these keys by
// name, so the key texts are part of the interface: snake_case, except the
// preview frame and the update records, which use camelCase.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/project/shape_look.hpp"

namespace corv::shell {

// ---------------------------------------------------------------- sources and devices

struct CameraDevice {
  std::uint32_t index = 0;
  std::string label;
};

constexpr auto describe(std::type_identity<CameraDevice>) {
  using namespace corv::json;
  return record<CameraDevice>("CameraDevice", field("index", &CameraDevice::index),
                              field("label", &CameraDevice::label));
}

struct MicrophoneDevice {
  std::string id;
  std::string label;
  bool is_default = false;
};

constexpr auto describe(std::type_identity<MicrophoneDevice>) {
  using namespace corv::json;
  return record<MicrophoneDevice>("MicrophoneDevice", field("id", &MicrophoneDevice::id),
                                  field("label", &MicrophoneDevice::label),
                                  field("is_default", &MicrophoneDevice::is_default));
}

// ---------------------------------------------------------------- capture support and permissions

struct CaptureSupport {
  bool hide_self = false;
  bool hevc = false;
  bool project = false;
  bool wayland = false;
};

constexpr auto describe(std::type_identity<CaptureSupport>) {
  using namespace corv::json;
  return record<CaptureSupport>("CaptureSupport", field("hide_self", &CaptureSupport::hide_self),
                                field("hevc", &CaptureSupport::hevc), field("project", &CaptureSupport::project),
                                field("wayland", &CaptureSupport::wayland));
}

struct ScreenCaptureAccess {
  std::string platform;
  std::optional<bool> granted;  // none: the platform does not say
  std::string screen_capture;
};

constexpr auto describe(std::type_identity<ScreenCaptureAccess>) {
  using namespace corv::json;
  return record<ScreenCaptureAccess>("ScreenCaptureAccess", field("platform", &ScreenCaptureAccess::platform),
                                     field("granted", &ScreenCaptureAccess::granted),
                                     field("screen_capture", &ScreenCaptureAccess::screen_capture));
}

// One permission's line of a status.
struct PermissionRow {
  std::string id;
  std::string label;
  std::string state;
  std::string action;
  std::optional<std::string> privacy_url;
};

constexpr auto describe(std::type_identity<PermissionRow>) {
  using namespace corv::json;
  return record<PermissionRow>("PermissionRow", field("id", &PermissionRow::id), field("label", &PermissionRow::label),
                               field("state", &PermissionRow::state), field("action", &PermissionRow::action),
                               field("privacy_url", &PermissionRow::privacy_url));
}

struct PermissionStatus {
  std::string platform;
  std::optional<bool> granted;
  std::string screen_capture;
  std::vector<PermissionRow> rows;
};

constexpr auto describe(std::type_identity<PermissionStatus>) {
  using namespace corv::json;
  return record<PermissionStatus>("PermissionStatus", field("platform", &PermissionStatus::platform),
                                  field("granted", &PermissionStatus::granted),
                                  field("screen_capture", &PermissionStatus::screen_capture),
                                  field("rows", &PermissionStatus::rows));
}

// The answer of a permission request: what the request did, then the status
// after it.
struct PermissionReport {
  std::string id;
  bool prompted = false;
  bool opened_settings = false;
  std::string platform;
  std::optional<bool> granted;
  std::string screen_capture;
  std::vector<PermissionRow> rows;
};

constexpr auto describe(std::type_identity<PermissionReport>) {
  using namespace corv::json;
  return record<PermissionReport>("PermissionReport", field("id", &PermissionReport::id),
                                  field("prompted", &PermissionReport::prompted),
                                  field("opened_settings", &PermissionReport::opened_settings),
                                  field("platform", &PermissionReport::platform),
                                  field("granted", &PermissionReport::granted),
                                  field("screen_capture", &PermissionReport::screen_capture),
                                  field("rows", &PermissionReport::rows));
}

// ---------------------------------------------------------------- preview

struct PreviewFrame {
  std::uint64_t generation = 0;  // the front end sends the last one it saw back as `seen`
  std::string jpeg;              // base64; empty when there is no picture
  bool unavailable = false;
  std::optional<std::string> note;
  bool waiting = false;
  bool needs_share = false;
  std::optional<std::string> shared_source;
  std::optional<std::string> camera_note;
};

constexpr auto describe(std::type_identity<PreviewFrame>) {
  using namespace corv::json;
  return record<PreviewFrame>("PreviewFrame", field("generation", &PreviewFrame::generation),
                              field("jpeg", &PreviewFrame::jpeg), field("unavailable", &PreviewFrame::unavailable),
                              field("note", &PreviewFrame::note), field("waiting", &PreviewFrame::waiting),
                              field("needsShare", &PreviewFrame::needs_share),
                              field("sharedSource", &PreviewFrame::shared_source),
                              field("cameraNote", &PreviewFrame::camera_note));
}

// ---------------------------------------------------------------- shape looks

// One shape's look: "shape", then the look's own twelve keys at the same
// level (not nested under a key of their own).
struct ShapeLookEntry {
  std::string shape;
  project::ShapeLook look;

  friend bool operator==(const ShapeLookEntry&, const ShapeLookEntry&) = default;
};

using NamedShapeLook = std::pair<std::string, project::ShapeLook>;

// One answer row per (shape name, look), unchanged and in order.
[[nodiscard]] std::vector<ShapeLookEntry> shape_look_rows(std::span<const NamedShapeLook> looks);

// ---------------------------------------------------------------- projects

struct PersonRow {
  std::string id;
  std::string name;
  std::string role;
  std::string face_path;
  std::string face_jpeg;  // the face picture in base64; empty when it cannot be read

  friend bool operator==(const PersonRow&, const PersonRow&) = default;
};

constexpr auto describe(std::type_identity<PersonRow>) {
  using namespace corv::json;
  return record<PersonRow>("PersonRow", field("id", &PersonRow::id), field("name", &PersonRow::name),
                           field("role", &PersonRow::role), field("face_path", &PersonRow::face_path),
                           field("face_jpeg", &PersonRow::face_jpeg));
}

}  // namespace corv::shell

// The look's keys come from the look's own description, so the entry cannot
// drift from the stored look. Answer-only: there is no reader.
template <>
struct corv::json::Codec<corv::shell::ShapeLookEntry> {
  static void write(Writer& w, const corv::shell::ShapeLookEntry& entry) {
    w.begin_object();
    w.key("shape");
    w.string(entry.shape);
    apply_fields(Codec<corv::project::ShapeLook>::desc.fields, [&](const auto&... f) {
      ((w.key(f.key), Codec<typename std::remove_cvref_t<decltype(f)>::Member>::write(w, entry.look.*(f.member))),
       ...);
    });
    w.end_object();
  }
  static Value to_value(const corv::shell::ShapeLookEntry& entry) {
    Value v = Codec<corv::project::ShapeLook>::to_value(entry.look);
    v.as_object()->insert_or_assign("shape", Value(entry.shape));
    return v;
  }
};

// Compiled once, in result_records.cpp.
CORV_JSON_EXTERN(corv::shell::CameraDevice);
CORV_JSON_EXTERN(corv::shell::MicrophoneDevice);
CORV_JSON_EXTERN(corv::shell::CaptureSupport);
CORV_JSON_EXTERN(corv::shell::ScreenCaptureAccess);
CORV_JSON_EXTERN(corv::shell::PermissionRow);
CORV_JSON_EXTERN(corv::shell::PermissionStatus);
CORV_JSON_EXTERN(corv::shell::PermissionReport);
CORV_JSON_EXTERN(corv::shell::PreviewFrame);
CORV_JSON_EXTERN(corv::shell::PersonRow);
