// GTK windows laid out from the Win32 dialog templates they stand in for, in dialog units.
#pragma once

#include <gtk/gtk.h>

#include <algorithm>

namespace platform {

// Dialog units to pixels, from the font the text is drawn in, the way Windows converts a
// template for its dialog font: a horizontal unit is a quarter of the font's average width of
// the 52 Latin letters, a vertical unit an eighth of its height. A template then keeps its
// proportions whatever the desktop's font, and wraps at as many characters as on Windows.
struct DialogUnits {
    int averageWidth = 6;  // pixels: the template's own font, MS Shell Dlg 8, at 96 dpi
    int height = 13;
    int X(int units) const { return (units * averageWidth + 2) / 4; }
    int Y(int units) const { return (units * height + 4) / 8; }
};

inline DialogUnits DialogUnitsOf(GtkWidget* widget) {
    PangoLayout* layout = gtk_widget_create_pango_layout(
        widget, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    DialogUnits units;
    if (logical.width > 0 && logical.height > 0) {
        // Rounded as Windows rounds the average character width.
        units.averageWidth = std::max(1, (logical.width / 26 + 1) / 2);
        units.height = logical.height;
    }
    return units;
}

// A template of one centred text and, below it, an optional push button; all in dialog units.
struct TextDialogTemplate {
    int width, height;                                // the dialog's client area
    int textX, textY, textWidth, textHeight;          // the CTEXT control
    int buttonX, buttonY, buttonWidth, buttonHeight;  // the button; width 0: none
};

// The label of a template's text control: wrapped at the control's width, centred, growing
// downwards when a language needs more lines than the control holds (Windows would cut them).
inline GtkWidget* TemplateTextLabel(const char* text, const char* name) {
    GtkWidget* label = gtk_label_new(text);
    gtk_widget_set_name(label, name);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_xalign(GTK_LABEL(label), 0.5f);
    gtk_label_set_yalign(GTK_LABEL(label), 0.0f);  // a static control draws from its top
    // Its width request alone decides its width: a wrapping label otherwise asks for as much
    // room as the whole text on one line, and the window gives it.
    gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
    return label;
}

// Lays `label` and `button` (may be null) out in `window` as the template places them, sizes
// the window to the template and keeps it from being resized.
inline void LayOutTextDialog(GtkWindow* window, GtkWidget* content, const TextDialogTemplate& t,
                             GtkWidget* label, GtkWidget* button) {
    const DialogUnits du = DialogUnitsOf(label);
    gtk_widget_set_size_request(label, du.X(t.textWidth), du.Y(t.textHeight));
    gtk_widget_set_margin_start(label, du.X(t.textX));
    gtk_widget_set_margin_end(label, du.X(t.width - t.textX - t.textWidth));
    gtk_widget_set_margin_top(label, du.Y(t.textY));
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), label, TRUE, TRUE, 0);
    if (button != nullptr) {
        gtk_widget_set_size_request(button, du.X(t.buttonWidth), du.Y(t.buttonHeight));
        gtk_widget_set_halign(button, GTK_ALIGN_START);
        gtk_widget_set_margin_start(button, du.X(t.buttonX));
        gtk_widget_set_margin_top(button, du.Y(t.buttonY - t.textY - t.textHeight));
        gtk_widget_set_margin_bottom(button, du.Y(t.height - t.buttonY - t.buttonHeight));
        gtk_box_pack_start(GTK_BOX(column), button, FALSE, FALSE, 0);
    } else {
        gtk_widget_set_margin_bottom(label, du.Y(t.height - t.textY - t.textHeight));
    }
    gtk_container_add(GTK_CONTAINER(content), column);
    gtk_window_set_resizable(window, FALSE);
}

}  // namespace platform
