// The window driver with GTK: a timer on the main loop the launcher's windows run on, which
// reads the wait and failure windows by their widget names and clicks OK.
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

#include "window_driver.h"

namespace launcher_test {
namespace {

// Searches depth first, starting with the root itself, and returns the first widget with that
// name, or nullptr when there is none.
GtkWidget* FindNamed(GtkWidget* root, const char* name) {
    if (g_strcmp0(gtk_widget_get_name(root), name) == 0) return root;
    if (!GTK_IS_CONTAINER(root)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    GtkWidget* found = nullptr;
    // The loop ends on the first match instead of returning, so the list is still freed below.
    // Only the list belongs to this function; the widgets stay with their container.
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
        found = FindNamed(GTK_WIDGET(child->data), name);
    }
    g_list_free(children);
    return found;
}

std::string LabelText(GtkWidget* label) {
    return label != nullptr && GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

}  // namespace

struct WindowDriver::State {
    guint timer = 0;
    std::vector<SeenWindow> seen;
    // These pointers are only compared, never followed, so an entry may outlast its window.
    std::vector<GtkWidget*> known;

    // Runs on the thread of the main loop, the same one that calls Stop in the tests, so the lists
    // need no lock.
    static gboolean Tick(gpointer data) {
        auto* state = static_cast<State*>(data);
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item != nullptr; item = item->next) {
            GtkWidget* window = GTK_WIDGET(item->data);
            if (!gtk_widget_get_visible(window)) continue;
            GtkWidget* failureText = FindNamed(window, "1001");
            GtkWidget* waitText = FindNamed(window, "1002");
            if (failureText == nullptr && waitText == nullptr) continue;
            bool isNew = true;
            for (GtkWidget* k : state->known) isNew = isNew && k != window;
            if (isNew) {
                state->known.push_back(window);
                const char* title = gtk_window_get_title(GTK_WINDOW(window));
                // A window holding both controls counts as a failure. GTK returns a null title
                // when none was set, which must not reach std::string.
                state->seen.push_back({failureText != nullptr ? "failure" : "wait",
                                       title != nullptr ? title : "",
                                       LabelText(failureText != nullptr ? failureText : waitText)});
            }
            // This stands outside the isNew branch, so OK is clicked again on each tick while the
            // failure window stays visible.
            if (failureText != nullptr) {
                GtkWidget* ok = FindNamed(window, "1");
                if (ok != nullptr) gtk_button_clicked(GTK_BUTTON(ok));
            }
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
    }
};

WindowDriver::WindowDriver(platform::ProgramHandle /*program*/)
    : state_(std::make_unique<State>()) {
    // The timer holds a bare pointer to the state, so it has to be removed before the state is
    // freed; the destructor does this through Stop. The program argument is ignored because GTK
    // lists only this process's windows.
    state_->timer = g_timeout_add(10, State::Tick, state_.get());
}

WindowDriver::~WindowDriver() {
    Stop();
}

std::vector<SeenWindow> WindowDriver::Stop() {
    // Clearing the id lets Stop run twice, as it does when a test calls it before the destructor.
    // GTK's main loop library complains about removing a source that is already gone.
    if (state_->timer != 0) {
        g_source_remove(state_->timer);
        state_->timer = 0;
    }
    return state_->seen;
}

void InstallAddressRecorder(const std::string& recorderDir, const std::string& logPath) {
    // xdg-open hands the address to $BROWSER when no desktop environment claims it.
    const std::filesystem::path script = std::filesystem::path(recorderDir) / "record-address";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it can be run. Its printf adds no newline, so the log holds exactly the address, and each
    // call replaces the previous one.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"$TEST_ADDRESS_LOG\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    platform::SetEnvironmentValue("BROWSER", script.c_str());
    platform::SetEnvironmentValue("TEST_ADDRESS_LOG", logPath.c_str());
    // With a desktop named here, xdg-open would choose that desktop's own opener over $BROWSER.
    platform::SetEnvironmentValue("XDG_CURRENT_DESKTOP", nullptr);
    platform::SetEnvironmentValue("DE", nullptr);
}

void RemoveAddressRecorder() {
    platform::SetEnvironmentValue("BROWSER", nullptr);
    platform::SetEnvironmentValue("TEST_ADDRESS_LOG", nullptr);
}

bool DriverSeesOtherPrograms() {
    return false;
}

bool WindowsAvailable() {
    // Unlike gtk_init, which ends the program when there is no display, this returns false, so
    // tests can skip.
    return gtk_init_check(nullptr, nullptr);
}

}  // namespace launcher_test
