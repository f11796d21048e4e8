// The registration window: its hosted browser, the browser's events, and the application object.
#pragma once

#include <functional>
#include <string>

#include "registration_browser/provisioning.h"
#include "registration_browser/settings.h"

namespace panoryx {

// Resource identifiers shared by the window code and the resource script.
constexpr int kDialogTemplate = 102;
constexpr int kIconResource = 128;
constexpr int kBrowserControl = 1000;
constexpr int kResultOk = 1;  // as IDOK
constexpr const char* kWindowTitle = "Procesie rejestracji";

// What the per-OS window code offers of its browser control.
class BrowserControl {
  public:
    virtual ~BrowserControl() = default;
    virtual void Navigate(const std::string& address) = 0;
};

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
    void OnBeforeNavigate(const std::string& address);
    // Takes a provisioning download over (cancel set, file fetched, Tidral called, the window
    // closed when the file is there); leaves any other download to the browser.
    void OnFileDownload(bool activeDocument, bool* cancel);
    void OnWindowClosing(bool isChildWindow, bool* cancel);

    // The two halves of OnFileDownload, for a browser that must see its download cancelled
    // before the hand-off can run: the decision, then the hand-off of a taken-over download.
    DownloadPlan PlanFileDownload() const;
    void HandOff(const DownloadPlan& plan);
    // The hand-off of a file that the browser itself has already put at the plan's target.
    void HandOffDownloaded(const DownloadPlan& plan);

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

    const RegistrationSettings& Settings() const { return settings_; }

  private:
    std::string kitFolder_;
    RegistrationSettings settings_;
    Downloader download_;
    int result_ = 0;
};

class CPanoryxApp {
  public:
    // Initialises the toolkit, runs the window modally, and answers false: the program ends when
    // the window has closed.
    bool InitInstance();

    bool initFailed = false;  // the toolkit could not start (no display): no window was shown
};

}  // namespace panoryx
