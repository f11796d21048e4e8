// The window driver on Windows: a thread that finds the launcher's dialogs, reads them without
// sending them messages (their thread may be busy waiting) and presses OK on failure windows.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "common/registry_helper.h"
#include "window_driver.h"

namespace launcher_test {
namespace {

// The stored text of a window, read without a message to its thread, in the ANSI code page the
// launcher wrote it with.
std::string StoredText(HWND window) {
    wchar_t wide[1024] = {0};
    // Reads at most 1023 characters and the terminator. A length of 0 means an empty text or a
    // failure, and both give "".
    const int length = InternalGetWindowText(window, wide, 1024);
    if (length <= 0) return "";
    char narrow[4096] = {0};
    const int bytes =
        WideCharToMultiByte(CP_ACP, 0, wide, length, narrow, sizeof narrow, nullptr, nullptr);
    // Given an explicit length, WideCharToMultiByte adds no terminator, so the string is built
    // from the returned byte count.
    return std::string(narrow, bytes > 0 ? bytes : 0);
}

constexpr const char* kHandlerKey = "http\\shell\\open\\command";
std::string g_savedHandler;
// Tells RemoveAddressRecorder whether to write g_savedHandler back or to delete the value because
// none was read before.
bool g_handlerSaved = false;

}  // namespace

struct WindowDriver::State {
    DWORD processId = 0;
    std::atomic<bool> stop{false};
    // Guards seen and known, which the driver's thread fills while Stop may be called from
    // another.
    std::mutex mutex;
    std::vector<SeenWindow> seen;
    std::vector<HWND> known;
    std::thread thread;

    void Look(HWND window) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        // EnumWindows reports the top-level windows of every process on the desktop, so those of
        // other programs are dropped here.
        if (owner != processId || !IsWindowVisible(window)) return;
        char className[64] = {0};
        GetClassNameA(window, className, sizeof className);
        // "#32770" is the system's window class for dialog boxes; other windows of the process are
        // passed over.
        if (std::string(className) != "#32770") return;
        HWND failureText = GetDlgItem(window, 1001);
        HWND waitText = GetDlgItem(window, 1002);
        if (failureText == nullptr && waitText == nullptr) return;
        std::lock_guard<std::mutex> lock(mutex);
        bool isNew = true;
        for (HWND k : known) isNew = isNew && k != window;
        if (isNew) {
            known.push_back(window);
            seen.push_back({failureText != nullptr ? "failure" : "wait", StoredText(window),
                            StoredText(failureText != nullptr ? failureText : waitText)});
        }
        // Repeated on each round while the failure window is visible, not only when it is new.
        // Posting returns at once, whereas sending would wait for the dialog's thread.
        if (failureText != nullptr) {
            // The OK button, as a user's click would report it.
            PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
        }
    }

    static BOOL CALLBACK Visit(HWND window, LPARAM self) {
        reinterpret_cast<State*>(self)->Look(window);
        // Returning FALSE would end the enumeration at this window.
        return TRUE;
    }
};

WindowDriver::WindowDriver(platform::ProgramHandle program) : state_(std::make_unique<State>()) {
    state_->processId = program == platform::kNoProgram
                            ? GetCurrentProcessId()
                            : static_cast<DWORD>(platform::ProgramId(program));
    State* state = state_.get();
    // Started last, because the thread reads processId without a lock. It works on a bare pointer
    // to the state, so Stop must join it before the state is freed.
    state_->thread = std::thread([state] {
        while (!state->stop.load()) {
            EnumWindows(State::Visit, reinterpret_cast<LPARAM>(state));
            Sleep(10);
        }
    });
}

WindowDriver::~WindowDriver() {
    // Destroying a std::thread that is still joinable ends the program, so the join in Stop has to
    // come first.
    Stop();
}

std::vector<SeenWindow> WindowDriver::Stop() {
    state_->stop.store(true);
    // Waits for the round in progress and its 10 ms sleep. After a first Stop the thread is no
    // longer joinable, so a second call just returns the same list.
    if (state_->thread.joinable()) state_->thread.join();
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->seen;
}

void InstallAddressRecorder(const std::string& recorderDir, const std::string& logPath) {
    char saved[1024] = {0};
    std::uint32_t size = sizeof saved;
    // Must come before the write below, which replaces the value. Installing twice without a
    // removal between would save the recorder's own command as the user's handler.
    g_handlerSaved = common::RegistryHelper::ReadValue(platform::kHkeyClassesRoot, kHandlerKey, "",
                                                       saved, &size, nullptr);
    g_savedHandler = g_handlerSaved ? saved : "";
    // The inner quotes keep a folder with spaces in one piece, and the shell puts the address in
    // place of %1. A folder C:\t gives "C:\t\record_address.exe" "%1".
    const std::string command = "\"" + recorderDir + "\\record_address.exe\" \"%1\"";
    // The size counts the terminating null, which registry string data is expected to include.
    common::RegistryHelper::WriteValue(platform::kHkeyClassesRoot, kHandlerKey, "", command.c_str(),
                                       static_cast<std::uint32_t>(command.size() + 1),
                                       platform::kRegSz);
    platform::SetEnvironmentValue("TEST_ADDRESS_LOG", logPath.c_str());
}

void RemoveAddressRecorder() {
    // A value that was not there before is deleted rather than written back empty, since an empty
    // handler differs from none.
    if (g_handlerSaved) {
        common::RegistryHelper::WriteValue(
            platform::kHkeyClassesRoot, kHandlerKey, "", g_savedHandler.c_str(),
            static_cast<std::uint32_t>(g_savedHandler.size() + 1), platform::kRegSz);
    } else {
        common::RegistryHelper::DeleteValue(platform::kHkeyClassesRoot, kHandlerKey, "");
    }
    platform::SetEnvironmentValue("TEST_ADDRESS_LOG", nullptr);
}

bool DriverSeesOtherPrograms() {
    return true;
}

bool WindowsAvailable() {
    return true;
}

}  // namespace launcher_test
