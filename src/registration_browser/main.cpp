// Entry point of Panoryx: the application object runs the registration window.
#include "registration_browser/panoryx_dlg.h"

int main() {
    panoryx::CPanoryxApp app;
    // InitInstance answers false once the window has closed: nothing else is left to run.
    app.InitInstance();
    return app.initFailed ? 1 : 0;
}
