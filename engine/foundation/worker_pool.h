// CWorkerPool: the engine's own threads for work a document hands off while
// it goes on (stream compression). One pool serves every document; it starts
// on first use and its threads are joined when the library is unloaded.
//
// A document never waits behind another's work: waiting for a task that no
// worker has taken yet runs it on the waiting thread, and a thread waiting
// for a running task runs the queued tasks that task, or the task the
// waiting thread runs, handed out. Memory in flight is bounded: a task that
// would pass the bound is refused, and the caller runs it itself at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ZADADU {

class CWorkerPool {
 public:
  // Work handed to the pool; Run is called exactly once, by a worker or by
  // the thread that waits for it.
  class Task {
   public:
    virtual ~Task() = default;
    virtual void Run() noexcept = 0;

   private:
    friend class CWorkerPool;
    enum State { kQueued, kRunning, kDone };
    State state_ = kQueued;  // guarded by the pool's mutex
    size_t bytes_ = 0;
    const Task* parent_ = nullptr;  // the task that queued it, if any
  };

  // Bytes of task input the pool holds at most, on any number of workers:
  // a page bitmap's worth, so that a job holds the page it draws and one
  // page being compressed, and more work is done by its owner at once.
  static constexpr size_t kBytesInFlight = size_t{8} << 20;
  size_t MaxBytesInFlight() const noexcept { return threads_.empty() ? 0 : kBytesInFlight; }

  // The shared pool, started on first use.
  static CWorkerPool& Shared();

  // Threads in all, callers' included, at most: the work in flight is a
  // page bitmap's worth (kBytesInFlight), which three workers keep up
  // with; past that a print job is no faster, and each further thread's
  // heap holds memory of its own.
  static constexpr size_t kMostThreads = 4;

  // The threads beside the callers': the cores the process may run on
  // (sched_getaffinity), up to kMostThreads, less one; the environment
  // variable ZIZI_THREADS caps the count of all threads (ZIZI_THREADS=1:
  // none beside the caller).
  static size_t ThreadsFor(size_t cores, const char* setting);

  explicit CWorkerPool(size_t workers);
  ~CWorkerPool();
  CWorkerPool(const CWorkerPool&) = delete;
  CWorkerPool& operator=(const CWorkerPool&) = delete;

  size_t Workers() const noexcept { return threads_.size(); }

  // Queues the task, which holds `bytes` of memory until it ends; false
  // (nothing queued) without workers or when the bound would be passed.
  bool Submit(const std::shared_ptr<Task>& task, size_t bytes);
  // Returns once the task has run: here, when no worker has taken it.
  void Wait(Task& task);

 private:
  void Work();
  // Runs a task taken off the queue (or never queued) on this thread.
  void RunHere(Task& task);
  void Finish(Task& task);

  // A worker waiting for work. The one idle last is woken first: a light
  // load stays on a few threads, and on the memory they already hold,
  // rather than going round all of them.
  struct Sleeper {
    std::condition_variable wake;
    bool woken = false;
  };
  // Wakes the worker idle last, if any. Called with the mutex held.
  void WakeOne();

  std::mutex mutex_;
  std::vector<Sleeper*> sleepers_;  // idle workers, the last idle on top
  std::condition_variable done_;    // a task ended
  std::deque<std::shared_ptr<Task>> queue_;
  size_t bytesInFlight_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ZADADU
