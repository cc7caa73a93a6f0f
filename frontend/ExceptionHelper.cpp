/*
 * Turns an error number into text ready to append to a message.
 */
#include "ExceptionHelper.h"

#include <cstring>

std::string LastErrorText(int errorCode) {
  return std::string(" ") + std::strerror(errorCode);
}
