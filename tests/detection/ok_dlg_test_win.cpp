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

// Waits for the prompt, reads it and presses OK; gives up after ten seconds.
void ActAsUser(SeenDialog* seen) {
    HWND window = nullptr;
    for (int attempt = 0; attempt < 200 && window == nullptr; ++attempt) {
        Sleep(50);
        window = FindWindowA(nullptr, kCaption);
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
