#pragma once
// Group commit: every change of the store runs on one writer thread, inside a transaction
// shared with whatever other changes arrived meanwhile, and its caller is answered only after
// that transaction is committed (WAL with synchronous=FULL, so committed means on disk).
//
// One writer serialises all changes, so two requests of one player can never both spend the
// same coins; batching many changes into one commit is what keeps the fsync cost per change
// small under load. Each job runs inside its own savepoint: a job whose SQL fails is rolled
// back alone and answered InternalServerError, the rest of the batch goes on.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "server/CallResult.h"
#include "server/SqlDatabase.h"

namespace Server {

class CommitQueue {
 public:
  using Job = Database::Change;
  // Runs on the writer thread after a batch was committed (true) or rolled back (false).
  using AfterBatch = std::function<void(bool committed)>;

  CommitQueue(SqlConnection& connection, AfterBatch afterBatch = {});
  ~CommitQueue();  // stops after finishing the queued jobs
  CommitQueue(const CommitQueue&) = delete;
  CommitQueue& operator=(const CommitQueue&) = delete;

  void Start();
  void Stop();
  // Blocks until the job ran and its transaction was committed. After Stop(): ServiceUnavailable.
  CallResult Run(Job job);

 private:
  struct Pending {
    Job job;
    std::promise<CallResult> promise;
  };
  void WriterLoop();
  void RunBatch(std::deque<Pending>& batch);

  static constexpr size_t MAX_BATCH = 512;

  SqlConnection& connection;
  AfterBatch afterBatch;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Pending> queue;
  bool stopping = false;
  bool running = false;
  std::thread writer;
};

}  // namespace Server
