/*
 * Gives the trace hook an empty body that discards its text.
 */
#include "DebugHelper.h"

void Trace(const std::string&) {}
