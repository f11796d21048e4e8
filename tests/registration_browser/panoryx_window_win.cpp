// Panoryx.exe under Windows and Wine: the window hosts the browser, follows a resize, and closes.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Bounds of the waits here: generous for a loaded machine, finite for a broken one.
struct WindowWaits {
    seconds windowAppears{60};
    seconds programEnds{30};
};

// Passed through EnumWindows as an LPARAM: processId goes in, found comes back. The callback never
// clears found, so the caller has to reset it before each pass.
struct Search {
    DWORD processId;
    HWND found;
};

// Both the owning process and the exact title must match, so a window with the same title from
// another running copy is passed over. Returning FALSE ends the enumeration at the first match and
// makes EnumWindows itself return FALSE, which is why the result is read from found and not from
// that return value.
BOOL CALLBACK FindProgramWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char title[128] = {0};
    GetWindowTextA(window, title, sizeof title);
    if (owner == search->processId && std::string(title) == "Procesie rejestracji") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

std::string ClassOf(HWND window) {
    char name[128] = {0};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Runs the program with the registration host on a loopback port where nothing listens, so
// that nothing leaves the machine.
class PanoryxWindowTest : public ::testing::Test {
  protected:
    // The registry value has to be in place before CreateProcessA, so that the program finds it
    // from its first instruction on. Writing below HKEY_LOCAL_MACHINE needs sufficient rights;
    // without them the first assertion stops here, no process is started, and TearDown finds a
    // null hProcess.
    void SetUp() override {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Taliq\\NodraV7K8", 0, nullptr, 0,
                                  KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const char host[] = "127.0.0.1:9";
        // The size of a REG_SZ value includes its terminating NUL: 11 characters plus 1 gives 12
        // bytes, which is what sizeof yields for the array.
        RegSetValueExA(key, "RegistrationHost", 0, REG_SZ, reinterpret_cast<const BYTE*>(host),
                       sizeof host);
        RegCloseKey(key);

        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        // The quotes keep a path with spaces together as one argument. CreateProcessA takes a
        // writable command line, hence the std::string buffer.
        std::string command = std::string("\"") + PANORYX_PATH + "\"";
        ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &process_));
        // Only the process handle is used later, for waiting, the exit code and TearDown.
        CloseHandle(process_.hThread);
    }

    void TearDown() override {
        if (process_.hProcess != nullptr) {
            // A zero timeout only polls: WAIT_TIMEOUT means the program is still running, for
            // example after a failed assertion, and it must not outlive the test.
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process_.hProcess, 99);
            }
            CloseHandle(process_.hProcess);
        }
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Taliq\\NodraV7K8", 0, KEY_SET_VALUE,
                          &key) == ERROR_SUCCESS) {
            // Only the value is removed; the key itself stays.
            RegDeleteValueA(key, "RegistrationHost");
            RegCloseKey(key);
        }
    }

    // Polls every 200 ms and returns null after 60 seconds. A window that exists but is still
    // hidden counts as not ready, so callers never receive one that is half set up.
    HWND WaitForWindow() {
        const auto end = std::chrono::steady_clock::now() + WindowWaits{}.windowAppears;
        Search search{process_.dwProcessId, nullptr};
        // The window is shown once its initialisation is over.
        while (std::chrono::steady_clock::now() < end) {
            search.found = nullptr;
            EnumWindows(FindProgramWindow, reinterpret_cast<LPARAM>(&search));
            if (search.found != nullptr && IsWindowVisible(search.found)) return search.found;
            std::this_thread::sleep_for(milliseconds(200));
        }
        return nullptr;
    }

    PROCESS_INFORMATION process_ = {};
};

TEST_F(PanoryxWindowTest, WindowHostsTheBrowserAndClosingItEndsTheProgram) {
    HWND window = WaitForWindow();
    ASSERT_NE(window, nullptr) << "no window titled \"Procesie rejestracji\" appeared";
    // This is the system's class name for dialog boxes, so the main window is expected to be a
    // dialog.
    EXPECT_EQ(ClassOf(window), "#32770");
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_MAXIMIZEBOX);

    HWND host = GetDlgItem(window, 1000);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(ClassOf(host), "PanoryxBrowserHost");
    // The control activated in place makes a window of its own inside the host.
    HWND embedded = GetWindow(host, GW_CHILD);
    EXPECT_NE(embedded, nullptr) << "the WebBrowser control is not in place";

    // The browser follows the window's client area.
    SetWindowPos(window, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
    RECT client;
    RECT control;
    // The resize is handled in another process, so the sizes are polled for up to 10 seconds.
    // Client rectangles start at 0,0, which makes right and bottom the width and height; the 900
    // by 700 above includes the frame and so is not compared directly. The loop waits on the width
    // alone, and the height is checked once afterwards.
    const auto end = std::chrono::steady_clock::now() + seconds(10);
    do {
        std::this_thread::sleep_for(milliseconds(100));
        GetClientRect(window, &client);
        GetClientRect(host, &control);
    } while (control.right != client.right && std::chrono::steady_clock::now() < end);
    EXPECT_EQ(control.right, client.right);
    EXPECT_EQ(control.bottom, client.bottom);

    // Posting returns at once; the wait on the process handle, 30 * 1000 ms, is what shows that
    // closing the window ends the program.
    PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(process_.hProcess,
                                  static_cast<DWORD>(WindowWaits{}.programEnds.count() * 1000)),
              WAIT_OBJECT_0);
    // Starts at 1 so that a failed GetExitCodeProcess cannot pass for a clean exit.
    DWORD code = 1;
    GetExitCodeProcess(process_.hProcess, &code);
    EXPECT_EQ(code, 0u);
}

}  // namespace
