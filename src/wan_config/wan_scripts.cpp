// Builds the exact command lines of every configuration script and of the information query.
#include "wan_config/wan_scripts.h"

#include <algorithm>

namespace wan_config {
namespace {

// Turns router values and export arguments into the ordered command lines of a WanScript. Each
// script function appends its lines to a ScriptBuilder, branching on protocol, ISP or circuit, and
// hands the result out through Take. Lines that carry a password go through AddWithPassword, so
// the trace knows which characters to hide. The flag given to the constructor decides whether the
// session ends after the last line without a prompt.
class ScriptBuilder {
  public:
    explicit ScriptBuilder(bool closeAfterLastCommand) {
        script_.closeAfterLastCommand = closeAfterLastCommand;
    }

    ScriptBuilder& Add(std::string text) {
        script_.lines.push_back(ScriptLine{std::move(text), 0, 0});
        return *this;
    }
    // Appends the first text and recurses on the rest until one text is left for the overload
    // above, so lines are stored in argument order.
    template <typename... More>
    ScriptBuilder& Add(std::string text, More... more) {
        Add(std::move(text));
        return Add(more...);
    }

    // `before` + password + `after`, with the password's position recorded for the trace.
    ScriptBuilder& AddWithPassword(const std::string& before, const std::string& password,
                                   const std::string& after) {
        // The password starts where `before` ends. With "pppoe 0 -o -user bob -pass " (27
        // characters) and password "abc", characters 27 to 29 are the secret.
        script_.lines.push_back(
            ScriptLine{before + password + after, before.size(), password.size()});
        return *this;
    }

    // Moves the lines out, so this must be the last call on a builder.
    WanScript Take() { return std::move(script_); }

  private:
    WanScript script_;
};

std::string Number(std::int32_t value) {
    return std::to_string(value);
}

std::string CircuitText(const RouterSettings& router) {
    return Number(router.VPI) + " " + Number(router.VCI);
}

}  // namespace

// Login and password come from the router values, which already hold the export's arguments.
WanScript GenericScript(const RouterSettings& router, bool save) {
    ScriptBuilder b(false);
    b.Add("sndcp", "pppoestop 0");
    b.AddWithPassword("pppoe 0 -o -user " + router.UserLogin + " -pass ", router.UserPassword, "");
    b.Add("pppoestart 0");
    if (save) b.Add("exit", "save");
    return b.Take();
}

WanScript NlScript(const NlArguments& args, const RouterSettings& router) {
    // Only this comparison ignores case; the name is sent to the modem as the caller spelled it.
    const bool ull = EqualsIgnoringCase(args.ispName, "ULL");
    ScriptBuilder b(true);
    b.Add("home", "mirgull " + args.ispName, "home", "sndcp", "pppoastop 0", "pppoadel 0",
          "mer disable", "mer delete", "home", "atm", "deletevc 8 35", "deletevc 0 35",
          "deletevc 8 48");
    // The circuit is added only after the fixed ones are deleted, as the router's circuit may be
    // one of them, such as 8 35.
    b.Add("vcadd " + CircuitText(router) +
          (ull ? " ubr aal5 -o -peak 2800" : " ubr aal5 -o -peak 377"));
    b.Add("home", "sndcp");
    if (ull) {
        b.Add("1483mer add mer0 " + CircuitText(router) + " llc", "mer enable");
    } else {
        b.Add("pppoastop 0");
        b.AddWithPassword(
            "pppoa 0 -o -encap vc -auth PAP -user " + args.pppUser + " -pass ", args.pppPassword,
            " -vpi " + Number(router.VPI) + " -vci " + Number(router.VCI) + " -nat enable");
        b.Add("pppoadefault 0");
    }
    // The reboot comes last, which is why this script is built to end without waiting for a
    // prompt.
    b.Add("home", "save", "reboot");
    return b.Take();
}

WanScript PoScript(const PoArguments& args, const RouterSettings& router) {
    ScriptBuilder b(false);
    b.Add("home", "sndcp", "pppoastop 0", "pppoadel 0", "pppoestop 0", "pppoedel 0", "home", "atm",
          "deletevc 0 35");
    b.Add("vcadd " + CircuitText(router) + " ubr aal5 -o -peak 377");
    b.Add("home", "sndcp");
    b.AddWithPassword(
        "pppoa 0 -o -encap vc -auth CHAP -user " + args.pppUser + " -pass ", args.pppPassword,
        " -vpi " + Number(router.VPI) + " -vci " + Number(router.VCI) + " -nat enable");
    b.Add("pppoadefault 0", "pppoastart 0", "home", "save");
    return b.Take();
}

WanScript StandardScript(const StandardArguments& args, const RouterSettings& router) {
    ScriptBuilder b(true);
    // A country ISP takes precedence: protocol, circuit and credentials then have no effect on the
    // script.
    if (!args.countryIsp.empty()) {
        b.Add("sndcp", "mer disable", "mer delete", "pppoestop 0", "pppoedel 0", "pppoastop 0",
              "pppoadel 0", "home", "atm", "deletevc 8 35", "deletevc 0 35", "home", "isp");
        b.Add("set_country_isp " + args.countryIsp, "set_cnx_type " + args.connectionType);
        b.Add("play_script", "home", "save", "reboot");
        return b.Take();
    }
    // Every protocol other than "pppoa", an empty one included, is treated as pppoe.
    const bool pppoa = EqualsIgnoringCase(router.Protocol, "pppoa");
    const std::string kind = pppoa ? "pppoa" : "pppoe";
    // Only 0/0 counts as no circuit; 0/35 still takes this branch. Here the credentials come from
    // the arguments, in the other branch from the router values.
    if (router.VPI != 0 || router.VCI != 0) {
        const std::string auth = args.authentication.empty() ? "CHAP" : args.authentication;
        b.Add("atm", "vcadd " + CircuitText(router) + " ubr aal5 -o -peak 377", "home", "sndcp");
        b.Add(kind + "stop 0");
        b.AddWithPassword(
            kind + " 0 -o -encap " + router.Encaps + " -auth " + auth + " -user " + args.pppUser +
                " -pass ",
            args.pppPassword,
            " -vpi " + Number(router.VPI) + " -vci " + Number(router.VCI) + " -nat enable");
    } else {
        b.Add("sndcp", kind + "stop 0");
        b.AddWithPassword(kind + " 0 -o -user " + router.UserLogin + " -pass ", router.UserPassword,
                          "");
    }
    if (pppoa) {
        b.Add("pppoadefault 0", "pppoastart 0");
    } else {
        b.Add("pppoestart 0");
    }
    b.Add("home", "save");
    return b.Take();
}

// The wlan status must come before the wpa status, because WirelessAnswerParser looks for the
// password only after an answer with the SSID and "WPA is Enabled".
WanScript InfoQueryScript() {
    ScriptBuilder b(false);
    b.Add("wlan", "status", "wpa", "status");
    return b.Take();
}

// A password counts at its full length, and a script without lines gives 0.
std::size_t LongestLine(const WanScript& script) {
    std::size_t longest = 0;
    for (const ScriptLine& line : script.lines) longest = std::max(longest, line.text.size());
    return longest;
}

}  // namespace wan_config
