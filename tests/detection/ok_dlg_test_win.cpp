// The detection library's prompt, template 138, driven like a user would: read, then click OK.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "detection/ok_dlg.h"

namespace {

const char kCaption[] = "Taliq Nodra V7K8 - Configuration";

struct SeenDialog {
    bool found = false;
    std::string message;
    bool hasOk = false;
    bool topmost = false;
};

struct Search {
    DWORD process;
    HWND found;
};

// Only this process's prompt counts: other test programs may show one with the same caption.
BOOL CALLBACK FindOwnPrompt(HWND window, LPARAM state) {
    auto* search = reinterpret_cast<Search*>(state);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char caption[128] = {};
    GetWindowTextA(window, caption, sizeof caption);
    if (owner == search->process && std::string(caption) == kCaption) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND OwnPrompt() {
    Search search{GetCurrentProcessId(), nullptr};
    EnumWindows(FindOwnPrompt, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Waits for the prompt, reads it and presses OK; gives up after ten seconds. Presses again
// until the prompt is gone, so a click lost on a busy display fails the test instead of
// leaving the dialog open.
void ActAsUser(SeenDialog* seen) {
    HWND window = nullptr;
    for (int attempt = 0; attempt < 200 && window == nullptr; ++attempt) {
        Sleep(50);
        window = OwnPrompt();
    }
    if (window == nullptr) return;
    seen->found = true;
    char text[512] = {};
    GetDlgItemTextA(window, 1009, text, sizeof text);
    seen->message = text;
    HWND ok = GetDlgItem(window, IDOK);
    seen->hasOk = ok != nullptr;
    // A system-modal template becomes a topmost window.
    seen->topmost = (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    SendMessageA(ok, BM_CLICK, 0, 0);
    for (int attempt = 0; attempt < 100 && IsWindow(window); ++attempt) {
        Sleep(100);
        if (IsWindow(window)) {
            PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(ok));
        }
    }
}

TEST(PromptDialog, ShowsTheCaptionAndMessageAndEndsOnOk) {
    SeenDialog seen;
    std::thread user(ActAsUser, &seen);
    detection::COkDlg dialog("Your network configuration will be changed.\r\n\r\nThen click on OK.",
                             kCaption);
    dialog.DoModal();
    user.join();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.message, "Your network configuration will be changed.\r\n\r\nThen click on OK.");
    EXPECT_TRUE(seen.hasOk);
    EXPECT_TRUE(seen.topmost);
}

}  // namespace
