// The detection library's modal prompt on Windows: dialog template 138 of this library.
#include <windows.h>

#include "detection/ok_dlg.h"
#include "detection/sensat_resources.h"
#include "platform/windows/this_module.h"

namespace detection {
namespace {

struct PromptTexts {
    const std::string* message;
    const std::string* caption;
};

INT_PTR CALLBACK PromptProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            const auto* texts = reinterpret_cast<const PromptTexts*>(lParam);
            SetWindowTextA(window, texts->caption->c_str());
            SetDlgItemTextA(window, kPromptTextControl, texts->message->c_str());
            // The template asks to be system-modal; not every system turns that into a
            // topmost window, so make sure the prompt stays above the others.
            SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(window, LOWORD(wParam));
                return TRUE;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

}  // namespace

bool COkDlg::DoModal() {
    // The dialog runs its own modal loop on the calling thread: nothing is handed over.
    static_cast<void>(m_handOverLimit);
    PromptTexts texts{&m_strMessage, &m_strCaption};
    // The template lives in this library, not in the program that loaded it.
    return DialogBoxParamA(platform::ThisModule(), MAKEINTRESOURCEA(kPromptDialog), nullptr,
                           PromptProc, reinterpret_cast<LPARAM>(&texts)) != -1;
}

}  // namespace detection
