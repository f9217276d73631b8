#pragma once
// Group commit: every change of the store runs on one writer thread, inside a transaction
// shared with whatever other changes arrived meanwhile, and its caller is answered only after
// that transaction is committed and durable.
//
// One writer serialises all changes, so two requests of one player can never both spend the
// same coins; batching many changes into one commit is what keeps the cost per change small
// under load. Each job runs inside its own savepoint: a job whose SQL fails is rolled back
// alone and answered InternalServerError, the rest of the batch goes on.
//
// Durability can be made a step of its own (`sync`): the writer then commits without waiting
// for the disk and goes on with the next batch while a second thread makes everything
// committed so far durable with one sync and answers the callers of every batch it covered.
// The disk's latency then no longer holds up the writer, and the wake-ups of the waiting
// callers are off its thread too. Without `sync`, a commit is durable when it returns.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "server/CallResult.h"
#include "server/SqlDatabase.h"

namespace Server {

class CommitQueue {
 public:
  using Job = Database::Change;
  // Makes every transaction committed before the call durable; false when it could not.
  using Sync = std::function<bool()>;
  // The names of the two threads (at most 15 characters).
  static constexpr const char* WRITER_THREAD = "store-writer";
  static constexpr const char* WRITER_SYNC_THREAD = "store-sync";

  explicit CommitQueue(SqlConnection& connection, Sync sync = {});
  ~CommitQueue();  // stops after finishing the queued jobs
  CommitQueue(const CommitQueue&) = delete;
  CommitQueue& operator=(const CommitQueue&) = delete;

  void Start();
  void Stop();
  // Blocks until the job ran and its transaction was committed and made durable. After
  // Stop(): ServiceUnavailable.
  CallResult Run(Job job);

 private:
  struct Pending {
    Job job;
    std::promise<CallResult> promise;
  };
  // Jobs that ran in one transaction: their callers, their answers, and whether it committed.
  struct Ran {
    std::vector<Pending> pending;
    std::vector<CallResult> results;
    bool committed = false;
  };
  enum class Outcome { Done, JobFailed, TransactionFailed };

  void WriterLoop();
  void FinisherLoop();
  // Runs the arrived jobs in the open transaction (begun first when none is open) and adds
  // them to it. Without savepoints, a job that fails rolls back the whole transaction
  // (JobFailed: `open` then holds every job of it, to run again carefully).
  Outcome RunInOpenTransaction(std::vector<Pending>& arrived, Ran& open, bool& inTransaction);
  // Runs the jobs in a transaction of their own, each in a savepoint: a job that fails is
  // rolled back alone and answered with a failure.
  void RunCarefully(Ran& ran);
  void Commit(Ran& ran);
  void HandOff(Ran ran);
  static void Answer(std::vector<Ran>& finished, bool durable);

  static constexpr size_t MAX_BATCH = 512;

  SqlConnection& connection;
  Sync sync;

  std::mutex mutex;
  std::condition_variable wake;        // the writer: a job arrived, the finisher is free, stop
  std::condition_variable finishWake;  // the finisher: a batch was committed, the writer stopped
  std::deque<Pending> queue;
  std::vector<Ran> finished;  // committed (or failed), not yet answered
  bool finisherIdle = true;   // no sync under way
  bool stopping = false;
  bool running = false;
  bool writerDone = false;
  std::thread writer;
  std::thread finisher;
};

}  // namespace Server
