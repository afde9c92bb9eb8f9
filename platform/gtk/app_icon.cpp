/*
 * Draws the program's icon with cairo into a square ARGB image surface. The surface is handed out
 * either as a pixbuf for the window icon or as a PNG file. Every length is a fraction of `size`,
 * so each size gives the same picture scaled.
 */
#include "gtk/app_icon.hpp"

#include <cmath>
#include <numbers>

#include <cairo.h>
#include <gdk/gdk.h>

namespace corv::platform {
namespace {

cairo_surface_t* draw(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  const double s = size;
  // The corner radius is 22% of the side; at size 256 it is 56.32 pixels, and each arc below is
  // centred that far in from its corner.
  const double r = s * 0.22;
  const double pi = std::numbers::pi;
  // The rounded square.
  cairo_new_sub_path(cr);
  // The four quarter arcs run clockwise from the top-right corner (cairo's y grows downward), and
  // close_path joins them into the rounded square.
  cairo_arc(cr, s - r, r, r, -pi / 2, 0);
  cairo_arc(cr, s - r, s - r, r, 0, pi / 2);
  cairo_arc(cr, r, s - r, r, pi / 2, pi);
  cairo_arc(cr, r, r, r, pi, 3 * pi / 2);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.09, 0.09, 0.11);
  cairo_fill(cr);
  // The orbit.
  cairo_set_line_width(cr, s * 0.07);
  cairo_set_source_rgb(cr, 0.96, 0.95, 0.92);
  cairo_arc(cr, s / 2, s / 2, s * 0.28, 0, 2 * pi);
  cairo_stroke(cr);
  // The dot on it.
  cairo_set_source_rgb(cr, 1.0, 0.42, 0.29);
  // The dot sits on the orbit at angle -pi/4, up and to the right. At size 256 the orbit radius is
  // 71.68, so the dot's centre is about (178.7, 77.3) and its radius is 23.04.
  cairo_arc(cr, s / 2 + s * 0.28 * std::cos(-pi / 4), s / 2 + s * 0.28 * std::sin(-pi / 4), s * 0.09, 0, 2 * pi);
  cairo_fill(cr);
  cairo_destroy(cr);
  // The flush makes the drawn pixels visible to code that reads the surface's memory directly, as
  // the pixbuf copy and the PNG writer do.
  cairo_surface_flush(surface);
  return surface;
}

}  // namespace

GdkPixbuf* draw_app_icon(int size) {
  cairo_surface_t* surface = draw(size);
  // The pixbuf gets its own copy of the pixels, which is why the surface can be destroyed on the
  // next line.
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
  cairo_surface_destroy(surface);
  return pixbuf;
}

bool write_app_icon_png(const std::filesystem::path& file, int size) {
  std::error_code ec;
  // The error_code overload reports a folder that cannot be made as false instead of throwing.
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return false;
  cairo_surface_t* surface = draw(size);
  bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace corv::platform
