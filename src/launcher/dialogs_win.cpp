// The launcher's windows on Windows: plain Win32 dialogs from the templates of startiva.rc.
#include <windows.h>

#include "launcher/dialogs.h"
#include "platform/shell_open.h"

namespace launcher {
namespace {

// Shows the launcher's four kinds of window and turns their messages into calls on the objects
// behind them. Each DoModal or Create hands its template to Windows. The main, wait and failure
// dialogs also pass their object's pointer, which arrives as lParam of WM_INITDIALOG. The main
// dialog posts itself a start message on its first show, runs the launch from that message, and
// ends through its own Enter handling. The wait window is modeless and is painted on demand,
// because its thread pumps no messages meanwhile.
HINSTANCE Instance() {
    return GetModuleHandleA(nullptr);
}

// Null until WM_INITDIALOG has stored the pointer. Windows sends some messages, such as
// WM_SETFONT, before that, so callers must test the result.
template <typename T>
T* Self(HWND window) {
    return reinterpret_cast<T*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// Halves the space left over on each axis and leaves size and stacking order alone. On a 1920 by
// 1080 desktop a 400 by 200 window goes to x = 760, y = 440.
void CentreOnDesktop(HWND window) {
    RECT own = {};
    RECT desktop = {};
    GetWindowRect(window, &own);
    GetWindowRect(GetDesktopWindow(), &desktop);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    SetWindowPos(window, nullptr, desktop.left + (desktop.right - desktop.left - width) / 2,
                 desktop.top + (desktop.bottom - desktop.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK WaitProc(HWND window, UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;  // commands, control 1002's too, are ignored
    auto* self = reinterpret_cast<CModelessDlg*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
    SetWindowTextA(window, self->m_strCaption.c_str());
    SetDlgItemTextA(window, kControlWaitText, self->m_strMessage.c_str());
    CentreOnDesktop(window);
    return TRUE;
}

INT_PTR CALLBACK OkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* self = reinterpret_cast<COkDlg*>(lParam);
            SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
            SetWindowTextA(window, self->Caption().c_str());
            SetDlgItemTextA(window, kControlFailureText, self->m_strMessage.c_str());
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                // EndDialog makes DialogBoxParamA return this identifier, so DoModal yields IDOK
                // or IDCANCEL. Escape and the close box arrive as IDCANCEL.
                EndDialog(window, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

// Needs no object, because the template supplies everything shown. That is why CAboutDlg::DoModal
// passes 0 as the parameter.
INT_PTR CALLBACK AboutProc(HWND window, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(window, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

void PaintMinimised(HWND window, HICON icon) {
    PAINTSTRUCT paint;
    // BeginPaint validates the update region. Without it, and the matching EndPaint, Windows would
    // keep sending WM_PAINT.
    HDC dc = BeginPaint(window, &paint);
    SendMessageA(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(window, &client);
    // Adding 1 before halving rounds an odd remainder up: a 35-pixel client with a 32-pixel icon
    // gives (3 + 1) / 2 = 2, and a 36-pixel one gives 5 / 2 = 2.
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, icon);
    EndPaint(window, &paint);
}

INT_PTR CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CConfyrExeDlg* self = Self<CConfyrExeDlg>(window);
    switch (message) {
        case WM_INITDIALOG: {
            // The stored pointer is still null here, so the object comes from lParam. The window
            // handle must be set now, since HideMainDialog, OpenAddress and EndMainDialog all work
            // through it.
            self = reinterpret_cast<CConfyrExeDlg*>(lParam);
            SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
            self->set_window(window);
            HMENU systemMenu = GetSystemMenu(window, FALSE);
            const std::string about = self->AboutMenuText();
            // An empty text leaves the system menu as it is, without even the separator.
            if (systemMenu != nullptr && !about.empty()) {
                AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
                AppendMenuA(systemMenu, MF_STRING, kSysCommandAbout, about.c_str());
            }
            HICON icon = static_cast<HICON>(self->m_hIcon);
            SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
            SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
            return TRUE;
        }
        case WM_SHOWWINDOW:
            // Posted, so it runs after the default processing; the show/hide flag is not read.
            if (self != nullptr && self->m_bFirstShow) {
                // Cleared before posting, because hiding the dialog at the start of the launch
                // sends WM_SHOWWINDOW again and would otherwise start a second launch.
                self->m_bFirstShow = false;
                PostMessageA(window, kMessageStartLaunch, 0, 0);
            }
            return FALSE;
        case kMessageStartLaunch:
            if (self != nullptr) self->OnStartLaunch();
            return TRUE;
        case WM_SYSCOMMAND: {
            const unsigned command = LOWORD(wParam);
            // Windows uses the low four bits of a system command itself, so the whole range 0x0010
            // to 0x001F counts as one command: 0x0013 opens the About window just as 0x0010 does.
            // Other commands, such as move and close, return FALSE and get their default handling.
            if (command >= 0x0010 && command <= 0x001F) {
                CAboutDlg about(window);
                about.DoModal();
                return TRUE;
            }
            return FALSE;
        }
        case WM_PAINT:
            if (self != nullptr && IsIconic(window)) {
                PaintMinimised(window, static_cast<HICON>(self->m_hIcon));
                return TRUE;
            }
            return FALSE;
        case WM_QUERYDRAGICON:
            // One of the messages whose dialog-procedure result is the answer itself.
            return reinterpret_cast<INT_PTR>(self != nullptr ? self->m_hIcon : nullptr);
        case WM_COMMAND:
            // The Enter key the launch sequence posts arrives here as IDOK.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(window, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default:
            (void)lParam;
            return FALSE;
    }
}

}  // namespace

// LoadIconA returns a shared icon, which must not be destroyed by whoever receives it.
void* LoadLauncherIcon() {
    return LoadIconA(Instance(), MAKEINTRESOURCEA(kIconLauncher));
}

// WaitProc handles WM_INITDIALOG inside CreateDialogParamA, so the texts and position are set
// before the window is shown. window_ has to be stored before Repaint, which does nothing on a
// null handle.
bool CModelessDlg::Create() {
    HWND window =
        CreateDialogParamA(Instance(), MAKEINTRESOURCEA(kTemplateLaunch),
                           static_cast<HWND>(parent_), WaitProc, reinterpret_cast<LPARAM>(this));
    if (window == nullptr) return false;
    window_ = window;
    ShowWindow(window, SW_SHOW);
    Repaint();
    return true;
}

void CModelessDlg::Repaint() {
    if (window_ == nullptr) return;
    // Only what is invalid, the static text's too, painted now: the thread pumps no messages
    // while it waits for the detection.
    RedrawWindow(static_cast<HWND>(window_), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// Clearing the handle turns a second call, or a later Repaint, into a no-op. Windows lets only the
// thread that created a window destroy it.
void CModelessDlg::DestroyWindow() {
    if (window_ == nullptr) return;
    ::DestroyWindow(static_cast<HWND>(window_));
    window_ = nullptr;
}

int COkDlg::DoModal() {
    return static_cast<int>(DialogBoxParamA(Instance(), MAKEINTRESOURCEA(kTemplateFailure),
                                            static_cast<HWND>(parent_), OkProc,
                                            reinterpret_cast<LPARAM>(this)));
}

int CAboutDlg::DoModal() {
    return static_cast<int>(DialogBoxParamA(Instance(), MAKEINTRESOURCEA(kTemplateAbout),
                                            static_cast<HWND>(parent_), AboutProc, 0));
}

int CConfyrExeDlg::DoModal() {
    const INT_PTR result = DialogBoxParamA(Instance(), MAKEINTRESOURCEA(kTemplateLaunch), nullptr,
                                           MainProc, reinterpret_cast<LPARAM>(this));
    // The window is gone once DialogBoxParamA returns. Dropping the handle makes later hide and
    // end requests do nothing instead of reaching a dead window.
    set_window(nullptr);
    return static_cast<int>(result);
}

void CConfyrExeDlg::HideMainDialog() {
    if (window() != nullptr) ShowWindow(static_cast<HWND>(window()), SW_HIDE);
}

void CConfyrExeDlg::OpenAddress(const std::string& address) {
    platform::OpenWithDefaultHandler(address, window());
}

void CConfyrExeDlg::EndMainDialog() {
    // The dialog's own Enter handling ends it, as if OK had been pressed.
    if (window() != nullptr) PostMessageA(static_cast<HWND>(window()), WM_KEYDOWN, VK_RETURN, 0);
}

}  // namespace launcher
