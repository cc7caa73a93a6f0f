#include "platform/dialogs.h"

#include <gtk/gtk.h>

#include <strings.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/application.h"

namespace platform {
namespace {

struct WidgetDestroyer {
  void operator()(GtkWidget* w) const { gtk_widget_destroy(w); }
};
using DialogPtr = std::unique_ptr<GtkWidget, WidgetDestroyer>;

std::vector<std::string> SplitAt(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         strcasecmp(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

bool ConfirmOverwrite(GtkWidget* owner, const std::string& name) {
  DialogPtr box(gtk_message_dialog_new(GTK_WINDOW(owner), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                       GTK_BUTTONS_YES_NO, "%s already exists.\nDo you want to replace it?",
                                       name.c_str()));
  gtk_window_set_title(GTK_WINDOW(box.get()), "Confirm Save As");
  return gtk_dialog_run(GTK_DIALOG(box.get())) == GTK_RESPONSE_YES;
}

// The longest name the file's folder takes, in bytes; -1 when it sets
// none or cannot tell (the writing will then tell).
long FolderNameLimit(const std::filesystem::path& file) {
  return pathconf(file.parent_path().c_str(), _PC_NAME_MAX);
}

// The extension is added after the dialog's own check, so a name that
// passed it can still be too long; it would fail only once every page is
// converted, and the job would be lost.
void NameTooLong(GtkWidget* owner, std::size_t bytes, long limit) {
  DialogPtr box(gtk_message_dialog_new(GTK_WINDOW(owner), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
                                       "The file name is too long: it has %s bytes with its extension, and this "
                                       "folder takes at most %s.\nPlease choose a shorter name.",
                                       std::to_string(bytes).c_str(), std::to_string(limit).c_str()));
  gtk_window_set_title(GTK_WINDOW(box.get()), "File Name Too Long");
  gtk_dialog_run(GTK_DIALOG(box.get()));
}

// The extension is added after the dialog's own check, so the name may be
// a folder's ("out/fold" where the folder "out/fold.pdf" is): replacing
// it would be asked, then the writing would fail once every page is
// converted, and the job would be lost.
void NameIsFolder(GtkWidget* owner, const std::string& name) {
  gchar* display = g_filename_display_name(name.c_str());
  DialogPtr box(gtk_message_dialog_new(GTK_WINDOW(owner), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
                                       "%s is a folder.\nPlease choose another name.", display));
  g_free(display);
  gtk_window_set_title(GTK_WINDOW(box.get()), "Name Is a Folder");
  gtk_dialog_run(GTK_DIALOG(box.get()));
}

// The engine writes a regular file as a temp file in its folder, renamed over
// the name at the end: the folder must take new files. A device or a pipe is
// written in place. Checked here, since a name the user cannot write would
// fail only once every page is converted.
bool CanWrite(const std::string& name) {
  std::error_code ec;
  std::filesystem::path target = std::filesystem::weakly_canonical(name, ec);
  if (ec) target = name;
  const std::filesystem::file_status status = std::filesystem::status(target, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    return access(target.c_str(), W_OK) == 0;
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

void CannotWrite(GtkWidget* owner, const std::string& name) {
  gchar* display = g_filename_display_name(name.c_str());
  DialogPtr box(gtk_message_dialog_new(GTK_WINDOW(owner), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
                                       "%s cannot be written: you may not save files in this folder.\n"
                                       "Please choose another folder.",
                                       display));
  g_free(display);
  gtk_window_set_title(GTK_WINDOW(box.get()), "Cannot Save Here");
  gtk_dialog_run(GTK_DIALOG(box.get()));
}

}  // namespace

bool RunSaveDialog(const std::string& filter, const std::string& defaultExt, std::string& fileName) {
  DialogPtr dialog(gtk_file_chooser_dialog_new("Save As", MainWindow(), GTK_FILE_CHOOSER_ACTION_SAVE,
                                               "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT,
                                               nullptr));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_ACCEPT);
  const std::vector<std::string> parts = SplitAt(filter, '|');
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, parts[i].c_str());
    for (const std::string& pattern : SplitAt(parts[i + 1], ';')) gtk_file_filter_add_pattern(f, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, f);
  }
  const std::filesystem::path initial(fileName);
  std::error_code ec;
  if (initial.has_parent_path() && std::filesystem::is_directory(initial.parent_path(), ec))
    gtk_file_chooser_set_current_folder(chooser, initial.parent_path().c_str());
  gtk_file_chooser_set_current_name(chooser, initial.filename().c_str());
  // The overwrite question comes after the extension is added, so it asks
  // about the file that would really be replaced.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);

  for (;;) {
    if (gtk_dialog_run(GTK_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT) return false;
    gchar* chosen = gtk_file_chooser_get_filename(chooser);
    if (!chosen) continue;
    std::string name = chosen;
    g_free(chosen);
    if (!EndsWithNoCase(name, defaultExt)) name += defaultExt;
    const std::size_t leaf = std::filesystem::path(name).filename().native().size();
    if (const long limit = FolderNameLimit(name); limit >= 0 && leaf > static_cast<std::size_t>(limit)) {
      NameTooLong(dialog.get(), leaf, limit);
      continue;
    }
    if (std::filesystem::is_directory(name, ec)) {
      NameIsFolder(dialog.get(), name);
      continue;
    }
    if (!CanWrite(name)) {
      CannotWrite(dialog.get(), name);
      continue;
    }
    if (std::filesystem::exists(name, ec) && !ConfirmOverwrite(dialog.get(), name)) continue;
    fileName = name;
    return true;
  }
}

void ShowErrorBox(const std::string& text) {
  // Paths in the text need not be UTF-8: GLib's display form keeps the
  // rest of the text and marks only the bytes it cannot show.
  std::string shown = text;
  if (!g_utf8_validate(text.c_str(), -1, nullptr)) {
    gchar* display = g_filename_display_name(text.c_str());
    shown = display;
    g_free(display);
  }
  DialogPtr box(gtk_message_dialog_new(MainWindow(), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                       shown.c_str()));
  gtk_window_set_title(GTK_WINDOW(box.get()), "Error");
  gtk_dialog_run(GTK_DIALOG(box.get()));
}

}  // namespace platform
