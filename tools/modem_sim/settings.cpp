// Settings of the simulated modem by name: the settings file, the command line, SET and FAULT.
#include <algorithm>
#include <fstream>
#include <functional>

#include "sim_parts.h"

namespace modem_sim {

// Turns text into simulator settings and fault switches, turns the modem state back into text, and
// builds the opening telnet requests. A settings line goes from LoadSettingsFile to ApplySetting,
// which normalises the key, finds the field it names and parses the value for that field's type.
// Keys for the line, wireless and profile values write to initialState inside the configuration,
// not to a running state. Values are parsed into locals first and SetError pairs the message with
// a false result, so a rejected setting or fault leaves its target as it was.
std::string DefaultNegotiation() {
    using namespace modem_session;
    const std::uint8_t bytes[] = {
        kIAC,
        kWILL,
        kOptEcho,  // the modem echoes what is typed
        kIAC,
        kWILL,
        kOptSuppressGoAhead,  // and runs without go-ahead
        kIAC,
        kDO,
        kOptTerminalType,
        kIAC,
        kSB,
        kOptTerminalType,
        kTerminalTypeSend,
        kIAC,
        kSE,
        kIAC,
        kDO,
        kOptWindowSize,  // window size: the kit's client declines it
    };
    // The array has no terminating zero, so its length is passed along with the pointer.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

namespace {

// Gives keys, fault names and switch words one spelling, so "Drop-On-Bad-Login" and
// "drop_on_bad_login" reach the same field.
std::string NormalKey(std::string key) {
    std::replace(key.begin(), key.end(), '-', '_');
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

// Leaves *value alone when the word is not recognised. NormalKey makes the match ignore case, so
// "On" and "ENABLED" both count.
bool ParseBool(const std::string& text, bool* value) {
    std::string t = NormalKey(text);
    if (t == "1" || t == "on" || t == "yes" || t == "true" || t == "enable" || t == "enabled" ||
        t == "up") {
        *value = true;
        return true;
    }
    if (t == "0" || t == "off" || t == "no" || t == "false" || t == "disable" || t == "disabled" ||
        t == "down") {
        *value = false;
        return true;
    }
    return false;
}

// The result is false in every case, which lets a caller report and fail in one return statement.
// A null error pointer just drops the message.
bool SetError(std::string* error, const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
}

// "8/35" or "8/35:377", comma separated.
bool ParseCircuits(const std::string& text, std::vector<AtmCircuit>* circuits) {
    // Collected apart from *circuits, so one bad item late in the list does not leave a
    // half-replaced set. An empty text is accepted and gives an empty list.
    std::vector<AtmCircuit> out;
    std::string item;
    std::string rest = text;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        item = Trim(rest.substr(0, comma));
        // Without a comma the item above was the whole remainder, and emptying rest ends the loop.
        // For "8/35,0/35:377" the first pass takes "8/35" and leaves "0/35:377".
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        // Tolerates doubled or trailing commas.
        if (item.empty()) continue;
        const auto slash = item.find('/');
        const auto colon = item.find(':');
        if (slash == std::string::npos) return false;
        // The peak stays at 377 unless the item has a colon part.
        long vpi = 0, vci = 0, peak = 377;
        // The VCI is the text between slash and colon, or up to the end without a colon. In
        // "8/35:500" the slash is at 1 and the colon at 4, so 4 - 1 - 1 = 2 characters give "35",
        // and "500" becomes the peak.
        if (!ParseInt(item.substr(0, slash), 0, 255, &vpi) ||
            !ParseInt(item.substr(slash + 1, colon == std::string::npos ? std::string::npos
                                                                        : colon - slash - 1),
                      1, 65535, &vci) ||
            (colon != std::string::npos && !ParseInt(item.substr(colon + 1), 1, 1000000, &peak))) {
            return false;
        }
        out.push_back(AtmCircuit{static_cast<int>(vpi), static_cast<int>(vci), "ubr", "aal5",
                                 static_cast<int>(peak)});
    }
    *circuits = out;
    return true;
}

// Sets one field of a PPP profile; field is the key without its "pppoa." or "pppoe." prefix. Text
// fields take the unescaped text, while switches and numbers are parsed from raw.
bool ApplyProfileSetting(PppProfile& p, const std::string& field, const std::string& text,
                         const std::string& raw, std::string* error) {
    long number = 0;
    bool flag = false;
    if (field == "configured" || field == "started" || field == "nat" || field == "default") {
        if (!ParseBool(raw, &flag)) return SetError(error, "expected on or off");
        if (field == "configured") p.configured = flag;
        if (field == "started") p.started = flag;
        if (field == "nat") p.nat = flag;
        if (field == "default") p.defaultRoute = flag;
        return true;
    }
    // The comma operator does the assignment first and then yields true as the result.
    if (field == "user") return p.user = text, true;
    if (field == "password") return p.password = text, true;
    if (field == "encap") return p.encap = text, true;
    if (field == "auth") return p.auth = text, true;
    if (field == "vpi" || field == "vci" || field == "restarts" || field == "retry") {
        // The four numeric fields share one range, so the VPI is not held to the 255 that
        // ParseCircuits applies.
        if (!ParseInt(raw, 0, 65535, &number)) return SetError(error, "expected a number");
        if (field == "vpi") p.vpi = static_cast<int>(number);
        if (field == "vci") p.vci = static_cast<int>(number);
        if (field == "restarts") p.restarts = static_cast<int>(number);
        if (field == "retry") p.retrySeconds = static_cast<int>(number);
        return true;
    }
    return SetError(error, "unknown profile setting " + field);
}

}  // namespace

// Tries the field groups in turn: texts, switches, ports, plain numbers, circuits, then the
// profile prefixes. The first group that knows the key decides the result, and a key that no group
// knows ends in the error at the bottom.
bool ApplySetting(SimulatorConfig& c, const std::string& rawKey, const std::string& raw,
                  std::string* error) {
    const std::string key = NormalKey(Trim(rawKey));
    std::string text;
    // Runs before the key is looked up, so a malformed escape is refused even when the key is
    // numeric or unknown.
    if (!Unescape(raw, &text)) return SetError(error, "bad escape in value of " + key);
    long number = 0;
    bool flag = false;
    ModemState& s = c.initialState;

    // Texts.
    std::string* textField = key == "banner"          ? &c.banner
                             : key == "login_text"    ? &c.loginText
                             : key == "password_text" ? &c.passwordText
                             : key == "login"         ? &c.login
                             : key == "password"      ? &c.password
                             : key == "prompt"        ? &c.prompt
                             : key == "ack"           ? &c.ackText
                             : key == "login_error"   ? &c.loginErrorText
                             : key == "ssid"          ? &s.ssid
                             : key == "wep_key"       ? &s.wepKey1
                             : key == "wpa_password"  ? &s.wpaPassword
                             : key == "adsl_mode"     ? &s.adslMode
                             : key == "attenuation"   ? &s.attenuation
                             : key == "mirgull"       ? &s.mirgull
                             : key == "country_isp"   ? &s.countryIsp
                             : key == "cnx_type"      ? &s.connectionType
                                                      : nullptr;
    // A null pointer means that the key is not a text setting and the search goes on with the next
    // group.
    if (textField != nullptr) {
        *textField = text;
        return true;
    }
    // Switches.
    bool* flagField = key == "drop_on_bad_login" ? &c.dropOnBadLogin
                      : key == "negotiate"       ? &c.negotiate
                      : key == "wpa"             ? &s.wpaEnabled
                      : key == "adsl"            ? &s.adslUp
                      : key == "saved"           ? &s.saved
                                                 : nullptr;
    if (flagField != nullptr) {
        if (!ParseBool(raw, &flag)) return SetError(error, key + ": expected on or off");
        *flagField = flag;
        return true;
    }
    // Numbers.
    if (key == "port" || key == "control_port") {
        // Only the control port may be -1, which stands for having none; for both ports 0 asks for
        // a free one.
        const long minimum = key == "control_port" ? -1 : 0;
        if (!ParseInt(raw, minimum, 65535, &number)) return SetError(error, key + ": bad port");
        if (key == "port") c.port = static_cast<std::uint16_t>(number);
        if (key == "control_port") c.controlPort = static_cast<int>(number);
        return true;
    }
    int* numberField = key == "max_login_attempts" ? &c.maxLoginAttempts
                       : key == "page_lines"       ? &c.pageLines
                       : key == "upstream"         ? &s.upstreamKbps
                       : key == "downstream"       ? &s.downstreamKbps
                       : key == "hec"              ? &s.hecCount
                       : key == "crc"              ? &s.crcCount
                                                   : nullptr;
    if (numberField != nullptr) {
        // The upper bound of 1000000000 fits a 32-bit int, so the cast below loses nothing.
        if (!ParseInt(raw, 0, 1000000000, &number)) return SetError(error, key + ": bad number");
        *numberField = static_cast<int>(number);
        return true;
    }
    if (key == "circuits") {
        if (!ParseCircuits(raw, &s.circuits))
            return SetError(error, "circuits: e.g. 8/35,0/35:377");
        return true;
    }
    // rfind with position 0 tests only the start of the key. The prefix is six characters long, so
    // "pppoa.vci" passes "vci" on.
    if (key.rfind("pppoa.", 0) == 0)
        return ApplyProfileSetting(s.pppoa, key.substr(6), text, raw, error);
    if (key.rfind("pppoe.", 0) == 0)
        return ApplyProfileSetting(s.pppoe, key.substr(6), text, raw, error);
    return SetError(error, "unknown setting " + key);
}

void SplitFault(const std::string& text, std::string* name, std::string* args) {
    const std::string trimmed = Trim(text);
    // A blank, a tab or an equals sign ends the name. Without one, gap is npos, the whole text is
    // the name and the arguments are empty.
    const std::size_t gap = trimmed.find_first_of(" \t=");
    *name = trimmed.substr(0, gap);
    std::string rest = gap == std::string::npos ? "" : Trim(trimmed.substr(gap));
    // Handles blanks around the sign: for "drip = 20" the rest is first "= 20", then "20" once the
    // sign and the blank after it are gone.
    if (!rest.empty() && rest[0] == '=') rest = Trim(rest.substr(1));
    *args = rest;
}

// Changes one fault and leaves the others as they are, apart from "clear" and "none", which reset
// the whole set. The on/off faults are switched on by anything but a first word of "off",
// including no arguments.
bool ApplyFault(Faults& f, const std::string& rawName, const std::string& rawArgs,
                std::string* error) {
    const std::string name = NormalKey(Trim(rawName));
    const std::vector<std::string> args = SplitWords(rawArgs);
    const bool off = !args.empty() && NormalKey(args[0]) == "off";
    long number = 0;
    // Shared check for faults that need a value: exactly one argument, at least minimum. It leaves
    // the result in number and has already set the error when it returns false.
    auto needNumber = [&](long minimum) {
        if (args.size() != 1 || !ParseInt(args[0], minimum, 1000000000, &number)) {
            return SetError(error, name + ": expects a number or off");
        }
        return true;
    };
    if (name == "clear" || name == "none") {
        // Assigning a fresh object restores the declared defaults, which matters for
        // silenceAfterBytes, whose off value is -1 and not 0.
        f = Faults{};
    } else if (name == "no_login") {
        f.noLogin = !off;
    } else if (name == "garbage") {
        f.garbage = !off;
    } else if (name == "refuse") {
        f.refuseConnections = !off;
    } else if (name == "silence_after_bytes") {
        if (off) return f.silenceAfterBytes = -1, true;
        // Zero is a real setting here and silences a session before its first byte. The other
        // numeric faults use 0 for off and therefore start at 1.
        if (!needNumber(0)) return false;
        f.silenceAfterBytes = number;
    } else if (name == "silence_after_command") {
        if (off) return f.silenceAfterCommand = 0, true;
        if (!needNumber(1)) return false;
        f.silenceAfterCommand = static_cast<int>(number);
    } else if (name == "drop_after_command") {
        if (off) return f.dropAfterCommand = 0, true;
        if (!needNumber(1)) return false;
        f.dropAfterCommand = static_cast<int>(number);
    } else if (name == "drip") {
        if (off) return f.dripDelayMs = 0, true;
        if (!needNumber(1)) return false;
        f.dripDelayMs = static_cast<int>(number);
    } else if (name == "oversized_report") {
        if (off) return f.oversizedReport = 0, true;
        if (args.empty()) {
            f.oversizedReport = 41000;  // beyond the monitoring library's 40 000-byte buffer
        } else {
            if (!needNumber(1)) return false;
            f.oversizedReport = static_cast<std::size_t>(number);
        }
    } else {
        return SetError(error, "unknown fault " + name);
    }
    return true;
}

// Uses mostly the same key names and value forms as ApplySetting. Counters such as save_count and
// the mer values are only reported; ApplySetting has no keys for them.
std::map<std::string, std::string> DescribeState(const ModemState& s) {
    std::map<std::string, std::string> m;
    auto b = [](bool v) { return std::string(v ? "1" : "0"); };
    auto n = [](long v) { return std::to_string(v); };
    std::string circuits;
    for (const AtmCircuit& c : s.circuits) {
        if (!circuits.empty()) circuits += ",";
        // Writes the form ParseCircuits reads, so the default circuit gives "8/35:377". Category
        // and adaptation are left out.
        circuits += n(c.vpi) + "/" + n(c.vci) + ":" + n(c.peak);
    }
    m["circuits"] = circuits;
    // Both profiles pass through the same code, which keeps their key sets identical apart from
    // the prefix.
    for (int i = 0; i < 2; ++i) {
        const PppProfile& p = i == 0 ? s.pppoa : s.pppoe;
        const std::string k = i == 0 ? "pppoa." : "pppoe.";
        m[k + "configured"] = b(p.configured);
        m[k + "started"] = b(p.started);
        m[k + "default"] = b(p.defaultRoute);
        m[k + "encap"] = p.encap;
        m[k + "auth"] = p.auth;
        m[k + "user"] = p.user;
        m[k + "password_length"] = n(static_cast<long>(p.password.size()));
        m[k + "vpi"] = n(p.vpi);
        m[k + "vci"] = n(p.vci);
        m[k + "nat"] = b(p.nat);
        m[k + "restarts"] = n(p.restarts);
        m[k + "retry"] = n(p.retrySeconds);
    }
    m["mer.configured"] = b(s.mer.configured);
    m["mer.enabled"] = b(s.mer.enabled);
    m["mer.name"] = s.mer.name;
    m["mer.vpi"] = n(s.mer.vpi);
    m["mer.vci"] = n(s.mer.vci);
    m["mer.encap"] = s.mer.encap;
    m["mirgull"] = s.mirgull;
    m["country_isp"] = s.countryIsp;
    m["cnx_type"] = s.connectionType;
    m["isp_script_played"] = b(s.ispScriptPlayed);
    m["saved"] = b(s.saved);
    m["save_count"] = n(s.saveCount);
    m["reboot_count"] = n(s.rebootCount);
    m["ssid"] = s.ssid;
    m["wep_key"] = s.wepKey1;
    m["wpa"] = b(s.wpaEnabled);
    m["wpa_password"] = s.wpaPassword;
    m["adsl"] = s.adslUp ? "up" : "down";
    m["adsl_mode"] = s.adslMode;
    m["upstream"] = n(s.upstreamKbps);
    m["downstream"] = n(s.downstreamKbps);
    m["attenuation"] = s.attenuation;
    m["hec"] = n(s.hecCount);
    m["crc"] = n(s.crcCount);
    return m;
}

// Applies each line as it is read and stops at the first bad one, so after a failure config still
// holds the settings from the lines before it.
bool LoadSettingsFile(const std::string& path, SimulatorConfig& config, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return SetError(error, "cannot open " + path);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counts skipped lines too, so the number in an error message matches the line in the
        // file.
        ++number;
        // The file is opened in binary mode, so the carriage return of a CR LF line end is still
        // there and has to be removed.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = Trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') continue;
        // Only the first equals sign separates key and value; later ones belong to the value.
        const auto eq = t.find('=');
        if (eq == std::string::npos) {
            return SetError(error, path + ":" + std::to_string(number) + ": expected key = value");
        }
        std::string value = Trim(t.substr(eq + 1));
        // A quoted value keeps its blanks ("Nodra> ").
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            // Only the outer quotes go, after the blanks around them were trimmed. Escapes inside
            // are still raw and are decoded by ApplySetting. The length check above keeps a single
            // quote character from counting as both ends.
            value = value.substr(1, value.size() - 2);
        }
        std::string why;
        if (!ApplySetting(config, Trim(t.substr(0, eq)), value, &why)) {
            return SetError(error, path + ":" + std::to_string(number) + ": " + why);
        }
    }
    return true;
}

}  // namespace modem_sim
