// CConfyrExeApp::InitInstance: the launcher from its start to its end.
#include "launcher/startup.h"

#include "launcher/command_line.h"

namespace launcher {

bool CConfyrExeApp::InitInstance() {
    // Unsupported families end before the single-instance test, without a word.
    const int family = host_.OsFamily();
    if (family == 1 || family == 5) {
        exitCode_ = kExitUnsupportedOs;
        return false;
    }
    if (host_.InstanceRunning(kInstanceMutexName)) {
        exitCode_ = kExitAlreadyRunning;
        return false;
    }
    // Not looked at when it fails: the run goes on, releasing nothing is harmless.
    const platform::InstanceLock lock = host_.AcquireInstance(kInstanceMutexName);

    const LauncherOptions options = ParseCommandLine(commandLine_);
    {
        CConfyrExeDlg dialog(host_.System(), waits_);
        dialog.m_hIcon = host_.LoadLauncherIcon();
        dialog.m_bUseAddressLibrary = options.useAddressLibrary;
        dialog.m_szDeviceId = options.deviceId;
        dialog.m_nLanguage = ChooseLanguage(options.language, host_.UserLanguage());
        dialog.m_szPage = options.page;
        host_.RunMainDialog(dialog);
        host_.ReleaseInstance(lock);
    }
    exitCode_ = kExitRan;
    return false;
}

}  // namespace launcher
