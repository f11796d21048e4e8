// Panoryx.exe under Wine through its whole job, with the browser control's stand-in registered
// under the control's class: the start page, the events a script fires, the take-over of a
// provisioning file from a local HTTPS server, the hand-off to Tidral and the window's end.
#include <gtest/gtest.h>

#include <windows.h>

#include <wincrypt.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "http_test_server.h"
#include "registration_browser/web_browser_ids_win.h"
#include "takeover_cases.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Bounds of the waits here: generous for a loaded machine, finite for a broken one. A take-over
// from a server that never answers is given up by the window after its own total limit (60 s);
// the bound only keeps a broken program from holding the test for ever.
struct StandinWaits {
    seconds serverStarts{30};
    seconds programRun{200};
};

constexpr char kSettingsKey[] = "Software\\Taliq\\NodraV7K8";
// The session cookie of the registration: protected and one-time links want it.
constexpr char kSessionCookie[] = "e4c1d2";

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) lines.push_back(line);
    return lines;
}

std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.insert(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

bool SetString(HKEY root, const std::string& key, const char* name, const std::string& value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const LONG result =
        RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

std::string GetString(HKEY root, const char* key, const char* name) {
    char value[MAX_PATH] = {0};
    DWORD size = sizeof value - 1;
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return "";
    const LONG result =
        RegQueryValueExA(handle, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(handle);
    return result == ERROR_SUCCESS ? std::string(value) : std::string();
}

// Starts a program of the machine beneath Wine (the local HTTPS server is one): Wine hands a
// program that is not a Windows one to the system. Its end cannot be waited for from here.
bool StartHostProgram(const std::string& command) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string line = command;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// The registration server: plain HTTP on loopback, one answer per connection as the case's
// Answer says; the HTTPS server below puts TLS in front of it. It notes what was asked for.
class ScriptedServer {
  public:
    explicit ScriptedServer(panoryx_cases::Answer answer, std::string hopUrl)
        : answer_(answer), hopUrl_(std::move(hopUrl)) {
        platform::SocketStartup();
        listener_ = platform::TcpListen(platform::LoopbackAddress(), 0, &port_);
        if (listener_ != platform::kInvalidSocket) thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ != platform::kInvalidSocket) platform::SocketClose(listener_);
        platform::SocketCleanup();
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    bool started() const { return listener_ != platform::kInvalidSocket; }
    std::uint16_t port() const { return port_; }
    std::string Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

  private:
    using Answer = panoryx_cases::Answer;

    void Run() {
        while (!stop_) {
            const platform::SocketHandle client = platform::TcpAccept(listener_, 100);
            if (client == platform::kInvalidSocket) continue;
            Serve(client);
            platform::SocketShutdown(client);
            platform::SocketClose(client);
        }
    }

    // Waits without end (until the server stops) for a request's headers.
    std::string ReadRequest(platform::SocketHandle client) {
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
            if (!platform::SocketWaitReadable(client, 100)) continue;
            const long got = platform::SocketReceive(client, buffer, sizeof buffer);
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        return request;
    }

    // Sends `text` a byte a second, while the server runs.
    bool Trickle(platform::SocketHandle client, const std::string& text) {
        for (char byte : text) {
            for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(milliseconds(100));
            if (stop_ || !platform::SocketSendAll(client, &byte, 1)) return false;
        }
        return true;
    }

    void Send(platform::SocketHandle client, const std::string& text) {
        platform::SocketSendAll(client, text.data(), text.size());
    }

    void Serve(platform::SocketHandle client) {
        const std::string request = ReadRequest(client);
        if (request.find("\r\n\r\n") == std::string::npos) return;
        const std::string line = request.substr(0, request.find("\r\n"));
        int served = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_ += line + "\n";
            served = ++served_;
        }
        const std::string body = panoryx_cases::kProvisioningText;
        const std::string whole =
            "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
            "Content-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body;
        const bool hasCookie =
            request.find("\r\nCookie: ") != std::string::npos &&
            request.find(std::string("session=") + kSessionCookie) != std::string::npos;
        switch (answer_) {
            case Answer::Whole:
                Send(client, whole);
                break;
            case Answer::CookieProtected:
            case Answer::OneTime:
                if (!hasCookie) {
                    Send(client, "HTTP/1.0 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
                } else if (answer_ == Answer::OneTime && served > 1) {
                    Send(client, "HTTP/1.0 410 Gone\r\nContent-Length: 0\r\n\r\n");
                } else {
                    Send(client, whole);
                }
                break;
            case Answer::Late:
                for (int i = 0; i < panoryx_cases::kLateAnswerSeconds * 10 && !stop_; ++i) {
                    std::this_thread::sleep_for(milliseconds(100));
                }
                Send(client, whole);
                break;
            case Answer::OversizedWithLength:
                Send(client, "HTTP/1.0 200 OK\r\nContent-Length: " +
                                 std::to_string(panoryx_cases::kOversizedBytes) + "\r\n\r\n" +
                                 std::string(panoryx_cases::kOversizedBytes, 'x'));
                break;
            case Answer::OversizedNoLength:
                Send(client,
                     "HTTP/1.0 200 OK\r\n\r\n" + std::string(panoryx_cases::kOversizedBytes, 'x'));
                break;
            case Answer::ByteASecond:
                Send(client, "HTTP/1.0 200 OK\r\nContent-Length: 200\r\n\r\n");
                Trickle(client, std::string(200, 'x'));
                break;
            case Answer::SlowHeaders:
                Send(client, "HTTP/1.0 200 OK\r\n");
                Trickle(client, std::string(4000, 'X'));
                break;
            case Answer::NeverAnswers:
                while (!stop_) std::this_thread::sleep_for(milliseconds(100));
                break;
            case Answer::RedirectThroughHttp:
                Send(client, "HTTP/1.0 302 Found\r\nLocation: " + hopUrl_ +
                                 "\r\nContent-Length: 0\r\n\r\n");
                break;
            case Answer::Page:
                Send(client,
                     "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n\r\n"
                     "<p>offre</p>\n");
                break;
            case Answer::ShortOfLength:
                Send(client, "HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\n" + body);
                break;
            case Answer::ResetMidway:
                // Behind the TLS relay a reset reaches the window as the relay's close.
                Send(client, "HTTP/1.0 200 OK\r\nContent-Length: 4000\r\n\r\n" + body +
                                 std::string(1000 - body.size(), ';'));
                break;
            case Answer::ChunkedNoLastChunk:
            case Answer::ChunkSizeNotHex:
            case Answer::ChunkSizeOverflow: {
                char size[32];
                std::snprintf(size, sizeof size, "%x", static_cast<unsigned>(body.size()));
                const std::string chunk = answer_ == Answer::ChunkSizeNotHex ? "zz"
                                          : answer_ == Answer::ChunkSizeOverflow
                                              ? "ffffffffffffffff"
                                              : size;
                Send(client,
                     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                         chunk + "\r\n" + body + "\r\n");
                break;
            }
        }
    }

    Answer answer_;
    std::string hopUrl_;
    std::uint16_t port_ = 0;
    platform::SocketHandle listener_ = platform::kInvalidSocket;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string requests_;
    int served_ = 0;
    std::thread thread_;
};

// The local HTTPS server: OpenSSL's test server on loopback, started beneath Wine, which relays
// one connection to the registration server above through BusyBox's nc. Only the window's own
// fetch connects to it: the stand-in control fetches nothing.
class TlsRelay {
  public:
    TlsRelay(std::string hostFolder, std::string folder)
        : hostFolder_(std::move(hostFolder)), folder_(std::move(folder)) {}
    ~TlsRelay() {
        if (started_) {
            WriteFile(folder_ + "\\stop.sh", "kill -- -\"$(cat '" + hostFolder_ +
                                                 "/relay.pid')\" 2>/dev/null\n"
                                                 "rm -f '" +
                                                 hostFolder_ + "/relay.fifo'\n");
            StartHostProgram("/bin/sh " + hostFolder_ + "/stop.sh");
        }
    }

    // Listens on `port` and relays to `backend`; false when it did not come up.
    bool Start(std::uint16_t port, std::uint16_t backend) {
        const std::string p = std::to_string(port);
        // A process group of its own, ended whole at the end; it ends by itself after a while
        // should this test not get to stop it.
        WriteFile(folder_ + "\\start.sh",
                  "cd '" + hostFolder_ +
                      "' || exit 1\n"
                      "rm -f relay.fifo ready; mkfifo relay.fifo\n"
                      "setsid sh -c 'echo $$ >relay.pid; exec timeout 300 sh -c \"openssl s_server "
                      "-quiet -naccept 1 -accept 127.0.0.1:" +
                      p + " -cert " + SERVER_CERTIFICATE + " -key " + SERVER_KEY +
                      " <relay.fifo | busybox nc 127.0.0.1 " + std::to_string(backend) +
                      " >relay.fifo\"' >relay.log 2>&1 &\n"
                      "for i in $(seq 300); do\n"
                      "  ss -ltn 'sport = :" +
                      p +
                      "' | grep -q LISTEN && { : >ready; exit 0; }\n"
                      "  sleep 0.1\n"
                      "done\n");
        started_ = StartHostProgram("/bin/sh " + hostFolder_ + "/start.sh");
        if (!started_) return false;
        const auto end = std::chrono::steady_clock::now() + StandinWaits{}.serverStarts;
        while (std::chrono::steady_clock::now() < end) {
            if (GetFileAttributesA((folder_ + "\\ready").c_str()) != INVALID_FILE_ATTRIBUTES) {
                return true;
            }
            std::this_thread::sleep_for(milliseconds(100));
        }
        return false;
    }

  private:
    std::string hostFolder_;
    std::string folder_;
    bool started_ = false;
};

// A free loopback port, for a server that is told its port.
std::uint16_t FreePort() {
    std::uint16_t port = 0;
    const platform::SocketHandle probe = platform::TcpListen(platform::LoopbackAddress(), 0, &port);
    if (probe == platform::kInvalidSocket) return 0;
    platform::SocketClose(probe);
    return port;
}

using panoryx_cases::KitFolder;
using panoryx_cases::Page;
using panoryx_cases::TakeoverCase;
using panoryx_cases::Window;

// One run of a case: the control of Windows XP SP2 and later sends FileDownload with the
// active-document flag; the earlier control sends the one-argument form.
struct StandinRun {
    const TakeoverCase* c;
    bool oneArgumentForm;
};

void PrintTo(const StandinRun& run, std::ostream* out) {
    *out << run.c->name << (run.oneArgumentForm ? " (one-argument FileDownload)" : "");
}

std::vector<StandinRun> Runs() {
    std::vector<StandinRun> runs;
    for (const TakeoverCase& c : panoryx_cases::kTakeoverCases) runs.push_back({&c, false});
    // The earlier control takes the same path for a file: a whole file and a refused one.
    for (const TakeoverCase& c : panoryx_cases::kTakeoverCases) {
        if (c.page == Page::FollowsLink &&
            (c.answer == panoryx_cases::Answer::Whole ||
             c.answer == panoryx_cases::Answer::OversizedWithLength)) {
            runs.push_back({&c, true});
        }
    }
    return runs;
}

// What the page does, as the control's events: the control announces the start page, then what
// the case's page leads to; what follows depends on what the window is expected to do.
std::vector<std::string> ScriptOf(const TakeoverCase& c, bool oneArgumentForm,
                                  const std::string& start, const std::string& site) {
    const std::string download = oneArgumentForm ? "download-one" : "download-file";
    std::vector<std::string> steps = {"navigate-top " + start, "complete-top " + start};
    const std::string resource = c.resource != nullptr ? site + c.resource : std::string();
    const std::string frame = c.frameResource != nullptr ? site + c.frameResource : std::string();
    switch (c.page) {
        case Page::ShowsItself:
            break;
        case Page::FollowsLink:
            steps.push_back("navigate-top " + resource);
            steps.push_back(download);
            break;
        case Page::FrameWhileDownload:
            steps.push_back("navigate-top " + resource);
            steps.push_back("navigate-frame " + frame);
            steps.push_back("complete-frame " + frame);
            steps.push_back(download);
            break;
        case Page::TwoFrames:
            steps.push_back("navigate-frame " + resource);
            steps.push_back("navigate-frame " + frame);
            steps.push_back(download);
            steps.push_back(download);
            break;
        case Page::LoadsPage:
            steps.push_back("navigate-top " + resource);
            steps.push_back("download-page");
            steps.push_back("complete-top " + resource);
            break;
        case Page::ClosesWindow:
            steps.push_back("close");
            return steps;
    }
    // A refusal is waited for; a window that is to end by itself ends while the stand-in waits
    // for a refusal that never comes. Then the page goes on and closes the window.
    if (c.window == Window::ShowsRefusal || c.window == Window::EndsAfterHandOff) {
        steps.push_back("wait-refusal");
    } else {
        steps.push_back("look-refusal");
    }
    const std::string next = site + "merci.html";
    steps.insert(steps.end(),
                 {"navigate-top " + next, "complete-top " + next, "mark usable", "close"});
    return steps;
}

// The record's lines that the case asks for, in order.
std::vector<std::string> AnswersOf(const TakeoverCase& c, bool oneArgumentForm,
                                   const std::string& start, const std::string& site) {
    const std::string download =
        oneArgumentForm ? "answer FileDownload one cancel=" : "answer FileDownload file cancel=";
    std::vector<std::string> lines = {"call CoCreateInstance", "call DoVerb -5", "call Advise",
                                      "call Navigate " + start,
                                      "answer BeforeNavigate2 top " + start + " cancel=0"};
    const bool takenOver = c.kit == KitFolder::NewFile || c.window == Window::ShowsRefusal ||
                           c.window == Window::EndsAfterHandOff;
    const std::string cancel = takenOver ? "1" : "0";
    switch (c.page) {
        case Page::ShowsItself:
            break;
        case Page::FollowsLink:
        case Page::FrameWhileDownload:
            lines.push_back("answer BeforeNavigate2 top " + site + c.resource + " cancel=0");
            lines.push_back(download + cancel);
            break;
        case Page::TwoFrames:
            lines.push_back(download + cancel);
            lines.push_back(download + cancel);
            break;
        case Page::LoadsPage:
            lines.push_back("answer FileDownload page cancel=0");
            break;
        case Page::ClosesWindow:
            break;
    }
    if (c.window == Window::ShowsRefusal) {
        lines.push_back("refusal shown");
        lines.push_back("mark usable");
    } else if (c.window == Window::StaysOpen) {
        lines.push_back("refusal hidden");
        lines.push_back("mark usable");
    }
    if (c.window != Window::EndsAfterHandOff) lines.push_back("answer WindowClosing cancel=0");
    lines.push_back("call Unadvise");
    return lines;
}

// The stand-in takes the control's place in this prefix: its class's in-process server.
bool RegisterStandin() {
    const std::string key = std::string("Software\\Classes\\CLSID\\") + web_browser::kClsidText;
    return SetString(HKEY_LOCAL_MACHINE, key + "\\InprocServer32", nullptr, STANDIN_PATH) &&
           SetString(HKEY_LOCAL_MACHINE, key + "\\InprocServer32", "ThreadingModel", "Apartment");
}

// Runs Panoryx until it ends; false when it had to be stopped.
bool RunPanoryx(DWORD* code) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string command = std::string("\"") + PANORYX_PATH + "\"";
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    const DWORD bound = static_cast<DWORD>(StandinWaits{}.programRun.count() * 1000);
    const bool ended = WaitForSingleObject(process.hProcess, bound) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process.hProcess, 99);
    GetExitCodeProcess(process.hProcess, code);
    CloseHandle(process.hProcess);
    return ended;
}

class PanoryxWithStandin : public ::testing::TestWithParam<StandinRun> {
  protected:
    static void SetUpTestSuite() {
        platform::SocketStartup();
        // The stand-in takes the control's place in this prefix: its class's in-process server.
        const std::string key = std::string("Software\\Classes\\CLSID\\") + web_browser::kClsidText;
        registered_ =
            SetString(HKEY_LOCAL_MACHINE, key + "\\InprocServer32", nullptr, STANDIN_PATH) &&
            SetString(HKEY_LOCAL_MACHINE, key + "\\InprocServer32", "ThreadingModel", "Apartment");
        trusted_ = TrustTestCertificate();
    }

    static void TearDownTestSuite() { platform::SocketCleanup(); }

    // The HTTPS server's certificate among the prefix's trusted roots.
    static bool TrustTestCertificate() {
        const std::string pem = ReadAll(std::string("Z:") + SERVER_CERTIFICATE);
        DWORD size = 0;
        if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size,
                                  nullptr, nullptr)) {
            return false;
        }
        std::vector<BYTE> der(size);
        if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size,
                                  nullptr, nullptr)) {
            return false;
        }
        HCERTSTORE store =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
        if (store == nullptr) return false;
        const BOOL added = CertAddEncodedCertificateToStore(
            store, X509_ASN_ENCODING, der.data(), size, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        CertCloseStore(store, 0);
        return added != FALSE;
    }

    void SetUp() override {
        ASSERT_TRUE(registered_) << "the stand-in could not be registered";
        ASSERT_TRUE(trusted_) << "the test certificate could not be trusted";
        const TakeoverCase& c = *GetParam().c;
        hostFolder_ =
            std::string(RUN_FOLDER) + "/" + c.name + (GetParam().oneArgumentForm ? "_one" : "");
        folder_ = "Z:" + hostFolder_;
        RemoveFolder(folder_);
        CreateDirectoryA(("Z:" + std::string(RUN_FOLDER)).c_str(), nullptr);
        // A folder left by an earlier run may keep what cannot be removed from here (the relay's
        // FIFO): its files are made anew below.
        ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS)
            << folder_;

        const std::string programFiles = GetString(
            HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
        ASSERT_FALSE(programFiles.empty());
        kitFolder_ = programFiles + "\\TALIQ\\TALIQ Nodra V7K8";
        CreateDirectoryA((programFiles + "\\TALIQ").c_str(), nullptr);
        CreateDirectoryA(kitFolder_.c_str(), nullptr);
        for (const std::string& name : FilesIn(kitFolder_)) {
            ASSERT_TRUE(DeleteFileA((kitFolder_ + "\\" + name).c_str())) << name;
        }
        ASSERT_TRUE(CopyFileA(TIDRAL_RECORD_PATH, (kitFolder_ + "\\Tidral.dll").c_str(), FALSE));
        if (c.earlierFile) {
            WriteFile(kitFolder_ + "\\qz.wan", panoryx_cases::kEarlierProvisioningText);
        }

        // The plain-http hop of a redirect: it would lead on to a provisioning file.
        const std::uint16_t port = FreePort();
        ASSERT_NE(port, 0);
        site_ =
            "https://127.0.0.1:" + std::to_string(port) + "/" + panoryx_cases::kSiteFolder + "/";
        hop_ = std::make_unique<panoryx_test::HttpTestServer>(
            "HTTP/1.0 302 Found\r\nLocation: " + site_ + "evil.wan\r\nContent-Length: 0\r\n\r\n");
        ASSERT_TRUE(hop_->started());
        server_ = std::make_unique<ScriptedServer>(c.answer, hop_->Url("/hop"));
        ASSERT_TRUE(server_->started());
        relay_ = std::make_unique<TlsRelay>(hostFolder_, folder_);
        ASSERT_TRUE(relay_->Start(port, server_->port())) << ReadAll(folder_ + "\\relay.log");

        // The session cookie that the start page sets, as the control would have kept it.
        const std::string cookie = std::string("session=") + kSessionCookie +
                                   "; expires=Fri, 31 Dec 2049 23:59:59 GMT; path=/";
        ASSERT_TRUE(InternetSetCookieA(site_.c_str(), nullptr, cookie.c_str()));

        const std::string host = "127.0.0.1:" + std::to_string(port);
        ASSERT_TRUE(SetString(HKEY_LOCAL_MACHINE, kSettingsKey, "RegistrationHost", host));
        start_ = site_ + panoryx_cases::kStartPage;

        std::string script;
        for (const std::string& step : ScriptOf(c, GetParam().oneArgumentForm, start_, site_))
            script += step + "\n";
        WriteFile(folder_ + "\\script.txt", script);
        record_ = folder_ + "\\record.txt";
        SetEnvironmentVariableA("BROWSER_STANDIN_SCRIPT", (folder_ + "\\script.txt").c_str());
        SetEnvironmentVariableA("BROWSER_STANDIN_RECORD", record_.c_str());
    }

    void TearDown() override {
        SetEnvironmentVariableA("BROWSER_STANDIN_SCRIPT", nullptr);
        SetEnvironmentVariableA("BROWSER_STANDIN_RECORD", nullptr);
        relay_.reset();
        server_.reset();
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_SET_VALUE, &key) ==
            ERROR_SUCCESS) {
            RegDeleteValueA(key, "RegistrationHost");
            RegCloseKey(key);
        }
    }

    static void RemoveFolder(const std::string& folder) {
        for (const std::string& name : FilesIn(folder)) {
            const std::string path = folder + "\\" + name;
            if (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveFolder(path);
            } else {
                DeleteFileA(path.c_str());
            }
        }
        RemoveDirectoryA(folder.c_str());
    }

    static bool registered_;
    static bool trusted_;
    std::string hostFolder_;
    std::string folder_;
    std::string kitFolder_;
    std::string record_;
    std::string site_;
    std::string start_;
    std::unique_ptr<panoryx_test::HttpTestServer> hop_;
    std::unique_ptr<ScriptedServer> server_;
    std::unique_ptr<TlsRelay> relay_;
};

