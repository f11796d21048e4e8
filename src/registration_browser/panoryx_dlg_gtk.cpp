// The registration window on Linux: a GTK window holding a WebKitGTK view in place of the control.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/download.h"
#include "registration_browser/panoryx_dlg.h"

namespace panoryx {
namespace {

// Template 102 is 500 x 375 dialog units; with the dialog font's base units (6 x 13 pixels)
// that is this many pixels.
constexpr int kWindowWidth = 750;
constexpr int kWindowHeight = 609;

// The page's own close request is routed through this message name, so that it reaches the
// window on every page; WebKit would otherwise ignore window.close() on a page with history.
constexpr const char* kCloseMessage = "panoryxWindowClosing";
constexpr const char* kCloseScript =
    "window.close = function() {"
    "  window.webkit.messageHandlers.panoryxWindowClosing.postMessage(0);"
    "};";

class WebKitControl : public BrowserControl {
  public:
    explicit WebKitControl(WebKitWebView* view) : view_(view) {}
    void Navigate(const std::string& address) override {
        webkit_web_view_load_uri(view_, address.c_str());
    }

  private:
    WebKitWebView* view_;
};

struct Window {
    CPanoryxDlg* dlg = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitWebContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GtkWidget* refusalBar = nullptr;           // the line that says why a file was refused
    GtkWidget* refusalText = nullptr;          // its label
    std::vector<GTlsCertificate*> extraCas;    // from the extra CA file, owned
    struct PendingHandOff* pending = nullptr;  // a taken-over download not yet handed off
    std::string downloadAddress;               // the top-level answer just turned into a download
    std::string lastNavigation;                // the address of the navigation last allowed
    guint limitSource = 0;  // the time limit of the last click on a provisioning address
    mode_t ownMask = 022;   // the file mode mask the program was started with
};

gboolean OnTimeLimit(gpointer data);

// The time limit runs from the click, whatever the server does: armed when the top-level
// window sets out for a provisioning address, it ends the navigation or the download that
// has not ended by then.
void ArmTimeLimit(Window* window) {
    // A download under way keeps the limit of its own click.
    if (window->pending != nullptr) return;
    if (window->limitSource != 0) g_source_remove(window->limitSource);
    window->limitSource = 0;
    if (!window->dlg->AwaitingDownload()) return;
    const long long left = window->dlg->TimeLeft().count();
    window->limitSource =
        g_timeout_add(static_cast<guint>(left > 0 ? left : 0), OnTimeLimit, window);
}

// A navigation of the top-level window (load-changed reports only those).
void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<Window*>(data);
    switch (event) {
        case WEBKIT_LOAD_STARTED:
        case WEBKIT_LOAD_REDIRECTED:
            // The view names the new address only once the page is committed; the navigation
            // that starts (or is redirected) now is the one just allowed in decide-policy. A
            // frame that navigates in the same instant could come between the two: WebKit does
            // not say which frame a navigation is for.
            if (!window->lastNavigation.empty()) {
                window->dlg->OnBeforeNavigate(window->lastNavigation, true,
                                              event == WEBKIT_LOAD_REDIRECTED);
            } else if (const char* uri = webkit_web_view_get_uri(view)) {
                window->dlg->OnBeforeNavigate(uri, true, event == WEBKIT_LOAD_REDIRECTED);
            }
            if (event == WEBKIT_LOAD_STARTED) ArmTimeLimit(window);
            break;
        case WEBKIT_LOAD_COMMITTED:
            window->dlg->OnNavigationEnded();
            break;
        default:
            break;
    }
}

// A response the server marks as a file to save ("Content-Disposition: attachment").
bool IsAttachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    if (headers == nullptr) return false;
    const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition");
    return disposition != nullptr && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
    auto* window = static_cast<Window*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ||
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // Every navigation of every frame, each hop of a redirect included, before its request
        // goes out. Which of them are the top-level window's, load-changed tells.
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri != nullptr && !window->dlg->OnBeforeNavigate(
                                  uri, false, webkit_navigation_action_is_redirect(action))) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        window->lastNavigation = uri != nullptr ? uri : "";
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // A file that the view cannot show, or that the server marks for saving, becomes a
        // download, as in the Windows control; the view's default would drop the first kind.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
        if (!webkit_response_policy_decision_is_mime_type_supported(response) ||
            IsAttachment(answer)) {
            // Only the top-level window's file may be taken over, under its own address; a
            // frame's file is neither taken over nor saved.
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            const char* uri = webkit_uri_response_get_uri(answer);
            window->downloadAddress = uri != nullptr ? uri : "";
            webkit_policy_decision_download(decision);
            return TRUE;
        }
    }
    return FALSE;  // the navigation goes on as the view decides
}

