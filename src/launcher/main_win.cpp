// Startiva's entry point on Windows: common controls, then the launcher's own start-up.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "launcher/startup.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR commandLine,
                   int /*show*/) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    launcher::CConfyrExeApp app(launcher::RealStartupHost(),
                                commandLine != nullptr ? commandLine : "");
    app.InitInstance();
    return app.ExitCode();
}
