#pragma once
// Multicast events. Handlers run in subscription order. A handler may unsubscribe itself or
// others during the call: removed handlers are skipped at once and compacted after the
// outermost call; handlers added during a call first run on the next call.
// Components subscribe in OnEnable and unsubscribe in OnDisable (see EventSubscription).

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Engine {

using SubscriptionId = std::uint64_t;

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  SubscriptionId Subscribe(Handler handler) {
    SubscriptionId id = ++lastId;
    handlers.push_back({id, std::move(handler)});
    return id;
  }

  void Unsubscribe(SubscriptionId id) {
    for (auto& entry : handlers) {
      if (entry.id == id) {
        entry.id = 0;
        if (depth == 0) Compact();
        return;
      }
    }
  }

  void Invoke(Args... args) {
    ++depth;
    const std::size_t count = handlers.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (handlers[i].id == 0) continue;
      // Copy: the handler may subscribe, which can reallocate the vector under us.
      Handler handler = handlers[i].handler;
      handler(args...);
    }
    if (--depth == 0) Compact();
  }

  void Clear() {
    for (auto& entry : handlers) entry.id = 0;
    if (depth == 0) Compact();
  }

  std::size_t Count() const {
    std::size_t n = 0;
    for (auto& entry : handlers) n += entry.id != 0;
    return n;
  }

 private:
  struct Entry {
    SubscriptionId id;
    Handler handler;
  };
  void Compact() { std::erase_if(handlers, [](const Entry& e) { return e.id == 0; }); }

  std::vector<Entry> handlers;
  SubscriptionId lastId = 0;
  int depth = 0;
};

// Holds one subscription and drops it when reset or destroyed. The event must outlive it
// (events owned by static instances or by the subscriber's own scene do).
class EventSubscription {
 public:
  EventSubscription() = default;
  template <typename... Args>
  EventSubscription(Event<Args...>& event, typename Event<Args...>::Handler handler) {
    SubscriptionId id = event.Subscribe(std::move(handler));
    drop = [&event, id] { event.Unsubscribe(id); };
  }
  EventSubscription(EventSubscription&& other) noexcept : drop(std::exchange(other.drop, {})) {}
  EventSubscription& operator=(EventSubscription&& other) noexcept {
    if (this != &other) {
      Reset();
      drop = std::exchange(other.drop, {});
    }
    return *this;
  }
  ~EventSubscription() { Reset(); }
  void Reset() {
    if (drop) std::exchange(drop, {})();
  }
  explicit operator bool() const { return static_cast<bool>(drop); }

 private:
  std::function<void()> drop;
};

}  // namespace Engine
