// Window, panels, labels and the animation of the GTK layer. Controls are
// placed by pixel bounds in their parent's fixed layout; their bounds read
// back as they were set.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkFixed GtkFixed;

namespace platform {

class Control {
 public:
  virtual ~Control() = default;
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
  void SetTop(int top) { SetBounds(left_, top, width_, height_); }
  void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  GtkWidget* Widget() const { return widget_; }

 protected:
  Control(GtkWidget* widget, GtkFixed* parent);
  GtkWidget* widget_;
  GtkFixed* parent_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

// A panel filled with one colour, holding controls of its own.
class Panel : public Control {
 public:
  explicit Panel(GtkFixed* parent);
  void SetColor(uint32_t rgb);
  uint32_t Color() const { return color_; }
  GtkFixed* Client() const;

 private:
  uint32_t color_ = 0xF0F0F0;
};

// A label with centred text of a fixed size.
class Label : public Control {
 public:
  Label(GtkFixed* parent, int height);
  void SetCaption(const std::string& text);
  std::string Caption() const;
  void SetFont(const char* family, int points, bool bold);
  // Paints the new text now, while the main loop does not run.
  void Repaint();
};

// The busy animation: a hidden image without a picture that is switched
// on and off.
class Animator : public Control {
 public:
  Animator(GtkFixed* parent, int size);
  void SetActive(bool active) { active_ = active; }
  bool Active() const { return active_; }

 private:
  bool active_ = false;
};

// An undecorated top-level window with a fixed layout as its client area.
class Form {
 public:
  Form();
  ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  GtkWidget* Window() const { return window_; }
  GtkFixed* Client() const { return client_; }
  void SetSize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetOpacity(double opacity);
  void SetSkipTaskbar(bool skip);
  // Kept above other windows or not; shows nothing.
  void SetStayOnTop(bool stayOnTop);
  // Placed above other windows (or not) and shown.
  void SetTopmost(bool topmost);
  bool Topmost() const { return topmost_; }
  void Show();
  bool Visible() const;
  bool Focused() const;
  void Close();
  // Called for a left button press anywhere on the window.
  void SetOnLeftButtonDown(std::function<void()> handler) { onLeftButtonDown_ = std::move(handler); }
  // Lets the window manager move the window with the pressed button.
  void BeginDrag();

 private:
  static int OnButtonPress(GtkWidget*, void* event, void* self);
  static int OnDelete(GtkWidget*, void* event, void* self);

  GtkWidget* window_;
  GtkFixed* client_;
  int width_ = 0, height_ = 0;
  bool topmost_ = false;
  std::function<void()> onLeftButtonDown_;
  int dragButton_ = 0, dragX_ = 0, dragY_ = 0;
  uint32_t dragTime_ = 0;
};

}  // namespace platform
