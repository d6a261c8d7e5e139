// The generic window operations of the GTK toolkit, its monitors and the module's entry point.
#include "dialog/gtk/gtk_toolkit.h"

#include <algorithm>

namespace platform::dialog::gtk {
namespace {

bool IsEdit(const Widget& w) { return w.topKind == TopKind::kNone && w.control == ControlKind::kEdit; }
bool IsCheckBox(const Widget& w) {
  return w.topKind == TopKind::kNone &&
         (w.control == ControlKind::kCheckBox || w.control == ControlKind::kAutoCheckBox);
}

RECT RectOf(const GdkRectangle& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer hwnd) {
  Widget* w = Instance().Find(static_cast<HWND>(hwnd));
  if (w && w->enabled) Post(static_cast<HWND>(hwnd), WM_CLOSE, 0, 0);
  return TRUE;  // the dialog layer destroys its windows itself
}

// Keeps the position current when the window manager or the user moves the window.
gboolean OnConfigure(GtkWidget* window, GdkEventConfigure* event, gpointer hwnd) {
  if (Widget* w = Instance().Find(static_cast<HWND>(hwnd))) {
    gint x, y;
    gtk_window_get_position(GTK_WINDOW(window), &x, &y);
    w->position = {x, y};
    w->width = event->width;
    w->height = event->height;
  }
  return FALSE;
}

}  // namespace

std::string MnemonicText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      out += "__";
    } else if (text[i] == '&' && i + 1 < text.size()) {
      out += text[i + 1] == '&' ? "&" : "_";
      if (text[i + 1] == '&') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

void Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { PostMessageW(hwnd, msg, wParam, lParam); }

Widget* GtkToolkit::Find(HWND hwnd) {
  auto it = widgets_.find(hwnd);
  return it == widgets_.end() ? nullptr : &it->second;
}

Widget& GtkToolkit::Add(HWND hwnd, Widget widget) { return widgets_[hwnd] = std::move(widget); }

Widget& GtkToolkit::AddTopLevel(HWND hwnd, GtkWidget* window, TopKind kind, const std::string& text) {
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), hwnd);
  g_signal_connect(window, "configure-event", G_CALLBACK(OnConfigure), hwnd);
  Widget top;
  top.widget = window;
  top.top = hwnd;
  top.topKind = kind;
  top.text = text;
  return Add(hwnd, std::move(top));
}

FileDialogResult GtkToolkit::FileDialogChoice(HWND hwnd) {
  FileDialogResult result{};
  With(hwnd, [&](Widget& w) { result = w.fileChoice; });
  return result;
}

void GtkToolkit::Present(HWND hwnd) {
  With(hwnd, [&](Widget& w) {
    gtk_widget_show(w.widget);
    gtk_window_present(GTK_WINDOW(w.widget));
  });
}

void GtkToolkit::DestroyWindow(HWND hwnd) {
  ui_.Run([&] {
    Widget* w = Find(hwnd);
    if (!w) return;
    GtkWidget* window = w->widget;
    for (auto it = widgets_.begin(); it != widgets_.end();)
      it = it->second.top == hwnd ? widgets_.erase(it) : std::next(it);
    gtk_widget_destroy(window);
  });
}

void GtkToolkit::SetVisible(HWND hwnd, bool visible) {
  With(hwnd, [&](Widget& w) { gtk_widget_set_visible(w.widget, visible); });
}

bool GtkToolkit::IsVisible(HWND hwnd) {
  bool visible = false;
  With(hwnd, [&](Widget& w) { visible = gtk_widget_get_visible(w.widget); });
  return visible;
}

void GtkToolkit::SetEnabled(HWND hwnd, bool enabled) {
  With(hwnd, [&](Widget& w) {
    if (w.topKind == TopKind::kNone) {
      gtk_widget_set_sensitive(w.widget, enabled);
      return;
    }
    w.enabled = enabled;
    if (w.inputShield) gtk_event_box_set_above_child(GTK_EVENT_BOX(w.inputShield), !enabled);
  });
}

bool GtkToolkit::IsEnabled(HWND hwnd) {
  bool enabled = false;
  With(hwnd, [&](Widget& w) { enabled = w.topKind == TopKind::kNone ? gtk_widget_get_sensitive(w.widget) : w.enabled; });
  return enabled;
}

void GtkToolkit::SetText(HWND hwnd, const std::string& utf8) {
  With(hwnd, [&](Widget& w) {
    w.text = utf8;
    if (w.topKind != TopKind::kNone) {
      gtk_window_set_title(GTK_WINDOW(w.widget), utf8.c_str());
      return;
    }
    switch (w.control) {
      case ControlKind::kEdit:
        gtk_entry_set_text(GTK_ENTRY(w.widget), utf8.c_str());
        break;
      case ControlKind::kStatic:
        if (w.noPrefix)
          gtk_label_set_text(GTK_LABEL(w.widget), utf8.c_str());
        else
          gtk_label_set_text_with_mnemonic(GTK_LABEL(w.widget), MnemonicText(utf8).c_str());
        break;
      case ControlKind::kGroupBox:
        gtk_label_set_text_with_mnemonic(GTK_LABEL(gtk_frame_get_label_widget(GTK_FRAME(w.widget))),
                                         MnemonicText(utf8).c_str());
        break;
      default:
        gtk_button_set_label(GTK_BUTTON(w.widget), MnemonicText(utf8).c_str());
        break;
    }
  });
}

