// The registration window: its hosted browser, the browser's events, and the application object.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "registration_browser/provisioning.h"
#include "registration_browser/settings.h"

namespace panoryx {

// Resource identifiers shared by the window code and the resource script.
constexpr int kDialogTemplate = 102;
constexpr int kIconResource = 128;
constexpr int kBrowserControl = 1000;
// The line above the browser that tells the user why a provisioning file was refused; created
// by the window code, hidden until then.
constexpr int kRefusalText = 1001;
constexpr int kResultOk = 1;  // as IDOK
constexpr const char* kWindowTitle = "Procesie rejestracji";

// What the per-OS window code offers of its browser control.
class BrowserControl {
  public:
    virtual ~BrowserControl() = default;
    virtual void Navigate(const std::string& address) = 0;
};

// The first text of each group of eight (one per language, see common::LoadLocalizedText)
// that tells the user why a provisioning file was refused.
int RefusalTextId(Refusal why);
// That text in the language `primaryLanguage`, as this OS's windows display it; empty for
// Refusal::None.
std::string RefusalMessage(Refusal why, int primaryLanguage);

// Wrapper of the hosted browser control 1000 (the WebBrowser control on Windows, a WebKit view
// on Linux), bound by the window code when it has created the control.
class CExplorer1 {
  public:
    static constexpr const char* kRuntimeClassName = "CExplorer1";

    void Bind(BrowserControl* control) { control_ = control; }
    // Navigate (dispatch id 104) with four empty variants; its outcome is not looked at.
    void Navigate(const std::string& address) {
        if (control_ != nullptr) control_->Navigate(address);
    }

  private:
    BrowserControl* control_ = nullptr;  // owned by the window code
};

class CPanoryxDlg {
  public:
    enum { IDD = kDialogTemplate };

    // The real kit folder and settings of this machine.
    CPanoryxDlg();
    // Tests: a given kit folder and settings, and the download to use.
    CPanoryxDlg(std::string kitFolder, RegistrationSettings settings, Downloader download);
    CPanoryxDlg(const CPanoryxDlg&) = delete;
    CPanoryxDlg& operator=(const CPanoryxDlg&) = delete;

    // Runs the window until it closes (per-OS window code); the result is kResultOk when the
    // window closed itself, 0 when the user closed it.
    int DoModal();

    // Events of the browser control.
    //
    // A navigation of the top-level window (`topLevel`) or of a frame in it; `redirect` when
    // the server sent the browser there. Only the top-level window's navigations are counted:
    // the last one is the address a later download is taken for when the browser does not
    // name the download's own (the Windows control's FileDownload event names none), and one
    // to a provisioning address starts the time limit (the click). False when the navigation
    // must not go on: once the registration runs over https, a redirect hop to anything else,
    // or a navigation to a provisioning address that is not https, would send a request of the
    // take-over in clear; the window then shows why.
    bool OnBeforeNavigate(const std::string& address, bool topLevel = true, bool redirect = false);
    // Takes a provisioning download over (cancel set, file fetched, Tidral called, the window
    // closed when the file is there); leaves any other download to the browser.
    void OnFileDownload(bool activeDocument, bool* cancel);
    void OnWindowClosing(bool isChildWindow, bool* cancel);
    // The top-level window's navigation has become a page or a download: it is no longer
    // awaited (the time limit of a download still counts from the click).
    void OnNavigationEnded();

    // The two halves of OnFileDownload, for a browser that must see its download cancelled
    // before the hand-off can run: the decision, then the hand-off of a taken-over download.
    // Without an address, the decision is taken for the last top-level navigation.
    DownloadPlan PlanFileDownload() const;
    // The decision for a download whose own address the browser gives.
    DownloadPlan PlanFileDownloadOf(const std::string& address) const;
    void HandOff(const DownloadPlan& plan);
    // The hand-off of a file that the browser itself has already put at the plan's target.
    void HandOffDownloaded(const DownloadPlan& plan);

    // The time limit of a take-over, counted from the last top-level navigation to a
    // provisioning address. AwaitingDownload: that navigation has not yet become a download or
    // a page, so the window code must end it when TimeLeft runs out (then OnTimeLimit).
    bool AwaitingDownload() const { return awaitingDownload_; }
    std::chrono::milliseconds TimeLeft() const;
    // The time limit has passed: true (and the refusal shown) when a navigation was still
    // awaited, which the window code then stops.
    bool OnTimeLimit();
    // Tells the user why a provisioning file was refused, through showRefusal.
    void Refuse(Refusal why);

    const std::string& KitFolder() const { return kitFolder_; }
    std::string StartAddress() const { return panoryx::StartAddress(settings_.host); }
    // Set by EndDialog; 0 while the window runs.
    int Result() const { return result_; }

    CExplorer1 m_browser;
    // The whole announced address, as 8-bit text. Kept whole rather than cut at 255 characters:
    // a cut address would fetch another file than the page asked for.
    std::string m_szLastUrl;
    void* m_hIcon = nullptr;  // icon resource 128, owned by the window code

    // Ends the window with `result`: recorded, and the window code told to close the window.
    void EndDialog(int result);
    // Set by the window code while the window runs.
    std::function<void(int result)> closeWindow;
    // Set by the window code: shows `text` (why, in the user's language) in the window, which
    // stays usable.
    std::function<void(Refusal why, const std::string& text)> showRefusal;

    const RegistrationSettings& Settings() const { return settings_; }

  private:
    std::string kitFolder_;
    RegistrationSettings settings_;
    Downloader download_;
    int result_ = 0;
    std::chrono::steady_clock::time_point click_ = std::chrono::steady_clock::now();
    bool awaitingDownload_ = false;
};

class CPanoryxApp {
  public:
    // Initialises the toolkit, runs the window modally, and answers false: the program ends when
    // the window has closed.
    bool InitInstance();

    bool initFailed = false;  // the toolkit could not start (no display): no window was shown
};

}  // namespace panoryx
