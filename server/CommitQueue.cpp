#include "server/CommitQueue.h"

#include "platform/runtime/Log.h"

namespace Server {
namespace {

CallResult NotStored() {
  return CallResult::Failure(WireErrorKind::InternalServerError, "The change could not be stored; nothing changed");
}

CallResult JobFailure() {
  return CallResult::Failure(WireErrorKind::InternalServerError, "The change could not be stored");
}

// Committed, but the disk did not confirm it: it may or may not survive a crash. The
// change's idempotency key makes a repeat safe either way.
CallResult NotConfirmed() {
  return CallResult::Failure(WireErrorKind::InternalServerError,
                             "The change was applied but the disk did not confirm it; repeat it with its "
                             "idempotency key");
}

void RollBack(SqlConnection& connection, const char* sql) {
  try {
    connection.Execute(sql);
  } catch (const DbError&) {
    // A failed statement may have ended the transaction already.
  }
}

}  // namespace

CommitQueue::CommitQueue(SqlConnection& connection, Sync sync) : connection(connection), sync(std::move(sync)) {}

CommitQueue::~CommitQueue() { Stop(); }

void CommitQueue::Start() {
  std::lock_guard lock(mutex);
  if (running) return;
  stopping = false;
  running = true;
  {
    std::lock_guard finishLock(finishMutex);
    writerDone = false;
  }
  finisher = std::thread([this] { FinisherLoop(); });
  writer = std::thread([this] { WriterLoop(); });
}

void CommitQueue::Stop() {
  {
    std::lock_guard lock(mutex);
    if (!running) return;
    stopping = true;
  }
  wake.notify_all();
  writer.join();
  finisher.join();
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
    answer = queue.back().promise.get_future();
  }
  wake.notify_one();
  return answer.get();
}

void CommitQueue::WriterLoop() {
  for (;;) {
    std::vector<Pending> batch;
    {
      std::unique_lock lock(mutex);
      wake.wait(lock, [this] { return stopping || !queue.empty(); });
      if (queue.empty()) break;  // stopping, and every queued job has run
      batch.reserve(std::min(queue.size(), MAX_BATCH));
      while (!queue.empty() && batch.size() < MAX_BATCH) {
        batch.push_back(std::move(queue.front()));
        queue.pop_front();
      }
    }
    Ran ran = RunBatch(std::move(batch));
    {
      std::lock_guard lock(finishMutex);
      finished.push_back(std::move(ran));
    }
    finishWake.notify_one();
  }
  {
    std::lock_guard lock(finishMutex);
    writerDone = true;
  }
  finishWake.notify_one();
}

CommitQueue::Ran CommitQueue::RunBatch(std::vector<Pending> batch) {
  Ran ran;
  ran.results.reserve(batch.size());
  // A savepoint per job costs a little for every change, and jobs rarely fail: the batch
  // runs without them first, and only a batch in which a job failed runs once more with each
  // job in a savepoint of its own. Running a job again is allowed (Database::Write).
  Outcome outcome = RunInTransaction(batch, ran.results, false);
  if (outcome == Outcome::JobFailed) {
    ran.results.clear();
    outcome = RunInTransaction(batch, ran.results, true);
  }
  ran.committed = outcome == Outcome::Committed;
  ran.pending = std::move(batch);
  return ran;
}

CommitQueue::Outcome CommitQueue::RunInTransaction(std::vector<Pending>& batch, std::vector<CallResult>& results,
                                                   bool savepoints) {
  try {
    connection.Execute("BEGIN IMMEDIATE");
  } catch (const DbError& failure) {
    Engine::Log::Error(std::string("[LocalBackend] Could not start a transaction, no change applied: ") +
                       failure.what());
    return Outcome::TransactionFailed;
  }
  for (auto& pending : batch) {
    std::string failure;
    try {
      if (savepoints) connection.Execute("SAVEPOINT job");
      results.push_back(pending.job(connection));
      if (savepoints) connection.Execute("RELEASE job");
      continue;
    } catch (const std::exception& error) {
      // Not only database errors: whatever a job throws is its own failure, never the
      // writer's, which would take every other change down with it.
      failure = error.what();
    } catch (...) {
      failure = "an unknown error";
    }
    if (!savepoints) {
      RollBack(connection, "ROLLBACK");
      return Outcome::JobFailed;
    }
    Engine::Log::Error("[LocalBackend] A change failed and was rolled back: " + failure);
    try {
      connection.Execute("ROLLBACK TO job");
      connection.Execute("RELEASE job");
    } catch (const DbError& error) {
      Engine::Log::Error(std::string("[LocalBackend] Could not roll a change back, none applied: ") + error.what());
      RollBack(connection, "ROLLBACK");
      return Outcome::TransactionFailed;
    }
    results.push_back(JobFailure());
  }
  try {
    connection.Execute("COMMIT");
    return Outcome::Committed;
  } catch (const DbError& failure) {
    Engine::Log::Error(std::string("[LocalBackend] Could not commit changes, none applied: ") + failure.what());
    RollBack(connection, "ROLLBACK");
    return Outcome::TransactionFailed;
  }
}

void CommitQueue::FinisherLoop() {
  std::vector<Ran> taken;
  for (;;) {
    {
      std::unique_lock lock(finishMutex);
      finishWake.wait(lock, [this] { return writerDone || !finished.empty(); });
      if (finished.empty()) return;  // the writer has stopped and every batch was answered
      taken.swap(finished);
    }
    // One sync covers every batch committed before it, however many queued up meanwhile.
    bool durable = true;
    bool anyCommitted = false;
    for (const auto& ran : taken) anyCommitted = anyCommitted || ran.committed;
    if (sync && anyCommitted) durable = sync();
    Answer(taken, durable);
    taken.clear();
  }
}

void CommitQueue::Answer(std::vector<Ran>& finished, bool durable) {
  for (auto& ran : finished)
    for (size_t i = 0; i < ran.pending.size(); ++i) {
      auto& promise = ran.pending[i].promise;
      if (!ran.committed || i >= ran.results.size())
        promise.set_value(NotStored());
      else if (!durable)
        promise.set_value(NotConfirmed());
      else
        promise.set_value(std::move(ran.results[i]));
    }
}

}  // namespace Server