// A provisioning download taken over from the view: the view itself fetches it, with the
// page's cookies and in its one request (a one-time link works), into a partial file beside
// the target; the hand-off runs once the whole file is there.
struct PendingHandOff {
    Window* window;
    DownloadPlan plan;
    std::string partial;  // the target with ".part": where the view writes
    WebKitDownload* download = nullptr;
    guint handOffSource = 0;
    guint64 received = 0;
    bool refused = false;  // over the size cap, over the time limit, left https, or failed
};

void EndPending(PendingHandOff* pending) {
    if (pending->handOffSource != 0) g_source_remove(pending->handOffSource);
    if (pending->download != nullptr) {
        g_signal_handlers_disconnect_by_data(pending->download, pending);
        g_object_unref(pending->download);
    }
    platform::RemoveFileIfPresent(pending->partial);
    pending->window->pending = nullptr;
    delete pending;
}

void Refuse(PendingHandOff* pending, Refusal why) {
    if (pending->refused) return;
    pending->refused = true;
    pending->window->dlg->Refuse(why);
    // "failed" follows (cancelled), which ends the pending hand-off.
    webkit_download_cancel(pending->download);
}

gboolean OnDecideDestination(WebKitDownload* download, gchar*, gpointer data) {
    auto* pending = static_cast<PendingHandOff*>(data);
    WebKitURIResponse* response = webkit_download_get_response(download);
    const char* fetched = response != nullptr ? webkit_uri_response_get_uri(response) : nullptr;
    if (!KeepsTransportSecurity(pending->window->dlg->StartAddress(),
                                fetched != nullptr ? fetched : "")) {
        Refuse(pending, Refusal::LeftHttps);
        return TRUE;
    }
    if (response != nullptr && webkit_uri_response_get_content_length(response) >
                                   static_cast<guint64>(kMaxProvisioningBytes)) {
        Refuse(pending, Refusal::TooLarge);
        return TRUE;
    }
    gchar* uri = g_filename_to_uri(pending->partial.c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        Refuse(pending, Refusal::Failed);
        return TRUE;
    }
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

void OnReceivedData(WebKitDownload*, guint64 length, gpointer data) {
    auto* pending = static_cast<PendingHandOff*>(data);
    pending->received += length;
    if (pending->received > static_cast<guint64>(kMaxProvisioningBytes)) {
        Refuse(pending, Refusal::TooLarge);
    }
}

void OnDownloadFailed(WebKitDownload*, GError* error, gpointer data) {
    auto* pending = static_cast<PendingHandOff*>(data);
    if (!pending->refused) {
        if (error != nullptr) {
            std::fprintf(stderr, "Panoryx: provisioning download failed: %s\n", error->message);
        }
        pending->refused = true;
        pending->window->dlg->Refuse(Refusal::Failed);
    }
}

gboolean HandOffFinished(gpointer data) {
    auto* pending = static_cast<PendingHandOff*>(data);
    pending->handOffSource = 0;
    CPanoryxDlg* dlg = pending->window->dlg;
    const DownloadPlan plan = pending->plan;
    const bool whole = !pending->refused;
    const mode_t ownMask = pending->window->ownMask;
    EndPending(pending);  // removes what is left of the partial file
    if (whole) {
        // Tidral writes what it writes with the mask the program was started with.
        const mode_t windowMask = umask(ownMask);
        dlg->HandOffDownloaded(plan);
        umask(windowMask);
    }
    return G_SOURCE_REMOVE;
}

// True when the download's answer arrived whole by HTTP's own framing. The view ends a body cut
// short by a clean close with "finished", not "failed", and says nothing of a chunked answer's
// last chunk or of the end of an answer delimited by the connection's close; what it does give
// is the answer's headers and the bytes received. So an answer is whole only when it announced
// its length (no chunked or close-delimited body, no content coding between the length and the
// bytes) and exactly that many bytes, none short of it, lie in the file.
bool ArrivedWhole(WebKitDownload* download, guint64 received, const std::string& file) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    SoupMessageHeaders* headers =
        response != nullptr ? webkit_uri_response_get_http_headers(response) : nullptr;
    if (headers == nullptr) return false;
    if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) return false;
    const char* coding = soup_message_headers_get_one(headers, "Content-Encoding");
    if (coding != nullptr && g_ascii_strcasecmp(coding, "identity") != 0) return false;
    const goffset announced = soup_message_headers_get_content_length(headers);
    struct stat info = {};
    return announced > 0 && received == static_cast<guint64>(announced) &&
           stat(file.c_str(), &info) == 0 && info.st_size == announced;
}

