#include "foundation/deferred_compress.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>

#include "foundation/alloc.h"
#include "foundation/stream.h"
#include "foundation/worker_pool.h"

namespace ZADADU {

namespace deferred_detail {
std::atomic<uint64_t> pendingGroups{0};
}  // namespace deferred_detail

namespace {

// The bytes of one stream, compressed on a worker in a stream of the task's
// own by the very call the owner would have made.
class Deflation : public CWorkerPool::Task {
 public:
  Deflation(int32_t mode, bool shrink) : mode_(mode), shrink_(shrink) {}
  void Run() noexcept override { result_ = work_.Compress(mode_, shrink_); }

  CStream& Work() { return work_; }
  int32_t Mode() const { return mode_; }
  bool Shrink() const { return shrink_; }
  EngineResult Result() const { return result_; }

 private:
  CStream work_{128};
  int32_t mode_;
  bool shrink_;
  EngineResult result_ = 0;
};

// Streams with work pending, by address. Never destroyed: streams that
// outlive the library's statics still ask it.
struct Pending {
  std::mutex mutex;
  std::unordered_map<const CStream*, std::shared_ptr<Deflation>> byStream;
};

Pending& PendingStreams() {
  static Pending* pending = new Pending;
  return *pending;
}

// Streams from this size on are large (see SettleLastLargeDeferred).
constexpr uint32_t kLargeStream = uint32_t{1} << 20;
// The last large stream this thread handed to the workers. It may be gone
// since: it is only looked up among the pending streams, which are alive.
thread_local CStream* lastLarge = nullptr;

// Called with the mutex held.
void RecountGroups(const Pending& p) {
  uint64_t groups = 0;
  for (const auto& entry : p.byStream) groups |= deferred_detail::GroupOf(entry.first);
  deferred_detail::pendingGroups.store(groups, std::memory_order_relaxed);
}

// The stream's sticky error for a compression that failed twice: a write
// no stream can take sets it without touching the buffer.
void MarkFailed(CStream& stream) {
  static const uint8_t kAny = 0;
  if (stream.GetError() == 0) stream.Write(&kAny, 0x80000000u);
}

}  // namespace

EngineResult CompressLater(CStream& stream, int32_t mode, bool shrink, bool borrowed) {
  auto now = [&] {
    const EngineResult r = stream.Compress(mode, shrink);
    return r < 0 ? r : 0;
  };
  CWorkerPool& pool = CWorkerPool::Shared();
  const uint32_t size = stream.GetBufferSize();
  if (pool.Workers() == 0 || mode == 0 || size == 0 || stream.GetError() != 0 || !stream.IsMemory()) return now();
  std::shared_ptr<Deflation> task;
  try {
    task = std::make_shared<Deflation>(mode, shrink);
  } catch (const std::bad_alloc&) {
    return now();
  }
  uint8_t* block = nullptr;
  if (borrowed) {
    block = static_cast<uint8_t*>(MemAlloc(size));
    if (block == nullptr) return now();
    std::memcpy(block, stream.GetPointerAt(0), size);
  } else {
    uint32_t detached = 0;
    stream.DetachBuffer(&block, &detached);
  }
  task->Work().AdoptBuffer(&block, size);
  stream.FreeBuffer();
  Pending& p = PendingStreams();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    bool queued = false;
    try {
      queued = p.byStream.emplace(&stream, task).second && pool.Submit(task, size);
      if (!queued) p.byStream.erase(&stream);
    } catch (const std::bad_alloc&) {
    }
    if (queued) {
      deferred_detail::pendingGroups.fetch_or(deferred_detail::GroupOf(&stream), std::memory_order_relaxed);
      if (size >= kLargeStream) lastLarge = &stream;
      return 0;
    }
  }
  // Refused: the bytes go back and are compressed here.
  uint32_t back = 0;
  task->Work().DetachBuffer(&block, &back);
  stream.AdoptBuffer(&block, back);
  stream.Seek(back);
  return now();
}

void deferred_detail::Settle(CStream& stream) {
  std::shared_ptr<Deflation> task;
  Pending& p = PendingStreams();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    const auto found = p.byStream.find(&stream);
    if (found == p.byStream.end()) return;
    task = std::move(found->second);
    p.byStream.erase(found);
    RecountGroups(p);
  }
  CWorkerPool::Shared().Wait(*task);
  uint8_t* block = nullptr;
  uint32_t size = 0;
  task->Work().DetachBuffer(&block, &size);
  stream.AdoptBuffer(&block, size);
  stream.Seek(size);
  if (task->Result() >= 0) return;
  // The worker could not compress (it holds the bytes it was given): once
  // more here, where a failure shows as the stream's error.
  if (stream.Compress(task->Mode(), task->Shrink()) < 0) MarkFailed(stream);
}

void SettleLastLargeDeferred() {
  if (CStream* last = std::exchange(lastLarge, nullptr)) SettleDeferred(last);
}

}  // namespace ZADADU
