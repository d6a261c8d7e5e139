// Message boxes: an icon, the text and a row of buttons, in the desktop's own font.
#include "dialog/gtk/gtk_toolkit.h"

namespace platform::dialog::gtk {
namespace {

void OnButton(GtkWidget* button, gpointer hwnd) {
  int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "platform-id"));
  Post(static_cast<HWND>(hwnd), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer hwnd) {
  Widget* w = Instance().Find(static_cast<HWND>(hwnd));
  if (!w || !w->enabled) return TRUE;
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  Post(static_cast<HWND>(hwnd), WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

bool GtkToolkit::CreateMessageBox(const MessageBoxSpec& spec) {
  bool made = false;
  ui_.Run([&] {
    Widget* owner = spec.owner ? Find(spec.owner) : nullptr;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), spec.caption.c_str());
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_position(GTK_WINDOW(window), owner ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    if (owner) gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(owner->widget));
    gtk_container_set_border_width(GTK_CONTAINER(window), 12);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    if (spec.iconName) {
      GtkWidget* icon = gtk_image_new_from_icon_name(spec.iconName, GTK_ICON_SIZE_DND);
      gtk_widget_set_valign(icon, GTK_ALIGN_START);
      gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
    }
    GtkWidget* text = gtk_label_new(spec.text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 80);
    gtk_label_set_xalign(GTK_LABEL(text), 0.0f);
    gtk_box_pack_start(GTK_BOX(row), text, TRUE, TRUE, 0);
    GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_CENTER);
    gtk_box_set_spacing(GTK_BOX(buttons), 6);
    GtkWidget* focus = nullptr;
    for (size_t i = 0; i < spec.buttons.size(); ++i) {
      GtkWidget* b = gtk_button_new_with_mnemonic(spec.buttons[i].label.c_str());
      g_object_set_data(G_OBJECT(b), "platform-id", GINT_TO_POINTER(spec.buttons[i].id));
      g_signal_connect(b, "clicked", G_CALLBACK(OnButton), spec.hwnd);
      gtk_container_add(GTK_CONTAINER(buttons), b);
      if (i == spec.defaultButton) focus = b;
    }
    gtk_box_pack_start(GTK_BOX(column), row, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(column), buttons, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);
    gtk_widget_show_all(column);
    if (focus) {
      gtk_widget_set_can_default(focus, TRUE);
      gtk_window_set_default(GTK_WINDOW(window), focus);
      gtk_widget_grab_focus(focus);
    }

    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), spec.hwnd);
    AddTopLevel(spec.hwnd, window, TopKind::kMessageBox, spec.caption);
    made = true;
  });
  return made;
}

}  // namespace platform::dialog::gtk
