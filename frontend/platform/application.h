// The application object of the GTK layer: start-up, command line, the
// main loop, posted work and the one application exception handler.
#pragma once

#include <functional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace platform {

// Initialises GTK (it takes its own options out of argv) and keeps the rest
// of the command line. False when no display can be opened.
bool InitApplication(int& argc, char**& argv);

// Number of arguments after the program's path.
int ParamCount();
// Argument index; 0 is the running program's own file.
std::string ParamStr(int index);

// The handler every exception that reaches a GLib callback is given to,
// with the exception's message.
void SetExceptionHandler(std::function<void(const std::string& message)> handler);
// Hands the exception being handled to the application's handler. Call it
// only inside a catch block.
void HandleException() noexcept;

// Runs fn guarded: no exception crosses a GLib frame.
template <typename Fn>
void Guarded(Fn&& fn) noexcept {
  try {
    fn();
  } catch (...) {
    HandleException();
  }
}

// Runs fn from the main loop once the loop is idle (after pending redraws).
// The result names the posting for CancelPosted until fn has run.
unsigned PostToMainLoop(std::function<void()> fn);
void CancelPosted(unsigned id);

void RunMessageLoop();
// Ends the message loop (at once when it runs, else before it starts).
void Terminate();
bool Terminated();
// The program's exit status: 0 unless a failure was shown to the user.
void SetExitStatus(int status);
int ExitStatus();

// Lets GTK paint what is queued, while the job keeps the loop busy.
void ProcessPaint();

// The owner of dialogs and message boxes.
void SetMainWindow(GtkWindow* window);
GtkWindow* MainWindow();

}  // namespace platform
