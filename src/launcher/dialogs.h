// The launcher's windows: the hidden main dialog, the wait window, the failure window, About.
#pragma once

#include <memory>
#include <string>

#include "launcher/launch_sequence.h"

namespace launcher {

// Resource identifiers shared by the templates and the window code.
constexpr int kTemplateAbout = 100;
constexpr int kTemplateLaunch = 120;  // main dialog and wait window
constexpr int kTemplateFailure = 129;
constexpr int kIconLauncher = 9;
constexpr int kControlFailureText = 1001;
constexpr int kControlWaitText = 1002;
constexpr unsigned kSysCommandAbout = 0x0010;     // About item; 0x0010..0x001F open the box
constexpr unsigned kMessageStartLaunch = 0x0401;  // WM_USER + 1

// Icon resource 9 of the program, for the main dialog (null where the OS has none).
void* LoadLauncherIcon();

// The "please wait" window (template 120), modeless; texts are display texts.
class CModelessDlg {
  public:
    CModelessDlg(std::string message, std::string caption, void* parent);
    ~CModelessDlg();
    CModelessDlg(const CModelessDlg&) = delete;
    CModelessDlg& operator=(const CModelessDlg&) = delete;

    bool Create();   // creates and shows it, centred on the screen
    void Repaint();  // draws what is invalid at once
    void DestroyWindow();

    std::string m_strMessage;  // text of control 1002
    std::string m_strCaption;  // window title

  private:
    void* parent_;
    void* window_ = nullptr;
};

// The failure window (template 129), modal; OK ends it.
class COkDlg {
  public:
    static constexpr const char* kClassName = "COkDlg";  // run-time class name

    COkDlg(std::string message, int language, void* parent);
    int DoModal();
    // Title: text group 220 of the language, as display text (empty but in French).
    std::string Caption() const;

    std::string m_strMessage;  // text of control 1001, display text
    int m_nLanguage;           // primary language identifier

  private:
    void* parent_;
};

// The About box (template 100), modal; OK ends it.
class CAboutDlg {
  public:
    explicit CAboutDlg(void* parent = nullptr) : parent_(parent) {}
    int DoModal();

  private:
    [[maybe_unused]] void* parent_;  // the Win32 box's owner; the GTK one has none
};

// The main dialog (template 120): shown for an instant, hidden by the launch sequence, ended by
// the Enter key the sequence posts. Its window operations serve the launch sequence.
class CConfyrExeDlg : public LauncherWindows {
  public:
    explicit CConfyrExeDlg(LauncherSystem& system, LaunchWaits waits = {});
    ~CConfyrExeDlg() override;

    int DoModal();
    // WM_USER + 1: the launch sequence.
    void OnStartLaunch();
    // The About menu text (group 101) as display text; empty: no menu item.
    std::string AboutMenuText() const;

    void HideMainDialog() override;
    void ShowWaitWindow(const std::string& message, const std::string& caption) override;
    void RepaintWaitWindow() override;
    void DestroyWaitWindow() override;
    void ShowFailure(const std::string& message, int language) override;
    void OpenAddress(const std::string& address) override;
    void EndMainDialog() override;

    bool m_bFirstShow = true;           // until the first show of the window
    std::string m_szDeviceId;           // -D value, empty when absent
    int m_nLanguage = 0;                // primary language identifier, 0..0x3FF
    std::string m_szPage;               // -S value, empty when absent
    bool m_bUseAddressLibrary = false;  // -I given
    void* m_hIcon = nullptr;            // icon resource 9

    void* window() const { return window_; }
    void set_window(void* window) { window_ = window; }

  private:
    LauncherSystem& system_;
    LaunchWaits waits_;
    void* window_ = nullptr;
    std::unique_ptr<CModelessDlg> waitWindow_;
    std::unique_ptr<LaunchSequence> sequence_;  // lives as long as the dialog (Locarn stays)
};

}  // namespace launcher
