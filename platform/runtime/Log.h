#pragma once
// Logging for every layer. Messages carry their own bracketed component prefix
// ("[SceneLoader] Loading scene: Game"); the log adds only the level.
//
// Tests capture what was logged with a LogCapture instead of reading stderr:
//   Engine::LogCapture capture;
//   ... code under test ...
//   EXPECT_TRUE(capture.Contains("[GameSettings]: Unknown setting key!"));

#include <string>
#include <string_view>
#include <vector>

namespace Engine {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

struct LogEntry {
  LogLevel level;
  std::string message;
};

namespace Log {
void Write(LogLevel level, std::string_view message);
inline void Debug(std::string_view message) { Write(LogLevel::Debug, message); }
inline void Info(std::string_view message) { Write(LogLevel::Info, message); }
inline void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
inline void Error(std::string_view message) { Write(LogLevel::Error, message); }

// Messages below this level are neither printed nor captured. Default: Info.
void SetMinimumLevel(LogLevel level);
// Whether a message of this level would go anywhere (printed or captured): lets hot paths skip
// formatting a debug line nobody reads.
bool WouldWrite(LogLevel level);
LogLevel MinimumLevel();
// While false, nothing is printed to stderr (captures still record). Default: true.
void SetEchoToStderr(bool echo);
}  // namespace Log

// Records every message written while it lives (nested captures all record).
// Not thread-safe: like the rest of the runtime it belongs to the main thread; messages
// written from other threads are printed but not captured.
class LogCapture {
 public:
  explicit LogCapture(LogLevel minimum = LogLevel::Debug);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogEntry>& Entries() const { return entries; }
  // True when some message contains `text`.
  bool Contains(std::string_view text) const;
  // Number of messages that contain `text`.
  int Count(std::string_view text) const;
  void Clear() { entries.clear(); }

 private:
  friend void Log::Write(LogLevel, std::string_view);
  friend bool Log::WouldWrite(LogLevel);
  std::vector<LogEntry> entries;
  LogLevel minimum;
};

}  // namespace Engine
