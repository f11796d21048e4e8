// Where a failed library session stopped: a check session follows the login stage by stage.
#include "session_stage.h"

#include <cstddef>

#include "confyr.h"
#include "messages.h"
#include "modem_session/session_dialogue.h"
#include "modem_session/session_runner.h"
#include "modem_session/session_settings.h"
#include "modem_session/telnet_codec.h"

namespace kitctl {

namespace {

// Follows the login of a check session as its dialogue does (the same telnet reading, the same
// pattern matching) to tell how far it came. The script is empty: at the first prompt after the
// login the session ends, so the modem is sent the login and the password, never a command.
class LoginStageHook : public modem_session::ReceiveHook {
  public:
    explicit LoginStageHook(const modem_session::SessionSettings& settings) {
        login_.Reset(settings.LoginPattern);
        password_.Reset(settings.PasswordPattern);
        reach_.loginAsked = !login_.empty();
        reach_.passwordAsked = !password_.empty();
        stage_ = reach_.loginAsked ? Stage::Login
                                   : (reach_.passwordAsked ? Stage::Password : Stage::Prompt);
    }
    bool AfterChunk(const unsigned char* chunk, std::size_t size) override {
        for (std::size_t i = 0; i < size; ++i) {
            const modem_session::TelnetEvent event = framer_.Feed(chunk[i]);
            if (event.kind == modem_session::TelnetEvent::Kind::Data) Step(event.byte);
        }
        return false;
    }
    bool OnPrompt() override {
        reach_.promptSeen = true;
        return true;  // nothing more is sent: the session ends here
    }
    SessionReach Reach(bool connected) const {
        SessionReach reach = reach_;
        reach.connected = connected;
        return reach;
    }

  private:
    enum class Stage { Login, Password, Prompt };
    void Step(unsigned char byte) {
        if (stage_ == Stage::Login && login_.Step(byte)) {
            reach_.loginSent = true;
            stage_ = reach_.passwordAsked ? Stage::Password : Stage::Prompt;
        } else if (stage_ == Stage::Password && password_.Step(byte)) {
            reach_.passwordSent = true;
            stage_ = Stage::Prompt;
        }
    }
    modem_session::TelnetFramer framer_;
    modem_session::PatternMatcher login_, password_;
    Stage stage_ = Stage::Prompt;
    SessionReach reach_;
};

}  // namespace

std::string SessionStage(int result, const SessionLogin& login) {
    if (result == CONFYR_NO_CONNECTION) {
        return "; last stage reached: not connected (no telnet service answered there)";
    }
    if (result != CONFYR_SESSION_ENDED) return "";
    modem_session::ModemSession session;
    modem_session::ReadSessionSettings(login.settingsPath.c_str(), &session.settings);
    if (!login.address.empty()) {
        if (login.address.size() > sizeof session.settings.IpAddress - 1) return "";
        modem_session::CopyHostValue(session.settings.IpAddress, login.address.c_str());
    }
    if (!login.telnetLogin.empty()) {
        modem_session::CopyHostValue(session.settings.Login, login.telnetLogin.c_str());
        modem_session::CopyHostValue(session.settings.Password, login.telnetPassword.c_str());
    }
    LoginStageHook hook(session.settings);
    const int checked = modem_session::RunCommandScript(session, &hook);
    if (checked != modem_session::kSessionComplete && checked != modem_session::kSessionBrokenOff &&
        checked != modem_session::kSessionNoConnection) {
        return "";  // the check could not run; the result's words stand alone
    }
    return "; last stage reached (a second session that sent no command): " +
           SessionReachText(hook.Reach(checked != modem_session::kSessionNoConnection));
}

}  // namespace kitctl
