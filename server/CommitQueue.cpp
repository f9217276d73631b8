/*
 * Callers wait on a future while one writer thread takes their jobs from a shared queue and
 * settles a batch at a time. The mutex guards the queue and both flags and is not held while SQL
 * runs, so new jobs can gather for the next batch. Start has to come before Run, which otherwise
 * answers ServiceUnavailable.
 */
#include "server/CommitQueue.h"

#include "platform/runtime/Log.h"

namespace Server {

CommitQueue::CommitQueue(SqlConnection& connection, AfterBatch afterBatch)
    : connection(connection), afterBatch(std::move(afterBatch)) {}

CommitQueue::~CommitQueue() { Stop(); }

void CommitQueue::Start() {
  std::lock_guard lock(mutex);
  if (running) return;
  stopping = false;
  running = true;
  writer = std::thread([this] { WriterLoop(); });
}

void CommitQueue::Stop() {
  {
    std::lock_guard lock(mutex);
    if (!running) return;
    stopping = true;
  }
  // The lock is gone before the join, because the writer needs the mutex to see the flag and drain
  // the queue.
  wake.notify_all();
  writer.join();
  std::lock_guard lock(mutex);
  running = false;
}

CallResult CommitQueue::Run(Job job) {
  std::future<CallResult> answer;
  {
    std::lock_guard lock(mutex);
    if (!running || stopping)
      return CallResult::Failure(WireErrorKind::ServiceUnavailable, "The backend is shutting down");
    queue.push_back(Pending{std::move(job), {}});
    // Taken under the lock: once it is released, the writer may move this entry out of the queue.
    answer = queue.back().promise.get_future();
  }
  wake.notify_one();
  return answer.get();
}

void CommitQueue::WriterLoop() {
  std::deque<Pending> batch;
  for (;;) {
    {
      std::unique_lock lock(mutex);
      wake.wait(lock, [this] { return stopping || !queue.empty(); });
      if (queue.empty()) return;  // stopping, and every queued job was answered
      // With 600 jobs queued, 512 go now and 88 stay; the next wait returns at once for them.
      while (!queue.empty() && batch.size() < MAX_BATCH) {
        batch.push_back(std::move(queue.front()));
        queue.pop_front();
      }
    }
    RunBatch(batch);
    batch.clear();
  }
}

void CommitQueue::RunBatch(std::deque<Pending>& batch) {
  std::vector<CallResult> results;
  results.reserve(batch.size());
  bool committed = false;
  try {
    connection.Exec("BEGIN IMMEDIATE");
    for (auto& pending : batch) {
      connection.Exec("SAVEPOINT job");
      try {
        results.push_back(pending.job(connection));
        connection.Exec("RELEASE job");
      } catch (const DbError& failure) {
        Engine::Log::Error(std::string("[LocalBackend] A change failed and was rolled back: ") + failure.what());
        // ROLLBACK TO undoes the job but keeps the savepoint open, so RELEASE has to follow.
        connection.Exec("ROLLBACK TO job");
        connection.Exec("RELEASE job");
        results.push_back(CallResult::Failure(WireErrorKind::InternalServerError, "The change could not be stored"));
      }
    }
    connection.Exec("COMMIT");
    committed = true;
  } catch (const DbError& failure) {
    Engine::Log::Error(std::string("[LocalBackend] Could not commit changes, none applied: ") + failure.what());
    try {
      connection.Exec("ROLLBACK");
    } catch (const DbError&) {
    }
  }
  if (afterBatch) afterBatch(committed);
  for (size_t i = 0; i < batch.size(); ++i) {
    // Results match the batch by index. Without a commit, even a job that succeeded is answered
    // with the failure.
    if (committed && i < results.size())
      batch[i].promise.set_value(std::move(results[i]));
    else
      batch[i].promise.set_value(
          CallResult::Failure(WireErrorKind::InternalServerError, "The change could not be stored; nothing changed"));
  }
}

}  // namespace Server
