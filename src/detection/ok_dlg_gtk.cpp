// The detection library's modal prompt on Linux: a GTK dialog laid out as template 138.
#include <gtk/gtk.h>

#include "detection/ok_dlg.h"
#include "platform/posix/dialog_template_gtk.h"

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

// Template 138 of the Windows library, in dialog units.
constexpr platform::TextDialogTemplate kPromptTemplate = {256, 87, 7, 7, 242, 45, 104, 61, 50, 14};

void RespondOk(GtkDialog* dialog) {
    gtk_dialog_response(dialog, GTK_RESPONSE_OK);
}

bool ShowPrompt(const std::string& message, const std::string& captionText) {
    // Without a display there is no one to ask; the detection worker waits for the address
    // all the same.
    if (!gtk_init_check(nullptr, nullptr)) return false;
    const std::string caption = ToUtf8(captionText);
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // The Windows template is system-modal: stay above every other window.
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(content), 0);
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 0);
    // The OK button where template 138 puts it, below the text, rather than in GTK's row.
    GtkWidget* ok = gtk_button_new_with_label("OK");
    gtk_widget_set_name(ok, "1");
    gtk_widget_set_can_default(ok, TRUE);
    g_signal_connect_swapped(ok, "clicked", G_CALLBACK(RespondOk), dialog);
    GtkWidget* label = platform::TemplateTextLabel(ToUtf8(message).c_str(), "1009");
    platform::LayOutTextDialog(GTK_WINDOW(dialog), content, kPromptTemplate, label, ok);
    gtk_widget_show_all(dialog);
    gtk_widget_grab_default(ok);
    gtk_widget_grab_focus(ok);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
    return true;
}

// A prompt handed to the thread that runs the toolkit's loop. The caller and the loop's
// source each hold a reference: a prompt the caller has given up on may still be reached by
// a loop turn under way.
struct HandedPrompt {
    enum State { kWaiting, kShowing, kEnded, kWithdrawn };
    std::string message;
    std::string caption;
    GMutex mutex;
    GCond changed;
    State state = kWaiting;
    bool shown = false;
    int references = 2;
};

void DropHandedPrompt(gpointer data) {
    auto* prompt = static_cast<HandedPrompt*>(data);
    g_mutex_lock(&prompt->mutex);
    const bool last = --prompt->references == 0;
    g_mutex_unlock(&prompt->mutex);
    if (!last) return;
    g_cond_clear(&prompt->changed);
    g_mutex_clear(&prompt->mutex);
    delete prompt;
}

gboolean ShowHandedPrompt(gpointer data) {
    auto* prompt = static_cast<HandedPrompt*>(data);
    g_mutex_lock(&prompt->mutex);
    const bool taken = prompt->state == HandedPrompt::kWaiting;
    if (taken) prompt->state = HandedPrompt::kShowing;
    g_mutex_unlock(&prompt->mutex);
    if (!taken) return G_SOURCE_REMOVE;
    const bool shown = ShowPrompt(prompt->message, prompt->caption);
    g_mutex_lock(&prompt->mutex);
    prompt->state = HandedPrompt::kEnded;
    prompt->shown = shown;
    g_cond_signal(&prompt->changed);
    g_mutex_unlock(&prompt->mutex);
    return G_SOURCE_REMOVE;
}

}  // namespace

bool COkDlg::DoModal() {
    // GTK belongs to the thread that runs its main loop. A host with a loop of its own owns
    // the default context while the loop runs: the prompt is shown by that loop, and this
    // thread (a worker, as the interface asks of hosts) waits. A host without one leaves the
    // context free: the prompt runs here, holding the context meanwhile.
    GMainContext* context = g_main_context_default();
    if (g_main_context_acquire(context)) {
        const bool shown = ShowPrompt(m_strMessage, m_strCaption);
        g_main_context_release(context);
        return shown;
    }
    auto* prompt = new HandedPrompt;
    prompt->message = m_strMessage;
    prompt->caption = m_strCaption;
    g_mutex_init(&prompt->mutex);
    g_cond_init(&prompt->changed);
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, ShowHandedPrompt, prompt, DropHandedPrompt);
    g_source_attach(source, context);

    // A loop that runs takes the prompt up at its next turn. The thread that owns the context
    // may instead be blocked, for instance joining the thread that called Sensat: past the
    // limit the prompt is withdrawn, so that neither waits for the other for ever, and no
    // late turn of that loop shows it after the call has moved on.
    const gint64 deadline = g_get_monotonic_time() +
                            static_cast<gint64>(m_handOverLimit.count()) * G_TIME_SPAN_MILLISECOND;
    g_mutex_lock(&prompt->mutex);
    while (prompt->state == HandedPrompt::kWaiting) {
        if (!g_cond_wait_until(&prompt->changed, &prompt->mutex, deadline) &&
            prompt->state == HandedPrompt::kWaiting) {
            prompt->state = HandedPrompt::kWithdrawn;
        }
    }
    // Once taken up, the prompt waits for the user, as a modal dialog does.
    while (prompt->state == HandedPrompt::kShowing) g_cond_wait(&prompt->changed, &prompt->mutex);
    const bool shown = prompt->shown;
    const bool withdrawn = prompt->state == HandedPrompt::kWithdrawn;
    g_mutex_unlock(&prompt->mutex);
    if (withdrawn) g_source_destroy(source);
    g_source_unref(source);
    DropHandedPrompt(prompt);
    return shown;
}

}  // namespace detection