bool PanoryxWithStandin::registered_ = false;
bool PanoryxWithStandin::trusted_ = false;

TEST_P(PanoryxWithStandin, RunsTheCase) {
    const TakeoverCase& c = *GetParam().c;
    DWORD code = 1;
    const bool ended = RunPanoryx(&code);
    const std::string record = ReadAll(record_);
    const std::string context =
        "\nthe stand-in's record:\n" + record + "the server was asked for:\n" + server_->Requests();
    ASSERT_TRUE(ended) << "the program did not end" << context;
    EXPECT_EQ(code, 0u);

    // The stand-in is what the program created, and the program answered as the case says.
    const std::vector<std::string> lines = Lines(record);
    std::size_t at = 0;
    for (const std::string& expected : AnswersOf(c, GetParam().oneArgumentForm, start_, site_)) {
        std::size_t found = at;
        while (found < lines.size() && lines[found].compare(0, expected.size(), expected) != 0) {
            ++found;
        }
        ASSERT_LT(found, lines.size()) << "not recorded (in this order): " << expected << context;
        at = found + 1;
    }
    // A window that ends after the hand-off does so by itself, without a refusal.
    if (c.window == Window::EndsAfterHandOff) {
        EXPECT_EQ(record.find("answer WindowClosing"), std::string::npos) << context;
        EXPECT_EQ(record.find("refusal shown"), std::string::npos) << context;
    }

    // What lies in the kit folder: Tidral, the handed-over file with Tidral's note, or the
    // earlier file untouched; nothing partial.
    std::set<std::string> expected = {"Tidral.dll"};
    if (c.kit == KitFolder::NewFile) {
        expected.insert(c.kitFile);
        EXPECT_EQ(ReadAll(kitFolder_ + "\\" + c.kitFile), panoryx_cases::kProvisioningText);
    } else if (c.kit == KitFolder::EarlierKept) {
        expected.insert(c.kitFile);
        EXPECT_EQ(ReadAll(kitFolder_ + "\\" + c.kitFile), panoryx_cases::kEarlierProvisioningText);
    }
    if (c.tidralAddress != nullptr) {
        const std::string path = kitFolder_ + "\\" + c.kitFile;
        expected.insert(std::string(c.kitFile) + ".tidral");
        EXPECT_EQ(ReadAll(path + ".tidral"), site_ + c.tidralAddress + "\n" + path + "\n");
    }
    EXPECT_EQ(FilesIn(kitFolder_), expected) << context;
    // No request of a take-over goes out in clear.
    EXPECT_EQ(hop_->requests(), 0) << "the plain-http hop was asked for the file" << context;
    if (c.answer == panoryx_cases::Answer::OneTime) {
        EXPECT_EQ(Lines(server_->Requests()).size(), 1u) << context;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PanoryxWithStandin, ::testing::ValuesIn(Runs()),
                         [](const ::testing::TestParamInfo<StandinRun>& param) {
                             return std::string(param.param.c->name) +
                                    (param.param.oneArgumentForm ? "_OneArgumentForm" : "");
                         });

// The start page when the settings name no usable host: the default registration host. The
// stand-in records the Navigate call of the program that created it, so this also shows that
// the control the program hosts is the stand-in.
struct DefaultHostCase {
    const char* name;
    const char* host;  // nullptr: no value at all
};

void PrintTo(const DefaultHostCase& c, std::ostream* out) {
    *out << c.name;
}

class StartPageWithoutUsableHost : public ::testing::TestWithParam<DefaultHostCase> {};

TEST_P(StartPageWithoutUsableHost, NavigatesToTheDefaultHost) {
    ASSERT_TRUE(RegisterStandin());
    const DefaultHostCase& c = GetParam();
    const std::string folder = "Z:" + std::string(RUN_FOLDER) + "\\" + c.name;
    CreateDirectoryA(("Z:" + std::string(RUN_FOLDER)).c_str(), nullptr);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, "RegistrationHost");
        RegCloseKey(key);
    }
    if (c.host != nullptr) {
        ASSERT_TRUE(SetString(HKEY_LOCAL_MACHINE, kSettingsKey, "RegistrationHost", c.host));
    }
    const std::string record = folder + "\\record.txt";
    DeleteFileA(record.c_str());
    WriteFile(folder + "\\script.txt", "close\n");
    SetEnvironmentVariableA("BROWSER_STANDIN_SCRIPT", (folder + "\\script.txt").c_str());
    SetEnvironmentVariableA("BROWSER_STANDIN_RECORD", record.c_str());
    DWORD code = 1;
    const bool ended = RunPanoryx(&code);
    SetEnvironmentVariableA("BROWSER_STANDIN_SCRIPT", nullptr);
    SetEnvironmentVariableA("BROWSER_STANDIN_RECORD", nullptr);
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, "RegistrationHost");
        RegCloseKey(key);
    }
    const std::string text = ReadAll(record);
    ASSERT_TRUE(ended) << text;
    EXPECT_EQ(code, 0u);
    const std::vector<std::string> lines = Lines(text);
    const std::string navigate = std::string("call Navigate https://inscription.tellura.invalid/") +
                                 panoryx_cases::kSiteFolder + "/" + panoryx_cases::kStartPage;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), navigate), 1) << text;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "answer WindowClosing cancel=0"), 1) << text;
}

const DefaultHostCase kDefaultHostCases[] = {
    {"NoHostValue", nullptr},
    {"HostValueWithAPath", "127.0.0.1:9/elsewhere"},
};

INSTANTIATE_TEST_SUITE_P(Settings, StartPageWithoutUsableHost,
                         ::testing::ValuesIn(kDefaultHostCases),
                         [](const ::testing::TestParamInfo<DefaultHostCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