void OnDownloadFinished(WebKitDownload* download, gpointer data) {
    auto* pending = static_cast<PendingHandOff*>(data);
    // "finished" also ends a failed or cancelled download; only a whole one is handed over.
    if (pending->received > static_cast<guint64>(kMaxProvisioningBytes)) {
        Refuse(pending, Refusal::TooLarge);
    }
    if (!pending->refused && !ArrivedWhole(download, pending->received, pending->partial)) {
        std::fprintf(stderr, "Panoryx: provisioning download ended after %llu bytes, not whole\n",
                     static_cast<unsigned long long>(pending->received));
        pending->refused = true;
        pending->window->dlg->Refuse(Refusal::Failed);
    }
    // The file holds the subscriber's credentials: its owner's alone, whatever the view made.
    if (!pending->refused && chmod(pending->partial.c_str(), 0600) != 0) {
        pending->refused = true;
        pending->window->dlg->Refuse(Refusal::Failed);
    }
    // The file of an earlier registration is replaced only now, by the whole new one.
    if (!pending->refused &&
        std::rename(pending->partial.c_str(), pending->plan.target.c_str()) != 0) {
        pending->refused = true;
        pending->window->dlg->Refuse(Refusal::Failed);
    }
    // The hand-off blocks the window as on Windows: it runs on the next turn of the loop, when
    // the view is done with its download.
    if (pending->handOffSource == 0) pending->handOffSource = g_idle_add(HandOffFinished, pending);
}

gboolean OnTimeLimit(gpointer data) {
    auto* window = static_cast<Window*>(data);
    window->limitSource = 0;
    if (window->pending != nullptr && !window->pending->refused &&
        window->pending->handOffSource == 0) {
        Refuse(window->pending, Refusal::TooSlow);
    } else if (window->dlg->OnTimeLimit()) {
        // No answer yet (a silent server, headers a byte at a time): the page stays as it was.
        webkit_web_view_stop_loading(window->view);
    }
    return G_SOURCE_REMOVE;
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* window = static_cast<Window*>(data);
    // The download's own address decides, as the top-level window's answer gave it; a frame's
    // navigation meanwhile changes nothing.
    const std::string address = window->downloadAddress;
    window->downloadAddress.clear();
    window->dlg->OnNavigationEnded();
    DownloadPlan plan = window->dlg->PlanFileDownloadOf(address);
    // Anything else is refused: the window is no general browser, and the view would save it
    // below the home folder without asking.
    if (address.empty() || !plan.takeOver || window->pending != nullptr) {
        webkit_download_cancel(download);
        return;
    }
    // The partial file of an earlier attempt that cannot be removed would be written into.
    if (!platform::RemoveFileIfPresent(plan.target + ".part")) {
        std::fprintf(stderr, "Panoryx: %s.part cannot be replaced\n", plan.target.c_str());
        window->dlg->Refuse(Refusal::Failed);
        webkit_download_cancel(download);
        return;
    }
    // The partial file is made private before the view writes a byte into it (the view's own
    // files are masked the same way, see DoModal).
    const int partial = open((plan.target + ".part").c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (partial < 0 || close(partial) != 0) {
        std::fprintf(stderr, "Panoryx: %s.part cannot be made\n", plan.target.c_str());
        window->dlg->Refuse(Refusal::Failed);
        webkit_download_cancel(download);
        return;
    }
    auto* pending = new PendingHandOff{window, std::move(plan), std::string(), nullptr};
    pending->partial = pending->plan.target + ".part";
    pending->download = WEBKIT_DOWNLOAD(g_object_ref(download));
    window->pending = pending;
    g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), pending);
    g_signal_connect(download, "received-data", G_CALLBACK(OnReceivedData), pending);
    g_signal_connect(download, "failed", G_CALLBACK(OnDownloadFailed), pending);
    g_signal_connect(download, "finished", G_CALLBACK(OnDownloadFinished), pending);
    // The limit counts from the click; it is armed here too should the view have started the
    // download without a navigation of its own.
    if (window->limitSource == 0) {
        const long long left = window->dlg->TimeLeft().count();
        window->limitSource =
            g_timeout_add(static_cast<guint>(left > 0 ? left : 0), OnTimeLimit, window);
    }
}

