// The desktop's folders and its "open" action.
#pragma once

#include <string>

namespace platform {

// The user's desktop folder, or "" when the system names none.
std::string DesktopFolder();

// Opens the file with the desktop's default program (xdg-open, started
// without a shell). Whether that works is not reported.
void OpenDocument(const std::string& path);

}  // namespace platform
