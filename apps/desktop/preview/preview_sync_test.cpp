/*
 * Checks the preview sync command while a take is recording. A control line that names a source is
 * refused, even with the stop verb, and the refusal is written to the watch file. The same verb
 * without source words still stops the preview and hands it back to the studio.
 */
#include <gtest/gtest.h>

#include "corv/preview/preview_sync.hpp"
#include "corv/studio/studio_test_support.hpp"

namespace corv::shell {
namespace {

class PreviewSyncWhileCapturing : public testing::StudioCommandsTest {
 protected:
  void SetUp() override {
    StudioCommandsTest::SetUp();
    // Registers the preview commands on top of the studio fixture, so answer() can reach
    // sync_external_preview.
    register_preview_commands(d_);
  }
};

TEST_F(PreviewSyncWhileCapturing, SourceWordsAreRefusedEvenForStop) {
  testing::RunningTake take(*session_, *backend_);
  write(data() / "preview-holder", "cli");
  write(data() / "preview-holder-request", "3 cli");
  write(data() / "preview-control", "stop 3 display-id 1");
  EXPECT_EQ(answer("sync_external_preview"), "null");
  auto watch = read(data() / "preview-watch.json");
  EXPECT_NE(watch.find(R"("unavailable":true,"note":"Stop the recording before changing the source.")"),
            std::string::npos)
      << watch;
  // The refused control still records its number, 3, as applied.
  EXPECT_NE(watch.find(R"("applied_ms":3,)"), std::string::npos) << watch;
  EXPECT_FALSE(std::filesystem::exists(data() / "preview-control"));
  EXPECT_FALSE(std::filesystem::exists(data() / "preview-holder-request")) << "the controller's request is withdrawn";
  EXPECT_EQ(read(data() / "preview-holder"), "cli") << "a refused stop leaves the holder";

  // Without source words the verb goes through.
  write(data() / "preview-control", "stop 4");
  EXPECT_EQ(answer("sync_external_preview"), R"("stopped")");
  EXPECT_EQ(read(data() / "preview-holder"), "studio");
}

}  // namespace
}  // namespace corv::shell
