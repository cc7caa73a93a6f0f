// Paperlark: runs one print job for the list file named by its first argument.
#include <cstdio>

#include "MainFrm.h"
#include "platform/application.h"

int main(int argc, char** argv) {
  if (!platform::InitApplication(argc, argv)) {
    std::fprintf(stderr, "paperlark: cannot open the display\n");
    return 1;
  }
  {
    TMainForm mainForm;
    mainForm.Form().Show();
    platform::RunMessageLoop();
  }
  // 1 after the error box, so that whatever started the job can tell.
  return platform::ExitStatus();
}
