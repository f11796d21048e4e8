// Whole sessions against a loopback telnet peer: scripts, results, timers, ending, trace secrets.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_modem.h"
#include "modem_session/session_runner.h"
#include "runner_support.h"
#include "test_files.h"

namespace modem_session {
namespace {

using kit_test::FakeModem;
using kit_test::LineLog;
using kit_test::Peer;
using modem_session_test::Aim;
using modem_session_test::Clock;
using modem_session_test::SecondsSince;

// The character columns of every dump line of a log, joined: what was traced, as text.
std::string DumpedCharacters(const std::string& log) {
    // Dump rows are told from headings by their shape alone: exactly 70 characters and two leading
    // spaces. The character column starts at 54, so each row gives 70 - 54 = 16 characters.
    // Joining them lets a search find text that wraps from one row to the next.
    std::string out, line;
    std::istringstream in(log);
    while (std::getline(in, line)) {
        if (line.size() == 70 && line.compare(0, 2, "  ") == 0) out += line.substr(54);
    }
    return out;
}

// Login, then a prompt after every line until the client goes away; counts the prompts.
FakeModem::Script LoginThenPrompts(LineLog& log, std::atomic<int>& prompts, const char* ack = "") {
    // The log and the counter are captured by reference and used on the modem's thread, so a
    // caller must declare both before its FakeModem, which is then destroyed first.
    return [&log, &prompts, ack](Peer& p) {
        std::string line;
        p.Send("Welcome\r\nlogin: ");
        if (!p.ReadLine(&line)) return;
        log.Add(line);
        p.Send("\r\nPassword: ");
        if (!p.ReadLine(&line)) return;
        log.Add(line);
        for (;;) {
            ++prompts;  // counted before it goes out: the client may be gone right after
            p.Send("\r\n> ");
            // A line ends at byte 13, the Enter key that Aim sets. A failed read means the client
            // has gone or sent nothing in time, and ends the script.
            if (!p.ReadLine(&line, 13, 5000)) return;
            log.Add(line);
            p.Send(ack);
        }
    };
}

// Each test gets a fresh session, so settings, script lines and timers changed by one test do not
// carry over to the next.
class Runner : public ::testing::Test {
  protected:
    // Tests that depend on the response timer replace this limit before they run a session. The
    // others rely on it to end a session whose modem stops answering.
    void SetUp() override { session.waits.responseTimeoutMs = 3000; }
    ModemSession session;
};

// The session sends one line per prompt. Prompts 1 to 3 take "one", "two" and "three"; the fourth
// finds the script used up, which is what ends the session as complete.
TEST_F(Runner, ThreeLinesAtThreePromptsClosedAtTheFourth) {
    LineLog log;
    std::atomic<int> prompts{0};
    FakeModem modem(LoginThenPrompts(log, prompts));
    Aim(session, modem.port());
    for (const char* l : {"one", "two", "three"}) session.script.Append(l);
    EXPECT_EQ(RunCommandScript(session), kSessionComplete);
    // The login and password answers are logged as lines too, so three script lines give five
    // entries.
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"admin", "Zq7-secret-pw", "one", "two", "three"}));
    EXPECT_EQ(prompts.load(), 4);
    EXPECT_EQ(session.script.Count(), 0u);  // lines released at the end of the session
    EXPECT_FALSE(session.connection.Active());
}

TEST_F(Runner, CloseAfterLastCommandClosesTwoSecondsAfterTheLastLine) {
    // The real 2 s pause; the modem gives no prompt after the third line.
    Clock::time_point lastLine, closed;
    // Declared outside the inner block, like the two times, because the checks read them after the
    // modem is gone.
    LineLog log;
    {
        FakeModem modem([&](Peer& p) {
            std::string line;
            // Three prompts for three lines and then silence: with no fourth prompt to finish on,
            // the session can end as complete only through the pause after the last line.
            for (int i = 0; i < 3; ++i) {
                p.Send("> ");
                if (!p.ReadLine(&line)) return;
                log.Add(line);
            }
            lastLine = Clock::now();
            // If the close never comes, closed keeps its default value, the clock's epoch. The
            // difference below is then negative and the lower bound fails.
            if (p.WaitClosed(10000)) closed = Clock::now();
        });
        Aim(session, modem.port());
        // This modem starts with a prompt and asks for no login. An empty pattern makes the
        // session skip that stage instead of waiting for a request that never comes.
        session.settings.LoginPattern[0] = session.settings.PasswordPattern[0] = '\0';
        for (const char* l : {"a", "b", "reboot"}) session.script.Append(l);
        session.script.CloseAfterLastCommand = true;
        EXPECT_EQ(RunCommandScript(session), kSessionComplete);
    }  // the modem's thread has ended: its times are set
    double pause = std::chrono::duration<double>(closed - lastLine).count();
    // The modem notes the time when it has read the line, a little after the client sent it, so
    // the measured pause can fall just short of 2 s. The upper bound leaves room for a busy
    // machine.
    EXPECT_GE(pause, 1.8);
    EXPECT_LE(pause, 3.5);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"a", "b", "reboot"}));
}

