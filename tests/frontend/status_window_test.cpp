// The status window in a real GTK main loop (run under Xvfb), with a fake
// engine and fakes for the job's dialog, shell and the error box.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

#include "MainFrm.h"
#include "platform/application.h"
#include "frontend_test_support.h"

namespace fs = std::filesystem;
using frontend_test::FakeEngine;
using frontend_test::TestDir;
using frontend_test::WriteFile;
using ::testing::ElementsAre;

namespace {

// Runs the form with recording callbacks. A test calls Start() first and skips when it returns
// false, since no widget can be made without a display; then it either builds a form itself or
// calls RunJob() and checks what the callbacks stored.
class StatusWindow : public ::testing::Test {
 protected:
  // Starts the application with these arguments after the program's path.
  bool Start(std::vector<std::string> args) {
    args.insert(args.begin(), "paperlark");
    // These pointers lead into the strings' own buffers. They stay valid after the move below,
    // because moving the vector hands over its storage and leaves the strings where they are.
    for (std::string& a : args) argvStore_.push_back(a.data());
    // An argv array ends in a null pointer that argc does not count.
    argvStore_.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    char** argv = argvStore_.data();
    // Comes after argc is taken, because the move empties args. The member keeps the strings alive
    // for as long as the application may read its arguments.
    args_ = std::move(args);
    return platform::InitApplication(argc, argv);
  }

  TMainFormServices Services() {
    TMainFormServices s;
    s.engineLibrary = FakeEngine("full");
    // Stores the caption and the topmost state while the dialog is open, since both may change
    // before the loop ends.
    s.job.promptFileName = [this](std::string& name) {
      statusInDialog_ = form_->LblMessage().Caption();
      topmostInDialog_ = form_->Form().Topmost();
      name = output_.string();
      return true;
    };
    s.job.openFile = [this](const std::string& name) { opened_.push_back(name); };
    s.job.deleteFile = [](const std::string& name) { return std::remove(name.c_str()) == 0 ? 0 : errno; };
    s.errorBox = [this](const std::string& text) {
      boxes_.push_back(text);
      topmostInBox_ = form_->Form().Topmost();
    };
    return s;
  }

  void RunJob() {
    // The callbacks read form_, so it has to be set before the message loop can start the job.
    form_ = std::make_unique<TMainForm>(Services());
    form_->Form().Show();
    platform::RunMessageLoop();
  }

  std::vector<std::string> args_;
  std::vector<char*> argvStore_;
  std::unique_ptr<TMainForm> form_;
  fs::path output_ = TestDir() / "out.pdf";
  std::vector<std::string> opened_, boxes_;
  std::string statusInDialog_;
  // Each flag starts with the value its test does not expect, so a callback that never ran cannot
  // pass for the right state.
  bool topmostInDialog_ = false, topmostInBox_ = true;
};

TEST_F(StatusWindow, IsLaidOutAndStartsInItsFirstState) {
  if (!Start({})) GTEST_SKIP() << "no display";
  TMainForm form(Services());
  GtkWindow* window = GTK_WINDOW(form.Form().Window());
  EXPECT_FALSE(gtk_window_get_decorated(window));
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(window));
  // 192 / 255 is about 0.753. One step of 1 / 255 is about 0.004, so the tolerance allows for
  // rounding by one step but not by two.
  EXPECT_NEAR(gtk_widget_get_opacity(GTK_WIDGET(window)), 192.0 / 255.0, 0.005);
  EXPECT_FALSE(form.Form().Topmost());

