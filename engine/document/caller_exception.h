// The caller's own exception, thrown from one of its callbacks, on its way
// back to the caller. The engine wraps it so that no handler inside the
// engine mistakes it for an engine failure; the export that was called
// unwraps and rethrows the original.
#pragma once

#include <exception>
#include <utility>

namespace ZADADU {

class CallerException {
 public:
  explicit CallerException(std::exception_ptr original) noexcept : original_(std::move(original)) {}
  [[noreturn]] void Rethrow() const { std::rethrow_exception(original_); }

 private:
  std::exception_ptr original_;
};

// Calls a caller's callback; whatever it throws leaves as CallerException.
template <class F>
auto CallCaller(F&& callback) -> decltype(callback()) {
  try {
    return callback();
  } catch (...) {
    throw CallerException(std::current_exception());
  }
}

}  // namespace ZADADU
