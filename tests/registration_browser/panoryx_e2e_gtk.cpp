// Panoryx end to end on Linux: the real program under Xvfb against a local HTTPS server.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/registry_helper.h"
#include "http_test_server.h"
#include "registration_browser/panoryx_dlg.h"
#include "registration_browser/provisioning.h"
#include "registration_browser/settings.h"
#include "takeover_cases.h"

extern char** environ;

namespace panoryx {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Bounds of every wait in this file: generous for a loaded machine, finite for a broken one.
struct E2eWaits {
    seconds programRun{90};
};

const char kStartFile[] = "form-0-preface.jsp?ICK=true&nb_offres=0&version_kit=7.2";
const char kProvisioning[] = "[Connection]\r\nType=PPPoE\r\nVpi=8\r\nVci=35\r\n";

std::string FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A small HTTPS server on loopback, with a thread per connection: the browser keeps connections
// of its own open, and the program's own download must not queue behind them. It answers
// "GET /name" with the file www/name as it is (status line and headers included), one request
// per connection, and notes what it served and which connections it refused.
class TlsTestServer {
  public:
    TlsTestServer(fs::path www, const fs::path& certificate, const fs::path& key)
        : www_(std::move(www)) {
        GError* error = nullptr;
        certificate_ = g_tls_certificate_new_from_files(certificate.c_str(), key.c_str(), &error);
        if (error != nullptr) {
            problem_ = error->message;
            g_error_free(error);
        }
    }
    ~TlsTestServer() {
        if (listener_ != nullptr) {
            g_cancellable_cancel(stop_);
            if (acceptor_.joinable()) acceptor_.join();
            g_socket_listener_close(listener_);
            g_object_unref(listener_);
        }
        for (std::thread& worker : workers_) worker.join();
        g_object_unref(stop_);
        if (certificate_ != nullptr) g_object_unref(certificate_);
    }

    // The port it listens on, or 0 (then problem() says why).
    int Start() {
        if (certificate_ == nullptr) return 0;
        listener_ = g_socket_listener_new();
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        GSocketAddress* bound = nullptr;
        GError* error = nullptr;
        const bool added = g_socket_listener_add_address(
            listener_, address, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr,
            reinterpret_cast<GSocketAddress**>(&bound), &error);
        g_object_unref(address);
        g_object_unref(loopback);
        if (!added) {
            problem_ = error->message;
            g_error_free(error);
            return 0;
        }
        const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
        acceptor_ = std::thread([this] { AcceptLoop(); });
        return port;
    }

    const std::string& problem() const { return problem_; }

    int FetchesOf(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(std::count(served_.begin(), served_.end(), name));
    }
    int RequestsOf(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(std::count(requested_.begin(), requested_.end(), name));
    }
    int Refusals() {
        std::lock_guard<std::mutex> lock(mutex_);
        return refusals_;
    }
    std::string Log() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string log;
        for (const std::string& name : requested_) log += "asked for " + name + "\n";
        for (const std::string& name : served_) log += "served " + name + "\n";
        return log + "refused connections: " + std::to_string(refusals_) + "\n";
    }

  private:
    void AcceptLoop() {
        for (;;) {
            GSocketConnection* connection =
                g_socket_listener_accept(listener_, nullptr, stop_, nullptr);
            if (connection == nullptr) return;
            std::lock_guard<std::mutex> lock(mutex_);
            workers_.emplace_back([this, connection] { Serve(connection); });
        }
    }

