#include "platform/device/Toasts.h"

#include <string>

#include "platform/runtime/Log.h"

namespace Engine {
namespace {

struct ToastState {
  std::deque<Toast> queue;  // front: the visible (or next) toast
  std::deque<std::string> history;
};

// The phone has one toast queue for the app, whatever scene or runtime asks for a toast.
ToastState& State() {
  static ToastState state;
  return state;
}

constexpr std::size_t MAX_HISTORY = 64;

}  // namespace

void Toasts::Show(std::string_view text, ToastLength length) {
  Log::Info("[Toast] " + std::string(text));
  ToastState& state = State();
  // The visible toast stays; of the waiting ones the oldest give way first.
  while (state.queue.size() > MAX_WAITING) state.queue.erase(state.queue.begin() + 1);
  state.queue.push_back(Toast{std::string(text), length, -1.0});
  state.history.emplace_back(text);
  if (state.history.size() > MAX_HISTORY) state.history.pop_front();
}

const Toast* Toasts::Visible(double realTime) {
  ToastState& state = State();
  while (!state.queue.empty()) {
    Toast& front = state.queue.front();
    if (front.shownAt < 0.0) front.shownAt = realTime;
    if (realTime < front.shownAt + Duration(front.length)) return &front;
    double endedAt = front.shownAt + Duration(front.length);
    state.queue.pop_front();
    if (!state.queue.empty()) state.queue.front().shownAt = endedAt > realTime ? realTime : endedAt;
  }
  return nullptr;
}

const std::deque<std::string>& Toasts::History() { return State().history; }

void Toasts::Clear() {
  State().queue.clear();
  State().history.clear();
}

}  // namespace Engine