std::string GtkToolkit::GetText(HWND hwnd) {
  std::string text;
  With(hwnd, [&](Widget& w) { text = IsEdit(w) ? gtk_entry_get_text(GTK_ENTRY(w.widget)) : w.text; });
  return text;
}

void GtkToolkit::SetReadOnly(HWND hwnd, bool readOnly) {
  With(hwnd, [&](Widget& w) {
    if (IsEdit(w)) SetEntryReadOnly(w.widget, readOnly);
  });
}

void GtkToolkit::SetCheck(HWND hwnd, UINT state) {
  With(hwnd, [&](Widget& w) {
    if (!IsCheckBox(w)) return;
    // Setting the state is no click: the dialog hears nothing of it.
    g_signal_handler_block(w.widget, w.clickedHandler);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.widget), state == BST_CHECKED);
    g_signal_handler_unblock(w.widget, w.clickedHandler);
  });
}

UINT GtkToolkit::GetCheck(HWND hwnd) {
  UINT state = BST_UNCHECKED;
  With(hwnd, [&](Widget& w) {
    if (IsCheckBox(w) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w.widget))) state = BST_CHECKED;
  });
  return state;
}

void GtkToolkit::Focus(HWND hwnd) {
  With(hwnd, [&](Widget& w) { gtk_widget_grab_focus(w.widget); });
}

bool GtkToolkit::GetRect(HWND hwnd, RECT* rect) {
  bool found = false;
  ui_.Run([&] {
    Widget* w = Find(hwnd);
    Widget* top = w ? Find(w->top) : nullptr;
    if (!top) return;
    found = true;
    if (w == top) {
      *rect = {top->position.x, top->position.y, top->position.x + top->width, top->position.y + top->height};
    } else {
      *rect = {top->position.x + w->rect.left, top->position.y + w->rect.top, top->position.x + w->rect.right,
               top->position.y + w->rect.bottom};
    }
  });
  return found;
}

void GtkToolkit::Move(HWND hwnd, int x, int y) {
  With(hwnd, [&](Widget& w) {
    if (w.topKind == TopKind::kNone) return;
    gtk_window_move(GTK_WINDOW(w.widget), x, y);
    w.position = {x, y};
  });
}

void GtkToolkit::Resize(HWND hwnd, int width, int height) {
  With(hwnd, [&](Widget& w) {
    if (w.topKind == TopKind::kNone || width <= 0 || height <= 0) return;
    if (GtkWidget* content = gtk_bin_get_child(GTK_BIN(w.widget))) gtk_widget_set_size_request(content, width, height);
    gtk_window_resize(GTK_WINDOW(w.widget), width, height);
    w.width = width;
    w.height = height;
  });
}

int GtkToolkit::MonitorAt(const RECT& rect) {
  int best = -1;
  ui_.Run([&] {
    GdkDisplay* display = gdk_display_get_default();
    long bestArea = 0;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      GdkRectangle g;
      gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &g);
      long w = std::min<long>(rect.right, g.x + g.width) - std::max<long>(rect.left, g.x);
      long h = std::min<long>(rect.bottom, g.y + g.height) - std::max<long>(rect.top, g.y);
      if (w > 0 && h > 0 && w * h > bestArea) {
        bestArea = w * h;
        best = i;
      }
    }
  });
  return best;
}

int GtkToolkit::PrimaryMonitor() {
  int primary = 0;
  ui_.Run([&] {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* p = gdk_display_get_primary_monitor(display);
    for (int i = 0, n = gdk_display_get_n_monitors(display); p && i < n; ++i)
      if (gdk_display_get_monitor(display, i) == p) primary = i;
  });
  return primary;
}

bool GtkToolkit::Monitor(int index, MonitorSpec* spec) {
  bool found = false;
  ui_.Run([&] {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* m = index >= 0 ? gdk_display_get_monitor(display, index) : nullptr;
    if (!m) return;
    GdkRectangle geometry, work;
    gdk_monitor_get_geometry(m, &geometry);
    gdk_monitor_get_workarea(m, &work);
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    *spec = {RectOf(geometry), RectOf(work), primary ? primary == m : index == 0};
    found = true;
  });
  return found;
}

POINT GtkToolkit::MeasureBaseUnits(int points) {
  POINT units{8, 16};
  ui_.Run([&] {
    PangoContext* context = gdk_pango_context_get();
    PangoFontDescription* font = pango_font_description_from_string("Sans");
    pango_font_description_set_size(font, points * PANGO_SCALE);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font);
    // Windows' average: the width of the alphabet over 52, rounded; the height: the font's cell.
    pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
    int width, height;
    pango_layout_get_pixel_size(layout, &width, &height);
    units = {(width + 26) / 52, height};
    g_object_unref(layout);
    pango_font_description_free(font);
    g_object_unref(context);
  });
  return units;
}

}  // namespace platform::dialog::gtk

namespace platform::dialog::gtk {

GtkToolkit& Instance() {
  static GtkToolkit toolkit;
  return toolkit;
}

}  // namespace platform::dialog::gtk

extern "C" __attribute__((visibility("default"))) platform::dialog::Toolkit* PlatformToolkitStart1() {
  platform::dialog::gtk::GtkToolkit& toolkit = platform::dialog::gtk::Instance();
  return toolkit.Start() ? &toolkit : nullptr;
}