    void Serve(GSocketConnection* connection) {
        // A silent peer must not hold a worker for ever.
        g_socket_set_timeout(g_socket_connection_get_socket(connection), 20);
        GIOStream* tls =
            g_tls_server_connection_new(G_IO_STREAM(connection), certificate_, nullptr);
        std::string request;
        if (tls != nullptr && g_tls_connection_handshake(G_TLS_CONNECTION(tls), stop_, nullptr)) {
            GInputStream* in = g_io_stream_get_input_stream(tls);
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
                const gssize got = g_input_stream_read(in, buffer, sizeof buffer, stop_, nullptr);
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
        }
        static const std::regex get("^GET /([^ ]*) HTTP/1\\.[01]\r\n");
        std::smatch match;
        if (!std::regex_search(request, match, get)) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++refusals_;
        } else {
            const std::string name = match[1].str();
            GOutputStream* out = g_io_stream_get_output_stream(tls);
            std::string response = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            std::string drip;  // where the answer goes on a byte a second: "body", "headers"
            bool late = false;
            bool silent = false;
            long long resetAfter = -1;  // body bytes sent before the connection is reset
            if (name.find("..") == std::string::npos && fs::is_regular_file(www_ / name)) {
                // Beside a file: "<name>.cookie" holds a cookie the request must carry,
                // "<name>.once" makes it a one-time link, "<name>.drip" sends its body (or,
                // holding "headers", all after the status line) a byte a second, "<name>.late"
                // answers after a few seconds, "<name>.silent" never answers, "<name>.reset"
                // (holding a number) resets the connection after that many bytes of body.
                const fs::path file = www_ / name;
                const std::string cookie = ReadAll(file.string() + ".cookie");
                std::lock_guard<std::mutex> lock(mutex_);
                requested_.push_back(name);
                if (!cookie.empty() && request.find(cookie) == std::string::npos) {
                    response = "HTTP/1.0 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
                } else if (fs::exists(file.string() + ".once") &&
                           std::count(served_.begin(), served_.end(), name) != 0) {
                    response = "HTTP/1.0 410 Gone\r\nContent-Length: 0\r\n\r\n";
                } else {
                    response = ReadAll(file);
                    served_.push_back(name);
                    if (fs::exists(file.string() + ".drip")) {
                        drip = ReadAll(file.string() + ".drip") == "headers" ? "headers" : "body";
                    }
                    late = fs::exists(file.string() + ".late");
                    silent = fs::exists(file.string() + ".silent");
                    const std::string reset = ReadAll(file.string() + ".reset");
                    if (!reset.empty()) resetAfter = std::stoll(reset);
                }
            }
            if (late) Pause(panoryx_cases::kLateAnswerSeconds * 10);
            if (silent) {
                Pause(-1);
            } else if (resetAfter >= 0) {
                // A network drop: part of the body, then a reset with no TLS close at all.
                const std::size_t cut = std::min(
                    response.size(), response.find("\r\n\r\n") + 4 + std::size_t(resetAfter));
                g_output_stream_write_all(out, response.data(), cut, nullptr, stop_, nullptr);
                GSocket* socket = g_socket_connection_get_socket(connection);
                const struct linger abort = {1, 0};
                setsockopt(g_socket_get_fd(socket), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                g_socket_close(socket, nullptr);
            } else if (drip.empty()) {
                g_output_stream_write_all(out, response.data(), response.size(), nullptr, stop_,
                                          nullptr);
            } else {
                const std::size_t body =
                    drip == "headers" ? response.find("\r\n") + 2 : response.find("\r\n\r\n") + 4;
                bool sent =
                    g_output_stream_write_all(out, response.data(), body, nullptr, stop_, nullptr);
                for (std::size_t at = body; sent && at < response.size(); ++at) {
                    sent = g_output_stream_write_all(out, response.data() + at, 1, nullptr, stop_,
                                                     nullptr) &&
                           g_output_stream_flush(out, stop_, nullptr);
                    for (int i = 0; sent && i < 10 && !g_cancellable_is_cancelled(stop_); ++i) {
                        std::this_thread::sleep_for(milliseconds(100));
                    }
                    if (g_cancellable_is_cancelled(stop_)) break;
                }
            }
        }
        if (tls != nullptr) {
            g_io_stream_close(tls, nullptr, nullptr);
            g_object_unref(tls);
        }
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        g_object_unref(connection);
    }

    // Waits `tenths` tenths of a second (for ever when negative) or until the server stops.
    void Pause(int tenths) {
        for (int i = 0; (tenths < 0 || i < tenths) && !g_cancellable_is_cancelled(stop_); ++i) {
            std::this_thread::sleep_for(milliseconds(100));
        }
    }

    fs::path www_;
    GTlsCertificate* certificate_ = nullptr;
    GSocketListener* listener_ = nullptr;
    GCancellable* stop_ = g_cancellable_new();
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::vector<std::string> served_;     // names, in the order served
    std::vector<std::string> requested_;  // names asked for, served or not
    int refusals_ = 0;                    // connections that brought no request
    std::string problem_;
};

