// The save dialog and the message box of the GTK layer.
#pragma once

#include <string>

namespace platform {

// A modal save dialog owned by the main window. filter holds pairs
// "name|pattern" separated by "|"; defaultExt (".pdf") is appended to a
// chosen name that does not end in it, before the name's length is checked
// against the folder's limit (a name too long, or a folder's name, keeps the
// dialog open) and an existing file is confirmed for overwriting. fileName is the initial name in, the chosen name out.
bool RunSaveDialog(const std::string& filter, const std::string& defaultExt, std::string& fileName);

// A modal error box with one OK button.
void ShowErrorBox(const std::string& text);

}  // namespace platform
