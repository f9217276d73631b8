#pragma once
// System toasts on the desktop: every toast is logged ("[Toast] text") and kept in a small
// queue that an on-screen view draws. Like Android, one toast shows at a time for its
// duration (short 2 s, long 3.5 s of real time); later ones wait their turn.
//
//   Engine::Toasts::Show("No Connection", Engine::ToastLength::Short);
//   if (const Engine::Toast* toast = Engine::Toasts::Visible(realTime)) draw(toast->text);

#include <deque>
#include <string>
#include <string_view>

namespace Engine {

enum class ToastLength { Short, Long };

struct Toast {
  std::string text;
  ToastLength length = ToastLength::Long;
  double shownAt = -1.0;  // real time the toast first became visible; -1 while waiting
};

class Toasts {
 public:
  static constexpr double SHORT_SECONDS = 2.0;
  static constexpr double LONG_SECONDS = 3.5;
  static constexpr std::size_t MAX_WAITING = 8;  // older waiting toasts are dropped first

  static double Duration(ToastLength length) { return length == ToastLength::Short ? SHORT_SECONDS : LONG_SECONDS; }

  static void Show(std::string_view text, ToastLength length);
  // The toast on screen at `realTime` (seconds since start), or null. Expired toasts leave,
  // the next waiting one starts at this time.
  static const Toast* Visible(double realTime);
  // Every toast shown so far, newest last (texts only; for tests and the log view).
  static const std::deque<std::string>& History();
  static void Clear();
};

}  // namespace Engine
