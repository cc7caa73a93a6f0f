// Special folders of the user.
#pragma once

#include <string>

// Path of a special folder with the given identifier (0: the desktop), or
// an empty string when the system has none.
std::string GetSpecialFolderPath(int folder);
