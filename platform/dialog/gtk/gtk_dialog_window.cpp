// Dialog windows from a template's layout: a fixed layout of GTK controls at the template's pixel
// rectangles, in a sans-serif font of the template's size.
#include <map>

#include "dialog/gtk/gtk_toolkit.h"

namespace platform::dialog::gtk {
namespace {

// Compact controls, as a dialog of this size expects: the theme's paddings would not fit them.
const char kDialogCss[] =
    "window.platform-dialog entry { min-height: 0; padding: 0 3px; }\n"
    // A read-only edit has the dialog's background, as on Windows.
    "window.platform-dialog entry.platform-read-only { background: @theme_bg_color; }\n"
    "window.platform-dialog button { min-height: 0; min-width: 0; padding: 0 4px; }\n"
    "window.platform-dialog checkbutton { min-height: 0; padding: 0; }\n"
    "window.platform-dialog checkbutton check { margin: 0 4px 0 0; }\n";

// The stylesheet of the dialogs and the font of each size, installed once per size.
void InstallStyle(int points) {
  static bool common = false;
  static std::map<int, bool> sizes;
  GdkScreen* screen = gdk_screen_get_default();
  auto install = [&](const std::string& css) {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
  };
  if (!common) {
    install(kDialogCss);
    common = true;
  }
  if (!sizes[points]) {
    std::string cls = ".platform-font-" + std::to_string(points);
    install(cls + ", " + cls + " * { font-family: sans-serif; font-size: " + std::to_string(points) + "pt; }\n");
    sizes[points] = true;
  }
}

void OnClicked(GtkWidget* button, gpointer hwnd) {
  Widget* w = Instance().Find(static_cast<HWND>(hwnd));
  if (!w) return;
  // A plain check box changes only when its dialog says so.
  if (w->control == ControlKind::kCheckBox) {
    g_signal_handler_block(button, w->clickedHandler);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)));
    g_signal_handler_unblock(button, w->clickedHandler);
  }
  Post(w->top, WM_COMMAND, MAKEWPARAM(w->id, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
}

// Enter in an edit presses the default button.
void OnActivate(GtkWidget*, gpointer dialogHwnd) {
  Widget* d = Instance().Find(static_cast<HWND>(dialogHwnd));
  if (d) Post(d->top, WM_COMMAND, MAKEWPARAM(d->defaultId, BN_CLICKED), reinterpret_cast<LPARAM>(d->defaultButton));
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer dialogHwnd) {
  Widget* d = Instance().Find(static_cast<HWND>(dialogHwnd));
  if (!d || !d->enabled) return TRUE;
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  Post(d->top, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(d->cancelButton));
  return TRUE;
}

GtkWidget* MakeLabel(const ControlSpec& c) {
  GtkWidget* label = gtk_label_new(nullptr);
  if (c.style & SS_NOPREFIX)
    gtk_label_set_text(GTK_LABEL(label), c.text.c_str());
  else
    gtk_label_set_text_with_mnemonic(GTK_LABEL(label), MnemonicText(c.text).c_str());
  DWORD align = c.style & SS_TYPEMASK;
  gfloat x = align == SS_CENTER ? 0.5f : align == SS_RIGHT ? 1.0f : 0.0f;
  gtk_label_set_xalign(GTK_LABEL(label), x);
  gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_justify(GTK_LABEL(label), align == SS_CENTER ? GTK_JUSTIFY_CENTER
                                          : align == SS_RIGHT ? GTK_JUSTIFY_RIGHT
                                                              : GTK_JUSTIFY_LEFT);
  gtk_label_set_line_wrap(GTK_LABEL(label), align != SS_LEFTNOWORDWRAP);
  return label;
}

GtkWidget* MakeEdit(const ControlSpec& c) {
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
  gtk_entry_set_text(GTK_ENTRY(entry), c.text.c_str());
  gtk_entry_set_has_frame(GTK_ENTRY(entry), (c.style & WS_BORDER) != 0);
  if (c.style & ES_PASSWORD) gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
  if (c.style & ES_READONLY) SetEntryReadOnly(entry, true);
  DWORD align = c.style & (ES_CENTER | ES_RIGHT);
  gtk_entry_set_alignment(GTK_ENTRY(entry), align == ES_CENTER ? 0.5f : align == ES_RIGHT ? 1.0f : 0.0f);
  return entry;
}

GtkWidget* MakeControl(const ControlSpec& c) {
  switch (c.kind) {
    case ControlKind::kStatic:
      return MakeLabel(c);
    case ControlKind::kEdit:
      return MakeEdit(c);
    case ControlKind::kGroupBox: {
      GtkWidget* frame = gtk_frame_new(nullptr);
      GtkWidget* label = gtk_label_new_with_mnemonic(MnemonicText(c.text).c_str());
      gtk_widget_show(label);
      gtk_frame_set_label_widget(GTK_FRAME(frame), label);
      return frame;
    }
    case ControlKind::kCheckBox:
    case ControlKind::kAutoCheckBox:
      return gtk_check_button_new_with_mnemonic(MnemonicText(c.text).c_str());
    default:
      return gtk_button_new_with_mnemonic(MnemonicText(c.text).c_str());
  }
}

}  // namespace

