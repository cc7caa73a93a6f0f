/*
 * Checks the pointer array, the owning object list, the value array, the pointer stack and the
 * arena by what callers can see: return values, contents, capacity and counts of live objects. The
 * failure tests fill a container to its capacity, force allocation failures inside a scope, and
 * then check that nothing was lost and that the container still grows. Where a container only
 * stores pointers, small numbers cast to pointers serve as items; the object list gets real heap
 * objects whose static counters reveal each deletion. Those counters are shared between tests, so
 * a test that creates objects must bring them back to zero.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/arena.h"
#include "foundation/obj_list.h"
#include "foundation/ptr_array.h"
#include "foundation/ptr_stack.h"
#include "foundation/value_array.h"
#include "support/alloc_failure.h"

using namespace ZADADU;
using zizi_test::FailAllocations;

namespace {

// The result is good for comparing only and must not be dereferenced or freed.
void* P(intptr_t v) { return reinterpret_cast<void*>(v); }

// The caller owns the result, and the tests put it in a unique_ptr. Add's result is not checked
// here, so build the array before opening a FailAllocations scope.
CPtrArray* Make(std::initializer_list<intptr_t> values, int32_t growBy = 10) {
  auto* a = new CPtrArray(growBy);
  for (intptr_t v : values) a->Add(P(v));
  return a;
}

// Copies the items in order, so that one comparison covers count, order and values.
std::vector<intptr_t> Items(const CPtrArray& a) {
  std::vector<intptr_t> out;
  for (void* p : a) out.push_back(reinterpret_cast<intptr_t>(p));
  return out;
}

// With duplicates the result need not be the lowest index. In {3, 5, 5} a search for 5 tries index
// 0, then the last index, and returns 2 although index 1 matches too. In {7, 5, 7} both ends match
// and the front one wins.
TEST(CPtrArray, IndexOfProbesFromBothEnds) {
  struct Case {
    std::initializer_list<intptr_t> items;
    intptr_t value;
    int32_t expected;
  } cases[] = {
      {{7, 5, 7}, 7, 0}, {{3, 5, 5}, 5, 2}, {{}, 1, -1},
      {{1, 2, 3, 4}, 3, 2}, {{1, 2, 3}, 9, -1}, {{4}, 4, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CPtrArray> a(Make(c.items));
    EXPECT_EQ(a->IndexOf(P(c.value)), c.expected) << "value " << c.value;
  }
}

TEST(CPtrArray, InsertRemoveAndDrop) {
  std::unique_ptr<CPtrArray> a(Make({1, 2, 3}));
  EXPECT_TRUE(a->InsertAt(1, P(9)));
  EXPECT_EQ(Items(*a), (std::vector<intptr_t>{1, 9, 2, 3}));
  // The array holds four items by now, so index 4 is the position after the last one; only Add can
  // put an item there.
  EXPECT_FALSE(a->InsertAt(4, P(9))) << "only before an existing item";
  EXPECT_FALSE(a->InsertAt(-1, P(9)));
  // Indexes outside 0 to 3 are ignored, which the unchanged count of 4 confirms.
  a->RemoveAt(4);
  a->RemoveAt(-1);
  EXPECT_EQ(a->GetCount(), 4);
  a->RemoveAt(0);
  EXPECT_EQ(Items(*a), (std::vector<intptr_t>{9, 2, 3}));
  // DropLast returns the count that remains, and on an empty array it stays at 0 instead of going
  // negative.
  EXPECT_EQ(a->DropLast(), 2);
  CPtrArray empty;
  EXPECT_EQ(empty.DropLast(), 0);
  EXPECT_EQ(empty.GetCount(), 0);
}

TEST(CPtrArray, FailedGrowthKeepsTheItems) {
  std::unique_ptr<CPtrArray> a(Make({1, 2}, 2));
  // The failure below is reached only if the block is full: two items, capacity two. With spare
  // room Add would succeed without allocating.
  ASSERT_EQ(a->GetCapacity(), 2);
  {
    FailAllocations fail;
    EXPECT_EQ(a->Add(P(3)), kOutOfMemory);
    EXPECT_FALSE(a->InsertAt(0, P(3)));
  }
  EXPECT_EQ(a->GetCapacity(), 2);
  EXPECT_EQ(Items(*a), (std::vector<intptr_t>{1, 2}));
  // Add returns the index of the new item, so the third item gives 2.
  EXPECT_EQ(a->Add(P(3)), 2);
  EXPECT_EQ(Items(*a), (std::vector<intptr_t>{1, 2, 3}));
}

TEST(CPtrArray, AppendToAndMoveTo) {
  std::unique_ptr<CPtrArray> a(Make({1, 2, 3}));
  std::unique_ptr<CPtrArray> b(Make({8}, 4));
  // AppendTo returns 0 on success and empties the source, including its block: its capacity falls
  // to 0 as well.
  EXPECT_EQ(a->AppendTo(b.get()), 0);
  EXPECT_EQ(Items(*b), (std::vector<intptr_t>{8, 1, 2, 3}));
  EXPECT_EQ(b->GetGrowBy(), 4) << "grow step restored";
  EXPECT_EQ(a->GetCount(), 0);
  EXPECT_EQ(a->GetCapacity(), 0);

  std::unique_ptr<CPtrArray> c(Make({5, 6}));
  // One item with a grow step of 1 leaves no spare room, so the append has to allocate.
  std::unique_ptr<CPtrArray> full(Make({7}, 1));
  {
    FailAllocations fail;
    EXPECT_EQ(c->AppendTo(full.get()), kOutOfMemory);
  }
  EXPECT_EQ(Items(*full), (std::vector<intptr_t>{7}));
  EXPECT_EQ(Items(*c), (std::vector<intptr_t>{5, 6})) << "nothing moved, nothing lost";

  // MoveTo replaces where AppendTo adds: the four items b held are gone and only 5 and 6 remain.
  c->MoveTo(b.get());
  EXPECT_EQ(Items(*b), (std::vector<intptr_t>{5, 6}));
  EXPECT_EQ(c->GetCount(), 0);
  CPtrArray empty;
  empty.MoveTo(b.get());
  EXPECT_EQ(b->GetCount(), 2) << "an empty array moves nothing";
}

// The constructor counts up and the destructor counts down. An implicit copy would count down
// without having counted up, so the tests handle these objects by pointer.
struct Counted {
  static int alive;
  int value;
  explicit Counted(int v = 0) : value(v) { ++alive; }
  virtual ~Counted() { --alive; }
};
int Counted::alive = 0;

// The extra counter falls only if ~Derived runs, which shows that a delete through a Counted
// pointer reached the real type.
struct Derived : Counted {
  static int derivedAlive;
  Derived() { ++derivedAlive; }
  ~Derived() override { --derivedAlive; }
};
int Derived::derivedAlive = 0;

TEST(CObjList, OwnsAndDeletesItsElements) {
  {
    CObjList<Counted> list(2);
    for (int i = 0; i < 5; ++i) ASSERT_NE(list.AddNew(i), nullptr);
    EXPECT_EQ(Counted::alive, 5);
    list.RemoveAt(5);
    EXPECT_EQ(list.GetCount(), 5) << "index equal to count does nothing";
    // The values are 0 to 4. Removing index 1 deletes the object with value 1 and closes the gap,
    // so value 2 moves to index 1.
    list.RemoveAt(1);
    EXPECT_EQ(Counted::alive, 4);
    EXPECT_EQ(list[1]->value, 2);
    // Detach takes the element out without deleting it, so the caller must delete it.
    Counted* detached = list.Detach(0);
    EXPECT_EQ(detached->value, 0);
    EXPECT_EQ(list.GetCount(), 3);
    delete detached;
    list.PopDelete();
    EXPECT_EQ(list.GetCount(), 2);
    ASSERT_NE(list.Push(new Derived), nullptr);
    EXPECT_EQ(Derived::derivedAlive, 1);
    // Returns the count left after the removal, here 2 of 3.
    EXPECT_EQ(list.PopDeleteVirtual(), 2);
    EXPECT_EQ(Derived::derivedAlive, 0) << "deleted through the virtual destructor";

    CObjList<Counted> other(3);
    other.AddNew(99);
    // The element 99 in the target is deleted, and the target takes over the grow step 2 along
    // with the two elements. That leaves two objects alive, not three.
    list.MoveTo(&other);
    EXPECT_EQ(other.GetCount(), 2);
    EXPECT_EQ(other.GetGrowBy(), 2);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(Counted::alive, 2);
  }
  EXPECT_EQ(Counted::alive, 0);
}

// A document of a million pages must not copy its page list a hundred
// thousand times.
TEST(CObjList, LongListsGrowByHalfTheirSize) {
  CObjList<Counted> list(10);
  int growths = 0;
  for (int32_t i = 0, capacity = 0; i < 1000000; ++i) {
    // PushRaw returns the new count, unlike CPtrArray::Add, which returns an index. Null entries
    // keep a million pushes cheap.
    ASSERT_EQ(list.PushRaw(nullptr), i + 1);
    if (list.GetCapacity() != capacity) ++growths;
    capacity = list.GetCapacity();
  }
  // A fixed step of 10 would need 100,000 growths; adding half the size each time needs only a few
  // dozen.
  EXPECT_LT(growths, 60);
  // The last growth starts from a capacity below 1,000,000, and half as much again stays within
  // 1,500,000.
  EXPECT_LE(list.GetCapacity(), 1500000);
  list.DeleteAll(false);
}

TEST(CObjList, FailedGrowthLeavesTheListUnchanged) {
  CObjList<Counted> list(1);
  list.AddNew(1);
  {
    FailAllocations fail;
    EXPECT_EQ(list.AddNew(2), nullptr);
    // Push owns the object from the moment of the call, even when it fails, so the caller must not
    // delete it after a null result.
    EXPECT_EQ(list.Push(new Counted(3)), nullptr);
    EXPECT_EQ(list.PushRaw(nullptr), kOutOfMemory);
  }
  EXPECT_EQ(Counted::alive, 1) << "the pushed object was deleted";
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetCapacity(), 1);
  {
    FailAllocations fail(1);  // the list grows, the element does not come
    EXPECT_EQ(list.AddNew(4), nullptr);
  }
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetCapacity(), 2);
  // A null pointer is refused, not stored: the next AddNew lands at index 1.
  EXPECT_EQ(list.Push(nullptr), nullptr);
  ASSERT_NE(list.AddNew(5), nullptr);
  EXPECT_EQ(list[0]->value, 1);
  EXPECT_EQ(list[1]->value, 5);
  // With false the elements are deleted but the block stays, so the capacity remains 2.
  list.DeleteAll(false);
  EXPECT_EQ(list.GetCapacity(), 2);
  EXPECT_EQ(Counted::alive, 0);
}

TEST(CValueArray, PushesAndTheirGrowthSteps) {
  CValueArray<int32_t> a(1);
  // A push of several values raises a grow step that is too small for the group, here from 1 to 2
  // and then to 6.
  a.Push2Throw(1, 2);
  EXPECT_EQ(a.GetGrowBy(), 2) << "raised to hold a pair";
  a.Push6Throw(3, 4, 5, 6, 7, 8);
  EXPECT_EQ(a.GetGrowBy(), 6);
  EXPECT_EQ(a.GetCount(), 8);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(a[i], i + 1);

  CValueArray<float> f(4);
  float* slot = f.AddSlot();
  ASSERT_NE(slot, nullptr);
  *slot = 1.5f;
  const float more[3] = {2, 3, 4};
  // Append returns the number of values added, not the new count. One slot plus three values fills
  // the capacity of 4; three more bring it to exactly 7.
  EXPECT_EQ(f.Append(more, 3), 3);
  EXPECT_EQ(f.GetCapacity(), 4) << "float appends grow to the exact count";
  EXPECT_EQ(f.Append(more, 3), 3);
  EXPECT_EQ(f.GetCapacity(), 7);

  CValueArray<int32_t> steps(4);
  const int32_t ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(steps.Append(ten, 10), 10);
  // Ten values with a step of 4 need three steps, hence 12.
  EXPECT_EQ(steps.GetCapacity(), 12) << "integer appends grow by whole steps";

  CValueArray<IntPair> pairs(2);
  const IntPair two[2] = {{1, 2}, {3, 4}};
  EXPECT_EQ(pairs.Append(two, 2), 2);
  EXPECT_EQ(pairs[1].second, 4);

  CValueArray<uint8_t> bytes;
  EXPECT_EQ(bytes.Push(7), 0);
  CValueArray<uint8_t> target;
  target.Push(1);
  target.Push(2);
  bytes.MoveTo(&target);
  EXPECT_EQ(target.GetCount(), 1);
  EXPECT_EQ(target[0], 7);
  EXPECT_EQ(bytes.GetCount(), 0);
}

// An integer append whose growth failed must keep a capacity that matches
// the block, so the next append grows again instead of writing past it.
TEST(CValueArray, FailedGrowthKeepsContentsAndCapacity) {
  CValueArray<int32_t> a(2);
  const int32_t values[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(a.Append(values, 2), 2);
  ASSERT_EQ(a.GetCapacity(), 2);
  {
    FailAllocations fail;
    EXPECT_EQ(a.Append(values, 5), kOutOfMemory);
    EXPECT_EQ(a.Push(9), kOutOfMemory);
    EXPECT_EQ(a.AddSlot(), nullptr);
    EXPECT_THROW(a.PushThrow(9), CDrvException);
    // EXPECT_THROW checks only the type, so this catch looks at the error code as well.
    try {
      a.Push2Throw(9, 9);
      ADD_FAILURE() << "no throw";
    } catch (const CDrvException& e) {
      EXPECT_EQ(e.Code(), kOutOfMemory);
    }
    EXPECT_THROW(a.Push6Throw(9, 9, 9, 9, 9, 9), CDrvException);
  }
  EXPECT_EQ(a.GetCapacity(), 2);
  EXPECT_EQ(a.GetCount(), 2);
  EXPECT_EQ(a.Append(values, 5), 5);
  ASSERT_EQ(a.GetCount(), 7);
  const int32_t expected[7] = {1, 2, 1, 2, 3, 4, 5};
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(a[i], expected[i]);

  CValueArray<float> f(2);
  const float fv[3] = {1, 2, 3};
  // One value gives a capacity of 1 although the step is 2, so the next append must allocate.
  f.Append(fv, 1);
  {
    FailAllocations fail;
    EXPECT_EQ(f.Append(fv, 3), kOutOfMemory);
  }
  EXPECT_EQ(f.GetCount(), 1);
  EXPECT_EQ(f.GetCapacity(), 1);
}

TEST(PtrStack, LastInFirstOut) {
  PtrStack stack;
  EXPECT_EQ(stack.Pop(), nullptr);
  EXPECT_EQ(stack.Push(P(1)), 0);
  EXPECT_EQ(stack.Push(P(2)), 0);
  {
    FailAllocations fail;
    EXPECT_EQ(stack.Push(P(3)), kOutOfMemory);
  }
  EXPECT_EQ(stack.Top(), P(2));
  EXPECT_EQ(stack.Pop(), P(2));
  EXPECT_EQ(stack.Pop(), P(1));
  EXPECT_TRUE(stack.IsEmpty());

  // Static, so that the lambda can count without a capture. Clear passes each remaining pointer to
  // the callback, which has to free it.
  static int destroyed = 0;
  stack.Push(new int(1));
  stack.Push(new int(2));
  stack.Clear([](void* p) {
    delete static_cast<int*>(p);
    ++destroyed;
  });
  EXPECT_EQ(destroyed, 2);
  EXPECT_TRUE(stack.IsEmpty());
}

TEST(CArena, PiecesAreAlignedForDoubles) {
  CArena arena;
  auto* first = static_cast<uint8_t*>(arena.Alloc(5));
  auto* second = static_cast<uint8_t*>(arena.Alloc(5));
  // A request grows by its three low bits (5 -> 10) and then to a multiple
  // of 8, so the second piece starts 16 bytes on, not 10.
  EXPECT_EQ(second, first + 16);
  // By the rule above 8 stays 8, 12 becomes 16 and 13 becomes 24, so whatever the size, the next
  // piece starts on a multiple of 8.
  for (size_t n : {1u, 3u, 7u, 8u, 12u, 13u, 100u}) {
    void* p = arena.Alloc(n);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << n;
  }
}

TEST(CArena, LargeRequestsGetTheirOwnBlockAndResetReuses) {
  CArena arena;
  void* first = arena.Alloc(16);
  EXPECT_EQ(arena.GetBlocksAllocated(), 1u);
  arena.Alloc(5000);
  EXPECT_EQ(arena.GetBlocksAllocated(), 2u);
  EXPECT_EQ(arena.GetBlockSize(1), 5000u);
  arena.Alloc(8);
  EXPECT_EQ(arena.GetBlocksAllocated(), 3u) << "the next small piece starts another block";
  // Each 4090 becomes 4096 after rounding and needs a block of its own: 3 + 40 = 43.
  for (int i = 0; i < 40; ++i) arena.Alloc(4090);  // past the first table of 16
  EXPECT_EQ(arena.GetBlocksAllocated(), 43u);

  // Reset keeps the blocks and starts again at the first, so the same address comes back.
  // FreeBlocks gives them up, yet the arena can still allocate afterwards.
  arena.Reset();
  EXPECT_EQ(arena.Alloc(16), first);
  EXPECT_EQ(arena.GetBlocksAllocated(), 43u);
  arena.FreeBlocks();
  EXPECT_EQ(arena.GetBlocksAllocated(), 0u);
  EXPECT_NE(arena.Alloc(16), nullptr);
}

TEST(CArena, FailedAllocationThrowsAndLeavesTheArenaUsable) {
  CArena arena;
  // Leaves room for 8 bytes but not for 200, so the larger request needs a new block and the
  // smaller one does not.
  void* a = arena.Alloc(4000);
  {
    FailAllocations fail;
    try {
      arena.Alloc(200);
      ADD_FAILURE() << "no throw";
    } catch (const CDrvException& e) {
      EXPECT_EQ(e.Code(), kOutOfMemory);
    }
    EXPECT_NE(arena.Alloc(8), nullptr) << "still room in the current block";
  }
  EXPECT_EQ(arena.GetBlocksAllocated(), 1u);
  void* b = arena.Alloc(200);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(arena.GetBlocksAllocated(), 2u);
  EXPECT_NE(a, b);
}

}  // namespace