  struct Bounds {
    int left, top, width, height;
    bool operator==(const Bounds&) const = default;
  };
  auto bounds = [](const platform::Control& c) { return Bounds{c.Left(), c.Top(), c.Width(), c.Height()}; };
  EXPECT_EQ(form.Form().Width(), 250);
  EXPECT_EQ(form.Form().Height(), 130);
  EXPECT_EQ(bounds(form.PnlBack()), (Bounds{0, 0, 250, 130}));
  // One unit of the back panel shows on each side: 1 + 248 + 1 = 250 and 1 + 128 + 1 = 130.
  EXPECT_EQ(bounds(form.PnlFront()), (Bounds{1, 1, 248, 128}));
  // Centred in the width of the front panel: 108 + 32 + 108 = 248.
  EXPECT_EQ(bounds(form.Animator()), (Bounds{108, 68, 32, 32}));
  EXPECT_EQ(bounds(form.LblProductName()), (Bounds{0, 10, 248, 20}));
  EXPECT_EQ(bounds(form.LblMessage()), (Bounds{0, 40, 248, 16}));
  EXPECT_EQ(form.PnlBack().Color(), 0xA0A0A0u);
  EXPECT_EQ(form.PnlFront().Color(), 0xF0F0F0u);
  // Being visible and being active are separate: the animation is already switched on while its
  // widget is still hidden.
  EXPECT_FALSE(gtk_widget_get_visible(form.Animator().Widget()));
  EXPECT_TRUE(form.Animator().Active());

  // The test program has no version section.
  EXPECT_EQ(form.LblProductName().Caption(), "<info not available>");
  EXPECT_EQ(form.LblMessage().Caption(), "Processing Spooler files. Please, wait....");
}

TEST_F(StatusWindow, ClosedByTheWindowManagerItEndsTheProgramAndStaysOurs) {
  if (!Start({})) GTEST_SKIP() << "no display";
  TMainForm form(Services());
  form.Form().Show();
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  gboolean handled = FALSE;
  // Emitting the signal by hand runs the handlers at once, with neither a window manager nor a
  // running loop; handled receives their result.
  g_signal_emit_by_name(form.Form().Window(), "delete-event", event, &handled);
  gdk_event_free(event);
  EXPECT_TRUE(handled);  // GTK must not destroy the window itself
  EXPECT_TRUE(platform::Terminated());
  EXPECT_FALSE(form.Form().Visible());
}

TEST_F(StatusWindow, WithoutArgumentsShowsTheErrorBoxAndEnds) {
  if (!Start({})) GTEST_SKIP() << "no display";
  RunJob();
  EXPECT_THAT(boxes_, ElementsAre("Internal module PDFCreationHandler::PDFLibrary can't be involked!"));
  // The window must give up its topmost place before the box opens, or it could cover the box.
  EXPECT_FALSE(topmostInBox_);
  EXPECT_EQ(form_->LblMessage().Caption(), "Oops... Error creating PDF!");
  EXPECT_FALSE(form_->Animator().Active());
  EXPECT_TRUE(platform::Terminated());
}

TEST_F(StatusWindow, RunsTheJobOfItsFirstArgumentAndCloses) {
  const fs::path dir = TestDir();
  WriteFile(dir / "page.emf", "0 0 100 50");
  WriteFile(dir / "job.lst", (dir / "page.emf").string() + "\n");
  // The second argument shows that the job takes the first one alone.
  if (!Start({(dir / "job.lst").string(), "ignored"})) GTEST_SKIP() << "no display";
  RunJob();
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(statusInDialog_, "PDF Creation in Progress...");
  EXPECT_TRUE(topmostInDialog_);
  EXPECT_THAT(opened_, ElementsAre(output_.string()));
  EXPECT_FALSE(form_->Form().Visible());
  EXPECT_FALSE(fs::exists(dir / "page.emf"));
  EXPECT_FALSE(fs::exists(dir / "job.lst"));
}

TEST_F(StatusWindow, AJobErrorEndsInTheErrorBox) {
  // This list is never written, so the job fails while loading it, before any dialog.
  const fs::path list = TestDir() / "missing.lst";
  if (!Start({list.string()})) GTEST_SKIP() << "no display";
  RunJob();
  // Stops the test here if there is no box, because the next lines read the first one.
  ASSERT_EQ(boxes_.size(), 1u);
  // The box sets the job's error text between a fixed beginning and a fixed end. Both ends are
  // checked, and the system's text between them is left open.
  EXPECT_THAT(boxes_[0], ::testing::StartsWith("Internal module Cannot open file \"" + list.string()));
  EXPECT_THAT(boxes_[0], ::testing::EndsWith(" can't be involked!"));
}

}  // namespace
