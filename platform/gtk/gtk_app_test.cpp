#include "gtk/gtk_app.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace corv::platform {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kRefused = "the studio is quitting, so the window takes no more requests";

// Calls carried to the main thread from a command's thread: run there while
// the loop turns; once the loop is ending a call still waiting is released
// unrun and a later one refused at once, so no thread waits on a loop that
// is gone. (The shortcut's own answer, without a display, shows it ran.)
TEST(GtkAppMainCalls, RunWhileTheLoopTurnsAndAreRefusedOnceItEnds) {
  GtkApplication* application = gtk_application_new("com.corvanta.main-calls-test", G_APPLICATION_NON_UNIQUE);
  GtkApp app(application, GtkApp::Options{});
  g_object_unref(application);
  auto ask = [&] { return std::async(std::launch::async, [&] { return app.register_shortcut("Ctrl+Shift+F9", [] {}); }); };

  auto ran = ask();
  while (ran.wait_for(0s) != std::future_status::ready) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
  auto answer = ran.get();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "system-wide shortcuts need an X11 display");

  auto waiting = ask();
  while (!g_main_context_pending(nullptr)) std::this_thread::sleep_for(1ms);  // posted, so waiting
  app.end_main_calls();
  answer = waiting.get();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), kRefused);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }  // the released call's work is dropped, not run on a caller that is gone

  answer = ask().get();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), kRefused);
}

}  // namespace
}  // namespace corv::platform
