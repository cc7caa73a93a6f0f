#include "foundation/worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace ZADADU;

namespace {

TEST(CWorkerPool, ThreadsFollowTheCoresAndTheSetting) {
  struct Case {
    size_t cores;
    const char* setting;
    size_t workers;
  } cases[] = {
      {1, nullptr, 0}, {2, nullptr, 1},  {3, nullptr, 2}, {4, nullptr, 3}, {8, nullptr, 3}, {16, nullptr, 3},
      {8, "1", 0},     {8, "2", 1},      {2, "16", 1},    {16, "16", 3},   {8, "0", 3},     {8, "x", 3},
      {8, "3x", 3},    {8, "", 3},       {0, nullptr, 0}, {8, "-1", 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CWorkerPool::ThreadsFor(c.cores, c.setting), c.workers)
        << c.cores << " cores, setting " << (c.setting ? c.setting : "(none)");
}

// Records the thread that ran it; may be held until released.
class Probe : public CWorkerPool::Task {
 public:
  explicit Probe(std::shared_future<void> hold = {}) : hold_(std::move(hold)) {}
  void Run() noexcept override {
    started.set_value();
    // Bounded, so that a fault shows as a failed check, not a hung test.
    if (hold_.valid()) hold_.wait_for(std::chrono::minutes(1));
    ranOn = std::this_thread::get_id();
  }
  std::promise<void> started;
  std::thread::id ranOn;

 private:
  std::shared_future<void> hold_;
};

// With the only worker busy, the owner of a queued task runs it itself
// instead of waiting behind the other work.
TEST(CWorkerPool, WaitingForAQueuedTaskRunsItHere) {
  CWorkerPool pool(1);
  ASSERT_EQ(pool.Workers(), 1u);
  std::promise<void> release;
  auto busy = std::make_shared<Probe>(release.get_future().share());
  auto queued = std::make_shared<Probe>();
  ASSERT_TRUE(pool.Submit(busy, 100));
  busy->started.get_future().wait();
  ASSERT_TRUE(pool.Submit(queued, 100));
  pool.Wait(*queued);
  EXPECT_EQ(queued->ranOn, std::this_thread::get_id());
  release.set_value();
  pool.Wait(*busy);
  EXPECT_NE(busy->ranOn, std::this_thread::get_id());
}

// A task that hands out work on the pool and says when it has.
class HandsOut : public CWorkerPool::Task {
 public:
  explicit HandsOut(CWorkerPool& pool) : pool_(pool) {}
  std::promise<void> submitted;

 protected:
  CWorkerPool& pool_;
};

// Queues the task and waits for it once it has handed out its work.
template <class Parent>
void WaitOnceItHandedOut(CWorkerPool& pool, const std::shared_ptr<Parent>& parent) {
  ASSERT_TRUE(pool.Submit(parent, 0));
  parent->submitted.get_future().wait();
  pool.Wait(*parent);
}

// A task on the only worker hands out work and waits for it to start: the
// thread waiting for that task runs the work meanwhile, so neither waits
// behind the other.
TEST(CWorkerPool, WaitingForARunningTaskRunsTheWorkItQueued) {
  CWorkerPool pool(1);
  ASSERT_EQ(pool.Workers(), 1u);
  class Parent : public HandsOut {
   public:
    using HandsOut::HandsOut;
    void Run() noexcept override {
      queued = pool_.Submit(child, 0);
      submitted.set_value();
      childStarted = child->started.get_future().wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    }
    std::shared_ptr<Probe> child = std::make_shared<Probe>();
    bool queued = false, childStarted = false;
  };
  auto parent = std::make_shared<Parent>(pool);
  WaitOnceItHandedOut(pool, parent);
  EXPECT_TRUE(parent->queued);
  EXPECT_TRUE(parent->childStarted);
  EXPECT_EQ(parent->child->ranOn, std::this_thread::get_id());
}

// The waiting thread has taken the first of two pieces a running task
// handed out, and that piece cannot end before the second has run: the
// task, waiting for the first, runs the second itself.
TEST(CWorkerPool, ATaskWaitingForItsPieceRunsItsOtherPieces) {
  CWorkerPool pool(1);
  ASSERT_EQ(pool.Workers(), 1u);
  class Parent : public HandsOut {
   public:
    using HandsOut::HandsOut;
    void Run() noexcept override {
      ranOn = std::this_thread::get_id();
      queued = pool_.Submit(first, 0) && pool_.Submit(second, 0);
      submitted.set_value();
      if (!queued) return;
      firstStarted.wait_for(std::chrono::minutes(1));
      pool_.Wait(*first);
      pool_.Wait(*second);
    }
    std::shared_ptr<Probe> second = std::make_shared<Probe>();
    std::shared_ptr<Probe> first = std::make_shared<Probe>(second->started.get_future().share());
    std::future<void> firstStarted = first->started.get_future();
    std::thread::id ranOn;
    bool queued = false;
  };
  auto parent = std::make_shared<Parent>(pool);
  WaitOnceItHandedOut(pool, parent);
  ASSERT_TRUE(parent->queued);
  EXPECT_EQ(parent->first->ranOn, std::this_thread::get_id());
  EXPECT_EQ(parent->second->ranOn, parent->ranOn);
}

TEST(CWorkerPool, RefusesWorkPastTheBoundOrWithoutWorkers) {
  CWorkerPool none(0);
  EXPECT_FALSE(none.Submit(std::make_shared<Probe>(), 1));

  CWorkerPool pool(1);
  std::promise<void> release;
  auto first = std::make_shared<Probe>(release.get_future().share());
  ASSERT_TRUE(pool.Submit(first, pool.MaxBytesInFlight() - 10));
  EXPECT_FALSE(pool.Submit(std::make_shared<Probe>(), 11));
  auto fits = std::make_shared<Probe>();
  EXPECT_TRUE(pool.Submit(fits, 10));
  release.set_value();
  pool.Wait(*first);
  pool.Wait(*fits);
  // The memory is given back when the work ends.
  auto again = std::make_shared<Probe>();
  EXPECT_TRUE(pool.Submit(again, pool.MaxBytesInFlight()));
  pool.Wait(*again);
}

// Tasks still queued when the pool goes are run before its threads end.
TEST(CWorkerPool, QueuedWorkRunsBeforeThePoolStops) {
  std::vector<std::shared_ptr<Probe>> tasks;
  {
    CWorkerPool pool(2);
    for (int i = 0; i < 20; ++i) {
      tasks.push_back(std::make_shared<Probe>());
      ASSERT_TRUE(pool.Submit(tasks.back(), 1));
    }
  }
  for (const auto& t : tasks) EXPECT_NE(t->ranOn, std::thread::id());
}

}  // namespace