// A child process in a process group of its own, so that a hung one is ended with its children.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const fs::path& workDir, const fs::path& output) {
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        if (posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { Kill(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }

    // The exit status when the child ended within `limit`; -1 when it did not (it is killed).
    int WaitExit(seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0) {
            int status = 0;
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > end) break;
            std::this_thread::sleep_for(milliseconds(100));
        }
        Kill();
        return -1;
    }

    void Kill() {
        if (pid_ <= 0) return;
        kill(-pid_, SIGTERM);
        std::this_thread::sleep_for(milliseconds(200));
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

bool RunCommand(const std::vector<std::string>& argv, const fs::path& workDir) {
    Child child(argv, workDir, workDir / "command.log");
    return child.started() && child.WaitExit(seconds(60)) == 0;
}

// One test's world: a test CA and server certificate made now, the server's files, a registry
// store of its own naming the host, the CA file and the Program Files folder, and a kit folder
// holding a Tidral that records its arguments.
class PanoryxE2eTest : public ::testing::Test {
  protected:
    void SetUp() override {
        xvfbRun_ = FindOnPath("xvfb-run");
        openssl_ = FindOnPath("openssl");
        if (xvfbRun_.empty()) GTEST_SKIP() << "no display can be made: xvfb-run is not installed";
        if (openssl_.empty()) GTEST_SKIP() << "openssl is not installed: no test certificates";

        std::random_device random;
        root_ = fs::temp_directory_path() / ("panoryx-e2e-" + std::to_string(random()));
        www_ = root_ / "www";
        kit_ = root_ / "pf" / "TALIQ" / "TALIQ Nodra V7K8";
        for (const fs::path& dir : {www_ / "KANTEO", kit_, root_ / "home"}) {
            fs::create_directories(dir);
        }
        MakeCertificates();
        fs::copy_file(TIDRAL_RECORD_PATH, kit_ / "Tidral.so");

        // The program and its browser keep whatever they write below this test's folder.
        setenv("HOME", (root_ / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "home" / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root_ / "home" / "cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "home" / "data").c_str(), 1);
        setenv("TELLURA_REGISTRY", (root_ / "registry.db").c_str(), 1);
    }

    void TearDown() override {
        server_.reset();
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }

    void MakeCertificates() {
        WriteFile(root_ / "server.ext",
                  "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                  "extendedKeyUsage=serverAuth\n");
        ASSERT_TRUE(
            RunCommand({openssl_, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-keyout", "ca.key", "-out", "ca.pem", "-subj", "/CN=Panoryx Test CA",
                        "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                        "keyUsage=critical,keyCertSign,cRLSign"},
                       root_));
        ASSERT_TRUE(RunCommand({openssl_, "req", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
                               root_));
        ASSERT_TRUE(RunCommand(
            {openssl_, "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-days", "2", "-out", "server.pem", "-extfile", "server.ext"},
            root_));
    }

    // A response file for the server: it sends the file as it is, headers included.
    void Serve(const std::string& name, const std::string& type, const std::string& body,
               const std::string& extraHeaders = "") {
        WriteFile(www_ / "KANTEO" / name, "HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\n" +
                                              extraHeaders + "\r\n" + body);
    }

    void StartServer() {
        server_ = std::make_unique<TlsTestServer>(www_, root_ / "server.pem", root_ / "server.key");
        const int port = server_->Start();
        ASSERT_NE(port, 0) << "the test server did not start: " << server_->problem();
        port_ = std::to_string(port);
        base_ = "https://127.0.0.1:" + port_ + "/KANTEO/";

        // The machine's settings, as the install step and an administrator would write them.
        WriteSetting("Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                     (root_ / "pf").string());
        WriteSetting(kSettingsKey, kHostValue, "127.0.0.1:" + port_);
        WriteSetting(kSettingsKey, kCaFileValue, (root_ / "ca.pem").string());
    }

    static void WriteSetting(const char* key, const char* value, const std::string& text) {
        ASSERT_TRUE(common::RegistryHelper::WriteValue(
            platform::kHkeyLocalMachine, key, value, text.c_str(),
            static_cast<std::uint32_t>(text.size() + 1), platform::kRegSz));
    }

    // The command that runs Panoryx on a display of its own. The search for a free display
    // starts at a random number, as other tests may be starting Xvfb at the same moment.
    std::vector<std::string> PanoryxCommand() {
        std::random_device random;
        return {xvfbRun_,    "-a",
                "-n",        std::to_string(100 + random() % 800),
                "-s",        "-screen 0 1024x768x24",
                PANORYX_PATH};
    }

    // Runs Panoryx under Xvfb; its exit status, or -1 when it had to be killed. A display that
    // another test took first is tried again.
    int RunPanoryx() {
        int status = -1;
        for (int attempt = 0; attempt < 3; ++attempt) {
            Child program(PanoryxCommand(), root_, root_ / "panoryx.log");
            EXPECT_TRUE(program.started());
            status = program.WaitExit(E2eWaits{}.programRun);
            if (status == 0 || !NoDisplay()) break;
        }
        return status;
    }

    // True when Xvfb could not give the program a display (then the test is skipped).
    bool NoDisplay() {
        const std::string log = ReadAll(root_ / "panoryx.log");
        return log.find("no display") != std::string::npos ||
               log.find("Xvfb failed to start") != std::string::npos;
    }

    int FetchesOf(const std::string& name) { return server_->FetchesOf("KANTEO/" + name); }
    int RequestsOf(const std::string& name) { return server_->RequestsOf("KANTEO/" + name); }

    // The files named `name` that the program left in the home folder or the kit folder.
    int FilesNamed(const std::string& name) {
        int count = 0;
        for (const fs::path& folder : {root_ / "home", kit_}) {
            for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                if (entry.path().filename() == name) ++count;
            }
        }
        return count;
    }

    // Nothing of a provisioning download is left in the kit folder, and Tidral was not called.
    void ExpectNothingHandedOver() {
        EXPECT_FALSE(fs::exists(kit_ / "qz.wan")) << Diagnostics();
        EXPECT_FALSE(fs::exists(kit_ / "qz.wan.part"));
        EXPECT_FALSE(fs::exists(kit_ / "qz.wan.tidral")) << "Tidral was called";
    }

    std::string Diagnostics() {
        return "\n--- panoryx ---\n" + ReadAll(root_ / "panoryx.log") + "\n--- server ---\n" +
               server_->Log();
    }

    std::string xvfbRun_;
    std::string openssl_;
    fs::path root_;
    fs::path www_;
    fs::path kit_;
    std::string port_;
    std::string base_;
    std::unique_ptr<TlsTestServer> server_;
};

// A start page that follows its one link as soon as it has loaded.
std::string PageFollowing(const std::string& link, const std::string& after = "") {
    return "<html><body><a id='next' href='" + link +
           "'>Continue</a><script>window.onload = function() {"
           " document.getElementById('next').click(); " +
           after + " };</script></body></html>\n";
}

TEST_F(PanoryxE2eTest, PdfLinkIsLeftToTheBrowser) {
    // The page closes the window a while after its PDF link; a taken-over PDF would have been
    // fetched a second time and handed to Tidral.
    Serve(kStartFile, "text/html",
          PageFollowing("/KANTEO/conditions.pdf",
                        "setTimeout(function() { window.close(); }, 3000);"));
    Serve("conditions.pdf", "application/pdf", "%PDF-1.4\n%%EOF\n",
          "Content-Disposition: attachment; filename=conditions.pdf\r\n");
    StartServer();

    const int status = RunPanoryx();
    if (status != 0 && NoDisplay()) GTEST_SKIP() << "no display can be made: " << Diagnostics();
    ASSERT_EQ(status, 0) << Diagnostics();
    EXPECT_EQ(FetchesOf("conditions.pdf"), 1) << Diagnostics();
    EXPECT_EQ(std::distance(fs::directory_iterator(kit_), fs::directory_iterator()), 1)
        << "only Tidral.so belongs in the kit folder";
    // Nor was it saved anywhere else without asking: the window is no general browser.
    EXPECT_EQ(FilesNamed("conditions.pdf"), 0) << "the attachment was saved";
}

// After `milliseconds`, the page goes on to the "closing" page, which closes the window: the
// server then knows that the window was still there and usable when the timer ran out.
std::string CloseAfter(int milliseconds) {
    return "setTimeout(function() { window.location.href = '/KANTEO/closing'; }, " +
           std::to_string(milliseconds) + ");";
}

using panoryx_cases::Answer;
using panoryx_cases::KitFolder;
using panoryx_cases::Page;
using panoryx_cases::TakeoverCase;

// How long a case's page waits before closing the window: long enough for every refusal of
// the case to have come (the time limit runs from the click), after which the window has
// either ended by itself or must still be usable.
int SettleMilliseconds(const TakeoverCase& c) {
    // A window that ends by itself does so long before: a loaded machine must not make the
    // page's timer come first.
    if (c.window == panoryx_cases::Window::EndsAfterHandOff) return 45000;
    switch (c.answer) {
        case Answer::ByteASecond:
        case Answer::SlowHeaders:
        case Answer::NeverAnswers:
            return (kProvisioningTimeLimitSeconds + 8) * 1000;
        case Answer::Late:
            return (panoryx_cases::kLateAnswerSeconds + 20) * 1000;
        default:
            // Two megabytes through the view, or a refused redirect, on a loaded machine.
            return 20000;
    }
}

class PanoryxTakeover : public PanoryxE2eTest, public ::testing::WithParamInterface<TakeoverCase> {
  protected:
    // The start page, and the answers of the server, as the case describes them.
    void ServeCase(const TakeoverCase& c, const std::string& clearHop) {
        const std::string close = CloseAfter(SettleMilliseconds(c));
        const std::string link = c.resource != nullptr ? "/KANTEO/" + std::string(c.resource) : "";
        const char* setCookie =
            "Set-Cookie: kanteo_session=s3cr3t-7f2a; Path=/KANTEO; Secure; HttpOnly\r\n";
        std::string start;
        switch (c.page) {
            case Page::ShowsItself:
                start = "<html><body>Inscription<script>" + close + "</script></body></html>\n";
                break;
            case Page::FollowsLink:
            case Page::LoadsPage:
                start = PageFollowing(link, close);
                break;
            case Page::FrameWhileDownload:
                // The frame navigates while the top-level window waits for its answer.
                start = PageFollowing(link, close +
                                                " setTimeout(function() {"
                                                " var f = document.createElement('iframe');"
                                                " f.src = '/KANTEO/" +
                                                c.frameResource +
                                                "'; document.body.appendChild(f); }, 500);");
                break;
            case Page::TwoFrames:
                start = "<html><body><iframe src='" + link + "'></iframe><iframe src='/KANTEO/" +
                        c.frameResource + "'></iframe><script>" + close +
                        "</script></body></html>\n";
                break;
            case Page::ClosesWindow:
                start =
                    "<html><body>Merci.<script>window.onload = function() { window.close(); };"
                    "</script></body></html>\n";
                break;
        }
        Serve(kStartFile, "text/html", start, setCookie);
        Serve("closing", "text/html",
              "<html><body>Au revoir.<script>window.onload = function() { window.close(); };"
              "</script></body></html>\n");
        if (c.resource == nullptr) return;

        const std::string file = panoryx_cases::kProvisioningText;
        const std::string octets = "application/octet-stream";
        const std::string length = "Content-Length: " + std::to_string(file.size()) + "\r\n";
        const std::string huge(panoryx_cases::kOversizedBytes, 'A');
        const fs::path resource = www_ / "KANTEO" / c.resource;
        switch (c.answer) {
            case Answer::Whole:
            case Answer::CookieProtected:
            case Answer::OneTime:
                Serve(c.resource, octets, file, length);
                if (c.answer != Answer::Whole) {
                    WriteFile(resource.string() + ".cookie", "kanteo_session=s3cr3t-7f2a");
                }
                if (c.answer == Answer::OneTime) WriteFile(resource.string() + ".once", "");
                break;
            case Answer::Late:
                // setup.exe is a program's bytes; a provisioning address gets its text.
                {
                    const std::string bytes =
                        IsProvisioningAddress(c.resource) ? file : "MZ\x90" + std::string(64, 'x');
                    Serve(c.resource, octets, bytes,
                          "Content-Length: " + std::to_string(bytes.size()) + "\r\n");
                }
                WriteFile(resource.string() + ".late", "");
                break;
            case Answer::OversizedWithLength:
                Serve(c.resource, octets, huge,
                      "Content-Length: " + std::to_string(huge.size()) + "\r\n");
                break;
            case Answer::OversizedNoLength:
                Serve(c.resource, octets, huge);
                break;
            case Answer::ByteASecond:
                Serve(c.resource, octets, std::string(200, 'B'));
                WriteFile(resource.string() + ".drip", "body");
                break;
            case Answer::SlowHeaders:
                Serve(
                    c.resource, octets, file,
                    "X-Padding: " + std::string(kProvisioningTimeLimitSeconds + 60, 'p') + "\r\n");
                WriteFile(resource.string() + ".drip", "headers");
                break;
            case Answer::NeverAnswers:
                Serve(c.resource, octets, file);
                WriteFile(resource.string() + ".silent", "");
                break;
            case Answer::RedirectThroughHttp:
                WriteFile(resource, "HTTP/1.0 302 Found\r\nLocation: " + clearHop +
                                        "\r\nContent-Length: 0\r\n\r\n");
                Serve("evil.wan", octets, file, length);
                break;
            case Answer::Page:
                Serve(c.resource, "text/html",
                      "<html><body>Offre<script>" + close + "</script></body></html>\n");
                break;
            case Answer::ShortOfLength:
                Serve(c.resource, octets, file, "Content-Length: 500\r\n");
                break;
            case Answer::ResetMidway: {
                // What arrives reads as a settings text: only the framing tells it is cut off.
                std::string longer = file;
                while (longer.size() < 4000) longer += "; " + std::string(60, 'c') + "\r\n";
                longer.resize(4000);
                Serve(c.resource, octets, longer, "Content-Length: 4000\r\n");
                WriteFile(resource.string() + ".reset", "1000");
                break;
            }
            case Answer::ChunkedNoLastChunk:
            case Answer::ChunkSizeNotHex:
            case Answer::ChunkSizeOverflow: {
                std::ostringstream size;
                size << std::hex << file.size();
                const std::string chunk = c.answer == Answer::ChunkSizeNotHex ? "zz"
                                          : c.answer == Answer::ChunkSizeOverflow
                                              ? "ffffffffffffffff"
                                              : size.str();
                WriteFile(resource, "HTTP/1.1 200 OK\r\nContent-Type: " + octets +
                                        "\r\nTransfer-Encoding: chunked\r\nConnection: close"
                                        "\r\n\r\n" +
                                        chunk + "\r\n" + file + "\r\n");
                break;
            }
        }
        if (c.page == Page::TwoFrames) {
            // Both frames load provisioning files, offered for saving.
            for (const char* name : {c.resource, c.frameResource}) {
                Serve(name, octets, file,
                      length + "Content-Disposition: attachment; filename=" + name + "\r\n");
            }
        }
        if (c.page == Page::FrameWhileDownload) {
            Serve(c.frameResource, "text/html", "<html><body>Promotion</body></html>\n");
        }
    }
};

TEST_P(PanoryxTakeover, KitFolderTidralAndWindowAsTheTableSays) {
    const TakeoverCase& c = GetParam();
    // The user's language: the refusal must be said in it.
    unsetenv("LC_ALL");
    setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
    if (c.earlierFile) {
        WriteFile(kit_ / "qz.wan", panoryx_cases::kEarlierProvisioningText);
    }
    // The plain-http hop of the redirect case, sending the browser back to https; the TLS
    // server's port is known only once it runs.
    StartServer();
    auto clear = std::make_unique<panoryx_test::HttpTestServer>(
        "HTTP/1.0 302 Found\r\nLocation: " + base_ + "evil.wan\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(clear->started());
    ServeCase(c, clear->Url("/hop"));

    // The most open umask there is: the program must not leave its files' modes to it.
    const mode_t umaskBefore = umask(0);
    const int status = RunPanoryx();
    umask(umaskBefore);
    if (status != 0 && NoDisplay()) GTEST_SKIP() << "no display can be made: " << Diagnostics();
    ASSERT_EQ(status, 0) << Diagnostics();
    const std::string log = ReadAll(root_ / "panoryx.log");

    // The start page is the one the settings name.
    EXPECT_EQ(FetchesOf(kStartFile), 1) << Diagnostics();

    // The kit folder: Tidral, the expected qz.* file and Tidral's record of its call; nothing
    // partial, nothing else.
    std::vector<std::string> expected = {"Tidral.so"};
    if (c.kitFile != nullptr) expected.push_back(c.kitFile);
    if (c.tidralAddress != nullptr) expected.push_back(std::string(c.kitFile) + ".tidral");
    std::vector<std::string> present;
    for (const auto& entry : fs::directory_iterator(kit_)) {
        present.push_back(entry.path().filename().string());
    }
    std::sort(expected.begin(), expected.end());
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, expected) << Diagnostics();
    if (c.kit == KitFolder::NewFile) {
        EXPECT_EQ(ReadAll(kit_ / c.kitFile), panoryx_cases::kProvisioningText) << Diagnostics();
        // The subscriber's credentials: the program ran with nothing masked, yet no one but
        // its owner may read them.
        struct stat info = {};
        ASSERT_EQ(stat((kit_ / c.kitFile).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << std::oct << (info.st_mode & 0777);
    }
    if (c.kit == KitFolder::EarlierKept) {
        EXPECT_EQ(ReadAll(kit_ / c.kitFile), panoryx_cases::kEarlierProvisioningText)
            << Diagnostics();
    }

    // What Tidral received: the download's own address and the file's path.
    if (c.tidralAddress != nullptr) {
        EXPECT_EQ(ReadAll(kit_ / (std::string(c.kitFile) + ".tidral")),
                  base_ + c.tidralAddress + "\n" + (kit_ / c.kitFile).string() + "\n");
    }

    // The window: it ended by itself after a hand-off; otherwise the page was still there and
    // working when its timer ran out, and a refusal was said in the user's language.
    using panoryx_cases::Window;
    const bool pageLived = RequestsOf("closing") > 0;
    switch (c.window) {
        case Window::EndsAfterHandOff:
            EXPECT_FALSE(pageLived) << "the window did not end after the hand-off";
            break;
        case Window::EndsByScript:
            EXPECT_FALSE(pageLived);
            EXPECT_TRUE(present == std::vector<std::string>{"Tidral.so"});
            break;
        case Window::StaysOpen:
        case Window::ShowsRefusal:
            EXPECT_TRUE(pageLived) << "the page was not usable any more" << Diagnostics();
            break;
    }
    const std::string refused = "Panoryx: provisioning file refused: ";
    if (c.window == Window::ShowsRefusal) {
        const Refusal why = c.refusal == panoryx_cases::Refusal::TooLarge    ? Refusal::TooLarge
                            : c.refusal == panoryx_cases::Refusal::TooSlow   ? Refusal::TooSlow
                            : c.refusal == panoryx_cases::Refusal::LeftHttps ? Refusal::LeftHttps
                            : c.refusal == panoryx_cases::Refusal::NotWhole  ? Refusal::Failed
                                                                             : Refusal::None;
        const std::string text = RefusalMessage(why, 0x0C);
        ASSERT_FALSE(text.empty());
        EXPECT_NE(log.find(refused + text), std::string::npos) << Diagnostics();
    } else {
        EXPECT_EQ(log.find(refused), std::string::npos) << Diagnostics();
    }

    // Cases of their own: the one-time link was asked for once; nothing went out in clear.
    if (c.answer == Answer::OneTime || c.answer == Answer::CookieProtected) {
        EXPECT_EQ(RequestsOf(c.resource), 1) << Diagnostics();
    }
    if (c.answer == Answer::RedirectThroughHttp) {
        EXPECT_EQ(clear->requests(), 0) << "a request of the take-over went out in clear";
        EXPECT_EQ(FetchesOf("evil.wan"), 0) << Diagnostics();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PanoryxTakeover, ::testing::ValuesIn(panoryx_cases::kTakeoverCases),
                         [](const ::testing::TestParamInfo<TakeoverCase>& param) {
                             return std::string(param.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(ChunkedCutOff, PanoryxTakeover,
                         ::testing::ValuesIn(panoryx_cases::kChunkedCutOffCases),
                         [](const ::testing::TestParamInfo<TakeoverCase>& param) {
                             return std::string(param.param.name);
                         });

// A registration server that speaks one TLS version only, and whether the window may use it.
struct TlsVersionCase {
    const char* name;
    const char* serverFlag;  // openssl s_server's option for that version alone
    bool accepted;
};

void PrintTo(const TlsVersionCase& c, std::ostream* out) {
    *out << c.name;
}

// TLS 1.0 and 1.1 are retired (RFC 8996): a server offering nothing newer gets no request.
constexpr TlsVersionCase kTlsVersionCases[] = {
    {"Tls10Refused", "-tls1", false},
    {"Tls11Refused", "-tls1_1", false},
    {"Tls12Accepted", "-tls1_2", true},
    {"Tls13Accepted", "-tls1_3", true},
};

class PanoryxTlsVersion : public PanoryxE2eTest,
                          public ::testing::WithParamInterface<TlsVersionCase> {};

TEST_P(PanoryxTlsVersion, OnlyCurrentVersionsAreSpoken) {
    const TlsVersionCase& c = GetParam();
    Serve(kStartFile, "text/html", PageFollowing("/KANTEO/abonne.wan"));
    Serve("abonne.wan", "application/octet-stream", kProvisioning,
          "Content-Length: " + std::to_string(std::strlen(kProvisioning)) + "\r\n");
    // The test's own server speaks every version; OpenSSL's serves the same files with one.
    StartServer();
    std::uint16_t port = 0;
    platform::SocketStartup();
    const platform::SocketHandle probe = platform::TcpListen(platform::LoopbackAddress(), 0, &port);
    ASSERT_NE(probe, platform::kInvalidSocket);
    platform::SocketClose(probe);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    WriteSetting(kSettingsKey, kHostValue, address);
    // Old versions need OpenSSL's lowest security level to be offered at all.
    Child server({openssl_, "s_server", "-HTTP", c.serverFlag, "-cipher", "DEFAULT:@SECLEVEL=0",
                  "-accept", address, "-cert", (root_ / "server.pem").string(), "-key",
                  (root_ / "server.key").string()},
                 www_, root_ / "s_server.log");
    ASSERT_TRUE(server.started());
    const auto end = std::chrono::steady_clock::now() + E2eWaits{}.programRun;
    while (!fs::exists(root_ / "s_server.log") ||
           ReadAll(root_ / "s_server.log").find("ACCEPT") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "openssl s_server did not start";
        std::this_thread::sleep_for(milliseconds(100));
    }

    Child program(PanoryxCommand(), root_, root_ / "panoryx.log");
    ASSERT_TRUE(program.started());
    const auto log = [this] { return ReadAll(root_ / "s_server.log"); };
    const std::string startPage = "FILE:KANTEO/" + std::string(kStartFile);
    if (c.accepted) {
        // The page arrives over that version. OpenSSL's server answers one connection at a
        // time, so the take-over itself is left to the table's cases on the test's own server.
        while (log().find(startPage) == std::string::npos &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(milliseconds(100));
        }
        if (log().find(startPage) == std::string::npos && NoDisplay()) {
            GTEST_SKIP() << "no display: " << Diagnostics();
        }
        program.Kill();
    } else {
        // The browser's handshake ends in an error on the server's side, and nothing is served.
        while (log().find("error") == std::string::npos &&
               log().find("FILE:KANTEO/abonne.wan") == std::string::npos &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(milliseconds(100));
        }
        EXPECT_NE(log().find("error"), std::string::npos) << log() << Diagnostics();
        program.Kill();
    }
    const std::string served = log();
    if (c.accepted) {
        EXPECT_NE(served.find(startPage), std::string::npos) << served << Diagnostics();
        // No error up to the page; the program's end may cut a connection after it.
        EXPECT_EQ(served.substr(0, served.find(startPage)).find("error"), std::string::npos)
            << served;
    } else {
        EXPECT_EQ(served.find("FILE:"), std::string::npos) << "served over " << c.name << served;
        ExpectNothingHandedOver();
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, PanoryxTlsVersion, ::testing::ValuesIn(kTlsVersionCases),
                         [](const ::testing::TestParamInfo<TlsVersionCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(PanoryxE2eTest, ServerWithoutTrustedCertificateGetsNoDownload) {
    // Without the CA file the server is a stranger: its pages are not shown, nothing is fetched.
    Serve(kStartFile, "text/html", PageFollowing("/KANTEO/abonne.wan"));
    Serve("abonne.wan", "application/octet-stream", kProvisioning);
    StartServer();
    WriteSetting(kSettingsKey, kCaFileValue, (root_ / "missing-ca.pem").string());

    Child program(PanoryxCommand(), root_, root_ / "panoryx.log");
    ASSERT_TRUE(program.started());
    // The browser refuses the server's certificate: a connection that brings no request.
    const auto end = std::chrono::steady_clock::now() + E2eWaits{}.programRun;
    while (server_->Refusals() == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(milliseconds(100));
    }
    EXPECT_GE(server_->Refusals(), 1) << Diagnostics();
    program.Kill();
    EXPECT_EQ(FetchesOf(kStartFile), 0) << Diagnostics();
    EXPECT_EQ(FetchesOf("abonne.wan"), 0) << Diagnostics();
    EXPECT_FALSE(fs::exists(kit_ / "qz.wan"));
}

}  // namespace
}  // namespace panoryx
