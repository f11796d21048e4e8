// The login and command dialogue without a network: bytes in, lines and host calls out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modem_session/session_dialogue.h"

namespace modem_session {
namespace {

// Drives a SessionDialogue one received byte at a time and checks what it sends and what it asks
// of its host. Rig ties a dialogue to a sink and a host that only record their calls, so a test
// feeds modem text and then compares the recorded lists. Script lines are appended after the Rig
// is built, before the prompt that plays them. Sends and host calls go to separate lists, so the
// order between a send and a host call is not checked. The pattern matcher is also tested alone.
class RecordingSink : public ByteSink {
  public:
    void Send(const unsigned char* bytes, std::size_t size) override {
        sends.emplace_back(reinterpret_cast<const char*>(bytes), size);
    }
    std::vector<std::string> sends;
};

class FakeHost : public DialogueHost {
  public:
    void EndConnection() override { calls.push_back("end"); }
    void StopResponseTimer() override { calls.push_back("stop-timer"); }
    void Pause(std::int32_t ms) override { calls.push_back("pause " + std::to_string(ms)); }
    // The status arrives untyped and is read as a null-terminated string, so a monitor used with
    // this host must publish text, as CountingMonitor does with "UP".
    void PublishStatus(const void* status) override {
        calls.push_back(std::string("publish ") + static_cast<const char*>(status));
    }
    std::vector<std::string> calls;
};

// An empty login or password pattern skips that step, and with an empty acknowledgement the
// dialogue goes from a sent line straight to waiting for the prompt. The default Enter key 13 is
// the "\r" that ends the expected lines.
SessionSettings Settings(const char* login, const char* password, const char* prompt,
                         const char* ack = "", int enter = 13) {
    SessionSettings s;
    CopyHostValue(s.LoginPattern, login);
    CopyHostValue(s.PasswordPattern, password);
    CopyHostValue(s.PromptPattern, prompt);
    CopyHostValue(s.CmdAcknoledge, ack);
    CopyHostValue(s.Login, "admin");
    CopyHostValue(s.Password, "s3cret");
    s.EnterKey = enter;
    return s;
}

// The dialogue works on the Rig's own members, which is why a test can append to the script after
// construction. It is declared last because members are built in declaration order and destroyed
// in reverse, so what it uses exists before it and outlives it.
struct Rig {
    explicit Rig(SessionSettings s, SessionProfile p = kWanConfigurationProfile,
                 SessionMode mode = SessionMode::Script, MonitorDialogue* monitor = nullptr)
        : settings(s),
          profile(p),
          dialogue(settings, script, profile, waits, mode, sink, nullptr, host, monitor) {}
    void Feed(const std::string& text) {
        for (unsigned char c : text) dialogue.Feed(c);
    }
    SessionSettings settings;
    CommandScript script;
    SessionProfile profile;
    SessionWaits waits;
    RecordingSink sink;
    FakeHost host;
    SessionDialogue dialogue;
};

TEST(PatternMatcher, MismatchResetsAndTheByteIsNotRetried) {
    struct Case {
        const char* pattern;
        const char* text;
        int matches;
    };
    // A mismatch drops the progress and also uses up the byte. In "llogin" the second l fails
    // against o and is not tried as a new first letter, so the rest finds nothing; the extra dash
    // in "---- MORE ---" has the same effect. After a full match the matcher starts over, which
    // gives "xxx" three matches.
    const Case cases[] = {
        {"login", "xlogin", 1}, {"login", "llogin", 0},
        {"> ", ">> ", 0},       {"> ", "> ", 1},
        {"> ", "a> b> ", 2},    {"Login", "login", 0},
        {"ab", "aab", 0},       {"", "anything", 0},
        {"x", "xxx", 3},        {"--- MORE ---", "---- MORE ---", 0},
    };
    for (const Case& c : cases) {
        PatternMatcher m;
        m.Reset(c.pattern);
        int matches = 0;
        for (const char* p = c.text; *p; ++p) matches += m.Step(static_cast<unsigned char>(*p));
        EXPECT_EQ(matches, c.matches) << c.pattern << " in " << c.text;
    }
}

TEST(Dialogue, StartStateFollowsThePatterns) {
    EXPECT_EQ(Rig(Settings("login: ", "Password: ", "> ")).dialogue.state(),
              SessionDialogue::State::WaitLogin);
    EXPECT_EQ(Rig(Settings("", "Password: ", "> ")).dialogue.state(),
              SessionDialogue::State::WaitPassword);
    EXPECT_EQ(Rig(Settings("", "", "> ")).dialogue.state(), SessionDialogue::State::WaitPrompt);
}

TEST(Dialogue, LogsInAndPlaysOneLinePerPrompt) {
    Rig rig(Settings("login: ", "Password: ", "> "));
    rig.script.Append("one");
    rig.script.Append("two");
    // The l in "Welcome" begins a match that c breaks, so the greeting leaves no progress behind
    // when the real login text arrives.
    rig.Feed("Welcome\r\nlogin: ");
    rig.Feed("Password: ");
    rig.Feed("\r\n> ");
    rig.Feed("\r\n> ");
    EXPECT_EQ(rig.sink.sends, (std::vector<std::string>{"admin\r", "s3cret\r", "one\r", "two\r"}));
    EXPECT_FALSE(rig.dialogue.complete());
    rig.Feed("\r\n> ");  // the prompt after the last line ends the session
    EXPECT_TRUE(rig.dialogue.complete());
    EXPECT_EQ(rig.dialogue.state(), SessionDialogue::State::Finished);
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"end"}));
    rig.Feed("> > ");  // Finished ignores everything
    EXPECT_EQ(rig.sink.sends.size(), 4u);
}

