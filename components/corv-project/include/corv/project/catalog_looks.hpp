#pragma once
// How one project sounds, which cameras it uses and what its prompter shows.
// Every catalog project and every studio preset holds one of each. Readers
// check kinds only; the project actions enforce ranges and names.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/project/timeline.hpp"

namespace corv::project {

struct AudioMix {
  double mic = 1.0;
  bool mic_mute = false;
  double system = 1.0;
  bool system_mute = false;
  double camera = 1.0;
  bool camera_mute = false;

  friend bool operator==(const AudioMix&, const AudioMix&) = default;
};

constexpr auto describe(std::type_identity<AudioMix>) {
  using namespace corv::json;
  return record<AudioMix>("AudioMix", field("mic", &AudioMix::mic), field("mic_mute", &AudioMix::mic_mute),
                          field("system", &AudioMix::system), field("system_mute", &AudioMix::system_mute),
                          field("camera", &AudioMix::camera), field("camera_mute", &AudioMix::camera_mute));
}

// The levels a capture uses, in the order mic, system, camera: 0 when muted,
// else the stored level held within 0..1.
[[nodiscard]] std::array<double, 3> mix_levels(const AudioMix& mix);

struct CameraRoles {
  std::optional<std::uint32_t> primary;    // camera 0 is a camera like any other
  std::vector<std::uint32_t> secondaries;  // in the order given
  std::string program = default_layout_name();

  friend bool operator==(const CameraRoles&, const CameraRoles&) = default;
};

[[nodiscard]] inline CameraRoles default_camera_roles() { return {}; }

struct PrompterScript {
  std::string text;
  std::uint32_t speed = 140;  // words per minute
  bool excluded_from_capture = true;
  std::uint32_t font_size = 48;
  bool mirror = false;
  bool paused = false;
  std::string align = "center";
  std::string font;  // empty: the prompter view's own font
  std::string color = "#ffffff";
  std::uint32_t margin = 24;

  friend bool operator==(const PrompterScript&, const PrompterScript&) = default;
};

constexpr auto describe(std::type_identity<PrompterScript>) {
  using namespace corv::json;
  using P = PrompterScript;
  return record<P>("PrompterScript", field("text", &P::text), field("speed", &P::speed),
                   field("excluded_from_capture", &P::excluded_from_capture), field("font_size", &P::font_size),
                   field("mirror", &P::mirror), field("paused", &P::paused), field("align", &P::align),
                   field("font", &P::font), field("color", &P::color), field("margin", &P::margin));
}

[[nodiscard]] inline PrompterScript default_prompter_script() { return {}; }

namespace detail {

// CameraRoles reads its object form with every key optional, while its array
// form needs the first value (the primary, null allowed). The two forms are
// two descriptions of the same members.
struct CameraRolesObjectForm : CameraRoles {};
struct CameraRolesArrayForm : CameraRoles {};

constexpr auto describe(std::type_identity<CameraRolesObjectForm>) {
  using namespace corv::json;
  return record<CameraRolesObjectForm>("CameraRoles", field("primary", &CameraRoles::primary),
                                       field("secondaries", &CameraRoles::secondaries),
                                       field("program", &CameraRoles::program));
}
constexpr auto describe(std::type_identity<CameraRolesArrayForm>) {
  using namespace corv::json;
  return record<CameraRolesArrayForm>("CameraRoles", required("primary", &CameraRoles::primary),
                                      field("secondaries", &CameraRoles::secondaries),
                                      field("program", &CameraRoles::program));
}

}  // namespace detail
}  // namespace corv::project

template <>
struct corv::json::Codec<corv::project::CameraRoles> {
  using Roles = corv::project::CameraRoles;
  using ObjectForm = corv::project::detail::CameraRolesObjectForm;
  using ArrayForm = corv::project::detail::CameraRolesArrayForm;

  [[nodiscard]] static Status read(TextReader& r, Roles& out) {
    if (r.parse_whitespace() == '[') return read_as<ArrayForm>(r, out);
    return read_as<ObjectForm>(r, out);
  }
  [[nodiscard]] static Status read(const Value& v, Roles& out) {
    if (v.as_array()) return read_as<ArrayForm>(v, out);
    return read_as<ObjectForm>(v, out);
  }
  static void write(Writer& w, const Roles& v) { Codec<ObjectForm>::write(w, ObjectForm{v}); }
  static Value to_value(const Roles& v) { return Codec<ObjectForm>::to_value(ObjectForm{v}); }

 private:
  template <class Form, class Source>
  [[nodiscard]] static Status read_as(Source& source, Roles& out) {
    Form form{};
    CORV_TRY(Codec<Form>::read(source, form));
    out = std::move(static_cast<Roles&>(form));
    return {};
  }
};

// Compiled once, in catalog_looks.cpp.
CORV_JSON_EXTERN(corv::project::AudioMix);
CORV_JSON_EXTERN(corv::project::PrompterScript);
CORV_JSON_EXTERN(corv::project::detail::CameraRolesObjectForm);
CORV_JSON_EXTERN(corv::project::detail::CameraRolesArrayForm);
