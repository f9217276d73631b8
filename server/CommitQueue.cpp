#include "server/CommitQueue.h"

#include <pthread.h>

#include "platform/runtime/Log.h"

namespace Server {
namespace {

CallResult NotStored() {
  return CallResult::Failure(WireErrorKind::InternalServerError, "The change could not be stored; nothing changed");
}

CallResult JobFailure() {
  return CallResult::Failure(WireErrorKind::InternalServerError, "The change could not be stored");
}

void RollBack(SqlConnection& connection, const char* sql) {
  try {
    connection.Execute(sql);
  } catch (const DbError&) {
    // A failed statement may have ended the transaction already.
  }
}

}  // namespace

CommitQueue::CommitQueue(SqlConnection& connection) : connection(connection) {}

CommitQueue::~CommitQueue() { Stop(); }

void CommitQueue::Start() {
  std::lock_guard lock(mutex);
  if (running) return;
  stopping = false;
  running = true;
  writerDone = false;
  // Named, so that a profile or `top -H` tells them from the network and worker threads.
  answerer = std::thread([this] {
    pthread_setname_np(pthread_self(), ANSWER_THREAD);
    AnswerLoop();
  });
  writer = std::thread([this] {
    pthread_setname_np(pthread_self(), WRITER_THREAD);
    WriterLoop();
  });
}

void CommitQueue::Stop() {
  {
    std::lock_guard lock(mutex);
    if (!running) return;
    stopping = true;
  }
  wake.notify_all();
  writer.join();
  answerer.join();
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
    Ran done = RunBatch(std::move(batch));
    {
      std::lock_guard lock(mutex);
      ran.push_back(std::move(done));
    }
    answersWake.notify_one();
    if (betweenBatches) {
      try {
        betweenBatches();
      } catch (const std::exception& failure) {
        Engine::Log::Error(std::string("[LocalBackend] Work between two batches failed: ") + failure.what());
      }
    }
  }
  {
    std::lock_guard lock(mutex);
    writerDone = true;
  }
  answersWake.notify_one();
}

CommitQueue::Ran CommitQueue::RunBatch(std::vector<Pending> batch) {
  Ran done;
  done.results.reserve(batch.size());
  // A savepoint per job costs a little for every change, and jobs rarely fail: the batch runs
  // without them first, and only a batch in which a job failed runs once more, each job in a
  // savepoint of its own. Running a job again is allowed (Database::Write): the first run was
  // rolled back whole.
  Outcome outcome = RunInTransaction(batch, done.results, false);
  if (outcome == Outcome::JobFailed) {
    done.results.clear();
    outcome = RunInTransaction(batch, done.results, true);
  }
  done.committed = outcome == Outcome::Done;
  done.pending = std::move(batch);
  return done;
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
    return Outcome::Done;
  } catch (const DbError& failure) {
    Engine::Log::Error(std::string("[LocalBackend] Could not commit changes, none applied: ") + failure.what());
    RollBack(connection, "ROLLBACK");
    return Outcome::TransactionFailed;
  }
}

void CommitQueue::AnswerLoop() {
  for (;;) {
    std::vector<Ran> taken;
    {
      std::unique_lock lock(mutex);
      answersWake.wait(lock, [this] { return writerDone || !ran.empty(); });
      if (ran.empty()) return;  // the writer has stopped and every batch was answered
      taken.swap(ran);
    }
    for (auto& batch : taken) Answer(batch);
  }
}

void CommitQueue::Answer(Ran& done) {
  for (size_t i = 0; i < done.pending.size(); ++i) {
    auto& promise = done.pending[i].promise;
    if (done.committed && i < done.results.size())
      promise.set_value(std::move(done.results[i]));
    else
      promise.set_value(NotStored());
  }
}

}  // namespace Server
