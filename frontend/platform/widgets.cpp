/*
 * Wraps GTK widgets in control objects and a top-level form. A control puts its widget into the
 * parent's fixed layout when constructed and moves it there through SetBounds. Signal handlers
 * receive the C++ object as a raw pointer, so a Panel or Form has to stay alive while its widget
 * can still emit signals. Close and the window manager's delete request take the same path, hiding
 * the window and calling Terminate; the window itself is destroyed in the Form destructor.
 */
#include "platform/widgets.h"

#include <gtk/gtk.h>

#include "platform/application.h"

namespace platform {

// The container takes over the new widget's floating reference, so the parent owns the widget and
// Control's destructor releases nothing.
Control::Control(GtkWidget* widget, GtkFixed* parent) : widget_(widget), parent_(parent) {
  gtk_fixed_put(parent_, widget_, 0, 0);
}

// The bounds are stored because SetLeft, SetTop and SetWidth change one value and pass the other
// three back in. GTK treats the size request as a minimum, so the allocated size can be larger
// than what Width and Height return.
void Control::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  gtk_fixed_move(parent_, widget_, left, top);
  gtk_widget_set_size_request(widget_, width, height);
}

namespace {

gboolean PaintPanel(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const uint32_t rgb = static_cast<Panel*>(data)->Color();
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  // The colour is 0xRRGGBB, and cairo wants each channel from 0 to 1: the default 0xF0F0F0 gives
  // 240 / 255, about 0.94, three times.
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
  // In a draw handler the origin is the widget's own corner, so the allocation's x and y must not
  // be added.
  cairo_rectangle(cr, 0, 0, a.width, a.height);
  cairo_fill(cr);
  return FALSE;  // the children draw on top
}

}  // namespace

Panel::Panel(GtkFixed* parent) : Control(gtk_fixed_new(), parent) {
  // The handler runs before the widget class's own drawing, which paints the children, so the fill
  // ends up beneath them.
  g_signal_connect(widget_, "draw", G_CALLBACK(PaintPanel), this);
  gtk_widget_show(widget_);
}

void Panel::SetColor(uint32_t rgb) {
  color_ = rgb;
  gtk_widget_queue_draw(widget_);
}

GtkFixed* Panel::Client() const { return GTK_FIXED(widget_); }

Label::Label(GtkFixed* parent, int height) : Control(gtk_label_new(""), parent) {
  // Only the height is recorded, with no size request yet; a later SetWidth hands it to GTK
  // together with the width.
  height_ = height;
  gtk_label_set_xalign(GTK_LABEL(widget_), 0.5f);
  gtk_label_set_justify(GTK_LABEL(widget_), GTK_JUSTIFY_CENTER);
  gtk_widget_show(widget_);
}

void Label::SetCaption(const std::string& text) { gtk_label_set_text(GTK_LABEL(widget_), text.c_str()); }

std::string Label::Caption() const { return gtk_label_get_text(GTK_LABEL(widget_)); }

void Label::SetFont(const char* family, int points, bool bold) {
  // The new list replaces the label's earlier attributes, so a call without bold also undoes a
  // former bold. Pango counts sizes in 1/1024 point, so 10 points become 10240. The list owns the
  // inserted attributes and the label keeps its own reference, which is why ours is dropped at the
  // end.
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_family_new(family));
  pango_attr_list_insert(attrs, pango_attr_size_new(points * PANGO_SCALE));
  if (bold) pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  gtk_label_set_attributes(GTK_LABEL(widget_), attrs);
  pango_attr_list_unref(attrs);
}

void Label::Repaint() {
  gtk_widget_queue_draw(widget_);
  ProcessPaint();
}

Animator::Animator(GtkFixed* parent, int size) : Control(gtk_image_new(), parent) {
  width_ = height_ = size;
  gtk_widget_set_size_request(widget_, size, size);
  gtk_widget_set_no_show_all(widget_, TRUE);  // stays hidden when the form is shown
}

Form::Form() : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)), client_(GTK_FIXED(gtk_fixed_new())) {
  gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(client_));
  gtk_widget_add_events(window_, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(window_, "button-press-event", G_CALLBACK(OnButtonPress), this);
  // Closed by the window manager: end like Close does; the window object
  // stays ours to destroy.
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  gtk_widget_show(GTK_WIDGET(client_));
}

// Destroying the window also destroys the widgets inside it, so controls placed on this form must
// not be used afterwards.
Form::~Form() { gtk_widget_destroy(window_); }

void Form::SetSize(int width, int height) {
  width_ = width;
  height_ = height;
  // A window that is not resizable takes its size from the size request, so the resize call alone
  // would not be enough.
  gtk_widget_set_size_request(window_, width, height);
  gtk_window_resize(GTK_WINDOW(window_), width, height);
}

void Form::SetOpacity(double opacity) { gtk_widget_set_opacity(window_, opacity); }

void Form::SetSkipTaskbar(bool skip) {
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), skip);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), skip);
}

void Form::SetStayOnTop(bool stayOnTop) {
  topmost_ = stayOnTop;
  gtk_window_set_keep_above(GTK_WINDOW(window_), stayOnTop);
}

void Form::SetTopmost(bool topmost) {
  SetStayOnTop(topmost);
  gtk_widget_show(window_);
}

void Form::Show() { gtk_widget_show(window_); }

bool Form::Visible() const { return gtk_widget_get_visible(window_); }

bool Form::Focused() const { return gtk_window_is_active(GTK_WINDOW(window_)); }

void Form::Close() {
  gtk_widget_hide(window_);
  Terminate();
}

int Form::OnButtonPress(GtkWidget*, void* event, void* self) {
  auto* form = static_cast<Form*>(self);
  auto* e = static_cast<GdkEventButton*>(event);
  // A double click also delivers a GDK_2BUTTON_PRESS event, which the type test filters out. The
  // press is stored before the handler runs because the handler may call BeginDrag, which needs
  // it.
  if (e->type == GDK_BUTTON_PRESS && e->button == 1 && form->onLeftButtonDown_) {
    form->dragButton_ = static_cast<int>(e->button);
    form->dragX_ = static_cast<int>(e->x_root);
    form->dragY_ = static_cast<int>(e->y_root);
    form->dragTime_ = e->time;
    Guarded(form->onLeftButtonDown_);
  }
  return FALSE;  // never marked handled
}

int Form::OnDelete(GtkWidget*, void*, void* self) {
  Guarded([self] { static_cast<Form*>(self)->Close(); });
  // TRUE stops GTK's default reaction, which would destroy the window while window_ still points
  // to it.
  return TRUE;
}

// Uses the press last stored by OnButtonPress, so it belongs inside the left-button handler;
// before the first press the values are all zero.
void Form::BeginDrag() {
  gtk_window_begin_move_drag(GTK_WINDOW(window_), dragButton_, dragX_, dragY_, dragTime_);
}

}  // namespace platform
