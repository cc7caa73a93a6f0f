// The status window: it shows the product name and the job's state, runs
// the print job from its posted start message and shows the one error box.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "FileVersionInfoUnit.h"
#include "PDFGeneratorUnit.h"
#include "Settings.h"
#include "platform/widgets.h"

// What the window uses of the desktop; tests replace parts of it.
struct TMainFormServices {
  TJobServices job = DesktopJobServices();
  std::string engineLibrary = Settings::kEngineLibrary;
  std::function<void(const std::string& text)> errorBox;  // empty: the GTK message box
};

class TMainForm {
 public:
  // FormCreate: builds the window and posts WM_START_PROCESSING.
  explicit TMainForm(TMainFormServices services = TMainFormServices());
  // FormDestroy.
  ~TMainForm();
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // Handler of WM_START_PROCESSING: runs the job, then closes the window.
  void WMStartProcessing();
  // The application's handler for every exception that reaches it.
  void ApplicationEvents1Exception(const std::string& message);
  // Left button pressed on the window: drag it.
  void ApplicationEvents1Message();

  void SetStatus(const std::string& text);
  void ShowError(const std::string& text);

  platform::Form& Form() { return form_; }
  platform::Panel& PnlBack() { return pnlBack_; }
  platform::Panel& PnlFront() { return pnlFront_; }
  platform::Label& LblProductName() { return lblProductName_; }
  platform::Label& LblMessage() { return lblMessage_; }
  platform::Animator& Animator() { return animator_; }

 private:
  void SetupForm();
  void LayoutControls();
  void SetColors();
  void ShowProductName();
  void CheckParams();

  TMainFormServices services_;
  platform::Form form_;
  platform::Panel pnlBack_;
  platform::Panel pnlFront_;
  platform::Label lblProductName_;
  platform::Label lblMessage_;
  platform::Animator animator_;
  std::unique_ptr<TFileVersionInfo> versionInfo_;
  unsigned startPosting_ = 0;
};

// "Internal module %s can't be involked!" with message in place of "%s".
std::string ErrorBoxText(const std::string& message);
