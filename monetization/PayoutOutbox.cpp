/*
 * Keeps the ordered list of unanswered payout requests and mirrors it as one JSON text in the
 * preference store. The constructor reads the list back, and Add, Remove and ScheduleRetry change
 * it and then call Save, which rewrites the whole text and flushes. Pointers and references to
 * entries point into a vector, so they hold only until the next Add or Remove.
 */
#include "monetization/PayoutOutbox.h"

#include <climits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "economy/CoinOutbox.h"
#include "platform/device/Device.h"
#include "platform/runtime/Log.h"
#include "platform/storage/PreferenceStore.h"

namespace {

constexpr std::size_t KEY_BYTES = 16;

// Checks one stored entry and fills post from it. On false, post may already hold some fields, so
// the caller has to discard it.
bool ReadEntry(const nlohmann::json& item, PayoutPost& post) {
  if (!item.is_object()) return false;
  auto key = item.find("key");
  auto path = item.find("path");
  auto fields = item.find("fields");
  auto attempts = item.find("attempts");
  if (key == item.end() || !key->is_string() || key->get_ref<const std::string&>().empty()) return false;
  if (path == item.end() || !path->is_string() || path->get_ref<const std::string&>().empty()) return false;
  if (fields == item.end() || !fields->is_array()) return false;
  // The range is checked in 64 bits before the cast to int below; text or a fraction is turned
  // down as well.
  if (attempts == item.end() || !attempts->is_number_integer() || attempts->get<std::int64_t>() < 0 ||
      attempts->get<std::int64_t>() > INT_MAX)
    return false;
  for (const auto& field : *fields) {
    // One malformed pair rejects the whole entry, so a request is never sent with part of its
    // fields.
    if (!field.is_array() || field.size() != 2 || !field[0].is_string() || !field[1].is_string()) return false;
    post.fields.emplace_back(field[0].get<std::string>(), field[1].get<std::string>());
  }
  post.key = key->get<std::string>();
  post.path = path->get<std::string>();
  post.attempts = static_cast<int>(attempts->get<std::int64_t>());
  return true;
}

}  // namespace

PayoutOutbox::PayoutOutbox(Engine::PreferenceStore& store) : store(store) {
  std::string stored = store.GetString(OUTBOX_KEY);
  if (stored.empty()) return;
  auto json = nlohmann::json::parse(stored, nullptr, false);
  // What cannot be read is kept for a person to look at: it may be a payout the player paid for.
  nlohmann::json rejected = nlohmann::json::array();
  if (json.is_array()) {
    for (const auto& item : json) {
      PayoutPost post;
      if (ReadEntry(item, post))
        entries.push_back(std::move(post));
      else
        rejected.push_back(item);
    }
  }
  if (!json.is_array() || !rejected.empty()) {
    std::string aside = FreeAsideKey();
    // With three items of which one is bad, only that one is set aside and Save writes the other
    // two back. When nothing was readable, the original text is kept unchanged.
    store.SetString(aside, entries.empty() ? stored : rejected.dump());
    Engine::Log::Error(fmt::format("[PayoutOutbox] Stored payout requests could not be read; they were kept under \"{}\"",
                                   aside));
    Save();
  }
  if (!entries.empty())
    Engine::Log::Info(fmt::format("[PayoutOutbox] {} payout request(s) from an earlier run wait to be sent",
                                  entries.size()));
}

std::string PayoutOutbox::FreeAsideKey() const {
  std::string base = std::string(OUTBOX_KEY) + UNREADABLE_SUFFIX;
  if (!store.HasKey(base)) return base;
  for (int n = 2;; ++n) {
    std::string key = base + "-" + std::to_string(n);
    if (!store.HasKey(key)) return key;
  }
}

PayoutPost& PayoutOutbox::Add(std::string_view path, Engine::HttpFormFields fields) {
  PayoutPost post;
  // Find returns the first match and Remove erases each match, so keys have to be unique.
  post.key = Engine::Device::RandomHex(KEY_BYTES);
  post.path = std::string(path);
  post.fields = std::move(fields);
  entries.push_back(std::move(post));
  Save();
  return entries.back();
}

bool PayoutOutbox::RetrySave() {
  Save();
  return savedToDisk;
}

void PayoutOutbox::Remove(const std::string& key) {
  auto before = entries.size();
  std::erase_if(entries, [&](const PayoutPost& post) { return post.key == key; });
  // An unknown key changes nothing and costs no flush.
  if (entries.size() != before) Save();
}

void PayoutOutbox::ScheduleRetry(const std::string& key, double now, double delaySeconds) {
  PayoutPost* post = Find(key);
  if (!post) return;
  post->inFlight = false;
  // Counted before the delay is worked out: a first failure at time 100 uses the back-off for
  // attempt 1, 1 second, and is due at 101. A given delay of 30 would make it 130.
  ++post->attempts;
  post->nextAttemptAt = now + (delaySeconds >= 0.0 ? delaySeconds : CoinOutbox::BackoffSeconds(post->attempts));
  Save();
}

PayoutPost* PayoutOutbox::Next(double now) {
  if (entries.empty()) return nullptr;
  PayoutPost& oldest = entries.front();
  // A waiting oldest entry holds back those behind it, which keeps the order.
  if (oldest.inFlight || oldest.nextAttemptAt > now) return nullptr;
  return &oldest;
}

PayoutPost* PayoutOutbox::Find(const std::string& key) {
  for (PayoutPost& post : entries)
    if (post.key == key) return &post;
  return nullptr;
}

void PayoutOutbox::Save() {
  if (entries.empty()) {
    // An empty list removes the key, which the constructor reads as nothing stored.
    store.DeleteKey(OUTBOX_KEY);
  } else {
    nlohmann::json list = nlohmann::json::array();
    for (const PayoutPost& post : entries) {
      nlohmann::json fields = nlohmann::json::array();
      // Fields are written as [name, value] pairs, the shape ReadEntry expects; an array keeps
      // their order and any repeated names.
      for (const auto& [name, value] : post.fields) fields.push_back({name, value});
      list.push_back({{"key", post.key}, {"path", post.path}, {"fields", std::move(fields)}, {"attempts", post.attempts}});
    }
    // Bytes that are not valid UTF-8 are replaced in the stored text; the default handling would
    // throw and the save would be lost.
    store.SetString(OUTBOX_KEY, list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  bool written = store.Flush();
  // Comparing with the previous result logs a change of state once, not each failed retry.
  if (!written && savedToDisk)
    Engine::Log::Error("[PayoutOutbox] The payout requests could not be written to disk yet; they are kept in memory "
                       "and written later");
  if (written && !savedToDisk) Engine::Log::Info("[PayoutOutbox] The payout requests are on disk again");
  savedToDisk = written;
}