TEST(Dialogue, EmptyScriptEndsAtTheFirstPrompt) {
    Rig rig(Settings("", "", "# "));
    rig.Feed("# ");
    EXPECT_TRUE(rig.dialogue.complete());
    EXPECT_TRUE(rig.sink.sends.empty());
}

TEST(Dialogue, PromptBeforeAcknowledgementIsNotNoticed) {
    Rig rig(Settings("", "", "> ", "OK"));
    rig.script.Append("one");
    rig.script.Append("two");
    rig.Feed("> ");
    rig.Feed("> > ");  // no acknowledgement yet
    EXPECT_EQ(rig.sink.sends, (std::vector<std::string>{"one\r"}));
    EXPECT_EQ(rig.dialogue.state(), SessionDialogue::State::WaitAcknowledge);
    // One feed carries both steps: OK moves the dialogue on to waiting for the prompt, and the
    // prompt behind it releases the second line.
    rig.Feed("OK\r\n> ");
    EXPECT_EQ(rig.sink.sends, (std::vector<std::string>{"one\r", "two\r"}));
    rig.Feed("OK\r\n> ");
    EXPECT_TRUE(rig.dialogue.complete());
}

TEST(Dialogue, EnterKeyLowByteIsAppended) {
    struct Case {
        int enter;
        std::string sent;
    };
    // Only the low byte of the setting counts: 266 is 256 + 10, so it sends the same "\n" as 10. A
    // low byte of 0 appends nothing and leaves "ls" bare.
    for (const Case& c : {Case{13, "ls\r"}, Case{0, "ls"}, Case{266, "ls\n"}, Case{10, "ls\n"}}) {
        Rig rig(Settings("", "", "> ", "", c.enter));
        rig.script.Append("ls");
        rig.Feed("> ");
        ASSERT_EQ(rig.sink.sends.size(), 1u);
        EXPECT_EQ(rig.sink.sends[0], c.sent) << c.enter;
    }
}

TEST(Dialogue, CloseAfterLastCommandStopsTheTimerPausesAndEnds) {
    Rig rig(Settings("", "", "> "));
    rig.script.Append("save");
    rig.script.Append("reboot");
    rig.script.CloseAfterLastCommand = true;
    rig.Feed("> ");
    EXPECT_TRUE(rig.host.calls.empty());
    // This prompt releases the last line, and the session ends right after that line instead of
    // waiting for a third prompt.
    rig.Feed("> ");
    EXPECT_TRUE(rig.dialogue.complete());
    EXPECT_EQ(rig.dialogue.responseCountdown.load(), 0);
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"stop-timer", "pause 2000", "end"}));
}

