// Panoryx.exe under Wine through its whole job, with the browser control's stand-in registered
// under the control's class: the start page, the events a script fires, the take-over of a
// provisioning file from a local HTTPS server, the hand-off to Tidral and the window's end.
#include <gtest/gtest.h>

#include <windows.h>

#include <wincrypt.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "http_test_server.h"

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

constexpr char kControlClsid[] = "{8856F961-340A-11D0-A96B-00C04FD705A2}";
constexpr char kSettingsKey[] = "Software\\Taliq\\NodraV7K8";
constexpr char kStartPath[] = "/KANTEO/form-0-preface.jsp?ICK=true&nb_offres=0&version_kit=7.2";
constexpr char kWan[] = "[Connection]\r\nType=PPPoE\r\nVpi=8\r\nVci=35\r\n";
constexpr char kIns[] = "[Internet_Mail]\r\nPOP_Server=pop.invalid\r\n";
constexpr char kEarlier[] = "[Connection]\r\nType=PPPoA\r\n";
constexpr long long kOversize = 2 * 1024 * 1024;  // twice the largest provisioning file taken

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

void Replace(std::string* text, const std::string& from, const std::string& to) {
    for (std::size_t at = text->find(from); at != std::string::npos;
         at = text->find(from, at + to.size())) {
        text->replace(at, from.size(), to);
    }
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

// The local HTTPS server: OpenSSL's test server on loopback, answering "GET /name" with the file
// www/name, which holds the whole answer (status line and headers included).
class TlsFileServer {
  public:
    // `folder` as this machine's system names it (for the server) and as Wine does (for here).
    TlsFileServer(std::string hostFolder, std::string folder)
        : hostFolder_(std::move(hostFolder)), folder_(std::move(folder)) {}
    ~TlsFileServer() {
        if (port_ != 0) {
            WriteFile(folder_ + "\\stop.sh", "kill \"$(cat '" + hostFolder_ + "/server.pid')\"\n");
            StartHostProgram("/bin/sh " + hostFolder_ + "/stop.sh");
        }
    }

    int Start() {
        CreateDirectoryA((folder_ + "\\www").c_str(), nullptr);
        // The server ends by itself after a while should this test not get to stop it.
        WriteFile(folder_ + "\\start.sh",
                  "cd '" + hostFolder_ +
                      "/www' || exit 1\n"
                      "timeout 300 openssl s_server -HTTP -accept 127.0.0.1:0 -cert '" +
                      SERVER_CERTIFICATE + "' -key '" + SERVER_KEY + "' >'" + hostFolder_ +
                      "/server.out' 2>&1 &\n"
                      "echo $! >'" +
                      hostFolder_ + "/server.pid'\n");
        if (!StartHostProgram("/bin/sh " + hostFolder_ + "/start.sh")) return 0;
        const auto end = std::chrono::steady_clock::now() + StandinWaits{}.serverStarts;
        while (std::chrono::steady_clock::now() < end) {
            const std::string out = ReadAll(folder_ + "\\server.out");
            const std::size_t at = out.find("ACCEPT 127.0.0.1:");
            if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
                port_ = std::atoi(out.c_str() + at + 17);
                return port_;
            }
            std::this_thread::sleep_for(milliseconds(100));
        }
        return 0;
    }

    void Serve(const std::string& name, const std::string& answer) {
        WriteFile(folder_ + "\\www\\" + name, answer);
    }

  private:
    std::string hostFolder_;
    std::string folder_;
    int port_ = 0;
};

// One case of the window's job: what the settings say, what the page does (the stand-in's
// script), what the servers answer, and what the window must have done.
struct StandinCase {
    const char* name;
    const char* host;  // the registration host setting; "" leaves it unset; {tls} the server's
    std::vector<std::string> serve;    // name, answer, name, answer... of the HTTPS server
    std::vector<std::string> script;   // {tls}: https://127.0.0.1:port, {plain}, {silent} alike
    std::vector<std::string> answers;  // lines the record holds, in this order
    const char* landed = nullptr;      // "qz.wan" or "qz.ins" when a file is to be handed over
    const char* content = "";          // what it holds
    const char* fetched = "";          // the address Tidral is to receive
    bool earlierFile = false;          // a qz.wan of an earlier download lies in the kit folder
};

