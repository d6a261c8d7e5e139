// The file-open dialog: GTK's file chooser, which accepts existing files only.
#include "dialog/gtk/gtk_toolkit.h"

namespace platform::dialog::gtk {
namespace {

void OnResponse(GtkDialog* dialog, gint response, gpointer hwnd) {
  Widget* w = Instance().Find(static_cast<HWND>(hwnd));
  if (!w) return;
  int id = IDCANCEL;
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (gchar* path = gtk_file_chooser_get_filename(chooser)) {
      w->fileChoice.path = path;
      g_free(path);
      GSList* filters = gtk_file_chooser_list_filters(chooser);
      int index = g_slist_index(filters, gtk_file_chooser_get_filter(chooser));
      g_slist_free(filters);
      w->fileChoice.filter = index < 0 ? 0 : static_cast<size_t>(index);
      id = IDOK;
    }
  }
  Post(static_cast<HWND>(hwnd), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

}  // namespace

bool GtkToolkit::CreateFileDialog(const FileDialogSpec& spec) {
  bool made = false;
  ui_.Run([&] {
    Widget* owner = spec.owner ? Find(spec.owner) : nullptr;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(spec.title.c_str(), owner ? GTK_WINDOW(owner->widget) : nullptr,
                                                    GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
                                                    "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    for (size_t i = 0; i < spec.filters.size(); ++i) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, spec.filters[i].name.c_str());
      for (const std::string& p : spec.filters[i].patterns) gtk_file_filter_add_pattern(filter, p.c_str());
      gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
      if (i == spec.filter) gtk_file_chooser_set_filter(chooser, filter);
    }
    gtk_file_chooser_set_current_folder(chooser, spec.folder.c_str());
    if (!spec.fileName.empty())
      gtk_file_chooser_select_filename(chooser, (spec.folder + "/" + spec.fileName).c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), spec.hwnd);
    AddTopLevel(spec.hwnd, dialog, TopKind::kFileDialog, spec.title).fileChoice.filter = spec.filter;
    made = true;
  });
  return made;
}

}  // namespace platform::dialog::gtk