TEST(Dialogue, MatchRearmsTheResponseCountdown) {
    Rig rig(Settings("login: ", "", "> "));
    EXPECT_EQ(rig.dialogue.responseCountdown.load(), 10000);
    // Lowered from the full 10000 so that a re-arm shows up as a changed value.
    rig.dialogue.responseCountdown.store(300);
    rig.Feed("login");
    EXPECT_EQ(rig.dialogue.responseCountdown.load(), 300);  // a partial match changes nothing
    rig.Feed(": ");
    EXPECT_EQ(rig.dialogue.responseCountdown.load(), 10000);
}

TEST(Dialogue, PagerIsAnsweredOnlyByTheMonitoringProfile) {
    Rig wan(Settings("", "", "> "), kWanConfigurationProfile);
    wan.Feed("line\r\n--- MORE ---");
    EXPECT_TRUE(wan.sink.sends.empty());

    Rig mon(Settings("", "", "> "), kLineMonitorProfile);
    mon.dialogue.responseCountdown.store(100);
    mon.Feed("line\r\n--- MORE ---");
    EXPECT_EQ(mon.sink.sends, (std::vector<std::string>{" "}));  // no Enter byte
    EXPECT_EQ(mon.dialogue.responseCountdown.load(), 10000);
    mon.Feed("more\r\n--- MORE ---");
    EXPECT_EQ(mon.sink.sends.size(), 2u);
}

TEST(Dialogue, SendLineRefusesWhatDoesNotFit) {
    Rig rig(Settings("", "", "> "));
    // The Enter byte needs room too: 126 characters go out as 127 bytes, while 127 characters are
    // refused whole, with no shortened send recorded. The limit depends on the profile, and the
    // monitoring one below takes 1022 characters and refuses 1023.
    std::string fits(126, 'a'), tooLong(127, 'a');
    EXPECT_TRUE(rig.dialogue.SendLine(fits.c_str()));
    EXPECT_FALSE(rig.dialogue.SendLine(tooLong.c_str()));
    ASSERT_EQ(rig.sink.sends.size(), 1u);
    EXPECT_EQ(rig.sink.sends[0], fits + "\r");

    Rig mon(Settings("", "", "> "), kLineMonitorProfile);
    EXPECT_TRUE(mon.dialogue.SendLine(std::string(1022, 'b').c_str()));
    EXPECT_FALSE(mon.dialogue.SendLine(std::string(1023, 'b').c_str()));
}

// A monitoring dialogue as the monitoring library plugs it in: it sees the data bytes after
// the login and decides at each prompt what to send.
class CountingMonitor : public MonitorDialogue {
  public:
    void Begin() override { ++begins; }
    void OnData(unsigned char byte) override { gathered.push_back(static_cast<char>(byte)); }
    void OnPrompt(SessionControl& control) override {
        ++prompts;
        if (prompts == 1) control.SendCommandLine("adsl");
        if (prompts == 2) {
            control.PublishStatus("UP");
            control.Pause(3000);
            control.SendCommandLine("mon");
        }
        if (prompts == 3) control.EndSession();
    }
    int begins = 0, prompts = 0;
    std::string gathered;
};

TEST(Dialogue, MonitorModeHandsPromptsToTheMonitoringDialogue) {
    // Declared before the Rig because the dialogue calls back into it and must not outlive it.
    // Begin has already run once by the time the Rig is built.
    CountingMonitor monitor;
    Rig rig(Settings("login: ", "", "> "), kLineMonitorProfile, SessionMode::Monitor, &monitor);
    EXPECT_EQ(monitor.begins, 1);
    rig.Feed("login: ");
    EXPECT_TRUE(monitor.gathered.empty());  // login bytes are not the monitor's
    rig.Feed("> ");
    rig.Feed("report\r\n> ");
    rig.Feed("> ");
    EXPECT_EQ(monitor.prompts, 3);
    // The bytes that make up a prompt reach the monitor as well, so the text holds the first
    // prompt, the report with its prompt, and the last prompt.
    EXPECT_EQ(monitor.gathered, "> report\r\n> > ");
    EXPECT_EQ(rig.sink.sends, (std::vector<std::string>{"admin\r", "adsl\r", "mon\r"}));
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"publish UP", "pause 3000", "end"}));
    EXPECT_FALSE(rig.dialogue.complete());  // Monitor mode never completes
}

}  // namespace
}  // namespace modem_session