// With an acknowledgement text set, a prompt counts only after that text has been seen. The modem
// first sends a bare prompt, which must draw no line, then the acknowledgement with a prompt,
// which must draw "second".
TEST_F(Runner, AcknowledgementIsAwaitedBeforeThePrompt) {
    LineLog log;
    std::atomic<bool> earlyLine{false};
    FakeModem modem([&](Peer& p) {
        std::string line;
        p.Send("> ");
        if (!p.ReadLine(&line)) return;
        log.Add(line);
        p.Send("\r\n> ");  // prompt before the acknowledgement: not noticed
        // This read is meant to run out of time. A line arriving here would mean that the session
        // took the bare prompt as leave to go on.
        if (p.ReadLine(&line, 13, 400)) earlyLine = true;
        p.Send("\r\nCommand accepted\r\n> ");
        if (!p.ReadLine(&line)) return;
        log.Add(line);
        p.Send("\r\nCommand accepted\r\n> ");
        p.WaitClosed(5000);
    });
    Aim(session, modem.port());
    session.settings.LoginPattern[0] = session.settings.PasswordPattern[0] = '\0';
    // The text is matched anywhere in what the modem sends: "accepted" is found inside "Command
    // accepted".
    CopyHostValue(session.settings.CmdAcknoledge, "accepted");
    session.script.Append("first");
    session.script.Append("second");
    EXPECT_EQ(RunCommandScript(session), kSessionComplete);
    EXPECT_FALSE(earlyLine.load());
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"first", "second"}));
}

// A byte that breaks a partial match is not tried again as the start of a new one. In "llogin: "
// the second "l" breaks the match begun by the first, so the rest, "ogin: ", cannot match. In
// "xlogin: " the "x" breaks nothing, and the match starts at the "l". The prompt "> " after
// another ">" fails in the same way.
TEST_F(Runner, LoginPatternRuleOnTheWire) {
    // "llogin: " must not be taken as the login request; "xlogin: " is.
    LineLog log;
    FakeModem modem([&](Peer& p) {
        std::string line;
        p.Send("llogin: ");
        // An answer that comes too soon is logged with a prefix, so the comparison at the end
        // fails and shows which text was taken wrongly.
        if (p.ReadLine(&line, 13, 400)) log.Add("early " + line);
        p.Send("\r\nxlogin: ");
        if (!p.ReadLine(&line)) return;
        log.Add(line);
        p.Send(">> ");  // not the prompt "> "
        if (p.ReadLine(&line, 13, 400)) log.Add("early " + line);
        p.Send("\r\n> ");
        p.WaitClosed(5000);
    });
    Aim(session, modem.port());
    session.settings.PasswordPattern[0] = '\0';
    // The script is empty, so the first real prompt ends the session as complete with only the
    // login sent.
    EXPECT_EQ(RunCommandScript(session), kSessionComplete);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"admin"}));
}

// The modem's script returns once it has read two lines, and that closes the connection while
// "three" is still waiting for its prompt. A close with work left counts as broken off, not
// complete.
TEST_F(Runner, ModemClosingAfterTheSecondLineGives11) {
    LineLog log;
    FakeModem modem([&](Peer& p) {
        std::string line;
        for (int i = 0; i < 2; ++i) {
            p.Send("> ");
            if (!p.ReadLine(&line)) return;
            log.Add(line);
        }
    });
    Aim(session, modem.port());
    session.settings.LoginPattern[0] = session.settings.PasswordPattern[0] = '\0';
    for (const char* l : {"one", "two", "three"}) session.script.Append(l);
    auto start = Clock::now();
    EXPECT_EQ(RunCommandScript(session), kSessionBrokenOff);
    EXPECT_LT(SecondsSince(start), 2.5);  // the close ends it, not the response timer
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"one", "two"}));
}

// The modem accepts the connection but sends nothing, so neither a prompt nor a close can end the
// session before the timer does.
TEST_F(Runner, SilentModemEndsOnTheShortenedResponseTimer) {
    session.waits.responseTimeoutMs = 500;
    FakeModem modem([](Peer& p) { p.WaitClosed(10000); });
    Aim(session, modem.port());
    session.script.Append("one");
    auto start = Clock::now();
    EXPECT_EQ(RunCommandScript(session), kSessionBrokenOff);
    // The lower bound shows that the session really waited for its 500 ms; 50 ms are allowed for
    // timer and clock differences.
    EXPECT_GE(SecondsSince(start), 0.45);
    EXPECT_LT(SecondsSince(start), 2.0);
}

// Three ways to get no connection share one result: a port where nobody listens, a dotted address
// with a part above 255, and an empty address.
TEST_F(Runner, NoConnectionGives9) {
    // The socket layer must be started before the direct socket calls below, which run before any
    // session; the cleanup further down is its counterpart.
    platform::SocketStartup();
    std::uint16_t port = 0;
    // Port 0 lets the system pick a free port and report it through the last argument. Closing the
    // listener then leaves a port number that was valid a moment ago but has no listener.
    platform::SocketHandle l = platform::TcpListen(platform::LoopbackAddress(), 0, &port);
    platform::SocketClose(l);  // nobody listens there now
    platform::SocketCleanup();
    struct Case {
        const char* address;
        int port;
    };
    for (const Case& c : {Case{"127.0.0.1", port}, Case{"192.168.1.300", 23}, Case{"", 23}}) {
        // Each case gets its own session, so nothing left by one failed attempt can influence the
        // next.
        ModemSession s;
        Aim(s, static_cast<std::uint16_t>(c.port));
        // This has to follow Aim, which sets the address to 127.0.0.1.
        CopyHostValue(s.settings.IpAddress, c.address);
        s.script.Append("one");
        EXPECT_EQ(RunCommandScript(s), kSessionNoConnection) << c.address;
        EXPECT_FALSE(s.connection.Active());
    }
}

