/*
 * Maps a folder identifier to its path; only the desktop is known.
 */
#include "SysHelper.h"

#include "Settings.h"
#include "platform/shell.h"

std::string GetSpecialFolderPath(int folder) {
  if (folder == Settings::kDesktopFolder) return platform::DesktopFolder();
  return std::string();
}
