/*
 * Links one heap node per pushed pointer, newest at the head, so that Push and Pop work without
 * moving other items; Clear empties the stack through Pop.
 */
#include "foundation/ptr_stack.h"

#include "foundation/alloc.h"

namespace ZADADU {

PtrStack::~PtrStack() { Clear(nullptr); }

EngineResult PtrStack::Push(void* item) {
  Node* node = static_cast<Node*>(MemAlloc(sizeof(Node)));
  if (node == nullptr) return kOutOfMemory;
  node->item = item;
  node->next = head_;
  head_ = node;
  return 0;
}

// A null result may also be a null that was pushed; IsEmpty tells the two cases apart.
void* PtrStack::Pop() {
  Node* node = head_;
  if (node == nullptr) return nullptr;
  void* item = node->item;
  head_ = node->next;
  MemFree(node);
  return item;
}

void* PtrStack::Top() const noexcept { return head_ != nullptr ? head_->item : nullptr; }

void PtrStack::Clear(void (*destroy)(void*)) {
  while (head_ != nullptr) {
    // The node is unlinked and freed before destroy runs, so the stack is consistent during the
    // callback.
    void* item = Pop();
    if (destroy != nullptr && item != nullptr) destroy(item);
  }
}

}  // namespace ZADADU
