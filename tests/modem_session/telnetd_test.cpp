// A real telnet server as the peer: Debian's inetutils telnetd behind its inetd, on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "modem_session/session_runner.h"
#include "platform/socket.h"
#include "test_files.h"

namespace modem_session {
namespace {

// Fixed paths of the Debian packages; the test is skipped when either program is absent.
constexpr const char* kInetd = "/usr/sbin/inetutils-inetd";
constexpr const char* kTelnetd = "/usr/sbin/telnetd";

// Listening on port 0 makes the system choose a free port. The socket is closed before the number
// is returned, because inetd has to bind that port itself.
std::uint16_t FreePort() {
    std::uint16_t port = 0;
    platform::SocketHandle l = platform::TcpListen(platform::LoopbackAddress(), 0, &port);
    platform::SocketClose(l);
    return port;
}

// A successful probe is a real connection, so inetd sees it as a client that leaves at once.
bool Reachable(std::uint16_t port) {
    platform::SocketHandle s = platform::TcpConnect(platform::LoopbackAddress(), port);
    if (s == platform::kInvalidSocket) return false;
    platform::SocketClose(s);
    return true;
}

// Starts the server in the background and stops it (by its process id) at the end.
class TelnetServer {
  public:
    explicit TelnetServer(const test_files::TempDir& dir) : dir_(dir) {
        // Chosen first because the configuration written below has to name it.
        port_ = FreePort();
        {
            // Stands in for /bin/login: asks for the user and password, then runs a shell
            // whose prompt is "modem> ".
            std::ofstream login(dir.File("login.sh"));
            // The password is read with the echo off. After a correct login, exec puts the shell
            // in the script's place, so the connection ends with the shell; a wrong login prints
            // its message and the script ends.
            login
                << "#!/bin/sh\n"
                   "printf 'tellura login: '\nread user\n"
                   "printf 'Password: '\nstty -echo 2>/dev/null; read pass; stty echo 2>/dev/null\n"
                   "printf '\\r\\n'\n"
                   "if [ \"$user\" = admin ] && [ \"$pass\" = pw-test ]; then\n"
                   "  PS1='modem> ' exec /bin/sh -i\nfi\necho 'Login incorrect'\n";
        }
        // One inetd service line: each connection starts a telnetd, which runs login.sh as its
        // login program.
        std::ofstream(dir.File("inetd.conf"))
            << "127.0.0.1:" << port_ << " stream tcp nowait root " << kTelnetd << " telnetd -h -E "
            << dir.File("login.sh") << "\n";
        // Runs inetd in the background with its output in inetd.log, which the test shows when it
        // has to skip. The process id goes to the file that the destructor reads.
        std::string command = std::string("chmod +x ") + dir.File("login.sh") + " && " + kInetd +
                              " -d --pidfile=" + dir.File("inetd.pid") + " " +
                              dir.File("inetd.conf") + " >" + dir.File("inetd.log") +
                              " 2>&1 & echo $! >" + dir.File("pid");
        // The shell does not wait for inetd, so a zero status only says that the command was
        // launched. Whether the server listens is found out by the probes below.
        started_ = std::system(command.c_str()) == 0;
        // Up to 60 probes with 50 ms between them, about three seconds, ending early at the first
        // connection.
        for (int i = 0; started_ && i < 60 && !Reachable(port_); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Probes once more, since the loop may also have ended because its tries ran out.
        started_ = started_ && Reachable(port_);
    }
    ~TelnetServer() {
        std::string command = "kill $(cat " + dir_.File("pid") + ") 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            // Nothing to stop.
        }
    }
    bool started() const { return started_; }
    std::uint16_t port() const { return port_; }

  private:
    // Only a reference, and the destructor still reads the pid file through it, so the folder must
    // outlive the server. The test declares the folder first for that reason.
    const test_files::TempDir& dir_;
    std::uint16_t port_ = 0;
    bool started_ = false;
};

TEST(RealTelnetServer, LogsInAndPlaysAScriptAtTheShellPrompt) {
    if (!test_files::Exists(kInetd) || !test_files::Exists(kTelnetd)) {
        GTEST_SKIP() << "inetutils-telnetd and inetutils-inetd are not installed";
    }
    // Comes before the server object, whose constructor already opens sockets.
    platform::SocketStartup();
    test_files::TempDir dir;
    TelnetServer server(dir);
    if (!server.started()) {
        // GTEST_SKIP returns from the test, so the cleanup at its end would not be reached.
        platform::SocketCleanup();
        GTEST_SKIP() << "the telnet server did not start on loopback (it needs root for its "
                        "pseudo-terminals): "
                     << test_files::Read(dir.File("inetd.log"));
    }
    ModemSession session;
    CopyHostValue(session.settings.IpAddress, "127.0.0.1");
    session.settings.Port = server.port();
    // Matches the end of the longer text "tellura login: " that the script prints.
    CopyHostValue(session.settings.LoginPattern, "login: ");
    CopyHostValue(session.settings.PasswordPattern, "Password: ");
    CopyHostValue(session.settings.PromptPattern, "modem> ");
    CopyHostValue(session.settings.Login, "admin");
    CopyHostValue(session.settings.Password, "pw-test");
    session.settings.EnterKey = 13;
    for (const char* name : {"one", "two", "three"}) {
        // Each command leaves a file, so the checks below show that the shell ran it and not
        // merely that it was sent.
        session.script.Append(("touch " + dir.File(name)).c_str());
    }
    EXPECT_EQ(RunCommandScript(session), kSessionComplete);
    for (const char* name : {"one", "two", "three"}) {
        EXPECT_TRUE(test_files::Exists(dir.File(name))) << name;
    }
    platform::SocketCleanup();
}

}  // namespace
}  // namespace modem_session
