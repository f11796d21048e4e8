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
    // The test and the take are one step: of two quick starts exactly one runs. Where no
    // guard can be made at all, the run goes on without one rather than never.
    const platform::InstanceLock lock = host_.AcquireInstance(kInstanceMutexName);
    if (lock == platform::kNoInstanceLock) {
        exitCode_ = kExitAlreadyRunning;
        return false;
    }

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
