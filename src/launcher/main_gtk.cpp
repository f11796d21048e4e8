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
    if (!gtk_init_check(&argc, &argv)) return 2;
    launcher::CConfyrExeApp app(launcher::RealStartupHost(), commandLine);
    app.InitInstance();
    return app.ExitCode();
}
