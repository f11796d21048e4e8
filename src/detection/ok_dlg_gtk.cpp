// The detection library's modal prompt on Linux: a GTK dialog laid out like template 138.
#include <gtk/gtk.h>

#include "detection/ok_dlg.h"

namespace detection {
namespace {

// The prompt texts are 8-bit Windows texts (code page 1252); GTK shows UTF-8.
std::string ToUtf8(const std::string& text) {
    gchar* converted = g_convert(text.c_str(), -1, "UTF-8", "CP1252", nullptr, nullptr, nullptr);
    if (converted == nullptr) return text;
    std::string result(converted);
    g_free(converted);
    return result;
}

void ShowPrompt(const std::string& message, const std::string& captionText) {
    // Without a display there is no one to ask; the detection worker waits for the address
    // all the same.
    if (!gtk_init_check(nullptr, nullptr)) return;
    const std::string caption = ToUtf8(captionText);
    GtkWidget* dialog = gtk_dialog_new_with_buttons(caption.c_str(), nullptr, GTK_DIALOG_MODAL,
                                                    "OK", GTK_RESPONSE_OK, nullptr);
    // The Windows template is system-modal: stay above every other window.
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    GtkWidget* label = gtk_label_new(ToUtf8(message).c_str());
    gtk_widget_set_name(label, "1009");
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_widget_set_margin_start(label, 12);
    gtk_widget_set_margin_end(label, 12);
    gtk_widget_set_margin_top(label, 12);
    gtk_widget_set_margin_bottom(label, 12);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), label, TRUE, TRUE,
                       0);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_widget_show_all(dialog);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
}

// A prompt handed to the thread that runs the toolkit's loop; the caller waits for its end.
struct HandedPrompt {
    const std::string* message;
    const std::string* caption;
    GMutex mutex;
    GCond ended;
    bool done = false;
};

gboolean ShowHandedPrompt(gpointer data) {
    auto* prompt = static_cast<HandedPrompt*>(data);
    ShowPrompt(*prompt->message, *prompt->caption);
    g_mutex_lock(&prompt->mutex);
    prompt->done = true;
    g_cond_signal(&prompt->ended);
    g_mutex_unlock(&prompt->mutex);
    return G_SOURCE_REMOVE;
}

}  // namespace

void COkDlg::DoModal() {
    // GTK belongs to the thread that runs its main loop. A host with a loop of its own owns
    // the default context while the loop runs: the prompt is shown by that loop, and this
    // thread (a worker, as the interface asks of hosts) waits. A host without one leaves the
    // context free: the prompt runs here, holding the context meanwhile.
    GMainContext* context = g_main_context_default();
    if (g_main_context_acquire(context)) {
        ShowPrompt(m_strMessage, m_strCaption);
        g_main_context_release(context);
        return;
    }
    HandedPrompt prompt;
    prompt.message = &m_strMessage;
    prompt.caption = &m_strCaption;
    g_mutex_init(&prompt.mutex);
    g_cond_init(&prompt.ended);
    g_main_context_invoke(context, ShowHandedPrompt, &prompt);
    g_mutex_lock(&prompt.mutex);
    while (!prompt.done) g_cond_wait(&prompt.ended, &prompt.mutex);
    g_mutex_unlock(&prompt.mutex);
    g_cond_clear(&prompt.ended);
    g_mutex_clear(&prompt.mutex);
}

}  // namespace detection
