// The launcher's windows on GTK 3: an invisible main window, the wait window, the failure
// window and the About box. Texts arrive as UTF-8 display texts.
#include <gtk/gtk.h>

#include "launcher/dialogs.h"
#include "platform/shell_open.h"

namespace launcher {
namespace {

// Dialog units of the templates to pixels, for the "MS Shell Dlg" 8-point font's averages.
int DialogUnitsX(int units) {
    return units * 3 / 2;
}
int DialogUnitsY(int units) {
    return units * 13 / 8;
}

// Lets GTK draw what is pending now; the wait window has no loop of its own meanwhile.
void DrawPending() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

GtkWidget* CentredLabel(const std::string& text, const char* name) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_widget_set_name(label, name);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_widget_set_halign(label, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
    return label;
}

// A modal window with a text and one OK button; returns when OK was pressed or it was closed.
void RunOkDialog(const char* className, const std::string& title, GtkWidget* body, int width,
                 int height) {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_widget_set_name(dialog, className);
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(dialog), width, height);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), body, TRUE, TRUE,
                       8);
    GtkWidget* ok = gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
    gtk_widget_set_name(ok, "1");
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_widget_show_all(dialog);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

gboolean StartLaunchOnce(gpointer data) {
    auto* dialog = static_cast<CConfyrExeDlg*>(data);
    dialog->OnStartLaunch();
    return G_SOURCE_REMOVE;
}

gboolean EndModalLoop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

}  // namespace

void* LoadLauncherIcon() {
    return nullptr;
}  // GTK uses the theme's application icon

bool CModelessDlg::Create() {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window, "CModelessDlg");
    gtk_window_set_title(GTK_WINDOW(window), m_strCaption.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), DialogUnitsX(250), DialogUnitsY(50));
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    if (parent_ != nullptr) gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(parent_));
    gtk_container_add(GTK_CONTAINER(window), CentredLabel(m_strMessage, "1002"));
    // Closing it by its title bar would leave the sequence with a dead window: refused, as the
    // Windows wait window ignores its close command too.
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_true), nullptr);
    gtk_widget_show_all(window);
    window_ = window;
    DrawPending();
    return true;
}

void CModelessDlg::Repaint() {
    if (window_ != nullptr) DrawPending();
}

void CModelessDlg::DestroyWindow() {
    if (window_ == nullptr) return;
    gtk_widget_destroy(GTK_WIDGET(window_));
    window_ = nullptr;
    DrawPending();
}

int COkDlg::DoModal() {
    RunOkDialog(kClassName, Caption(), CentredLabel(m_strMessage, "1001"), DialogUnitsX(283),
                DialogUnitsY(86));
    return 1;
}

int CAboutDlg::DoModal() {
    GtkWidget* body = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_box_pack_start(GTK_BOX(body),
                       gtk_image_new_from_icon_name("network-wired", GTK_ICON_SIZE_DIALOG), FALSE,
                       FALSE, 8);
    GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_box_pack_start(GTK_BOX(lines), gtk_label_new("Startiva Version 1.0"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(lines), gtk_label_new("Tellura installation kit"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(body), lines, FALSE, FALSE, 0);
    RunOkDialog("CAboutDlg", "\xC3\x80 propos de Startiva", body, DialogUnitsX(235),
                DialogUnitsY(55));
    return 1;
}

int CConfyrExeDlg::DoModal() {
    // The main window is never mapped: it only carries the launch through a running loop and
    // ends the program when the launch ends it.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window, "CConfyrExeDlg");
    gtk_window_set_title(GTK_WINDOW(window), kLauncherName);
    set_window(window);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_object_set_data(G_OBJECT(window), "modal-loop", loop);
    // The first show of the Windows dialog posts the start; here the loop's first idle runs it.
    if (m_bFirstShow) {
        m_bFirstShow = false;
        g_idle_add(StartLaunchOnce, this);
    }
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    gtk_widget_destroy(window);
    set_window(nullptr);
    DrawPending();
    return 1;
}

void CConfyrExeDlg::HideMainDialog() {
    if (window() != nullptr) gtk_widget_hide(GTK_WIDGET(window()));
}

void CConfyrExeDlg::OpenAddress(const std::string& address) {
    platform::OpenWithDefaultHandler(address, window());
}

void CConfyrExeDlg::EndMainDialog() {
    if (window() == nullptr) return;
    auto* loop = static_cast<GMainLoop*>(g_object_get_data(G_OBJECT(window()), "modal-loop"));
    // Posted, as the Enter key is on Windows: the loop ends after the handler has returned.
    g_idle_add(EndModalLoop, loop);
}

}  // namespace launcher
