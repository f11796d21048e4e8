// Start-up of the launcher: family refusal, single instance, options, the main dialog.
#pragma once

#include <string>

#include "common/kit_names.h"
#include "launcher/dialogs.h"
#include "platform/single_instance.h"

namespace launcher {

// Held from before the dialog runs until it has ended; a second start that finds it ends.
constexpr const char* kInstanceMutexName = common::kLauncherInstanceName;

// Exit codes of the launcher.
constexpr int kExitRan = 0;             // the main dialog ran
constexpr int kExitUnsupportedOs = 1;   // Win32s or Windows NT 3.51/4.0
constexpr int kExitNoDisplay = 2;       // Linux: no display to open the windows on
constexpr int kExitAlreadyRunning = 3;  // another instance holds the guard

// What start-up asks of the system; tests hand in fakes.
class StartupHost {
  public:
    virtual ~StartupHost() = default;
    virtual int OsFamily() = 0;
    virtual platform::InstanceLock AcquireInstance(const char* name) = 0;
    virtual void ReleaseInstance(platform::InstanceLock lock) = 0;
    virtual int UserLanguage() = 0;
    virtual void* LoadLauncherIcon() = 0;
    virtual LauncherSystem& System() = 0;
    virtual void RunMainDialog(CConfyrExeDlg& dialog) = 0;
};

// The real host: SystemInfo, the platform guard, the user's language, the real dialog.
StartupHost& RealStartupHost();

class CConfyrExeApp {
  public:
    // `commandLine` is the text after the program name.
    CConfyrExeApp(StartupHost& host, std::string commandLine, LaunchWaits waits = {})
        : host_(host), commandLine_(std::move(commandLine)), waits_(waits) {}

    // Runs the whole program; always false, so that the program ends when it returns.
    bool InitInstance();
    int ExitCode() const { return exitCode_; }

  private:
    StartupHost& host_;
    std::string commandLine_;
    LaunchWaits waits_;
    int exitCode_ = kExitRan;
};

}  // namespace launcher
