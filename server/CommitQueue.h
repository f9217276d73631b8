#pragma once
// Group commit: every change of the store runs on one writer thread, inside a transaction
// shared with whatever other changes arrived meanwhile, and its caller is answered only after
// that transaction is committed (WAL with synchronous=FULL, so committed means on disk, and
// nothing is visible to a reader before it is on disk).
//
// One writer serialises all changes, so two requests of one player can never both spend the
// same coins; batching many changes into one commit is what keeps the fsync cost per change
// small under load. A job that fails is rolled back alone and answered InternalServerError,
// the rest of the batch goes on. The callers of a committed batch are woken by a second
// thread, so that the writer goes on with the next batch at once.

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
  // The names of the two threads (at most 15 characters).
  static constexpr const char* WRITER_THREAD = "store-writer";
  static constexpr const char* ANSWER_THREAD = "store-answers";

  explicit CommitQueue(SqlConnection& connection);
  ~CommitQueue();  // stops after finishing the queued jobs
  CommitQueue(const CommitQueue&) = delete;
  CommitQueue& operator=(const CommitQueue&) = delete;

  // Work for the writer thread between batches, once a committed batch's callers have been
  // handed to the answering thread (so it never delays them). Set before Start().
  void SetBetweenBatches(std::function<void()> work) { betweenBatches = std::move(work); }

  void Start();
  void Stop();
  // Blocks until the job ran and its transaction was committed. After Stop(): ServiceUnavailable.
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
  void AnswerLoop();
  Ran RunBatch(std::vector<Pending> batch);
  // Runs the jobs in one transaction. Without savepoints, the first job that fails rolls back
  // the whole transaction (JobFailed); with them, it is rolled back alone and answered with a
  // failure.
  Outcome RunInTransaction(std::vector<Pending>& batch, std::vector<CallResult>& results, bool savepoints);
  static void Answer(Ran& done);

  static constexpr size_t MAX_BATCH = 512;

  SqlConnection& connection;
  std::function<void()> betweenBatches;

  std::mutex mutex;
  std::condition_variable wake;          // the writer: a job arrived, or stop
  std::condition_variable answersWake;   // the answering thread: a batch ran, or the writer stopped
  std::deque<Pending> queue;
  std::vector<Ran> ran;  // batches that ran, not yet answered
  bool stopping = false;
  bool running = false;
  bool writerDone = false;
  std::thread writer;
  std::thread answerer;
};

}  // namespace Server
