// The front end's exception and the system's text for an error code.
#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>

// Raised for the front end's own failures and for every error the engine
// reports through its callback. The engine binding raises the plain
// std::runtime_error for a missing library or function.
class EQuenException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A blank followed by the system's text for errorCode. Callers pass errno
// taken right after the failing call.
std::string LastErrorText(int errorCode = errno);