// Shows why a provisioning file was refused; the page stays as it was, usable.
void ShowRefusal(Window* window, const std::string& text) {
    std::fprintf(stderr, "Panoryx: provisioning file refused: %s\n", text.c_str());
    gtk_label_set_text(GTK_LABEL(window->refusalText), text.c_str());
    gtk_widget_show(window->refusalBar);
}

void OnRefusalBarResponse(GtkInfoBar* bar, int, gpointer) {
    gtk_widget_hide(GTK_WIDGET(bar));
}

void OnClose(WebKitWebView*, gpointer data) {
    bool cancel = false;
    static_cast<Window*>(data)->dlg->OnWindowClosing(false, &cancel);
}

void OnCloseMessage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
    bool cancel = false;
    static_cast<Window*>(data)->dlg->OnWindowClosing(false, &cancel);
}

// A server whose certificate the system does not trust may still be vouched for by the extra
// CA file; the certificate is then checked for real (chain, validity, host) against it.
gboolean OnTlsErrors(WebKitWebView* view, const char* failingUri, GTlsCertificate* certificate,
                     GTlsCertificateFlags, gpointer data) {
    auto* window = static_cast<Window*>(data);
    if (window->extraCas.empty()) return FALSE;
    GUri* uri = g_uri_parse(failingUri, G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr) return FALSE;
    const char* host = g_uri_get_host(uri);
    const int port = g_uri_get_port(uri);
    bool trusted = false;
    if (host != nullptr) {
        GSocketConnectable* identity =
            g_network_address_new(host, static_cast<guint16>(port > 0 ? port : 443));
        for (GTlsCertificate* ca : window->extraCas) {
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            const GTlsCertificateFlags flags = g_tls_certificate_verify(certificate, identity, ca);
            G_GNUC_END_IGNORE_DEPRECATIONS
            if (flags == 0) {
                trusted = true;
                break;
            }
        }
        g_object_unref(identity);
        if (trusted) {
            webkit_web_context_allow_tls_certificate_for_host(window->context, certificate, host);
        }
    }
    g_uri_unref(uri);
    if (!trusted) return FALSE;  // the view shows its error page
    webkit_web_view_load_uri(view, failingUri);
    return TRUE;
}

std::vector<GTlsCertificate*> LoadCertificates(const std::string& file) {
    std::vector<GTlsCertificate*> result;
    if (file.empty()) return result;
    GError* error = nullptr;
    GList* list = g_tls_certificate_list_new_from_file(file.c_str(), &error);
    if (error != nullptr) {
        std::fprintf(stderr, "Panoryx: extra CA file not used: %s\n", error->message);
        g_error_free(error);
        return result;
    }
    for (GList* item = list; item != nullptr; item = item->next) {
        result.push_back(G_TLS_CERTIFICATE(item->data));
    }
    g_list_free(list);
    return result;
}

void OnDestroy(GtkWidget*, gpointer data) {
    auto* window = static_cast<Window*>(data);
    window->window = nullptr;
    g_main_loop_quit(window->loop);
}

}  // namespace

