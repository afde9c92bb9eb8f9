// Build tool: draws the ten brand images of the page (five square marks of
// 1408 pixels and five wordmarks of 1792 x 1008) and saves them as JPEG files,
// and the black mark again at 56 pixels as PNG: the studio bar shows it at 28
// CSS pixels, and a 1408-pixel picture decoded for that costs the page 8 MiB.
//
//   corv-brand-images OUTPUT_FOLDER
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>

namespace {

struct Rgb {
  double r, g, b;
};

constexpr Rgb kInk{0x11 / 255.0, 0x11 / 255.0, 0x11 / 255.0};
constexpr Rgb kPaper{1, 1, 1};
constexpr Rgb kAccent{0xf5 / 255.0, 0xc4 / 255.0, 0x00 / 255.0};

struct Look {
  Rgb ground;  // behind everything
  Rgb tile;    // the rounded square, or the ground again for none
  bool tile_drawn;
  Rgb ring;
  Rgb dot;
};

void fill(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// The mark in a square of side `s` at (x, y): an orbit with a dot on it, on a
// rounded square when the look has one.
void draw_mark(cairo_t* cr, double x, double y, double s, const Look& look) {
  const double pi = std::numbers::pi;
  if (look.tile_drawn) {
    const double r = s * 0.22;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + s - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr, x + s - r, y + s - r, r, 0, pi / 2);
    cairo_arc(cr, x + r, y + s - r, r, pi / 2, pi);
    cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
    fill(cr, look.tile);
    cairo_fill(cr);
  }
  const double cx = x + s / 2, cy = y + s / 2, orbit = s * 0.28;
  cairo_set_line_width(cr, s * 0.07);
  fill(cr, look.ring);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, orbit, 0, 2 * pi);
  cairo_stroke(cr);
  fill(cr, look.dot);
  cairo_arc(cr, cx + orbit * std::cos(-pi / 4), cy + orbit * std::sin(-pi / 4), s * 0.09, 0, 2 * pi);
  cairo_fill(cr);
}

// Saves as PNG when the file name ends in ".png", else as JPEG.
bool save(cairo_surface_t* surface, int w, int h, const std::filesystem::path& file) {
  cairo_surface_flush(surface);
  // Cairo keeps each pixel as one native-endian 32-bit 0xXXRRGGBB word.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  if (!pixbuf) return false;
  const unsigned char* from = cairo_image_surface_get_data(surface);
  const int from_stride = cairo_image_surface_get_stride(surface);
  unsigned char* to = gdk_pixbuf_get_pixels(pixbuf);
  const int to_stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(from + static_cast<std::ptrdiff_t>(y) * from_stride);
    unsigned char* out = to + static_cast<std::ptrdiff_t>(y) * to_stride;
    for (int x = 0; x < w; ++x) {
      out[3 * x] = static_cast<unsigned char>(row[x] >> 16);
      out[3 * x + 1] = static_cast<unsigned char>(row[x] >> 8);
      out[3 * x + 2] = static_cast<unsigned char>(row[x]);
    }
  }
  GError* error = nullptr;
  bool ok = file.extension() == ".png" ? gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr)
                                        : gdk_pixbuf_save(pixbuf, file.c_str(), "jpeg", &error, "quality", "90", nullptr);
  if (!ok) {
    std::fprintf(stderr, "corv-brand-images: %s: %s\n", file.c_str(), error ? error->message : "not saved");
    if (error) g_error_free(error);
  }
  g_object_unref(pixbuf);
  return ok;
}

bool square(const std::filesystem::path& file, const Look& look, int s = 1408) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, s, s);
  cairo_t* cr = cairo_create(surface);
  fill(cr, look.ground);
  cairo_paint(cr);
  draw_mark(cr, s * 0.1, s * 0.1, s * 0.8, look);
  cairo_destroy(cr);
  bool ok = save(surface, s, s, file);
  cairo_surface_destroy(surface);
  return ok;
}

bool wordmark(const std::filesystem::path& file, const Look& look, Rgb letters, const char* tagline) {
  const int w = 1792, h = 1008;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface);
  fill(cr, look.ground);
  cairo_paint(cr);
  const double mark = 300;
  const double top = tagline ? (h - mark) / 2 - 50 : (h - mark) / 2;
  draw_mark(cr, 170, top, mark, look);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 190);
  fill(cr, letters);
  cairo_move_to(cr, 170 + mark + 70, top + mark / 2 + 68);
  cairo_show_text(cr, "Corvanta");
  if (tagline) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 64);
    cairo_move_to(cr, 170 + mark + 76, top + mark + 90);
    cairo_show_text(cr, tagline);
  }
  cairo_destroy(cr);
  bool ok = save(surface, w, h, file);
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corv-brand-images OUTPUT_FOLDER\n");
    return 2;
  }
  std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);

  const Look black{kPaper, kInk, true, kPaper, kAccent};
  const Look black_orbit{kPaper, kPaper, false, kInk, kInk};
  const Look color_dark{kInk, kInk, false, kPaper, kAccent};
  const Look color_light{kPaper, kPaper, false, kInk, kAccent};
  const Look white_orbit{kInk, kInk, false, kPaper, kPaper};

  bool ok = square(out / "corvanta-mark-black.jpg", black) &&
            square(out / "corvanta-mark-black-56.png", black, 56) &&
            square(out / "corvanta-mark-black-orbit.jpg", black_orbit) &&
            square(out / "corvanta-mark-color-orbit-dark.jpg", color_dark) &&
            square(out / "corvanta-mark-color-orbit-light.jpg", color_light) &&
            square(out / "corvanta-mark-white-orbit.jpg", white_orbit) &&
            wordmark(out / "corvanta-wordmark-black-orbit.jpg", black_orbit, kInk, nullptr) &&
            wordmark(out / "corvanta-wordmark-color-orbit-dark.jpg", color_dark, kPaper, nullptr) &&
            wordmark(out / "corvanta-wordmark-color-orbit-light.jpg", color_light, kInk, nullptr) &&
            wordmark(out / "corvanta-wordmark-color-tagline.jpg", color_light, kInk, "Record. Edit. Share.") &&
            wordmark(out / "corvanta-wordmark-white-orbit.jpg", white_orbit, kPaper, nullptr);
  return ok ? 0 : 1;
}
