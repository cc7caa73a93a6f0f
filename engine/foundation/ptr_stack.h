// PtrStack: a linked stack of pointers it does not own.
#pragma once

#include "foundation/result.h"

namespace ZADADU {

class PtrStack {
 public:
  PtrStack() noexcept = default;
  // Frees the nodes, never the items (use Clear with a destroyer for that).
  ~PtrStack();

  PtrStack(const PtrStack&) = delete;
  PtrStack& operator=(const PtrStack&) = delete;

  // Returns 0 or kOutOfMemory (the stack unchanged).
  EngineResult Push(void* item);
  // The top item, or null when empty.
  void* Pop();
  void* Top() const noexcept;
  bool IsEmpty() const noexcept { return head_ == nullptr; }
  // Pops every node, passing each item to destroy (when not null).
  void Clear(void (*destroy)(void*));

 private:
  struct Node {
    void* item;
    Node* next;
  };
  Node* head_ = nullptr;
};

}  // namespace ZADADU