int CPanoryxDlg::DoModal() {
    Window window;
    window.dlg = this;
    // The view's processes, started from here, inherit the mask: whatever they write for the
    // window (the provisioning file above all) is readable by its owner alone.
    window.ownMask = umask(077);
    window.loop = g_main_loop_new(nullptr, FALSE);
    window.extraCas = LoadCertificates(settings_.extraCaFile);

    window.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window.window), kWindowTitle);
    gtk_window_set_default_size(GTK_WINDOW(window.window), kWindowWidth, kWindowHeight);
    gtk_window_set_icon_name(GTK_WINDOW(window.window), "web-browser");

    // An ephemeral context: the registration leaves no cookies or cache behind.
    window.context = webkit_web_context_new_ephemeral();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_add_script(
        content,
        webkit_user_script_new(kCloseScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_register_script_message_handler(content, kCloseMessage);
    g_signal_connect(content, "script-message-received::panoryxWindowClosing",
                     G_CALLBACK(OnCloseMessage), &window);
    window.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", window.context,
                                               "user-content-manager", content, nullptr));
    g_object_unref(content);

    g_signal_connect(window.view, "decide-policy", G_CALLBACK(OnDecidePolicy), &window);
    g_signal_connect(window.view, "load-changed", G_CALLBACK(OnLoadChanged), &window);
    g_signal_connect(window.view, "close", G_CALLBACK(OnClose), &window);
    g_signal_connect(window.view, "load-failed-with-tls-errors", G_CALLBACK(OnTlsErrors), &window);
    g_signal_connect(window.context, "download-started", G_CALLBACK(OnDownloadStarted), &window);
    g_signal_connect(window.window, "destroy", G_CALLBACK(OnDestroy), &window);

    // The view fills the window's client area and follows its size; above it, hidden until a
    // file is refused, the line that says why.
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    window.refusalBar = gtk_info_bar_new();
    gtk_info_bar_set_message_type(GTK_INFO_BAR(window.refusalBar), GTK_MESSAGE_WARNING);
    gtk_info_bar_set_show_close_button(GTK_INFO_BAR(window.refusalBar), TRUE);
    window.refusalText = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(window.refusalText), TRUE);
    gtk_label_set_xalign(GTK_LABEL(window.refusalText), 0.0f);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(window.refusalBar))),
                      window.refusalText);
    g_signal_connect(window.refusalBar, "response", G_CALLBACK(OnRefusalBarResponse), nullptr);
    gtk_box_pack_start(GTK_BOX(column), window.refusalBar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(window.view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window.window), column);
    gtk_widget_show_all(window.window);
    gtk_widget_hide(window.refusalBar);

    WebKitControl control(window.view);
    m_browser.Bind(&control);
    closeWindow = [&window](int) { g_main_loop_quit(window.loop); };
    showRefusal = [&window](Refusal, const std::string& text) { ShowRefusal(&window, text); };

    m_browser.Navigate(StartAddress());
    g_main_loop_run(window.loop);

    if (window.pending != nullptr) {
        // The window closed during a download: it is given up, and leaves no partial file.
        PendingHandOff* pending = window.pending;
        if (pending->download != nullptr) {
            g_signal_handlers_disconnect_by_data(pending->download, pending);
            webkit_download_cancel(pending->download);
        }
        EndPending(pending);
    }
    if (window.limitSource != 0) g_source_remove(window.limitSource);
    closeWindow = nullptr;
    showRefusal = nullptr;
    m_browser.Bind(nullptr);
    if (window.window != nullptr) {
        g_signal_handlers_disconnect_by_data(window.window, &window);
        gtk_widget_destroy(window.window);
    }
    g_signal_handlers_disconnect_by_data(window.context, &window);
    g_object_unref(window.context);
    for (GTlsCertificate* ca : window.extraCas) g_object_unref(ca);
    g_main_loop_unref(window.loop);
    umask(window.ownMask);
    return Result();
}

namespace {

// TLS 1.0 and 1.1 are retired (RFC 8996). WebKit speaks TLS through glib-networking's GnuTLS
// backend, in its own processes, which read this variable when they first set up TLS; so it is
// set before anything starts them. A priority the administrator chose is kept, only narrowed.
void RequireCurrentTls() {
    constexpr const char* kVariable = "G_TLS_GNUTLS_PRIORITY";
    constexpr const char* kNoRetiredVersions = ":-VERS-TLS1.1:-VERS-TLS1.0";
    const char* chosen = std::getenv(kVariable);
    const std::string priority =
        std::string(chosen != nullptr && *chosen != '\0' ? chosen : "NORMAL:%COMPAT") +
        kNoRetiredVersions;
    setenv(kVariable, priority.c_str(), 1);
}

}  // namespace

bool CPanoryxApp::InitInstance() {
    RequireCurrentTls();
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "Panoryx: no display to open the registration window on\n");
        initFailed = true;
        return false;
    }
    CPanoryxDlg dlg;
    dlg.DoModal();
    return false;
}

}  // namespace panoryx
