/*
 * Checks that CaptureState::activity combines the studio's recording flag and the project session
 * into one answer. The test covers all four combinations and confirms that busy() is true exactly
 * when the answer is not Idle.
 */
#include "corv/session/app_session.hpp"

#include <gtest/gtest.h>

namespace corv::shell {
namespace {

// A take is asked first: its refusal sentence wins when both would hold.
TEST(CaptureState, ActivityReadsTheTakeAndTheProjectSessionAsOneAnswer) {
  struct Case {
    bool recording;
    bool project_session;
    CaptureActivity activity;
  } cases[] = {
      {false, false, CaptureActivity::Idle},
      {true, false, CaptureActivity::Take},
      {false, true, CaptureActivity::ProjectSession},
      {true, true, CaptureActivity::Take},
  };
  for (const auto& c : cases) {
    desktop::StudioState studio;
    studio.recording = c.recording;
    // The recording handle stays empty here, so only the studio flag can make a take.
    CaptureState state(studio, std::nullopt);
    // Setting the slot to any value makes a project session count as running.
    if (c.project_session) state.project_session.set(capture::ProjectSession{"/library/session-1"});
    EXPECT_EQ(state.activity(), c.activity) << c.recording << c.project_session;
    EXPECT_EQ(state.busy(), c.activity != CaptureActivity::Idle);
  }
}

}  // namespace
}  // namespace corv::shell
