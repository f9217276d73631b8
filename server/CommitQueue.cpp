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
  writerDone = false;
  finisherIdle = true;
  // Named, so that a profile or `top -H` tells them from the network and worker threads.
  finisher = std::thread([this] {
    pthread_setname_np(pthread_self(), WRITER_SYNC_THREAD);
    FinisherLoop();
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
  Ran open;  // jobs run in the transaction that is still open
  bool inTransaction = false;
  for (;;) {
    std::vector<Pending> arrived;
    bool commitNow = false;
    {
      std::unique_lock lock(mutex);
      wake.wait(lock, [&] { return stopping || !queue.empty() || (inTransaction && finisherIdle); });
      size_t room = MAX_BATCH - open.pending.size();
      arrived.reserve(std::min(queue.size(), room));
      while (!queue.empty() && arrived.size() < room) {
        arrived.push_back(std::move(queue.front()));
        queue.pop_front();
      }
      if (arrived.empty() && !inTransaction) break;  // stopping, and every job was run
      // While the last commit is being synced, the jobs arriving meanwhile join the open
      // transaction, so that the next sync covers all of them with as few pages written as
      // can be (one player's rows share pages): the batch commits once the sync is done.
      commitNow = finisherIdle || stopping || open.pending.size() + arrived.size() >= MAX_BATCH;
    }
    if (!arrived.empty()) {
      Outcome outcome = RunInOpenTransaction(arrived, open, inTransaction);
      if (outcome != Outcome::Done) {
        if (outcome == Outcome::JobFailed) RunCarefully(open);
        HandOff(std::move(open));
        open = Ran{};
        continue;
      }
    }
    if (commitNow && inTransaction) {
      Commit(open);
      inTransaction = false;
      HandOff(std::move(open));
      open = Ran{};
    }
  }
  {
    std::lock_guard lock(mutex);
    writerDone = true;
  }
  finishWake.notify_one();
}

CommitQueue::Outcome CommitQueue::RunInOpenTransaction(std::vector<Pending>& arrived, Ran& open,
                                                       bool& inTransaction) {
  size_t first = open.pending.size();
  for (auto& pending : arrived) open.pending.push_back(std::move(pending));
  if (!inTransaction) {
    try {
      connection.Execute("BEGIN IMMEDIATE");
      inTransaction = true;
    } catch (const DbError& failure) {
      Engine::Log::Error(std::string("[LocalBackend] Could not start a transaction, no change applied: ") +
                         failure.what());
      open.committed = false;
      return Outcome::TransactionFailed;
    }
  }
  // Jobs rarely fail and a savepoint per job costs a little for every change: they run
  // without one, and a failure sends the whole transaction down the careful path.
  for (size_t i = first; i < open.pending.size(); ++i) {
    try {
      open.results.push_back(open.pending[i].job(connection));
      continue;
    } catch (...) {
    }
    RollBack(connection, "ROLLBACK");
    inTransaction = false;
    return Outcome::JobFailed;
  }
  return Outcome::Done;
}

void CommitQueue::RunCarefully(Ran& ran) {
  ran.results.clear();
  ran.committed = false;
  try {
    connection.Execute("BEGIN IMMEDIATE");
  } catch (const DbError& failure) {
    Engine::Log::Error(std::string("[LocalBackend] Could not start a transaction, no change applied: ") +
                       failure.what());
    return;
  }
  // Running a job again is allowed (Database::Write): the first run was rolled back whole.
  for (auto& pending : ran.pending) {
    std::string failure;
    try {
      connection.Execute("SAVEPOINT job");
      ran.results.push_back(pending.job(connection));
      connection.Execute("RELEASE job");
      continue;
    } catch (const std::exception& error) {
      // Not only database errors: whatever a job throws is its own failure, never the
      // writer's, which would take every other change down with it.
      failure = error.what();
    } catch (...) {
      failure = "an unknown error";
    }
    Engine::Log::Error("[LocalBackend] A change failed and was rolled back: " + failure);
    try {
      connection.Execute("ROLLBACK TO job");
      connection.Execute("RELEASE job");
    } catch (const DbError& error) {
      Engine::Log::Error(std::string("[LocalBackend] Could not roll a change back, none applied: ") + error.what());
      RollBack(connection, "ROLLBACK");
      return;
    }
    ran.results.push_back(JobFailure());
  }
  Commit(ran);
}

void CommitQueue::Commit(Ran& ran) {
  try {
    connection.Execute("COMMIT");
    ran.committed = true;
  } catch (const DbError& failure) {
    Engine::Log::Error(std::string("[LocalBackend] Could not commit changes, none applied: ") + failure.what());
    RollBack(connection, "ROLLBACK");
    ran.committed = false;
  }
}

void CommitQueue::HandOff(Ran ran) {
  {
    std::lock_guard lock(mutex);
    finished.push_back(std::move(ran));
    finisherIdle = false;
  }
  finishWake.notify_one();
}

void CommitQueue::FinisherLoop() {
  for (;;) {
    std::vector<Ran> taken;
    {
      std::unique_lock lock(mutex);
      finishWake.wait(lock, [this] { return writerDone || !finished.empty(); });
      if (finished.empty()) return;  // the writer has stopped and every batch was answered
      taken.swap(finished);
    }
    // One sync covers every batch committed before it.
    bool durable = true;
    bool anyCommitted = false;
    for (const auto& ran : taken) anyCommitted = anyCommitted || ran.committed;
    if (sync && anyCommitted) durable = sync();
    {
      std::lock_guard lock(mutex);
      if (finished.empty()) finisherIdle = true;
    }
    wake.notify_one();  // the writer may commit the next batch while these are answered
    Answer(taken, durable);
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
