/*
 * Wraps the GTK main loop and keeps the state of the running program: arguments, exit status, main
 * window and exception handler. Posted work runs from the loop under Guarded, which passes
 * whatever is thrown to HandleException and on to the registered handler. InitApplication comes
 * first, since it fills the arguments and clears the terminated flag that RunMessageLoop tests.
 */
#include "platform/application.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <exception>
#include <vector>

namespace platform {
namespace {

std::vector<std::string> g_params;
std::function<void(const std::string&)> g_exceptionHandler;
bool g_terminated = false;
int g_exitStatus = 0;
GtkWindow* g_mainWindow = nullptr;

gboolean RunPosted(gpointer data) {
  Guarded(*static_cast<std::function<void()>*>(data));
  // Removing the source makes the posting run once; GLib then calls DeletePosted, as it also does
  // when a posting is cancelled before it ran.
  return G_SOURCE_REMOVE;
}

void DeletePosted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

bool InitApplication(int& argc, char**& argv) {
  const bool ok = gtk_init_check(&argc, &argv);
  // Copied after GTK has taken its own options out, so ParamStr(1) is the first argument meant for
  // the program.
  g_params.assign(argv, argv + argc);
  g_terminated = false;
  return ok;
}

int ParamCount() { return g_params.empty() ? 0 : static_cast<int>(g_params.size()) - 1; }

std::string ParamStr(int index) {
  if (index == 0) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink writes no terminating null, so the length it returns bounds the string; on failure
    // the stored argument 0 is used.
    if (n > 0) return std::string(path, static_cast<std::size_t>(n));
  }
  if (index < 0 || index >= static_cast<int>(g_params.size())) return std::string();
  return g_params[static_cast<std::size_t>(index)];
}

void SetExceptionHandler(std::function<void(const std::string&)> handler) {
  g_exceptionHandler = std::move(handler);
}

void HandleException() noexcept {
  std::string message;
  try {
    // Rethrows the exception being handled to learn its type; with none active this would end the
    // process.
    throw;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "Unknown exception";
  }
  try {
    if (g_exceptionHandler) g_exceptionHandler(message);
    else Terminate();
  } catch (...) {
    // The handler itself failed: nothing is left to show it; end the program.
    Terminate();
  }
}

unsigned PostToMainLoop(std::function<void()> fn) {
  return g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, RunPosted, new std::function<void()>(std::move(fn)),
                         DeletePosted);
}

void CancelPosted(unsigned id) {
  if (id != 0) g_source_remove(id);
}

void RunMessageLoop() {
  // A Terminate before the loop starts has no loop to quit, so the flag keeps gtk_main from being
  // entered.
  if (!g_terminated) gtk_main();
}

void Terminate() {
  g_terminated = true;
  if (gtk_main_level() > 0) gtk_main_quit();
}

bool Terminated() { return g_terminated; }

void SetExitStatus(int status) { g_exitStatus = status; }
int ExitStatus() { return g_exitStatus; }

void ProcessPaint() {
  GdkDisplay* display = gdk_display_get_default();
  if (display) gdk_display_flush(display);
  // Bounded: a busy loop must not keep the job from going on.
  for (int i = 0; i < 100 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

void SetMainWindow(GtkWindow* window) { g_mainWindow = window; }
GtkWindow* MainWindow() { return g_mainWindow; }

}  // namespace platform