TEST(Resolve, DigitFirstIsDottedOtherwiseAHostName) {
    platform::SocketStartup();
    SocketAddress a;
    ::testing::internal::CaptureStdout();
    // The leading digit makes this a dotted address. 300 does not fit in a byte, so the text is
    // rejected as invalid and not looked up as a host name.
    EXPECT_EQ(ResolveAddress("192.168.1.300", 23, &a), AddressResult::InvalidAddress);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // the caller prints

    // The port passed in is 0x11234; dropping everything above the low 16 bits leaves 0x1234.
    ASSERT_EQ(ResolveAddress("127.0.0.1", 0x1234 + 0x10000, &a), AddressResult::Resolved);
    EXPECT_EQ(a.address, platform::LoopbackAddress());
    EXPECT_EQ(a.port, 0x1234);  // only the low 16 bits, in host order

    SocketAddress b;
    ASSERT_EQ(ResolveAddress("localhost", 23, &b), AddressResult::Resolved);  // looked up
    EXPECT_EQ(b.address, platform::LoopbackAddress());
    platform::SocketCleanup();
}

// ResolveAddress itself prints nothing; the message comes from the session that called it. The
// comparison is exact, so the text must have no line end and nothing else may be printed.
TEST(Resolve, SessionPrintsWhyAnAddressFailed) {
    ModemSession s;
    CopyHostValue(s.settings.IpAddress, "192.168.1.300");
    s.settings.Port = 23;
    s.script.Append("one");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunCommandScript(s), kSessionNoConnection);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "invalid host ip given");
}

// The same dialogue as with a numeric address. The three logged lines are the login, the password
// and "one".
TEST_F(Runner, HostNameIsLookedUp) {
    LineLog log;
    std::atomic<int> prompts{0};
    FakeModem modem(LoginThenPrompts(log, prompts));
    Aim(session, modem.port());
    CopyHostValue(session.settings.IpAddress, "localhost");
    session.script.Append("one");
    EXPECT_EQ(RunCommandScript(session), kSessionComplete);
    EXPECT_EQ(log.Lines().size(), 3u);
}

// The whole script is checked before the connection is opened. One line that is too long therefore
// refuses the session, and the valid line before it is not sent either.
TEST_F(Runner, OverlongLineIsRefusedBeforeConnecting) {
    FakeModem modem([](Peer& p) { p.WaitClosed(2000); });
    Aim(session, modem.port());
    session.script.Append("short");
    session.script.Append(std::string(127, 'x').c_str());
    EXPECT_EQ(RunCommandScript(session), kSessionLineTooLong);
    // The modem counts connections on its own thread. Without this pause the count could be read
    // as 0 before a wrongly made connection was noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(modem.connections(), 0);
}

