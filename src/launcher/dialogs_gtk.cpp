// The launcher's windows on GTK 3: an invisible main window, the wait window, the failure
// window and the About box. Texts arrive as UTF-8 display texts.
#include <gtk/gtk.h>

#include <cstddef>

#include "launcher/dialogs.h"
#include "platform/posix/dialog_template_gtk.h"
#include "platform/shell_open.h"

// The bytes of startiva.ico, written into the build by CMake.
extern const unsigned char kLauncherIconFile[];
extern const std::size_t kLauncherIconFileSize;

namespace launcher {
namespace {

// The templates of startiva.rc, in dialog units.
constexpr platform::TextDialogTemplate kWaitTemplate = {250, 50, 7, 7, 236, 36, 0, 0, 0, 0};
constexpr platform::TextDialogTemplate kFailureTemplate = {283, 86,  21, 17, 222,
                                                           41,  114, 65, 50, 14};

// Lets GTK draw what is pending now; the wait window has no loop of its own meanwhile.
void DrawPending() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Icon 9 of the Windows program, the same icon file, built into this one.
GdkPixbuf* LauncherIcon() {
    static GdkPixbuf* const icon = [] {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("ico", nullptr);
        GdkPixbuf* loaded = nullptr;
        if (loader != nullptr &&
            gdk_pixbuf_loader_write(loader, kLauncherIconFile, kLauncherIconFileSize, nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            loaded = gdk_pixbuf_loader_get_pixbuf(loader);
            if (loaded != nullptr) g_object_ref(loaded);
        }
        if (loader != nullptr) g_object_unref(loader);
        return loaded;
    }();
    return icon;
}

void SetLauncherIcon(GtkWidget* window) {
    if (LauncherIcon() != nullptr) gtk_window_set_icon(GTK_WINDOW(window), LauncherIcon());
}

void RespondOk(GtkWidget* /*button*/, gpointer dialog) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
}

// A modal dialog without GTK's own button row: its OK button sits where the template puts it,
// named by its control identifier, and is the default one, pressed by Enter.
GtkWidget* NewTemplateDialog(const char* className, const std::string& title, GtkWidget** ok) {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_widget_set_name(dialog, className);
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    SetLauncherIcon(dialog);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(content), 0);
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 0);
    *ok = gtk_button_new_with_label("OK");
    gtk_widget_set_name(*ok, "1");
    gtk_widget_set_can_default(*ok, TRUE);
    g_signal_connect(*ok, "clicked", G_CALLBACK(RespondOk), dialog);
    return dialog;
}

void RunTemplateDialog(GtkWidget* dialog, GtkWidget* ok) {
    gtk_widget_show_all(dialog);
    gtk_widget_grab_default(ok);
    gtk_widget_grab_focus(ok);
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
    // Also the icon of the windows others open in this program, the detection library's
    // prompt among them, as Windows gives them the program's icon.
    if (LauncherIcon() != nullptr) gtk_window_set_default_icon(LauncherIcon());
    return LauncherIcon();
}

bool CModelessDlg::Create() {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window, "CModelessDlg");
    gtk_window_set_title(GTK_WINDOW(window), m_strCaption.c_str());
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    SetLauncherIcon(window);
    if (parent_ != nullptr) gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(parent_));
    GtkWidget* text = platform::TemplateTextLabel(m_strMessage.c_str(), "1002");
    platform::LayOutTextDialog(GTK_WINDOW(window), window, kWaitTemplate, text, nullptr);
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
    GtkWidget* ok = nullptr;
    GtkWidget* dialog = NewTemplateDialog(kClassName, Caption(), &ok);
    GtkWidget* text = platform::TemplateTextLabel(m_strMessage.c_str(), "1001");
    platform::LayOutTextDialog(GTK_WINDOW(dialog), gtk_dialog_get_content_area(GTK_DIALOG(dialog)),
                               kFailureTemplate, text, ok);
    RunTemplateDialog(dialog, ok);
    return 1;
}

int CAboutDlg::DoModal() {
    // Template 100: the icon at the left, two lines of text, OK at the top right.
    GtkWidget* ok = nullptr;
    GtkWidget* dialog = NewTemplateDialog("CAboutDlg", "\xC3\x80 propos de Startiva", &ok);
    GtkWidget* version = gtk_label_new("Startiva Version 1.0");
    GtkWidget* kit = gtk_label_new("Kit d'installation Tellura");
    const platform::DialogUnits du = platform::DialogUnitsOf(version);
    GtkWidget* area = gtk_fixed_new();
    gtk_widget_set_size_request(area, du.X(235), du.Y(55));
    if (LauncherIcon() != nullptr) {
        gtk_fixed_put(GTK_FIXED(area), gtk_image_new_from_pixbuf(LauncherIcon()), du.X(11),
                      du.Y(17));
    }
    for (GtkWidget* line : {version, kit}) {
        gtk_label_set_xalign(GTK_LABEL(line), 0.0f);
        gtk_widget_set_size_request(line, du.X(119), du.Y(8));
    }
    gtk_fixed_put(GTK_FIXED(area), version, du.X(40), du.Y(10));
    gtk_fixed_put(GTK_FIXED(area), kit, du.X(40), du.Y(25));
    gtk_widget_set_size_request(ok, du.X(50), du.Y(16));
    gtk_fixed_put(GTK_FIXED(area), ok, du.X(178), du.Y(7));
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), area);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    RunTemplateDialog(dialog, ok);
    return 1;
}

int CConfyrExeDlg::DoModal() {
    // The main window is never mapped: it only carries the launch through a running loop and
    // ends the program when the launch ends it.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window, "CConfyrExeDlg");
    gtk_window_set_title(GTK_WINDOW(window), kLauncherName);
    SetLauncherIcon(window);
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
