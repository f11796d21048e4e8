// The real start-up host: SystemInfo, the platform's single-instance guard, the real dialog.
#include "common/localized_text.h"
#include "common/system_info.h"
#include "launcher/startup.h"

namespace launcher {
namespace {

// Holds no state of its own: the instance lock passes through to the caller, who must keep it and
// hand it back to ReleaseInstance.
class SystemStartupHost : public StartupHost {
  public:
    int OsFamily() override {
        common::SystemInfo info;
        return info.osFamily;
    }
    platform::InstanceLock AcquireInstance(const char* name) override {
        return platform::AcquireInstanceGuard(name);
    }
    void ReleaseInstance(platform::InstanceLock lock) override {
        platform::ReleaseInstanceGuard(lock);
    }
    int UserLanguage() override { return common::UserPrimaryLanguage(); }
    // The qualifier is needed: unqualified, the name would find this member first and call itself
    // without end.
    void* LoadLauncherIcon() override { return launcher::LoadLauncherIcon(); }
    LauncherSystem& System() override { return RealLauncherSystem(); }
    void RunMainDialog(CConfyrExeDlg& dialog) override { dialog.DoModal(); }
};

}  // namespace

StartupHost& RealStartupHost() {
    // Built at the first call and shared by every later one, so the returned reference stays valid
    // until static destruction at exit.
    static SystemStartupHost host;
    return host;
}

}  // namespace launcher
