#include "platform/shell.h"

#include <glib.h>

namespace platform {

std::string DesktopFolder() {
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
  return dir ? std::string(dir) : std::string();
}

void OpenDocument(const std::string& path) {
  char program[] = "xdg-open";
  std::string arg = path;
  char* argv[] = {program, arg.data(), nullptr};
  // Without DO_NOT_REAP_CHILD GLib double-forks, so no zombie stays behind.
  g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace platform
