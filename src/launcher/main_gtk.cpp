// Startiva's entry point on Linux: GTK start-up, then the launcher's own start-up.
#include <gtk/gtk.h>

#include <string>

#include "launcher/startup.h"

int main(int argc, char** argv) {
    // The Windows launcher reads one command-line text split at blanks; rebuild it so both
    // read options alike.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    if (!gtk_init_check(&argc, &argv)) {
        // Started from a terminal or a service without a desktop session: say why nothing
        // shows, rather than end in silence.
        // The display asked for: a --display option, else the session's variables.
        const char* display = gdk_get_display_arg_name();
        for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
            if (display == nullptr || display[0] == '\0') display = g_getenv(variable);
        }
        if (display != nullptr && display[0] != '\0') {
            g_printerr(
                "Startiva: cannot open the display \"%s\"; it needs a desktop session "
                "to show its windows.\n",
                display);
        } else {
            g_printerr(
                "Startiva: no display (DISPLAY and WAYLAND_DISPLAY are not set); it needs "
                "a desktop session to show its windows.\n");
        }
        return launcher::kExitNoDisplay;
    }
    launcher::CConfyrExeApp app(launcher::RealStartupHost(), commandLine);
    app.InitInstance();
    return app.ExitCode();
}
