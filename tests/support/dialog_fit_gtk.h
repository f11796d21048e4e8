// Measures a shown GTK dialog as a user sees it: its size, where its texts and OK button sit,
// and every line its texts were broken into.
#pragma once

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kit_test {

constexpr int kScreenWidth = 1024;  // the smallest screen the kit's users are expected to have
constexpr int kScreenHeight = 768;
constexpr int kReadingMeasure = 75;  // characters a line of a dialog's text may hold at most

struct LaidOutLine {
    std::string text;
    int width = 0;  // pixels
};

struct LaidOutLabel {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;  // in the window
    std::vector<LaidOutLine> lines;
};

struct LaidOutDialog {
    bool found = false;
    int width = 0, height = 0;
    std::vector<LaidOutLabel> labels;
    bool hasButton = false;
    int buttonX = 0, buttonY = 0, buttonWidth = 0, buttonHeight = 0;
    int iconWidth = 0, iconHeight = 0;  // the window's own icon; 0 when it has none
    int imageX = 0, imageWidth = 0;     // an image shown in the window; width 0: none
};

inline void CollectWidgets(GtkWidget* widget, GtkWidget* window, LaidOutDialog* out) {
    if (GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget)) {
        LaidOutLabel label;
        label.name = gtk_widget_get_name(widget);
        gtk_widget_translate_coordinates(widget, window, 0, 0, &label.x, &label.y);
        label.width = gtk_widget_get_allocated_width(widget);
        label.height = gtk_widget_get_allocated_height(widget);
        PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(widget));
        const char* text = pango_layout_get_text(layout);
        for (GSList* item = pango_layout_get_lines_readonly(layout); item != nullptr;
             item = item->next) {
            auto* line = static_cast<PangoLayoutLine*>(item->data);
            PangoRectangle logical;
            pango_layout_line_get_pixel_extents(line, nullptr, &logical);
            label.lines.push_back(
                {std::string(text + line->start_index, line->length), logical.width});
        }
        out->labels.push_back(label);
    }
    if (GTK_IS_BUTTON(widget) && gtk_widget_get_mapped(widget) &&
        g_strcmp0(gtk_widget_get_name(widget), "1") == 0) {
        out->hasButton = true;
        gtk_widget_translate_coordinates(widget, window, 0, 0, &out->buttonX, &out->buttonY);
        out->buttonWidth = gtk_widget_get_allocated_width(widget);
        out->buttonHeight = gtk_widget_get_allocated_height(widget);
    }
    if (GTK_IS_BUTTON(widget)) return;  // its caption is the button's, not a text of the dialog
    if (GTK_IS_IMAGE(widget) && gtk_widget_get_mapped(widget) &&
        gtk_image_get_storage_type(GTK_IMAGE(widget)) == GTK_IMAGE_PIXBUF) {
        int y = 0;
        gtk_widget_translate_coordinates(widget, window, 0, 0, &out->imageX, &y);
        out->imageWidth = gdk_pixbuf_get_width(gtk_image_get_pixbuf(GTK_IMAGE(widget)));
    }
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr; child = child->next) {
        CollectWidgets(GTK_WIDGET(child->data), window, out);
    }
    g_list_free(children);
}

// The window's layout, once it is on the screen with its size given out; found is false while
// it is not.
inline LaidOutDialog MeasureDialog(GtkWidget* window) {
    LaidOutDialog out;
    if (!gtk_widget_get_mapped(window) || gtk_widget_get_allocated_width(window) <= 1) return out;
    out.found = true;
    gtk_window_get_size(GTK_WINDOW(window), &out.width, &out.height);
    if (GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(window)); icon != nullptr) {
        out.iconWidth = gdk_pixbuf_get_width(icon);
        out.iconHeight = gdk_pixbuf_get_height(icon);
    }
    CollectWidgets(window, window, &out);
    return out;
}

inline bool HoldsNamed(GtkWidget* widget, const char* name) {
    if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) return true;
    if (!GTK_IS_CONTAINER(widget)) return false;
    bool holds = false;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr && !holds; child = child->next) {
        holds = HoldsNamed(GTK_WIDGET(child->data), name);
    }
    g_list_free(children);
    return holds;
}

// The first visible top-level window that is, or holds, a widget named `name`; null if none.
inline GtkWidget* FindShownWindow(const char* name) {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr && found == nullptr; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        if (gtk_widget_get_visible(window) && HoldsNamed(window, name)) found = window;
    }
    g_list_free(windows);
    return found;
}

// What every dialog of the kit keeps to, in any language: it fits the smallest screen, each
// text lies inside it, no line runs past its text's width nor past a reading measure, and an
// OK button sits below the texts in the middle, as on Windows.
inline void ExpectTidy(const LaidOutDialog& dialog) {
    ASSERT_TRUE(dialog.found);
    EXPECT_LE(dialog.width, kScreenWidth);
    EXPECT_LE(dialog.height, kScreenHeight);
    EXPECT_FALSE(dialog.labels.empty());
    for (const LaidOutLabel& label : dialog.labels) {
        SCOPED_TRACE("label " + label.name);
        EXPECT_GE(label.x, 0);
        EXPECT_GE(label.y, 0);
        EXPECT_LE(label.x + label.width, dialog.width);
        EXPECT_LE(label.y + label.height, dialog.height);
        for (const LaidOutLine& line : label.lines) {
            SCOPED_TRACE("line \"" + line.text + "\"");
            EXPECT_LE(line.width, label.width);
            EXPECT_LE(g_utf8_strlen(line.text.c_str(), -1), kReadingMeasure);
        }
    }
}

// The OK button of a dialog whose text stands above it: centred (within a tenth of the width,
// as the templates place it) and below every text.
inline void ExpectOkBelowAndCentred(const LaidOutDialog& dialog) {
    ASSERT_TRUE(dialog.hasButton);
    const int centre = dialog.buttonX + dialog.buttonWidth / 2;
    EXPECT_NEAR(centre, dialog.width / 2, dialog.width / 10);
    for (const LaidOutLabel& label : dialog.labels) {
        EXPECT_GE(dialog.buttonY, label.y + label.height) << "label " << label.name;
    }
    EXPECT_LE(dialog.buttonY + dialog.buttonHeight, dialog.height);
}

}  // namespace kit_test
