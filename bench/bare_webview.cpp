// The peer of the window benchmark: the least a GTK window with a WebKitGTK
// web view does to show a page, with the WebKit settings the program takes on
// this machine, so that the two compare like with like. It writes "rendered"
// to the file named by its argument once the page finished loading, then runs
// until it is ended.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "gtk/web_process.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  // As the program does, before WebKit starts a process.
  const bool cpu_painting = corv::platform::prefer_cpu_painting_on_software_gl();
  gtk_init(&argc, &argv);
  static const char* marker = argv[1];
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  GtkWidget* view = webkit_web_view_new();
  corv::platform::apply_page_view_settings(WEBKIT_WEB_VIEW(view), cpu_painting);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     if (FILE* f = std::fopen(marker, "w")) {
                       std::fputs("rendered", f);
                       std::fclose(f);
                     }
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><title>bare</title><h1>Bare</h1>", "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