// Case names instead of their bytes in the test's names and messages.
void PrintTo(const StandinCase& c, std::ostream* out) {
    *out << c.name;
}

std::string Ok(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string OversizedWithLength() {
    return "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           std::to_string(kOversize) + "\r\n\r\n" + std::string(kOversize, 'x');
}

std::string OversizedWithoutLength() {
    return "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" +
           std::string(kOversize, 'x');
}

// After a refused or failed take-over the window goes on: the page navigates, shows a page, and
// closes the window by script, and the program then ends.
const std::vector<std::string> kGoesOn = {"navigate-top {tls}/merci.html", "download-page",
                                          "mark usable", "close"};
const std::vector<std::string> kGoesOnAnswers = {
    "answer BeforeNavigate2 top {tls}/merci.html cancel=0", "answer FileDownload page cancel=0",
    "mark usable", "answer WindowClosing cancel=0"};

std::vector<std::string> Join(std::vector<std::string> first,
                              const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

const StandinCase kCases[] = {
    {"StartPageFromTheSettings",
     "127.0.0.1:9",
     {},
     {"close"},
     {"call CoCreateInstance", "call SetClientSite", "call DoVerb -5", "call placed", "call Advise",
      std::string("call Navigate https://127.0.0.1:9") + kStartPath,
      "answer WindowClosing cancel=0", "call Unadvise", "call InPlaceDeactivate", "call Close"}},
    {"StartPageWithoutSettings",
     "",
     {},
     {"close"},
     {std::string("call Navigate https://inscription.tellura.invalid") + kStartPath,
      "answer WindowClosing cancel=0"}},
    {"ProvisioningFileTakenOverAndHandedToTidral",
     "{tls}",
     {"abonne.wan", Ok(kWan)},
     {"navigate-top {tls}/KANTEO/offre.jsp", "navigate-top {tls}/abonne.wan", "download-file"},
     {"answer BeforeNavigate2 top {tls}/abonne.wan cancel=0", "answer FileDownload file cancel=1",
      "call Unadvise"},
     "qz.wan",
     kWan,
     "{tls}/abonne.wan"},
    {"OneArgumentFormTakesOverToo",
     "{tls}",
     {"abonne.ins", Ok(kIns)},
     {"navigate-top {tls}/abonne.ins", "download-one"},
     {"answer FileDownload one cancel=1", "call Unadvise"},
     "qz.ins",
     kIns,
     "{tls}/abonne.ins"},
    {"PageLoadWithTheActiveDocumentFlagIsNotTakenOver",
     "{tls}",
     {"abonne.wan", Ok(kWan)},
     Join({"navigate-top {tls}/abonne.wan", "download-page"}, kGoesOn),
     Join({"answer FileDownload page cancel=0"}, kGoesOnAnswers)},
    {"OtherDownloadIsLeftToTheBrowser",
     "{tls}",
     {"setup.exe", Ok("MZ")},
     Join({"navigate-top {tls}/setup.exe", "download-file"}, kGoesOn),
     Join({"answer FileDownload file cancel=0"}, kGoesOnAnswers)},
    {"FrameNavigationNeverDecides",
     "{tls}",
     {"setup.exe", Ok("MZ"), "abonne.wan", Ok(kWan)},
     Join({"navigate-top {tls}/setup.exe", "navigate-frame {tls}/abonne.wan", "download-file"},
          kGoesOn),
     Join({"answer BeforeNavigate2 frame {tls}/abonne.wan cancel=0",
           "answer FileDownload file cancel=0"},
          kGoesOnAnswers)},
    {"FrameNavigationDoesNotChangeTheTakenOverFile",
     "{tls}",
     {"abonne.wan", Ok(kWan), "abonne.ins", Ok(kIns)},
     {"navigate-top {tls}/abonne.wan", "navigate-frame {tls}/abonne.ins", "download-file"},
     {"answer FileDownload file cancel=1"},
     "qz.wan",
     kWan,
     "{tls}/abonne.wan"},
    {"OversizedFileWithLengthIsRefusedAndTheEarlierFileStays",
     "{tls}",
     {"abonne.wan", OversizedWithLength()},
     Join({"navigate-top {tls}/abonne.wan", "download-file"}, kGoesOn),
     Join({"answer FileDownload file cancel=1"}, kGoesOnAnswers),
     nullptr,
     "",
     "",
     true},
    {"OversizedFileWithoutLengthIsRefusedAndTheEarlierFileStays",
     "{tls}",
     {"abonne.wan", OversizedWithoutLength()},
     Join({"navigate-top {tls}/abonne.wan", "download-file"}, kGoesOn),
     Join({"answer FileDownload file cancel=1"}, kGoesOnAnswers),
     nullptr,
     "",
     "",
     true},
    {"RedirectThroughPlainHttpIsRefused",
     "{tls}",
     {"abonne.wan",
      "HTTP/1.0 302 Found\r\nLocation: {plain}/abonne.wan\r\nContent-Length: 0\r\n\r\n"},
     Join({"navigate-top {tls}/abonne.wan", "download-file"}, kGoesOn),
     Join({"answer FileDownload file cancel=1"}, kGoesOnAnswers),
     nullptr,
     "",
     "",
     true},
    {"ServerThatNeverAnswersIsGivenUp",
     "{tls}",
     {},
     Join({"navigate-top {silent}/abonne.wan", "download-file"}, kGoesOn),
     Join({"answer FileDownload file cancel=1"}, kGoesOnAnswers),
     nullptr,
     "",
     "",
     true},
};

class PanoryxWithStandin : public ::testing::TestWithParam<StandinCase> {
  protected:
    static void SetUpTestSuite() {
        // The stand-in takes the control's place in this prefix: its class's in-process server.
        const std::string key = std::string("Software\\Classes\\CLSID\\") + kControlClsid;
        registered_ =
            SetString(HKEY_LOCAL_MACHINE, key + "\\InprocServer32", nullptr, STANDIN_PATH) &&
            SetString(HKEY_LOCAL_MACHINE, key + "\\InprocServer32", "ThreadingModel", "Apartment");
        trusted_ = TrustTestCertificate();
    }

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
        const StandinCase& c = GetParam();
        hostFolder_ = std::string(RUN_FOLDER) + "/" + c.name;
        folder_ = "Z:" + hostFolder_;
        RemoveFolder(folder_);
        CreateDirectoryA(("Z:" + std::string(RUN_FOLDER)).c_str(), nullptr);
        ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr)) << folder_;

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
        if (c.earlierFile) WriteFile(kitFolder_ + "\\qz.wan", kEarlier);

        tls_ = std::make_unique<TlsFileServer>(hostFolder_, folder_);
        const int port = tls_->Start();
        ASSERT_NE(port, 0) << ReadAll(folder_ + "\\server.out");
        tlsBase_ = "https://127.0.0.1:" + std::to_string(port);
        plain_ = std::make_unique<panoryx_test::HttpTestServer>(Ok(kWan));
        silent_ = std::make_unique<panoryx_test::HttpTestServer>(
            "", panoryx_test::HttpTestServer::Mode::Silent);
        ASSERT_TRUE(plain_->started() && silent_->started());
        for (std::size_t i = 0; i + 1 < c.serve.size(); i += 2) {
            tls_->Serve(c.serve[i], Fill(c.serve[i + 1]));
        }

        std::string host = Fill(c.host);
        Replace(&host, "https://", "");
        if (host.empty()) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_SET_VALUE, &key) ==
                ERROR_SUCCESS) {
                RegDeleteValueA(key, "RegistrationHost");
                RegCloseKey(key);
            }
        } else {
            ASSERT_TRUE(SetString(HKEY_LOCAL_MACHINE, kSettingsKey, "RegistrationHost", host));
        }

        std::string script;
        for (const std::string& step : c.script) script += Fill(step) + "\n";
        // A window that stays where it was to close by itself is closed by the page in the end,
        // so that the case fails on what is recorded rather than on the program's time bound.
        if (c.script.empty() || c.script.back() != "close") script += "close\n";
        WriteFile(folder_ + "\\script.txt", script);
        record_ = folder_ + "\\record.txt";
        SetEnvironmentVariableA("BROWSER_STANDIN_SCRIPT", (folder_ + "\\script.txt").c_str());
        SetEnvironmentVariableA("BROWSER_STANDIN_RECORD", record_.c_str());
    }

    void TearDown() override {
        SetEnvironmentVariableA("BROWSER_STANDIN_SCRIPT", nullptr);
        SetEnvironmentVariableA("BROWSER_STANDIN_RECORD", nullptr);
        tls_.reset();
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

    std::string Fill(std::string text) const {
        Replace(&text, "{tls}", tlsBase_);
        Replace(&text, "{plain}", plain_->Url(""));
        Replace(&text, "{silent}", "https://127.0.0.1:" + SilentPort());
        return text;
    }

    std::string SilentPort() const {
        const std::string url = silent_->Url("");
        return url.substr(url.rfind(':') + 1);
    }

    // Runs the program until it ends; false when it had to be stopped.
    bool RunProgram(DWORD* code) {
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

    static bool registered_;
    static bool trusted_;
    std::string hostFolder_;
    std::string folder_;
    std::string kitFolder_;
    std::string record_;
    std::string tlsBase_;
    std::unique_ptr<TlsFileServer> tls_;
    std::unique_ptr<panoryx_test::HttpTestServer> plain_;
    std::unique_ptr<panoryx_test::HttpTestServer> silent_;
};

bool PanoryxWithStandin::registered_ = false;
bool PanoryxWithStandin::trusted_ = false;

TEST_P(PanoryxWithStandin, RunsTheCase) {
    const StandinCase& c = GetParam();
    DWORD code = 1;
    const bool ended = RunProgram(&code);
    const std::string record = ReadAll(record_);
    ASSERT_TRUE(ended) << "the program did not end; the stand-in's record:\n" << record;
    EXPECT_EQ(code, 0u);

    // The stand-in is what the program created, and the program answered as the case says.
    const std::vector<std::string> lines = Lines(record);
    std::size_t at = 0;
    for (const std::string& expected : c.answers) {
        const std::string line = Fill(expected);
        std::size_t found = at;
        while (found < lines.size() && lines[found] != line) ++found;
        ASSERT_LT(found, lines.size())
            << "not recorded (in this order): " << line << "\nthe stand-in's record:\n"
            << record;
        at = found + 1;
    }

    // A taken-over file that was handed over closes the window by itself: the page's own close
    // never comes.
    if (c.landed != nullptr) {
        EXPECT_EQ(record.find("answer WindowClosing"), std::string::npos) << record;
    }

    // What lies in the kit folder: Tidral, and the handed-over file with Tidral's note, or the
    // earlier file untouched; nothing partial.
    std::set<std::string> expected = {"Tidral.dll"};
    if (c.landed != nullptr) {
        expected.insert(c.landed);
        expected.insert(std::string(c.landed) + ".tidral");
        EXPECT_EQ(ReadAll(kitFolder_ + "\\" + c.landed), c.content);
        const std::string path = kitFolder_ + "\\" + c.landed;
        EXPECT_EQ(ReadAll(path + ".tidral"), Fill(c.fetched) + "\n" + path + "\n");
    } else if (c.earlierFile) {
        expected.insert("qz.wan");
        EXPECT_EQ(ReadAll(kitFolder_ + "\\qz.wan"), kEarlier);
    }
    EXPECT_EQ(FilesIn(kitFolder_), expected) << "the stand-in's record:\n" << record;
    // No request of a take-over goes out in clear.
    EXPECT_EQ(plain_->requests(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PanoryxWithStandin, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StandinCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
