// The desktop's share chooser: copy to the clipboard through SDL, an e-mail draft handed to the
// desktop's opener as a percent-encoded mailto: link, and what the player is told when either
// cannot be done.

#include "app/scenes/ShareChooser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device/Device.h"
#include "platform/device/Toasts.h"
#include "platform/runtime/Runtime.h"
#include "services/Multilanguage.h"
#include "tests/support/OffscreenWindow.h"
#include "tests/support/ScopedPreferenceStore.h"

namespace {

// Exercises the chooser's two actions and reads the outcome from the toast history, matched by the
// current language's word for a key. The external opener is replaced by one that records each link
// and returns `openerWorks`, so no mail program starts and a failure can be staged. The clipboard
// is SDL's own, so that test is skipped without a window.
bool Toasted(const std::string& key) {
  for (const std::string& text : Engine::Toasts::History())
    if (text == Corvane::Multilanguage::GetWord(key)) return true;
  return false;
}

class ShareChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Toasts::Clear();
    chooser = App::BuildShareChooser(40);
    // The opener captures the fixture, so TearDown has to remove it before the fixture is
    // destroyed.
    Engine::Device::SetExternalOpener([this](const std::string& url) {
      opened.push_back(url);
      return openerWorks;
    });
  }
  void TearDown() override {
    Engine::Device::SetExternalOpener(nullptr);
    runtime.Shutdown();
    Engine::Toasts::Clear();
  }

  TestSupport::ScopedPreferenceStore store;
  Engine::Runtime runtime;
  App::ShareChooser* chooser = nullptr;
  std::vector<std::string> opened;
  bool openerWorks = true;
};

TEST_F(ShareChooserTest, CopyingPutsTheTextOnTheClipboardAndSaysSo) {
  if (!TestSupport::OffscreenWindow().IsOpen()) GTEST_SKIP() << "no SDL video for the clipboard";
  chooser->OpenShareSheet("Share", "Play Ringfall: https://example.org/?a=1&b=2");
  EXPECT_TRUE(chooser->IsOpen());
  chooser->CopyToClipboard();
  EXPECT_EQ(Engine::Device::ClipboardText(), "Play Ringfall: https://example.org/?a=1&b=2");
  EXPECT_FALSE(chooser->IsOpen());
  EXPECT_TRUE(Toasted("share.copied"));
}

TEST_F(ShareChooserTest, AnEmailDraftGetsAnEncodedLinkAndAFailedOpenerIsNotASuccess) {
  chooser->OpenShareSheet("Share", "Hi & welcome=1\nline two ü");
  chooser->OpenMailDraft();
  ASSERT_EQ(opened.size(), 1u);
  // The recipient is left empty. In the body & becomes %26, = becomes %3D, the line break %0A, and
  // ü its two UTF-8 bytes, %C3%BC.
  EXPECT_EQ(opened[0], "mailto:?subject=Play%20Ringfall%20with%20me&body=Hi%20%26%20welcome%3D1%0Aline%20two%20%C3%BC");
  EXPECT_FALSE(Toasted("share.email_failed"));

  openerWorks = false;
  chooser->OpenShareSheet("Share", "x");
  chooser->OpenMailDraft();
  EXPECT_TRUE(Toasted("share.email_failed"));
  // The sheet closes even when the opener fails; the toast is what tells the player.
  EXPECT_FALSE(chooser->IsOpen());
}

}  // namespace
