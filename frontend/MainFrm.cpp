/*
 * Drives the status window through one print job. The constructor builds the window, registers it
 * as dialog owner and exception handler, and posts the start, so the job begins only once the main
 * loop runs. WMStartProcessing then checks the arguments, runs the generator and closes the
 * window. An exception from it reaches ApplicationEvents1Exception through the application layer,
 * which shows the error and ends the loop with exit status 1.
 */
#include "MainFrm.h"

#include <gtk/gtk.h>

#include "DebugHelper.h"
#include "ExceptionHelper.h"
#include "GDIHelper.h"
#include "MessagesHelper.h"
#include "StrResources.h"
#include "platform/application.h"
#include "platform/dialogs.h"

std::string ErrorBoxText(const std::string& message) {
  const std::string format = StrResources::kErrorBoxFormat;
  // The text is joined, not printf-formatted, so percent signs in message stay as they are; the
  // format must contain "%s". "Corrupt file list" gives "Internal module Corrupt file list can't
  // be involked!".
  const std::size_t at = format.find("%s");
  return format.substr(0, at) + message + format.substr(at + 2);
}

TMainForm::TMainForm(TMainFormServices services)
    : services_(std::move(services)),
      pnlBack_(form_.Client()),
      pnlFront_(pnlBack_.Client()),
      lblProductName_(pnlFront_.Client(), GDIHelper::kProductNameHeight),
      lblMessage_(pnlFront_.Client(), GDIHelper::kMessageHeight),
      animator_(pnlFront_.Client(), GDIHelper::kAnimatorSize) {
  // Designed properties: borderless, translucent, centred, no task-bar entry.
  form_.SetOpacity(GDIHelper::kFormAlpha);
  form_.SetSkipTaskbar(true);
  lblProductName_.SetFont(GDIHelper::kFontFamily, GDIHelper::kProductNamePoints, true);
  lblMessage_.SetCaption("Message");
  form_.SetOnLeftButtonDown([this] { ApplicationEvents1Message(); });
  platform::SetMainWindow(GTK_WINDOW(form_.Window()));
  platform::SetExceptionHandler([this](const std::string& message) { ApplicationEvents1Exception(message); });

  versionInfo_ = std::make_unique<TFileVersionInfo>(platform::ParamStr(0));
  SetupForm();
  LayoutControls();
  SetColors();
  ShowProductName();
  Trace("FormCreate Ok");
  SetStatus(StrResources::kStatusStarting);
  static_assert(MessagesHelper::WM_START_PROCESSING == 1357);
  startPosting_ = platform::PostToMainLoop([this] {
    // Cleared first because a posting is used up once it runs; the destructor then passes 0 and
    // CancelPosted does nothing.
    startPosting_ = 0;
    WMStartProcessing();
  });
}

TMainForm::~TMainForm() {
  // The posted function and the handler both capture this, so both are detached before the members
  // go.
  platform::CancelPosted(startPosting_);
  platform::SetExceptionHandler(nullptr);
  platform::SetMainWindow(nullptr);
  versionInfo_.reset();
}

void TMainForm::SetupForm() {
  form_.SetStayOnTop(false);
  animator_.SetActive(true);
}

void TMainForm::LayoutControls() {
  form_.SetSize(GDIHelper::kFormWidth, GDIHelper::kFormHeight);
  pnlBack_.SetBounds(0, 0, form_.Width(), form_.Height());
  // Inset by one on each side, so the back panel's colour shows as a thin border.
  pnlFront_.SetBounds(1, 1, pnlBack_.Width() - 2, pnlBack_.Height() - 2);
  animator_.SetLeft((pnlFront_.Width() - animator_.Width()) / 2);
  animator_.SetTop((pnlFront_.Height() - animator_.Height()) / 2 + 20);
  lblProductName_.SetBounds(0, 10, pnlFront_.Width(), lblProductName_.Height());
  lblMessage_.SetBounds(0, lblProductName_.Top() + lblProductName_.Height() + 10, pnlFront_.Width(),
                        lblMessage_.Height());
}

void TMainForm::SetColors() {
  pnlBack_.SetColor(GDIHelper::clBtnShadow);
  pnlFront_.SetColor(GDIHelper::clBtnFace);
}

void TMainForm::ShowProductName() { lblProductName_.SetCaption(versionInfo_->ProductName); }

void TMainForm::SetStatus(const std::string& text) {
  lblMessage_.SetCaption(text);
  lblMessage_.Repaint();
  if (form_.Visible()) form_.SetTopmost(true);
}

void TMainForm::ShowError(const std::string& text) {
  // SetStatus may have just made the window topmost, and it could then cover the box.
  form_.SetTopmost(false);
  if (services_.errorBox) services_.errorBox(text);
  else platform::ShowErrorBox(text);
  form_.SetTopmost(false);
}

void TMainForm::CheckParams() {
  if (platform::ParamCount() < 1) throw EQuenException(StrResources::kMissingParameter);
  Trace("CheckParams Ok");
}

void TMainForm::WMStartProcessing() {
  SetStatus(StrResources::kStatusWorking);
  CheckParams();
  {
    // The inner block destroys the generator before the window closes; a throw skips Close and
    // leaves the ending to the exception handler.
    TPDFGenerator generator(versionInfo_->ProductName, services_.job, services_.engineLibrary);
    generator.Execute(platform::ParamStr(1));
  }
  form_.Close();
}

void TMainForm::ApplicationEvents1Exception(const std::string& message) {
  SetStatus(StrResources::kStatusFailed);
  animator_.SetActive(false);
  const std::string text = ErrorBoxText(message);
  // Set before the box, so the status is 1 even if showing the box throws.
  platform::SetExitStatus(1);
  ShowError(text);
  Trace(text);
  platform::Terminate();
}

void TMainForm::ApplicationEvents1Message() {
  if (form_.Focused()) form_.BeginDrag();
}