void SetEntryReadOnly(GtkWidget* entry, bool readOnly) {
  gtk_editable_set_editable(GTK_EDITABLE(entry), !readOnly);
  GtkStyleContext* style = gtk_widget_get_style_context(entry);
  if (readOnly)
    gtk_style_context_add_class(style, "platform-read-only");
  else
    gtk_style_context_remove_class(style, "platform-read-only");
}

bool GtkToolkit::CreateDialogWindow(const DialogSpec& spec) {
  bool made = false;
  ui_.Run([&] {
    InstallStyle(spec.points);
    Widget* owner = spec.owner ? Find(spec.owner) : nullptr;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkStyleContext* style = gtk_widget_get_style_context(window);
    gtk_style_context_add_class(style, "platform-dialog");
    gtk_style_context_add_class(style, ("platform-font-" + std::to_string(spec.points)).c_str());
    gtk_window_set_title(GTK_WINDOW(window), spec.caption.c_str());
    gtk_window_set_resizable(GTK_WINDOW(window), (spec.style & WS_THICKFRAME) != 0);
    gtk_window_set_deletable(GTK_WINDOW(window), (spec.style & WS_SYSMENU) != 0);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    if (owner) gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(owner->widget));
    gtk_window_move(GTK_WINDOW(window), spec.position.x, spec.position.y);

    // The event box goes above the controls while the dialog is disabled, and takes their input.
    GtkWidget* shield = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(shield), FALSE);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, spec.width, spec.height);
    gtk_container_add(GTK_CONTAINER(shield), fixed);
    gtk_container_add(GTK_CONTAINER(window), shield);
    gtk_widget_show(fixed);
    gtk_widget_show(shield);

    Widget& top = AddTopLevel(spec.hwnd, window, TopKind::kDialog, spec.caption);
    top.inputShield = shield;
    top.position = spec.position;
    top.width = spec.width;
    top.height = spec.height;
    top.defaultId = spec.defaultId;

    GList* focusChain = nullptr;
    for (const ControlSpec& c : spec.controls) {
      GtkWidget* widget = MakeControl(c);
      gtk_widget_set_size_request(widget, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top);
      gtk_fixed_put(GTK_FIXED(fixed), widget, c.rect.left, c.rect.top);
      gtk_widget_set_visible(widget, (c.style & WS_VISIBLE) != 0);
      gtk_widget_set_sensitive(widget, (c.style & WS_DISABLED) == 0);
      if (c.style & WS_TABSTOP) focusChain = g_list_append(focusChain, widget);

      Widget control;
      control.widget = widget;
      control.top = spec.hwnd;
      control.control = c.kind;
      control.id = c.id;
      control.text = c.text;
      control.rect = c.rect;
      control.noPrefix = c.kind == ControlKind::kStatic && (c.style & SS_NOPREFIX);
      bool button = c.kind != ControlKind::kStatic && c.kind != ControlKind::kEdit && c.kind != ControlKind::kGroupBox;
      if (button) control.clickedHandler = g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), c.hwnd);
      if (c.kind == ControlKind::kEdit) g_signal_connect(widget, "activate", G_CALLBACK(OnActivate), spec.hwnd);
      if (c.id == IDCANCEL && button) top.cancelButton = c.hwnd;
      if (c.id == spec.defaultId && button) top.defaultButton = c.hwnd;
      if (c.kind == ControlKind::kDefPushButton) {
        gtk_widget_set_can_default(widget, TRUE);
        gtk_window_set_default(GTK_WINDOW(window), widget);
      }
      Add(c.hwnd, std::move(control));
    }
    // Tab follows the template's order, not the layout's.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_container_set_focus_chain(GTK_CONTAINER(fixed), focusChain);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_list_free(focusChain);

    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), spec.hwnd);
    made = true;
  });
  return made;
}

}  // namespace platform::dialog::gtk
