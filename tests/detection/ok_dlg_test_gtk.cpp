// The detection library's prompt on Linux, driven like a user would: read, then click OK.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <string>

#include "detection/ok_dlg.h"

namespace {

struct SeenDialog {
    bool found = false;
    std::string caption;
    std::string message;
};

GtkLabel* FindPromptLabel(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget) && std::string(gtk_widget_get_name(widget)) == "1009") {
        return GTK_LABEL(widget);
    }
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkLabel* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
        found = FindPromptLabel(GTK_WIDGET(child->data));
    }
    g_list_free(children);
    return found;
}

// Runs inside the dialog's own loop: reads the visible prompt and answers it.
gboolean ActAsUser(gpointer data) {
    auto* seen = static_cast<SeenDialog*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        if (!GTK_IS_DIALOG(window) || !gtk_widget_get_visible(window)) continue;
        GtkLabel* label = FindPromptLabel(window);
        if (label == nullptr) continue;
        seen->found = true;
        seen->caption = gtk_window_get_title(GTK_WINDOW(window));
        seen->message = gtk_label_get_text(label);
        gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
        break;
    }
    g_list_free(windows);
    return seen->found ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

TEST(PromptDialog, ShowsTheCaptionAndTheConvertedMessageAndEndsOnOk) {
    if (!gtk_init_check(nullptr, nullptr)) {
        GTEST_SKIP() << "no display to open the prompt on (run under xvfb-run to include it)";
    }
    SeenDialog seen;
    g_timeout_add(50, ActAsUser, &seen);
    // Code page 1252 text, as the string table holds it.
    detection::COkDlg dialog(
        "Ihre Netzwerkkonfiguration wird ge\xE4ndert.\n\nKlicken Sie danach auf OK.",
        "Taliq Nodra V7K8 - Configuration");
    dialog.DoModal();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.caption, "Taliq Nodra V7K8 - Configuration");
    EXPECT_EQ(seen.message,
              "Ihre Netzwerkkonfiguration wird ge\xC3\xA4ndert.\n\nKlicken Sie danach auf OK.");
}

}  // namespace
