// The registration window's handling of the browser's events, the same on every OS.
#include "registration_browser/panoryx_dlg.h"

#include <utility>

#include "common/kit_folder.h"
#include "common/localized_text.h"
#include "common/system_info.h"
#include "platform/download.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"

namespace panoryx {
namespace {

constexpr int kProgramFilesFolder = 3;
constexpr int kPolish = 0x15;  // its texts are code page 1250, every other one's 1252

Refusal RefusalOf(platform::DownloadFailure failure) {
    switch (failure) {
        case platform::DownloadFailure::None:
            return Refusal::None;
        case platform::DownloadFailure::TooLarge:
            return Refusal::TooLarge;
        case platform::DownloadFailure::TimedOut:
            return Refusal::TooSlow;
        case platform::DownloadFailure::LeftHttps:
            return Refusal::LeftHttps;
        default:
            return Refusal::Failed;
    }
}

std::string ThisMachineKitFolder() {
    common::SystemInfo system;
    std::string programFiles;
    // A store without "ProgramFilesDir" gets the kit's documented default for files the kit
    // writes, not the root of the current drive, where neither Tidral nor a writable kit folder
    // would be found. That default is the user's own on Linux and may not exist yet.
    if (!system.GetSpecialFolder(kProgramFilesFolder, &programFiles) || programFiles.empty()) {
        programFiles = platform::DefaultWritableProgramFilesDir();
        const std::string folder = common::KitFolder(programFiles, platform::PathSeparator());
        platform::MakeFolders(folder);
        return folder;
    }
    return common::KitFolder(programFiles, platform::PathSeparator());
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
        options.keepHttps = true;
        download_ = [options](const std::string& url, const std::string& path,
                              std::chrono::milliseconds timeLeft) {
            platform::DownloadOptions bounded = options;
            bounded.waits.total = timeLeft;
            platform::DownloadFailure failure = platform::DownloadFailure::Other;
            platform::DownloadToFile(url, path, bounded, &failure);
            return RefusalOf(failure);
        };
    }
}

void CPanoryxDlg::EndDialog(int result) {
    result_ = result;
    if (closeWindow) closeWindow(result);
}

int RefusalTextId(Refusal why) {
    switch (why) {
        case Refusal::TooLarge:
            return 301;
        case Refusal::TooSlow:
            return 311;
        case Refusal::LeftHttps:
            return 321;
        case Refusal::Failed:
            return 331;
        default:
            return 0;
    }
}

std::string RefusalMessage(Refusal why, int primaryLanguage) {
    const int id = RefusalTextId(why);
    if (id == 0) return std::string();
    return platform::ToDisplayText(common::LoadLocalizedText(id, primaryLanguage),
                                   primaryLanguage == kPolish ? 1250 : 1252);
}

bool CPanoryxDlg::OnBeforeNavigate(const std::string& address, bool topLevel, bool redirect) {
    const bool provisioning = IsProvisioningAddress(address);
    // A redirect may lead anywhere before the browser knows what the answer is: every hop of an
    // https registration stays on https, so no request of a take-over goes out in clear.
    if ((redirect || provisioning) && !KeepsTransportSecurity(StartAddress(), address)) {
        if (provisioning || awaitingDownload_) {
            awaitingDownload_ = false;
            Refuse(Refusal::LeftHttps);
        }
        return false;
    }
    // A frame's navigation says nothing of what the top-level window downloads.
    if (!topLevel) return true;
    m_szLastUrl = address;
    // The click: a new navigation, not the server's redirect of the one under way.
    if (!redirect) click_ = std::chrono::steady_clock::now();
    awaitingDownload_ = provisioning;
    return true;
}

void CPanoryxDlg::OnNavigationEnded() {
    awaitingDownload_ = false;
}

std::chrono::milliseconds CPanoryxDlg::TimeLeft() const {
    const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - click_);
    return std::chrono::milliseconds(kProvisioningTimeLimitSeconds * 1000) - used;
}

bool CPanoryxDlg::OnTimeLimit() {
    if (!awaitingDownload_) return false;
    awaitingDownload_ = false;
    Refuse(Refusal::TooSlow);
    return true;
}

void CPanoryxDlg::Refuse(Refusal why) {
    if (why == Refusal::None) return;
    const std::string text = RefusalMessage(why, common::UserPrimaryLanguage());
    if (showRefusal) showRefusal(why, text);
}

DownloadPlan CPanoryxDlg::PlanFileDownload() const {
    return PlanFileDownloadOf(m_szLastUrl);
}

DownloadPlan CPanoryxDlg::PlanFileDownloadOf(const std::string& address) const {
    return PlanDownload(address, kitFolder_, platform::PathSeparator());
}

void CPanoryxDlg::HandOff(const DownloadPlan& plan) {
    Refusal why = Refusal::None;
    const HandoffResult result =
        RunHandoff(plan, kitFolder_, platform::PathSeparator(), download_, TimeLeft(), &why);
    if (why != Refusal::None) {
        Refuse(why);
    } else if (result == HandoffResult::CloseWindow) {
        EndDialog(kResultOk);
    }
}

void CPanoryxDlg::HandOffDownloaded(const DownloadPlan& plan) {
    if (HandOverFile(plan, kitFolder_, platform::PathSeparator()) == HandoffResult::CloseWindow) {
        EndDialog(kResultOk);
    }
}

void CPanoryxDlg::OnFileDownload(bool activeDocument, bool* cancel) {
    // The navigation has become a download or a page: it is no longer awaited.
    awaitingDownload_ = false;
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
