// Diagnostic hook of the front end. It writes nothing: the program keeps no log.
#pragma once

#include <string>

void Trace(const std::string& text);