TEST_F(Runner, PasswordsNeverReachTheTraceLog) {
    test_files::TempDir dir;
    std::string path = dir.File("Taliq.log");
    // The callback supplies the time for the trace. A zeroed one keeps the log the same from run
    // to run. The "\n" line end matters too, since a check below searches for a heading, "\n" and
    // the first dump row together.
    SessionTrace trace(path, false, "\n", [](std::tm* t) {
        *t = std::tm{};
        return true;
    });
    // The session keeps a plain pointer, so the trace has to live until the run is over.
    session.trace = &trace;
    LineLog log;
    std::atomic<int> prompts{0};
    FakeModem modem([&](Peer& p) {
        const char negotiation[] = {'\xff', '\xfb', '\x01'};  // WILL ECHO
        // The length is passed because the array has no terminating zero.
        p.Send(std::string(negotiation, 3));
        // LoginThenPrompts returns a script, which is called here at once on the same peer, so the
        // usual dialogue follows the negotiation.
        LoginThenPrompts(log, prompts)(p);
    });
    Aim(session, modem.port());
    const std::string line = "ppp set user bob pass Pw-Of-Ppp";
    // The secret is marked by position and length: it starts at offset 22, after "ppp set user bob
    // pass ", and is 9 characters long. Only these bytes are to be starred in the trace, while the
    // modem still gets the real ones.
    session.script.AppendWithSecret(line.c_str(), line.find("Pw-Of-Ppp"), 9);
    EXPECT_EQ(RunCommandScript(session), kSessionComplete);
    // The modem got the real bytes (the answer DO ECHO came just before the user name).
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"\xff\xfd\x01"
                                                     "admin",
                                                     "Zq7-secret-pw", line}));
    std::string text = test_files::Read(path);
    // These positive checks come first because an empty or missing log would pass every "secret
    // not found" check below.
    EXPECT_NE(text.find("Buffer Received"), std::string::npos);
    EXPECT_NE(text.find("Telnet Command transmitted\n  ff fd 01"), std::string::npos);
    EXPECT_NE(text.find("CFG Buffer transmitted"), std::string::npos);
    // This text is exactly 16 characters, one full dump row, so it can be found in the raw log
    // without joining rows.
    EXPECT_NE(text.find("ppp set user bob"), std::string::npos);
    // Neither secret in clear, in the dump's character part or its hexadecimal (even split
    // over two dump lines: "Zq7-" is 5a 71 37 2d and "Pw-O" 50 77 2d 4f).
    for (const char* secret :
         {"Zq7-secret-pw", "Pw-Of-Ppp", "Zq7", "Pw-", "5a 71 37", "50 77 2d"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
    // A secret that wraps over two rows would escape a search of the raw log, so the joined
    // characters are searched as well.
    std::string traced = DumpedCharacters(text);
    EXPECT_NE(traced.find("*************."), std::string::npos);  // 13 stars and the Enter byte
    for (const char* secret : {"Zq7-secret-pw", "Pw-Of-Ppp"}) {
        EXPECT_EQ(traced.find(secret), std::string::npos) << secret;
    }
    EXPECT_NE(traced.find("ppp set user bob pass *********."), std::string::npos) << traced;
}

// The response limit of 60 s lies far beyond the time allowed below, so only the call to End from
// this thread can finish the session in time.
TEST_F(Runner, AnotherThreadEndsTheSession) {
    session.waits.responseTimeoutMs = 60000;
    FakeModem modem([](Peer& p) {
        p.Send("login: ");
        p.WaitClosed(10000);
    });
    Aim(session, modem.port());
    std::atomic<int> result{-1};
    auto start = Clock::now();
    std::thread runner([&] { result = RunCommandScript(session); });
    // Wait until the session reports itself active, but at most about 5 s, so that a session that
    // fails to start cannot hang the test here.
    while (!session.connection.Active() && SecondsSince(start) < 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Gives the session time to answer the login request and settle into waiting, the state in
    // which End has to wake it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    session.connection.End();
    runner.join();
    EXPECT_EQ(result.load(), kSessionBrokenOff);
    EXPECT_LT(SecondsSince(start), 3.0);
    session.connection.End();  // after the end: harmless
}

// ExpectSession announces a session that has not started yet, so an End that arrives before it is
// remembered and applied to it.
TEST_F(Runner, EndBeforeTheConnectionIsNotLost) {
    session.waits.responseTimeoutMs = 60000;
    FakeModem modem([](Peer& p) { p.WaitClosed(10000); });
    Aim(session, modem.port());
    session.connection.ExpectSession();
    session.connection.End();
    auto start = Clock::now();
    // The 60 s response limit and the silent modem leave the remembered End as the only quick way
    // out.
    EXPECT_EQ(RunCommandScript(session), kSessionBrokenOff);
    EXPECT_LT(SecondsSince(start), 2.0);
    // The end request was used up: the next session runs normally.
    LineLog log;
    std::atomic<int> prompts{0};
    FakeModem second(LoginThenPrompts(log, prompts));
    Aim(session, second.port());
    session.waits.responseTimeoutMs = 3000;
    session.script.Append("one");
    EXPECT_EQ(RunCommandScript(session), kSessionComplete);
}

// A session refused before connecting is over all the same: a stop meant for it (it came while
// the owner's thread was still starting) must not end the next session before it connects.
TEST_F(Runner, AStopAfterARefusedSessionDoesNotReachTheNext) {
    // A refused session is run first, then a stop arrives late, then a normal session runs on the
    // same object. The modem must see only the normal one.
    struct Case {
        const char* name;
        SessionMode mode;
        const char* login;
        std::size_t lineLength;  // of the one script line
        int refusal;
    };
    const Case cases[] = {
        {"control byte in the login, monitor", SessionMode::Monitor, "bob\nsave", 3,
         kSessionControlByte},
        {"control byte in the login, script", SessionMode::Script, "bob\rsave", 3,
         kSessionControlByte},
        {"script line too long", SessionMode::Script, "admin", 200, kSessionLineTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineLog log;
        std::atomic<int> prompts{0};
        FakeModem modem(LoginThenPrompts(log, prompts));
        Aim(session, modem.port());
        CopyHostValue(session.settings.Login, c.login);
        // Monitor mode sends no script lines, so nothing is added for it and the length in that
        // case has no effect.
        if (c.mode == SessionMode::Script)
            session.script.Append(std::string(c.lineLength, 'x').c_str());
        session.connection.ExpectSession();  // as the monitoring library does before its thread
        EXPECT_EQ(RunSession(session, c.mode), c.refusal);
        session.connection.End();  // the stop, landing after the refusal
        // The refusal has already used up the announcement made by ExpectSession, so a late End
        // leaves no pending request behind.
        EXPECT_FALSE(session.connection.Ending());

        // The refused login is still in the settings and would have the next session refused as
        // well.
        CopyHostValue(session.settings.Login, "admin");
        session.script.Append("one");
        EXPECT_EQ(RunCommandScript(session), kSessionComplete);
        // One connection for two runs: the refused one never reached the modem.
        EXPECT_EQ(modem.connections(), 1);
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{"admin", "Zq7-secret-pw", "one"}));
    }
}

// The modem sends its commands in one piece and then reads the replies by number of bytes, since
// they have no line end. The 3 + 9 + 9 bytes asked for are the 21 bytes of the expected array.
TEST_F(Runner, OptionsAreAnsweredOnTheWire) {
    LineLog replies;
    FakeModem modem([&](Peer& p) {
        const unsigned char offer[] = {255, 253, 24, 255, 250, 24, 1, 255, 240, 255, 251, 21};
        // The length is given explicitly because these are raw bytes, not a terminated string. The
        // expected reply even holds a zero byte, which would cut a C string short.
        p.Send(std::string(reinterpret_cast<const char*>(offer), sizeof(offer)));
        replies.Add(p.ReadBytes(3 + 9 + 9));
        p.Send("> ");
        p.WaitClosed(5000);
    });
    Aim(session, modem.port());
    session.settings.LoginPattern[0] = session.settings.PasswordPattern[0] = '\0';
    EXPECT_EQ(RunCommandScript(session), kSessionComplete);
    const unsigned char expected[] = {255, 251, 24,  255, 250, 24,  0, 'N', 'V', 'T', 255,
                                      240, 255, 253, 3,   255, 251, 3, 255, 254, 1};
    EXPECT_EQ(replies.Lines(), std::vector<std::string>{std::string(
                                   reinterpret_cast<const char*>(expected), sizeof(expected))});
}

// The information query's use of the hook: larger chunks, a key masked in the trace, the
// exchange's data bytes, and an early end at a prompt that counts as complete.
class KeyHook : public ReceiveHook {
  public:
    std::size_t ChunkSize() const override { return 1024; }
    // Works on the copy meant for the trace, so the session and OnData still see the real key.
    void MaskForTrace(unsigned char* copy, std::size_t size) override {
        std::string text(reinterpret_cast<char*>(copy), size);
        std::size_t at = text.find("WEP key 1: ");
        if (at == std::string::npos) return;
        // "WEP key 1: " is 11 characters, so the stars start right after it and run to the
        // carriage return or the end of the chunk. "0A 1B 2C" becomes 8 stars, its spaces
        // included.
        for (std::size_t i = at + 11; i < size && copy[i] != '\r'; ++i) copy[i] = '*';
    }
    bool AfterChunk(const unsigned char* chunk, std::size_t size) override {
        (void)chunk;
        largest = std::max(largest, size);
        return false;
    }
    void OnData(unsigned char byte) override { answer += static_cast<char>(byte); }
    // True ends the session as complete. The gathered text is cleared at every prompt, so each
    // decision rests on the answer to the latest command alone.
    bool OnPrompt() override {
        const bool done = answer.find("SSID is ") != std::string::npos;
        answer.clear();
        return done;
    }
    std::size_t largest = 0;
    std::string answer;
};

// The first two prompts follow no "SSID is " text, so "wlan" and "status" go out. The third
// follows the answer, and there the hook ends the session with two script lines still unsent.
TEST_F(Runner, ReceiveHookMasksAndEndsTheSessionAsCompleteAtAPrompt) {
    test_files::TempDir dir;
    SessionTrace trace(dir.File("Taliq.log"), false, "\n", [](std::tm* t) {
        *t = std::tm{};
        return true;
    });
    session.trace = &trace;
    LineLog log;
    KeyHook hook;
    {
        FakeModem modem([&](Peer& p) {
            std::string line;
            p.Send("> ");
            if (!p.ReadLine(&line)) return;
            log.Add(line);
            p.Send("> ");
            if (!p.ReadLine(&line)) return;
            log.Add(line);
            // The answer is 939 bytes long: more than 512 but less than the hook's chunk size of
            // 1024. This is what lets the check on the largest chunk show that the hook's size was
            // used.
            p.Send(std::string(900, '.') + "\r\nSSID is home\r\nWEP key 1: 0A 1B 2C\r\n> ");
            // Gives a wrongly sent "wpa" the chance to arrive and be logged, which would fail the
            // comparison below.
            if (p.ReadLine(&line, 13, 1000)) log.Add(line);
            p.WaitClosed(5000);
        });
        Aim(session, modem.port());
        session.settings.LoginPattern[0] = session.settings.PasswordPattern[0] = '\0';
        for (const char* l : {"wlan", "status", "wpa", "status"}) session.script.Append(l);
        EXPECT_EQ(RunCommandScript(session, &hook), kSessionComplete);
    }  // the modem's thread has ended: every line it read is in the log
    EXPECT_GT(hook.largest, 512u);
    // The hook ended the session at the prompt after the answer: "wpa" never went out.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"wlan", "status"}));
    std::string traced = DumpedCharacters(test_files::Read(dir.File("Taliq.log")));
    // Each line end shows as two dots in the character column, one for the carriage return and one
    // for the line feed.
    EXPECT_NE(traced.find("SSID is home..WEP key 1: ********.."), std::string::npos) << traced;
    EXPECT_EQ(traced.find("0A 1B"), std::string::npos);
}

// In telnet a byte 255 introduces a command, so as data it must be sent twice. The password has 8
// bytes, three of them 255, which makes 11 on the wire and 12 with Enter.
TEST_F(Runner, AByte255GoesOutDoubledAndTheTraceHidesThePassword) {
    test_files::TempDir dir;
    SessionTrace trace(dir.File("Taliq.log"), false, "\n", [](std::tm* t) {
        *t = std::tm{};
        return true;
    });
    session.trace = &trace;
    LineLog log;
    std::string wire;
    {
        FakeModem modem([&](Peer& p) {
            p.Send("Password: ");
            wire = p.ReadBytes(12);  // pa 255 255 ss 255 255 255 255 w CR
            p.Send("\r\n> ");
            std::string line;
            if (p.ReadLine(&line)) log.Add(line);
            p.Send("\r\n> ");
            p.WaitClosed(5000);
        });
        Aim(session, modem.port());
        session.settings.LoginPattern[0] = '\0';
        CopyHostValue(session.settings.Password, "pa\xffss\xff\xffw");
        // The 255 at the end of a script line is doubled as well, so the modem logs two of them,
        // while the byte e9 goes out once.
        session.script.Append("caf\xe9 \xff");
        EXPECT_EQ(RunCommandScript(session), kSessionComplete);
    }
    EXPECT_EQ(wire, std::string("pa\xff\xffss\xff\xff\xff\xffw\r"));
    // The modem reads the doubled byte as one 255 again.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], std::string("caf\xe9 \xff\xff"));
    const std::string traced = DumpedCharacters(test_files::Read(dir.File("Taliq.log")));
    // The password takes 11 bytes on the wire before Enter, so a run of at least ten stars
    // followed by the dot for Enter must appear.
    EXPECT_NE(traced.find("**********."), std::string::npos) << traced;
    EXPECT_EQ(traced.find("pa"), std::string::npos) << traced;
}

// Control bytes (CR, LF, tab, ESC, DEL) in a text that will be sent refuse the session before it
// connects, since a line end inside a value would start a second command. Bytes from 128 up are
// accepted. A login that no pattern asks for is not checked.
TEST_F(Runner, ControlBytesInSentTextsAreRefusedBeforeConnecting) {
    struct Case {
        const char* name;
        const char* login;
        const char* password;
        const char* line;
        bool loginAsked;
        int result;
    };
    // The literal with f6 is split because a hexadecimal escape takes in every hex digit that
    // follows: written in one piece, the "b" would become part of the escape.
    const Case cases[] = {
        {"CR in the login", "bob\rsave", "pw", "x", true, kSessionControlByte},
        {"LF in the password", "bob", "pw\nreboot", "x", true, kSessionControlByte},
        {"tab in a script line", "bob", "pw", "pppoe 0 -o -user a\tb", true, kSessionControlByte},
        {"DEL in a script line", "bob", "pw", "pppoe\x7f", true, kSessionControlByte},
        {"ESC in a script line", "bob", "pw", "\x1b[2J", true, kSessionControlByte},
        {"a login never asked for is never sent", "bob\r", "pw", "x", false, kSessionComplete},
        {"bytes from 128 are characters",
         "b\xf6"
         "b",
         "\xe9"
         "t\xe9\xff",
         "x\x80", true, kSessionComplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineLog log;
        std::atomic<int> connections{0};
        FakeModem modem([&](Peer& p) {
            ++connections;
            std::string line;
            // The modem's behaviour depends on the case's name: one containing "never asked" gets
            // no login request. Changing that wording would alter the test and not just its label.
            if (std::string(c.name).find("never asked") == std::string::npos) {
                p.Send("login: ");
                if (!p.ReadLine(&line)) return;
            }
            p.Send("Password: ");
            if (!p.ReadLine(&line)) return;
            for (;;) {
                p.Send("\r\n> ");
                if (!p.ReadLine(&line, 13, 5000)) return;
                log.Add(line);
            }
        });
        Aim(session, modem.port());
        if (!c.loginAsked) session.settings.LoginPattern[0] = '\0';
        CopyHostValue(session.settings.Login, c.login);
        CopyHostValue(session.settings.Password, c.password);
        session.script.Append(c.line);
        EXPECT_EQ(RunCommandScript(session), c.result);
        // The script lines are released after a refusal just as after a completed session.
        EXPECT_EQ(session.script.Count(), 0u);
        if (c.result == kSessionControlByte) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(connections.load(), 0);  // the modem was never touched
        } else {
            // Only what follows a prompt is logged here, not the login or the password, so one
            // script line gives one entry.
            EXPECT_EQ(log.Lines().size(), 1u);
        }
    }
}

// A failure thrown in the middle of a running session (here by a receive hook; in the field no
// memory for a string or a trace line) still closes the connection and ends the guard threads.
TEST_F(Runner, AThrownFailureStillTearsTheSessionDown) {
    // The override is private in this local class, but the session calls it through the base
    // class, where access is decided.
    class Throwing : public ReceiveHook {
        void OnData(unsigned char) override { throw std::bad_alloc(); }
    } hook;
    std::atomic<bool> closed{false};
    FakeModem modem([&](Peer& p) {
        p.Send("> ");
        std::string line;
        // The result is ignored on purpose: whether a line came or the session has already failed,
        // the modem goes on to its wait for the close.
        p.ReadLine(&line, 13, 2000);
        p.Send("answer\r\n");
        closed = p.WaitClosed(5000);
    });
    Aim(session, modem.port());
    session.settings.LoginPattern[0] = session.settings.PasswordPattern[0] = '\0';
    session.script.Append("status");
    // The exception reaches the caller, but only after the cleanup: by then the connection is
    // inactive and the script lines are gone.
    EXPECT_THROW(RunCommandScript(session, &hook), std::bad_alloc);
    EXPECT_FALSE(session.connection.Active());
    EXPECT_EQ(session.script.Count(), 0u);
    const auto start = Clock::now();
    // The modem notices the close on its own thread, so the flag may be set a little after the
    // exception arrives.
    while (!closed.load() && SecondsSince(start) < 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(closed.load());
}

// A connection that never completes: the listener's queue is full, so the modem answers no
// more connection requests (Linux drops them; Windows may refuse them at once).
TEST_F(Runner, AConnectionThatNeverCompletesIsBoundedAndEndedAtOnce) {
    platform::SocketStartup();
    std::uint16_t port = 0;
    const platform::SocketHandle listener =
        platform::TcpListen(platform::LoopbackAddress(), 0, &port);
    ASSERT_NE(listener, platform::kInvalidSocket);
    std::vector<platform::SocketHandle> queued;
    // Fills the queue by connecting without anyone accepting. The first attempt that fails shows
    // that it is full; 64 is only an upper limit.
    for (int i = 0; i < 64; ++i) {
        const platform::SocketHandle s =
            platform::TcpConnect(platform::LoopbackAddress(), port, 200, nullptr);
        if (s == platform::kInvalidSocket) break;
        // The sockets stay open until the end of the test, because closing them could make room in
        // the queue.
        queued.push_back(s);
    }
    Aim(session, port);
    session.script.Append("never");

    // Bounded: the attempt gives up after its limit.
    session.waits.connectTimeoutMs = 500;
    auto start = Clock::now();
    EXPECT_EQ(RunCommandScript(session), kSessionNoConnection);
    EXPECT_LT(SecondsSince(start), 3.0);

    // Cancellable: an end from another thread stops the attempt at once.
    session.waits.connectTimeoutMs = 60000;
    // The first run released its lines, so the script has to be filled again.
    session.script.Append("never");
    std::atomic<int> result{-1};
    // Covers the case where End comes before the runner thread has begun its session: the request
    // is then kept and not lost.
    session.connection.ExpectSession();
    std::thread runner([&] { result = RunCommandScript(session); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    start = Clock::now();
    session.connection.End();
    runner.join();
    EXPECT_LT(SecondsSince(start), 1.0);
    // Both results are allowed. An attempt cut short by End may give the first; a system that
    // refuses the connection at once gives the second before End is even called.
    EXPECT_TRUE(result.load() == kSessionBrokenOff || result.load() == kSessionNoConnection);
    EXPECT_FALSE(session.connection.Active());

    for (platform::SocketHandle s : queued) platform::SocketClose(s);
    platform::SocketClose(listener);
    platform::SocketCleanup();
}

// A monitoring dialogue in miniature: "adsl" at the first prompt, a status at the second.
class MiniMonitor : public MonitorDialogue {
  public:
    void OnData(unsigned char byte) override { gathered += static_cast<char>(byte); }
    void OnPrompt(SessionControl& control) override {
        ++prompts;
        // Armed again at every prompt, so the limit counts from the latest prompt and not from the
        // start of the session.
        control.ArmResponseTimer();
        if (prompts == 1) control.SendCommandLine("adsl");
        if (prompts == 2) {
            // The gathered text is never cleared, so the status holds all data bytes since the
            // session began, not just the answer to "adsl".
            control.PublishStatus(gathered.c_str());
            control.SendCommandLine("home");
        }
    }
    std::string gathered;
    int prompts = 0;
};

// A modem that echoes what is typed sends the password back: in both libraries' sessions the
// trace shows it as '*', also when the echo comes one byte a receive.
TEST_F(Runner, AnEchoedPasswordIsHiddenInTheTraceInBothModes) {
    for (SessionMode mode : {SessionMode::Monitor, SessionMode::Script}) {
        SCOPED_TRACE(mode == SessionMode::Monitor ? "monitor" : "script");
        test_files::TempDir dir;
        SessionTrace trace(dir.File("Taliq.log"), false, "\n", [](std::tm* t) {
            *t = std::tm{};
            return true;
        });
        session.trace = &trace;
        session.profile =
            mode == SessionMode::Monitor ? kLineMonitorProfile : kWanConfigurationProfile;
        MiniMonitor monitor;
        {
            FakeModem modem([&](Peer& p) {
                std::string line;
                p.Send("login: ");
                if (!p.ReadLine(&line)) return;
                p.Send(line + "\r\nPassword: ");
                if (!p.ReadLine(&line)) return;
                // One byte per send means that no single receive need hold the whole password, so
                // masking has to keep its place from one receive to the next.
                for (char c : line) p.Send(std::string(1, c));  // the echo, dripped
                p.Send("\r\n> ");
                if (!p.ReadLine(&line, 13, 3000)) return;
                p.Send(line + "\r\nok\r\n> ");
                // The monitoring dialogue has no end of its own. After this short wait the script
                // returns and the modem's close ends that session.
                p.WaitClosed(300);
            });
            Aim(session, modem.port());
            if (mode == SessionMode::Script) session.script.Append("status");
            RunSession(session, mode, &monitor);
        }
        const std::string traced = DumpedCharacters(test_files::Read(dir.File("Taliq.log")));
        // The echoed login must remain readable. This shows that the echo was traced at all and
        // that not everything was starred.
        EXPECT_NE(traced.find("admin"), std::string::npos) << traced;
        EXPECT_EQ(traced.find("Zq7"), std::string::npos) << traced;
        EXPECT_EQ(traced.find("secret-pw"), std::string::npos) << traced;
        // The trace lives only for this pass of the loop while the session outlives it, so the
        // pointer must not be left behind.
        session.trace = nullptr;
    }
}

// The echo is read as the session reads it, after telnet decoding: a byte 255 echoed as IAC
// IAC, a telnet command inside the echo and one byte per receive hide nothing of the telnet
// password nor of a script's PPP password.
TEST_F(Runner, EchoedSecretsWithAByte255AreHiddenAfterTelnetDecoding) {
    // Split so that the "e" after the byte 255 is not read as a further hex digit of the escape.
    const std::string password =
        "S3cr\xff"
        "etPw";
    const std::string ppp =
        "pP\xff"
        "ss-9";
    for (SessionMode mode : {SessionMode::Monitor, SessionMode::Script}) {
        SCOPED_TRACE(mode == SessionMode::Monitor ? "monitor" : "script");
        test_files::TempDir dir;
        SessionTrace trace(dir.File("Taliq.log"), false, "\n", [](std::tm* t) {
            *t = std::tm{};
            return true;
        });
        session.trace = &trace;
        session.profile =
            mode == SessionMode::Monitor ? kLineMonitorProfile : kWanConfigurationProfile;
        MiniMonitor monitor;
        // Echoes a line as received (255 doubled), with IAC NOP before its last three bytes,
        // dripped.
        auto echo = [](Peer& p, const std::string& line) {
            // The line must have at least three bytes, or the subtraction wraps around. The
            // password arrives as 10 bytes with its 255 doubled, so the command lands at offset 7,
            // between "e" and "tPw", inside the secret.
            const std::size_t at = line.size() - 3;
            const std::string echoed = line.substr(0, at) + "\xff\xf1" + line.substr(at) + "\r\n";
            for (char c : echoed) p.Send(std::string(1, c));
        };
        {
            FakeModem modem([&](Peer& p) {
                std::string line;
                p.Send("login: ");
                if (!p.ReadLine(&line)) return;
                p.Send(line + "\r\nPassword: ");
                if (!p.ReadLine(&line)) return;
                echo(p, line);
                p.Send("> ");
                if (!p.ReadLine(&line, 13, 3000)) return;
                echo(p, line);
                p.Send("ok\r\n> ");
                p.WaitClosed(300);
            });
            Aim(session, modem.port());
            CopyHostValue(session.settings.Password, password.c_str());
            if (mode == SessionMode::Script) {
                const std::string line = "ppp -pass " + ppp;
                // "ppp -pass " is 10 characters, so the secret starts at offset 10. Its length is
                // counted before the 255 is doubled.
                session.script.AppendWithSecret(line.c_str(), 10, ppp.size());
            }
            RunSession(session, mode, &monitor);
        }
        const std::string traced = DumpedCharacters(test_files::Read(dir.File("Taliq.log")));
        EXPECT_NE(traced.find("admin"), std::string::npos) << traced;
        // Short pieces are searched for because the byte 255 or the inserted command might split a
        // leaked secret, and a search for the whole would then miss it.
        for (const char* part : {"S3", "cr", "et", "Pw", "pP", "ss-9"}) {
            EXPECT_EQ(traced.find(part), std::string::npos) << part << " in " << traced;
        }
        session.trace = nullptr;
    }
}

// The modem stops its answer at a pager line and goes on only after a key. The session must answer
// by itself, without the dialogue, and still pass the text that follows to the dialogue.
TEST_F(Runner, MonitorModeAnswersThePagerAndPublishes) {
    session.profile = kLineMonitorProfile;
    LineLog log;
    LineLog pagerAnswer;
    FakeModem modem([&](Peer& p) {
        std::string line;
        p.Send("login: ");
        if (!p.ReadLine(&line)) return;
        p.Send("Password: ");
        if (!p.ReadLine(&line)) return;
        p.Send("> ");
        if (!p.ReadLine(&line)) return;
        log.Add(line);
        p.Send("line 1\r\n--- MORE ---");
        // Exactly one byte is read: the pager is answered with a single space and no Enter.
        pagerAnswer.Add(p.ReadBytes(1));
        p.Send("\rline 2\r\n> ");
        if (!p.ReadLine(&line)) return;
        log.Add(line);
    });
    Aim(session, modem.port());
    MiniMonitor monitor;
    std::vector<std::string> published;
    // A plain callback without captures, so the vector travels through the context pointer. The
    // status is the C string given to PublishStatus and is copied into the vector during the call.
    auto publisher = [](void* context, const void* status) {
        static_cast<std::vector<std::string>*>(context)->push_back(
            static_cast<const char*>(status));
    };
    // The modem hangs up after reading "home", and for a monitoring session that close counts as
    // broken off, even though the dialogue did all its work.
    EXPECT_EQ(RunSession(session, SessionMode::Monitor, &monitor, publisher, &published),
              kSessionBrokenOff);
    EXPECT_EQ(pagerAnswer.Lines(), std::vector<std::string>{" "});
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"adsl", "home"}));
    // Only the second prompt publishes, hence one status.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_NE(published[0].find("line 2"), std::string::npos);
}

TEST_F(Runner, SessionsKeepTheirOwnTimers) {
    // A monitoring session runs; a script session starts and ends beside it. The monitoring
    // session's response timer must still end it once its modem falls silent.
    session.profile = kLineMonitorProfile;
    session.waits.responseTimeoutMs = 1500;
    std::atomic<bool> silent{false};
    Clock::time_point silentSince;
    FakeModem chatty([&](Peer& p) {
        std::string line;
        p.Send("login: ");
        if (!p.ReadLine(&line)) return;
        p.Send("Password: ");
        if (!p.ReadLine(&line)) return;
        // Six prompts 300 ms apart last 1.8 s, longer than the 1.5 s limit, so the session reaches
        // the silence only if each prompt starts its timer afresh.
        for (int i = 0; i < 6; ++i) {
            p.Send("> ");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        // The time is written before the flag is set. Once the test has seen the flag, it can read
        // this plain variable.
        silentSince = Clock::now();
        silent = true;
        p.WaitClosed(10000);
    });
    Aim(session, chatty.port());
    MiniMonitor monitor;
    std::atomic<int> monitorResult{-1};
    std::thread monitoring([&] {
        monitorResult = RunSession(session, SessionMode::Monitor, &monitor, nullptr, nullptr);
    });

    LineLog log;
    std::atomic<int> prompts{0};
    FakeModem other(LoginThenPrompts(log, prompts));
    // A second session object with its own settings, connection and timers, run on this thread
    // while the first is still being prompted on another.
    ModemSession wan;
    Aim(wan, other.port());
    wan.script.Append("one");
    EXPECT_EQ(RunCommandScript(wan), kSessionComplete);

    monitoring.join();
    EXPECT_EQ(monitorResult.load(), kSessionBrokenOff);
    ASSERT_TRUE(silent.load());
    double afterSilence = SecondsSince(silentSince);
    // The last prompt goes out 300 ms before the silence is noted, so the 1.5 s timer should
    // expire about 1.2 s after it. The bounds of 1 s and 3 s enclose that value.
    EXPECT_GE(afterSilence, 1.0);
    EXPECT_LE(afterSilence, 3.0);
}

}  // namespace
}  // namespace modem_session
