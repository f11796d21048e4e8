// A small browser for the journey test: a WebKitGTK view that loads one address, then saves what
// it shows as a PNG and the page's title as text. It stands in for the desktop's web browser.
// Usage: page_view ADDRESS SCREENSHOT.png TITLE.txt
//        page_view --colours SCREENSHOT.png   (prints how many distinct colours the picture holds)
#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

struct View {
    std::string screenshot;
    std::string titleFile;
    int result = 1;  // stays 1 until the page was loaded, shot and its title saved
    bool failed = false;
    bool loaded = false;    // the main frame finished loading
    bool shooting = false;  // the snapshot was asked for
};

int CountColours(const char* path) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "page_view: %s is no readable PNG\n", path);
        cairo_surface_destroy(surface);
        return -1;
    }
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::set<std::uint32_t> colours;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) colours.insert(row[x] & 0xFFFFFFu);
    }
    cairo_surface_destroy(surface);
    std::printf("%dx%d %zu\n", width, height, colours.size());
    return 0;
}

void SnapshotReady(GObject* source, GAsyncResult* result, gpointer data) {
    auto* view = static_cast<View*>(data);
    GError* error = nullptr;
    cairo_surface_t* surface =
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (surface == nullptr) {
        std::fprintf(stderr, "page_view: no snapshot: %s\n", error ? error->message : "?");
        g_clear_error(&error);
    } else {
        if (cairo_surface_write_to_png(surface, view->screenshot.c_str()) == CAIRO_STATUS_SUCCESS) {
            const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(source));
            if (FILE* file = std::fopen(view->titleFile.c_str(), "w")) {
                std::fputs(title != nullptr ? title : "", file);
                std::fclose(file);
                view->result = 0;
            }
        }
        cairo_surface_destroy(surface);
    }
    gtk_main_quit();
}

// The picture is taken once the page has finished loading and its title is known: the view may
// announce the title after the load's end.
void ShootWhenReady(WebKitWebView* web, View* view) {
    const char* title = webkit_web_view_get_title(web);
    if (!view->loaded || view->shooting || title == nullptr || title[0] == '\0') return;
    view->shooting = true;
    webkit_web_view_get_snapshot(web, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 nullptr, SnapshotReady, view);
}

void LoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
    auto* view = static_cast<View*>(data);
    if (event != WEBKIT_LOAD_FINISHED || view->failed) return;
    view->loaded = true;
    ShootWhenReady(web, view);
}

void TitleChanged(GObject* web, GParamSpec*, gpointer data) {
    ShootWhenReady(WEBKIT_WEB_VIEW(web), static_cast<View*>(data));
}

gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* view = static_cast<View*>(data);
    view->failed = true;
    std::fprintf(stderr, "page_view: %s did not load: %s\n", uri, error->message);
    gtk_main_quit();
    return TRUE;
}

// A bound on the whole run, so that a page that never loads (or has no title) cannot hold the
// caller forever.
gboolean GiveUp(gpointer) {
    std::fprintf(stderr, "page_view: the page did not finish loading\n");
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--colours") == 0)
        return CountColours(argv[2]) == 0 ? 0 : 1;
    if (argc != 4) {
        std::fprintf(stderr, "usage: page_view ADDRESS SCREENSHOT.png TITLE.txt\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    View view{argv[2], argv[3]};
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
    // An ephemeral context: nothing of this run is kept on disk.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    GtkWidget* web = webkit_web_view_new_with_context(context);
    g_object_unref(context);
    gtk_container_add(GTK_CONTAINER(window), web);
    g_signal_connect(web, "load-changed", G_CALLBACK(LoadChanged), &view);
    g_signal_connect(web, "load-failed", G_CALLBACK(LoadFailed), &view);
    g_signal_connect(web, "notify::title", G_CALLBACK(TitleChanged), &view);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web), argv[1]);
    g_timeout_add_seconds(90, GiveUp, nullptr);
    gtk_main();
    gtk_widget_destroy(window);
    return view.result;
}
