// The steps every export runs: check and read the settings file, apply arguments, build, play.
#include "wan_config/configuration_job.h"

#include "common/ip_address.h"
#include "modem_session/session_settings.h"

namespace wan_config {
namespace {

// The information query's receive hook: larger chunks, keys masked in the trace, and the
// answer reader, which gathers the exchange and decides at each prompt. (Echoed passwords are
// hidden by the session layer itself.)
class InfoQueryHook : public modem_session::ReceiveHook {
  public:
    // The prompt pattern comes from the session's settings, so the hook has to be built after the
    // settings file has been read. `info` is only borrowed and must outlive the hook.
    InfoQueryHook(const modem_session::ModemSession& session, ModemInfo* info)
        : info_(info), reader_(session.settings.PromptPattern) {}
    std::size_t ChunkSize() const override { return kLargestChunk; }
    void MaskForTrace(unsigned char* copy, std::size_t size) override { keys_.Mask(copy, size); }
    void OnData(unsigned char byte) override { reader_.OnData(byte); }
    bool OnPrompt() override { return reader_.OnPrompt(info_); }

  private:
    ModemInfo* info_;
    WirelessAnswerParser reader_;
    SecretMasker keys_;
};

}  // namespace

// Reads the trace switch once per job and hands the new trace to the other constructor, which does
// the actual setup.
ConfigurationJob::ConfigurationJob(const modem_session::SessionWaits& waits)
    : ConfigurationJob(
          waits, std::make_unique<modem_session::SessionTrace>(modem_session::ReadTraceSwitch())) {}

ConfigurationJob::ConfigurationJob(const modem_session::SessionWaits& waits,
                                   std::unique_ptr<modem_session::SessionTrace> trace)
    : trace_(std::move(trace)) {
    // The session gets a plain pointer while trace_ keeps ownership. trace_ is declared before
    // session_, so it is destroyed after it and the pointer stays valid for the session's whole
    // life.
    session_.profile = modem_session::kWanConfigurationProfile;
    session_.waits = waits;
    session_.trace = trace_.get();
    session_.script.CloseAfterLastCommand = false;
}

ConfigurationJob::~ConfigurationJob() {
    // The destructor body runs before any member is destroyed, so the script is released while the
    // trace still exists.
    session_.script.Release();
}

int ConfigurationJob::ReadSettingsFile(const std::string& path) {
    // Readability is tested first because the profile reads report a missing key as an empty text;
    // without this step an unreadable file would come back as an unknown model. The router and
    // session values are read only once the model is known.
    if (!SettingsFileReadable(path.c_str())) return kJobSettingsFileUnreadable;
    if (ReadRouterType(path.c_str(), &model_) != 0) return kJobUnknownModel;
    ReadRouterSettings(path.c_str(), &router_);
    modem_session::ReadSessionSettings(path.c_str(), &session_.settings);
    return kJobComplete;
}

// Must follow ReadSettingsFile, since it writes over what the file supplied. The length test comes
// before both copies, so a refused address leaves the address and the logins as they were. An
// address of exactly sizeof - 1 characters still fits beside its terminator.
int ConfigurationJob::Override(const SessionOverrides& overrides) {
    modem_session::SessionSettings& s = session_.settings;
    if (overrides.replaceAddress) {
        // Cut, the address would name another host, which would then receive the logins.
        if (overrides.address.size() > sizeof(s.IpAddress) - 1) return kJobInvalidModemAddress;
        modem_session::CopyHostValue(s.IpAddress, overrides.address.c_str());
    }
    // Login and password are replaced as a pair: a given login with an empty password also clears
    // the password from the file.
    if (overrides.replaceCredentials) {
        modem_session::CopyHostValue(s.Login, overrides.login.c_str());
        modem_session::CopyHostValue(s.Password, overrides.password.c_str());
    }
    return kJobComplete;
}

int ConfigurationJob::LoadScript(const WanScript& script) {
    // A line is never cut: one that the session cannot send refuses the whole script before
    // the modem is touched.
    if (LongestLine(script) > session_.profile.longestLine) return kJobLineTooLong;
    // Lines of an earlier load are dropped, so a second script is not appended to the first. If an
    // append fails below, the script stays partly filled, and the error result keeps the callers
    // from running it.
    session_.script.Release();
    for (const ScriptLine& line : script.lines) {
        // A secret length of zero marks a line without a secret; otherwise the start and length
        // tell the script which part of the text is the secret.
        const bool added = line.secretLength != 0
                               ? session_.script.AppendWithSecret(
                                     line.text.c_str(), line.secretStart, line.secretLength)
                               : session_.script.Append(line.text.c_str());
        if (!added) return kJobInternalFailure;
    }
    session_.script.CloseAfterLastCommand = script.closeAfterLastCommand;
    return kJobComplete;
}

int ConfigurationJob::Play(const WanScript& script) {
    const int loaded = LoadScript(script);
    if (loaded != kJobComplete) return loaded;
    return modem_session::RunCommandScript(session_);
}

int ConfigurationJob::RunGeneric(const GenericArguments& args) {
    // These short returns rely on kJobComplete being zero: any other result ends the job with that
    // code.
    if (const int r = ReadSettingsFile(args.settingsPath)) return r;
    if (const int r = Override(ApplyGenericArguments(args, &router_))) return r;
    // Checked after Override, so the test covers the address in effect, whether it came from the
    // argument or from the file. It also precedes the model test: a NodraV5K1 file with a bad
    // address reports the address.
    if (!common::IsValidIp(session_.settings.IpAddress)) return kJobInvalidModemAddress;
    if (model_ != kNodraV7K8) return kJobUnknownModel;
    return Play(GenericScript(router_, args.save));
}

int ConfigurationJob::RunNl(const NlArguments& args) {
    if (const int r = ReadSettingsFile(args.settingsPath)) return r;
    if (const int r = Override(ApplyNlArguments(args, &router_))) return r;
    // Unlike RunGeneric, this path does not compare model_, so either model of the table goes on
    // to the script.
    return Play(NlScript(args, router_));
}

int ConfigurationJob::RunPo(const PoArguments& args) {
    if (const int r = ReadSettingsFile(args.settingsPath)) return r;
    if (const int r = Override(ApplyPoArguments(args, &router_))) return r;
    return Play(PoScript(args, router_));
}

int ConfigurationJob::RunStandard(const StandardArguments& args) {
    if (const int r = ReadSettingsFile(args.settingsPath)) return r;
    if (const int r = Override(ApplyStandardArguments(args, &router_))) return r;
    return Play(StandardScript(args, router_));
}

int ConfigurationJob::RunInfoQuery(const std::string& modemAddress, const std::string& settingsPath,
                                   ModemInfo* info, bool* written) {
    *written = false;
    if (const int r = ReadSettingsFile(settingsPath)) return r;
    // The address argument always replaces the file's address here, even when it is empty.
    if (const int r = Override(InfoQueryOverrides(modemAddress))) return r;
    const int loaded = LoadScript(InfoQueryScript());
    if (loaded != kJobComplete) return loaded;
    // The answers are gathered in the job's own record, cleared first, and copied to the caller
    // only after the session returns. A failure in an earlier step therefore leaves *info alone,
    // while a session that breaks off later still hands over what it had gathered.
    info_ = ModemInfo{};
    const int result = RunInfoQueryScript(session_, &info_);
    // Refused before connecting, like a line too long: the caller's buffers stay as they were.
    if (result == modem_session::kSessionControlByte) return result;
    *info = info_;
    *written = true;
    return result;
}

int RunInfoQueryScript(modem_session::ModemSession& session, ModemInfo* info) {
    // The hook lives on this stack frame, so it is valid only during the RunCommandScript call
    // below.
    InfoQueryHook hook(session, info);
    return modem_session::RunCommandScript(session, &hook);
}

}  // namespace wan_config
