/*
 * Calls Vibrate with two positive lengths and a zero, then checks the call counter, the last
 * length and the log; the counter is shared by the process, so it is reset first.
 */
#include <gtest/gtest.h>

#include "platform/audio/Vibration.h"
#include "platform/runtime/Log.h"

namespace {

TEST(VibrationTest, DesktopCountsAndLogsEachCall) {
  Engine::Vibration::ResetCount();
  Engine::LogCapture capture(Engine::LogLevel::Debug);
  Engine::Vibration::Vibrate(40);
  Engine::Vibration::Vibrate(250);
  EXPECT_EQ(Engine::Vibration::CallCount(), 2);
  EXPECT_EQ(Engine::Vibration::LastMilliseconds(), 250);
  EXPECT_EQ(capture.Count("[Vibration]"), 2);
  EXPECT_TRUE(capture.Contains("250 ms"));

  Engine::Vibration::Vibrate(0);
  // The zero call is still counted, although it adds no log line.
  EXPECT_EQ(Engine::Vibration::CallCount(), 3);
  EXPECT_EQ(capture.Count("[Vibration]"), 2) << "a zero-length vibration does nothing";

  Engine::Vibration::ResetCount();
  EXPECT_EQ(Engine::Vibration::CallCount(), 0);
  EXPECT_EQ(Engine::Vibration::LastMilliseconds(), 0);
}

}  // namespace
