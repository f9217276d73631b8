/*
 * Hands each message to the registered captures and to stderr, each with its own level threshold.
 * Captures register themselves on construction and leave the list on destruction.
 */
#include "platform/runtime/Log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>

namespace Engine {
namespace {
LogLevel minimumLevel = LogLevel::Info;
bool echoToStderr = true;
std::vector<LogCapture*> captures;
std::mutex printMutex;
// Set during static initialisation, so it names the thread that runs it, normally the one that
// enters main.
const std::thread::id mainThread = std::this_thread::get_id();

const char* LevelTag(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug: ";
    case LogLevel::Info: return "";
    case LogLevel::Warning: return "warning: ";
    case LogLevel::Error: return "error: ";
  }
  return "";
}
}  // namespace

namespace Log {
void Write(LogLevel level, std::string_view message) {
  bool onMain = std::this_thread::get_id() == mainThread;
  // The capture list has no lock, so messages from other threads bypass it and can reach stderr
  // only.
  if (onMain) {
    for (LogCapture* capture : captures)
      if (level >= capture->minimum) capture->entries.push_back({level, std::string(message)});
  }
  if (level < minimumLevel || !echoToStderr) return;
  std::lock_guard lock(printMutex);
  // A string_view need not end in a null character, so its length is passed as the precision.
  std::fprintf(stderr, "%s%.*s\n", LevelTag(level), static_cast<int>(message.size()), message.data());
}
void SetMinimumLevel(LogLevel level) { minimumLevel = level; }
// Applies the same tests as Write. With the minimum at Info, a Debug message still counts on the
// main thread while a Debug capture is registered.
bool WouldWrite(LogLevel level) {
  if (level >= minimumLevel && echoToStderr) return true;
  if (std::this_thread::get_id() != mainThread) return false;
  return std::any_of(captures.begin(), captures.end(), [level](LogCapture* c) { return level >= c->minimum; });
}
LogLevel MinimumLevel() { return minimumLevel; }
void SetEchoToStderr(bool echo) { echoToStderr = echo; }
}  // namespace Log

LogCapture::LogCapture(LogLevel minimum) : minimum(minimum) {
  captures.push_back(this);
}

LogCapture::~LogCapture() { std::erase(captures, this); }

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

int LogCapture::Count(std::string_view text) const {
  return static_cast<int>(std::count_if(entries.begin(), entries.end(), [&](const LogEntry& entry) {
    return entry.message.find(text) != std::string::npos;
  }));
}

}  // namespace Engine
