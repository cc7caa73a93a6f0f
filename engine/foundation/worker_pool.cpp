#include "foundation/worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace ZADADU {

namespace {
// The task this thread runs: tasks it queues are its children.
thread_local const CWorkerPool::Task* running = nullptr;
}  // namespace

CWorkerPool& CWorkerPool::Shared() {
  // Destroyed, and its threads joined, when the library is unloaded.
  static CWorkerPool pool([] {
    cpu_set_t set;
    CPU_ZERO(&set);
    const size_t cores = sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<size_t>(CPU_COUNT(&set)) : 1;
    return ThreadsFor(cores, std::getenv("ZIZI_THREADS"));
  }());
  return pool;
}

size_t CWorkerPool::ThreadsFor(size_t cores, const char* setting) {
  size_t threads = std::clamp<size_t>(cores, 1, kMostThreads);
  if (setting != nullptr) {
    size_t cap = 0;
    const char* end = setting + std::strlen(setting);
    const auto [at, error] = std::from_chars(setting, end, cap);
    if (error == std::errc() && at == end && cap > 0 && cap < threads) threads = cap;
  }
  return threads - 1;
}

CWorkerPool::CWorkerPool(size_t workers) {
  try {
    sleepers_.reserve(workers);
    threads_.reserve(workers);
    for (size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  } catch (const std::exception&) {
    // Fewer threads than asked (or none): the callers do the rest.
  }
}

CWorkerPool::~CWorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    while (!sleepers_.empty()) WakeOne();
  }
  for (std::thread& t : threads_) t.join();
}

void CWorkerPool::WakeOne() {
  if (sleepers_.empty()) return;
  Sleeper* s = sleepers_.back();
  sleepers_.pop_back();
  s->woken = true;
  s->wake.notify_one();
}

bool CWorkerPool::Submit(const std::shared_ptr<Task>& task, size_t bytes) {
  if (threads_.empty() || !task) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || bytes > MaxBytesInFlight() - bytesInFlight_) return false;
    try {
      queue_.push_back(task);
    } catch (const std::bad_alloc&) {
      return false;
    }
    task->state_ = Task::kQueued;
    task->bytes_ = bytes;
    task->parent_ = running;
    bytesInFlight_ += bytes;
    WakeOne();
  }
  return true;
}

void CWorkerPool::Wait(Task& task) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (task.state_ == Task::kQueued) {
    // No worker has it yet: run it here rather than wait behind the queue.
    task.state_ = Task::kRunning;
    lock.unlock();
    RunHere(task);
    return;
  }
  while (task.state_ != Task::kDone) {
    // Its queued children are run here while it runs elsewhere, and so
    // are those of the task this thread runs: that work is ours to do, and
    // the thread running the awaited task may be doing the rest of it.
    std::shared_ptr<Task> child;
    for (const std::shared_ptr<Task>& queued : queue_)
      if ((queued->parent_ == &task || (running != nullptr && queued->parent_ == running)) &&
          queued->state_ == Task::kQueued) {
        child = queued;
        break;
      }
    if (!child) {
      done_.wait(lock);
      continue;
    }
    child->state_ = Task::kRunning;
    lock.unlock();
    RunHere(*child);
    lock.lock();
  }
}

void CWorkerPool::RunHere(Task& task) {
  const Task* outer = std::exchange(running, &task);
  task.Run();
  running = outer;
  Finish(task);
}

void CWorkerPool::Finish(Task& task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task.state_ = Task::kDone;
    bytesInFlight_ -= task.bytes_;
  }
  done_.notify_all();
}

void CWorkerPool::Work() {
  Sleeper self;
  for (;;) {
    std::shared_ptr<Task> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!stopping_ && queue_.empty()) {
        self.woken = false;
        sleepers_.push_back(&self);  // room was made for every worker
        self.wake.wait(lock, [&] { return self.woken; });
      }
      // Queued tasks are run before the pool stops: their owners wait.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
      if (task->state_ != Task::kQueued) continue;  // its owner ran it
      task->state_ = Task::kRunning;
    }
    RunHere(*task);
  }
}

}  // namespace ZADADU
