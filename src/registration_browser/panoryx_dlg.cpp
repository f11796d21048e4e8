// The registration window's handling of the browser's events, the same on every OS.
#include "registration_browser/panoryx_dlg.h"

#include <utility>

#include "common/system_info.h"
#include "platform/download.h"
#include "platform/paths.h"

namespace panoryx {
namespace {

constexpr int kProgramFilesFolder = 3;

std::string ThisMachineKitFolder() {
    common::SystemInfo system;
    std::string programFiles;
    // A store without "ProgramFilesDir" gets the kit's documented default for files the kit
    // writes, not the root of the current drive, where neither Tidral nor a writable kit folder
    // would be found. That default is the user's own on Linux and may not exist yet.
    if (!system.GetSpecialFolder(kProgramFilesFolder, &programFiles) || programFiles.empty()) {
        programFiles = platform::DefaultWritableProgramFilesDir();
        const std::string folder = panoryx::KitFolder(programFiles, platform::PathSeparator());
        platform::MakeFolders(folder);
        return folder;
    }
    return panoryx::KitFolder(programFiles, platform::PathSeparator());
}

}  // namespace

CPanoryxDlg::CPanoryxDlg()
    : CPanoryxDlg(ThisMachineKitFolder(), ReadRegistrationSettings(), nullptr) {}

CPanoryxDlg::CPanoryxDlg(std::string kitFolder, RegistrationSettings settings, Downloader download)
    : kitFolder_(std::move(kitFolder)),
      settings_(std::move(settings)),
      download_(std::move(download)) {
    if (!download_) {
        platform::DownloadOptions options;
        options.extraCaFile = settings_.extraCaFile;
        options.maxBytes = kMaxProvisioningBytes;
        options.waits.total = std::chrono::seconds(kProvisioningTimeLimitSeconds);
        options.keepHttps = true;
        download_ = [options](const std::string& url, const std::string& path) {
            return platform::DownloadToFile(url, path, options);
        };
    }
}

void CPanoryxDlg::EndDialog(int result) {
    result_ = result;
    if (closeWindow) closeWindow(result);
}

void CPanoryxDlg::OnBeforeNavigate(const std::string& address) {
    m_szLastUrl = address;
}

DownloadPlan CPanoryxDlg::PlanFileDownload() const {
    return PlanDownload(m_szLastUrl, kitFolder_, platform::PathSeparator());
}

void CPanoryxDlg::HandOff(const DownloadPlan& plan) {
    if (RunHandoff(plan, kitFolder_, platform::PathSeparator(), download_) ==
        HandoffResult::CloseWindow) {
        EndDialog(kResultOk);
    }
}

void CPanoryxDlg::HandOffDownloaded(const DownloadPlan& plan) {
    if (HandOverFile(plan, kitFolder_, platform::PathSeparator()) == HandoffResult::CloseWindow) {
        EndDialog(kResultOk);
    }
}

void CPanoryxDlg::OnFileDownload(bool activeDocument, bool* cancel) {
    // A page the control shows itself is no provisioning file, whatever its address.
    if (activeDocument) return;
    const DownloadPlan plan = PlanFileDownload();
    if (!plan.takeOver) return;  // the browser downloads it in its usual way
    *cancel = true;
    HandOff(plan);
}

void CPanoryxDlg::OnWindowClosing(bool /*isChildWindow*/, bool* /*cancel*/) {
    EndDialog(kResultOk);
}

}  // namespace panoryx
