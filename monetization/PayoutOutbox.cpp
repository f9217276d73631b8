/*
 * Turns payout requests into JSON and back, and picks the one that may be posted next. A request
 * enters through AddAwaitingPurchase, becomes ready once Complete trades its purchase for an item
 * instance field, and is then offered by Next. FORMAT hands ReadEntry and WriteEntry to the queue,
 * so both must agree on the stored names.
 */
#include "monetization/PayoutOutbox.h"

#include <nlohmann/json.hpp>

#include "platform/storage/PreferenceStore.h"

namespace {

bool ReadPurchase(const nlohmann::json& stored, PayoutPurchase& purchase) {
  return stored.is_object() && Corvane::ReadText(stored, "item", purchase.itemId) && !purchase.itemId.empty() &&
         Corvane::ReadWhole(stored, "price", purchase.price, 1) && Corvane::ReadText(stored, "currency", purchase.currency) &&
         Corvane::ReadText(stored, "catalog", purchase.catalogVersion);
}

bool ReadEntry(const nlohmann::json& item, PayoutPost& post) {
  auto fields = item.find("fields");
  if (!Corvane::ReadText(item, "path", post.path) || post.path.empty()) return false;
  if (fields == item.end() || !fields->is_array()) return false;
  for (const auto& field : *fields) {
    if (!field.is_array() || field.size() != 2 || !field[0].is_string() || !field[1].is_string()) return false;
    post.fields.emplace_back(field[0].get<std::string>(), field[1].get<std::string>());
  }
  // Written only while a cash-out waits for its purchase (and absent in outboxes of older versions).
  auto awaits = item.find("awaits");
  // The key's presence alone marks a waiting entry. A damaged purchase fails the whole entry,
  // because loading it as ready would let Next offer a form without its item instance.
  if (awaits != item.end()) {
    if (!ReadPurchase(*awaits, post.purchase)) return false;
    post.awaitsPurchase = true;
  }
  return true;
}

void WriteEntry(const PayoutPost& post, nlohmann::json& item) {
  // Created as an array so that a form without fields is stored as [] and not as null, which
  // ReadEntry refuses.
  nlohmann::json fields = nlohmann::json::array();
  for (const auto& [name, value] : post.fields) fields.push_back({name, value});
  item["path"] = post.path;
  item["fields"] = std::move(fields);
  if (post.awaitsPurchase)
    item["awaits"] = {{"item", post.purchase.itemId},
                      {"price", post.purchase.price},
                      {"currency", post.purchase.currency},
                      {"catalog", post.purchase.catalogVersion}};
}

const Corvane::DurableQueue<PayoutPost>::Format FORMAT{PayoutOutbox::OUTBOX_KEY, "PayoutOutbox",
                                                       "payout request(s)", ReadEntry, WriteEntry};

}  // namespace

PayoutOutbox::PayoutOutbox(Engine::PreferenceStore& store) : queue(store, FORMAT) {}

PayoutPost& PayoutOutbox::AddAwaitingPurchase(std::string_view path, Engine::HttpFormFields fields,
                                              PayoutPurchase purchase) {
  PayoutPost post;
  post.path = std::string(path);
  post.fields = std::move(fields);
  post.awaitsPurchase = true;
  post.purchase = std::move(purchase);
  return queue.Add(std::move(post));
}

void PayoutOutbox::Complete(const std::string& key, const std::string& itemInstanceId) {
  PayoutPost* post = Find(key);
  // A repeated answer stops here, so the instance field is not appended twice.
  if (!post || !post->awaitsPurchase) return;
  post->fields.emplace_back(ITEM_INSTANCE_FIELD, itemInstanceId);
  post->awaitsPurchase = false;
  post->purchase = {};
  queue.Save();
}

PayoutPost* PayoutOutbox::Next(double now) {
  for (PayoutPost& post : queue.Entries()) {
    if (post.awaitsPurchase) continue;
    // The first ready entry holds back those behind it. With A waiting for its purchase, B due at
    // 8 and C due at 3, a call at 5 passes over A and returns null for B; C is not offered.
    if (post.inFlight || post.nextAttemptAt > now) return nullptr;
    return &post;
  }
  return nullptr;
}
