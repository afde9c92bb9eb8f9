/*
 * Turns a stored key combination into GTK's accelerator text. The combination is first read into a
 * chord by the project's shortcut rules. The chord's modifiers are written as tags in the fixed
 * order Super, Control, Alt, Shift, whatever order they were typed in. Its key is then named
 * through the table, passed through when it looks like an F key, or named by its lower-case
 * keysym. A key that GTK cannot name becomes an error that quotes the combination and names the
 * key.
 */
#include "gtk/accelerator.hpp"

#include <gdk/gdk.h>

#include <array>
#include <utility>

#include "corv/base/try.hpp"
#include "corv/project/shortcut_bindings.hpp"

namespace corv::platform {
namespace {

// The studio's key names -> GTK's.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kKeys{{
    {"Space", "space"},   {"Enter", "Return"},     {"Tab", "Tab"},        {"Escape", "Escape"},
    {"Backspace", "BackSpace"}, {"Delete", "Delete"}, {"Insert", "Insert"}, {"Home", "Home"},
    {"End", "End"},       {"PageUp", "Page_Up"},   {"PageDown", "Page_Down"}, {"ArrowUp", "Up"},
    {"ArrowDown", "Down"}, {"ArrowLeft", "Left"},  {"ArrowRight", "Right"}, {"Plus", "plus"},
}};

// The table is searched first, so "PageUp" gives "Page_Up" before any other rule applies. An empty
// result means GTK has no name for the key.
std::string gtk_key(const std::string& key) {
  for (const auto& [name, gtk] : kKeys)
    if (name == key) return std::string(gtk);
  // Any name of two or more characters that starts with 'F' goes out unchanged.
  if (key.size() > 1 && key[0] == 'F') return key;  // F1 .. F24
  // One character: GTK names its key by the lower-case keysym ("r", "bracketleft").
  gunichar c = g_unichar_tolower(g_utf8_get_char(key.c_str()));
  // gdk_keyval_name gives null for a keysym without a name, and the empty string that follows is
  // what gtk_accelerator reports as an unknown key.
  const char* name = gdk_keyval_name(gdk_unicode_to_keyval(c));
  return name ? std::string(name) : std::string();
}

}  // namespace

std::expected<std::string, std::string> gtk_accelerator(std::string_view combination) {
  // A combination the project's rules cannot read returns that error unchanged, so messages such
  // as "has an empty part" come from there.
  auto chord = CORV_TRY(project::read_shortcut_key(combination));
  std::string out;
  if (chord.super) out += "<Super>";
  if (chord.control) out += "<Control>";
  if (chord.alt) out += "<Alt>";
  if (chord.shift) out += "<Shift>";
  auto key = gtk_key(chord.key);
  if (key.empty())
    return std::unexpected("the shortcut \"" + std::string(combination) + "\" has an unknown key " + chord.key);
  return out + key;
}

}  // namespace corv::platform
