// The simulated modem's command language: groups, configuration commands and reports from state.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "sim_parts.h"

namespace modem_sim {

// ---- text helpers ----

std::vector<std::string> SplitWords(const std::string& text) {
    // Runs of blanks, and blanks at either end, produce no empty entries, so callers may read
    // w[i][0] without checking for an empty word.
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    // The loop pushes a word only when a blank follows it, so a word that ends the text is added
    // here.
    if (!word.empty()) words.push_back(word);
    return words;
}

// Text made up only of blanks and line ends gives "". The early return is needed because the
// length below is computed from two valid positions: "\tab\r\n" has first = 1 and last = 2, so
// substr(1, 2) gives "ab".
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Accepts a decimal number only if the whole text is used and the value lies within minimum and
// maximum, both included. *value is written only on success, so a caller's variable keeps its old
// content after a failure.
bool ParseInt(const std::string& text, long minimum, long maximum, long* value) {
    // strtol turns "" into 0 with end at the terminator, which would pass the checks below, so
    // empty text is refused first.
    if (text.empty()) return false;
    // strtol sets errno on overflow but never clears it, so an older error would otherwise make a
    // good number fail.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // end stops at the first character that is not part of the number: "35x" leaves it on 'x' and
    // fails, while "35" leaves it on the terminator.
    if (errno != 0 || end == nullptr || *end != '\0' || v < minimum || v > maximum) return false;
    *value = v;
    return true;
}

// ---- reports ----

namespace {

std::string Number(long value) {
    return std::to_string(value);
}

bool HasCircuit(const ModemState& state, int vpi, int vci) {
    return std::any_of(state.circuits.begin(), state.circuits.end(),
                       [&](const AtmCircuit& c) { return c.vpi == vpi && c.vci == vci; });
}

// The word is worked out anew for each report and stored nowhere. A started profile therefore
// drops back to CONNECTING as soon as the line goes down or its VPI/VCI pair is deleted from the
// circuits, and returns to CONNECTED when both are there again.
std::string ProfileWord(const ModemState& state, const PppProfile& profile) {
    if (!profile.started) return "IDLE";
    if (state.adslUp && HasCircuit(state, profile.vpi, profile.vci)) return "CONNECTED";
    return "CONNECTING";
}

std::string GroupsOfFour(const std::string& key) {
    std::string out;
    for (std::size_t i = 0; i < key.size(); ++i) {
        // The blank goes in before characters 4, 8 and so on, never before the first, and a short
        // last group stays short: "1234567890" becomes "1234 5678 90".
        if (i > 0 && i % 4 == 0) out.push_back(' ');
        out.push_back(key[i]);
    }
    return out;
}

}  // namespace

// Both branches add five lines in the same order and the two counters follow, so the report has
// seven lines whether the line is up or down. Keep the branches in step when adding a field.
std::vector<std::string> AdslReport(const ModemState& s) {
    std::vector<std::string> lines;
    if (s.adslUp) {
        lines.push_back("ADSL Monitoring is Successful");
        lines.push_back("adslMode : " + s.adslMode);
        lines.push_back("Upstream rate = " + Number(s.upstreamKbps) + " kbps");
        lines.push_back("Downstream rate = " + Number(s.downstreamKbps) + " kbps");
        lines.push_back("Attenuation (dB): " + s.attenuation);
    } else {
        // The chipset's own words while the line trains or is unplugged.
        lines.push_back("ADSL Monitoring:  STRATIPHY is not in showtime");
        lines.push_back("adslMode : --");
        lines.push_back("Upstream rate = -- kbps");
        lines.push_back("Downstream rate = -- kbps");
        lines.push_back("Attenuation (dB): --");
    }
    // The error counters are printed in both line states, unlike the rates, which become dashes
    // when the line is down.
    lines.push_back("HEC counter : " + Number(s.hecCount));
    lines.push_back("CRC counter : " + Number(s.crcCount));
    return lines;
}

// Serves both kinds of profile. The flag picks the profile, the wording and the interface name, so
// the two listings cannot drift apart in layout.
std::vector<std::string> PppReport(const ModemState& s, bool pppoa) {
    const PppProfile& p = pppoa ? s.pppoa : s.pppoe;
    const std::string kind = pppoa ? "PPPoA" : "PPPoE";
    std::vector<std::string> lines;
    lines.push_back(kind + " profiles");
    // Without a configured profile the report ends after two lines, and none of the fields of p
    // are printed.
    if (!p.configured) {
        lines.push_back("No " + kind + " profile configured");
        return lines;
    }
    lines.push_back("Profile# 0 [" + ProfileWord(s, p) +
                    "], default route: " + (p.defaultRoute ? "yes" : "no"));
    // An empty setting is shown as "-" so that every label still has something after it. The
    // password is not part of the report.
    lines.push_back("  ENCAP : " + (p.encap.empty() ? std::string("-") : p.encap) +
                    "  AUTH : " + (p.auth.empty() ? std::string("-") : p.auth) +
                    "  USER : " + (p.user.empty() ? std::string("-") : p.user));
    // The interface name follows from the kind alone: ppp0 for PPPoA, ppp1 for PPPoE. A PPPoA
    // profile on 8/35 with NAT gives "  INTERFACE : pppoa : ppp0 : 8/35 : nat".
    lines.push_back("  INTERFACE : " + std::string(pppoa ? "pppoa" : "pppoe") + " : " +
                    (pppoa ? "ppp0" : "ppp1") + " : " + Number(p.vpi) + "/" + Number(p.vci) +
                    " : " + (p.nat ? "nat" : "nonat"));
    // p.restarts goes up by one with each accepted start command and falls back to its default
    // when the profile is deleted.
    lines.push_back("  RESTARTTIME : count : wait : idle : lcp : " + Number(p.restarts) + " : " +
                    Number(p.retrySeconds));
    return lines;
}

// The channel is a constant here, not part of the state; SSID, key and WPA switch are read from
// the state at the time of the call.
std::vector<std::string> WirelessReport(const ModemState& s) {
    return {"Wireless LAN status", "SSID is " + s.ssid, "Channel is 6",
            "WEP key 1: " + GroupsOfFour(s.wepKey1),
            std::string("WPA is ") + (s.wpaEnabled ? "Enabled" : "Disabled")};
}

std::vector<std::string> WpaReport(const ModemState& s) {
    return {std::string("WPA is ") + (s.wpaEnabled ? "Enabled" : "Disabled"),
            "Password : " + s.wpaPassword};
}

// ---- commands ----

namespace {

// Collects what a command handler has to say. Only result goes back to the caller of
// ExecuteCommand; changed stays inside and is used at its end to drop the saved mark.
struct Outcome {
    CommandResult result;
    bool changed = false;  // the running configuration differs from the saved one now
};

// changed is only ever added to, so a later Accept without the argument cannot hide an earlier
// change.
void Accept(Outcome& o, bool changed = false) {
    o.result.accepted = true;
    o.changed = o.changed || changed;
}

// Adds the message after any lines already collected and leaves changed alone. It returns nothing,
// which lets the void handlers write "return Fail(...)" as their exit.
void Fail(Outcome& o, const std::string& message) {
    o.result.accepted = false;
    o.result.lines.push_back("Error: " + message);
}

// Wants exactly the verb and "0". On false the error is already in o, so the caller just returns.
bool IsProfileZero(const std::vector<std::string>& w, Outcome& o) {
    if (w.size() == 2 && w[1] == "0") return true;
    Fail(o, "only profile 0 exists");
    return false;
}

// Options that take a value; the value is empty when the next word is itself an option.
bool TakesValue(const std::string& word) {
    static const char* const kNames[] = {"-encap", "-auth", "-user", "-pass",
                                         "-vpi",   "-vci",  "-nat",  "-peak"};
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](const char* n) { return word == n; });
}

// "pppoa 0 -o -encap vc -auth PAP -user u -pass p -vpi 8 -vci 35 -nat enable"
void SetupPpp(ModemState& s, PppProfile& p, const std::vector<std::string>& w, Outcome& o) {
    // Unlike IsProfileZero this allows further words, because the options follow the profile
    // number.
    if (w.size() < 2 || w[1] != "0") return Fail(o, "only profile 0 exists");
    // All options are applied to a copy, and p is replaced only once the whole line has been
    // accepted. With "-vpi 9 -vci 0" the VCI is refused and the profile keeps its old VPI too.
    PppProfile next = p;
    // A new profile starts from defaults, with its circuit taken from the first one in the list,
    // or 8/35 if the list is empty. A configured profile keeps every setting the line does not
    // mention.
    if (!next.configured) {
        next = PppProfile{};
        next.configured = true;
        const AtmCircuit first = s.circuits.empty() ? AtmCircuit{8, 35} : s.circuits.front();
        next.vpi = first.vpi;
        next.vci = first.vci;
        next.encap = "vc";
        next.auth = "CHAP";
    }
    for (std::size_t i = 2; i < w.size(); ++i) {
        const std::string& name = w[i];
        if (name == "-o") continue;
        if (!TakesValue(name)) return Fail(o, "unknown option " + name);
        std::string value;
        // The value is consumed by moving i on. In "-user -pass p" the word after -user is an
        // option, so the user becomes empty and the next round reads -pass with "p".
        if (i + 1 < w.size() && !TakesValue(w[i + 1])) value = w[++i];
        long number = 0;
        if (name == "-encap") {
            next.encap = value;
        } else if (name == "-auth") {
            next.auth = value;
        } else if (name == "-user") {
            next.user = value;
        } else if (name == "-pass") {
            next.password = value;
        } else if (name == "-vpi") {
            if (!ParseInt(value, 0, 255, &number)) return Fail(o, "bad VPI");
            next.vpi = static_cast<int>(number);
        } else if (name == "-vci") {
            if (!ParseInt(value, 1, 65535, &number)) return Fail(o, "bad VCI");
            next.vci = static_cast<int>(number);
        } else if (name == "-nat") {
            if (value != "enable" && value != "disable") return Fail(o, "-nat enable|disable");
            next.nat = value == "enable";
        } else {
            // Reached by -peak: TakesValue knows it, but it belongs to vcadd and no branch above
            // handles it.
            return Fail(o, "option " + name + " does not apply");
        }
    }
    // The copy includes started and restarts, so changing the options of a started profile does
    // not stop it. An accepted line counts as a change even when it sets the same values again.
    p = next;
    Accept(o, true);
}

// Sndcp calls this only with stop, start, del or default, so there is no branch for other verbs. p
// is changed in place.
void PppControl(ModemState& s, const std::string& verb, PppProfile& p,
                const std::vector<std::string>& w, Outcome& o) {
    (void)s;
    if (!IsProfileZero(w, o)) return;
    if (verb == "stop") {
        // Accept must read started before it is cleared: stopping a profile that was not running
        // is accepted but does not mark the configuration as unsaved.
        Accept(o, p.started);
        p.started = false;
    } else if (verb == "start") {
        if (!p.configured) return Fail(o, "profile 0 is not configured");
        p.started = true;
        // Starting a profile that already runs is accepted as well and counts as another restart.
        ++p.restarts;
        Accept(o, true);
    } else if (verb == "del") {
        // The order matters here too, since the reset below clears configured. Deleting also wipes
        // started, the restart count and the default route.
        Accept(o, p.configured);
        p = PppProfile{};
    } else if (verb == "default") {
        if (!p.configured) return Fail(o, "profile 0 is not configured");
        Accept(o, !p.defaultRoute);
        p.defaultRoute = true;
    }
}

// The size test comes first because it protects w[1] and w[2]. Both outputs are written only when
// both numbers are valid, and on false the usage text is already in o. Words after the pair are
// left to the caller.
bool ParseCircuit(const std::vector<std::string>& w, int* vpi, int* vci, Outcome& o) {
    long a = 0, b = 0;
    if (w.size() < 3 || !ParseInt(w[1], 0, 255, &a) || !ParseInt(w[2], 1, 65535, &b)) {
        Fail(o, "usage: " + w[0] + " <vpi> <vci>");
        return false;
    }
    *vpi = static_cast<int>(a);
    *vci = static_cast<int>(b);
    return true;
}

void Atm(ModemState& s, const std::vector<std::string>& w, Outcome& o) {
    const std::string& verb = w[0];
    int vpi = 0, vci = 0;
    if (verb == "vcadd") {
        if (!ParseCircuit(w, &vpi, &vci, o)) return;
        // These values stand when the line names only the pair. Each later word replaces one of
        // them.
        AtmCircuit c{vpi, vci, "ubr", "aal5", 0};
        std::size_t i = 3;
        // Category and adaptation are positional and end at the first word that begins with '-'.
        // For "vcadd 8 35 ubr aal5 -o -peak 100" i goes from 3 to 5, then the loop skips -o and
        // reads the peak as 100.
        if (i < w.size() && w[i][0] != '-') c.category = w[i++];
        if (i < w.size() && w[i][0] != '-') c.adaptation = w[i++];
        for (; i < w.size(); ++i) {
            long peak = 0;
            if (w[i] == "-o") continue;
            // A missing or out-of-range number makes this test false, so -peak falls through to
            // the "bad option" error below, before any circuit has been touched.
            if (w[i] == "-peak" && i + 1 < w.size() && ParseInt(w[i + 1], 1, 1000000, &peak)) {
                c.peak = static_cast<int>(peak);
                ++i;
                continue;
            }
            return Fail(o, "bad option " + w[i]);
        }
        // The VPI/VCI pair identifies a circuit, so adding it again replaces the entry where it
        // stands instead of making a duplicate. Keeping its place matters because SetupPpp takes
        // the first circuit as the default for a new profile.
        auto same = std::find_if(s.circuits.begin(), s.circuits.end(),
                                 [&](const AtmCircuit& x) { return x.vpi == vpi && x.vci == vci; });
        if (same != s.circuits.end()) {
            *same = c;
        } else {
            s.circuits.push_back(c);
        }
        Accept(o, true);
    } else if (verb == "deletevc") {
        if (!ParseCircuit(w, &vpi, &vci, o)) return;
        const auto before = s.circuits.size();
        s.circuits.erase(
            std::remove_if(s.circuits.begin(), s.circuits.end(),
                           [&](const AtmCircuit& x) { return x.vpi == vpi && x.vci == vci; }),
            s.circuits.end());
        // Deleting a circuit that does not exist is still accepted. It only adds this line, and
        // the saved mark stays as it was.
        if (before == s.circuits.size()) o.result.lines.push_back("VC not found");
        Accept(o, before != s.circuits.size());
    } else if (verb == "vclist") {
        o.result.lines.push_back("VPI/VCI   Category  AAL   Peak");
        for (const AtmCircuit& c : s.circuits) {
            std::string row = Number(c.vpi) + "/" + Number(c.vci);
            // resize pads the row up to the start of the next column, and would equally cut text
            // that runs past it. "8/35" is filled up to 10 characters, and the longest pair,
            // "255/65535", has 9.
            row.resize(10, ' ');
            row += c.category;
            row.resize(20, ' ');
            row += c.adaptation;
            row.resize(26, ' ');
            row += Number(c.peak);
            o.result.lines.push_back(row);
        }
        Accept(o);
    } else {
        o.result.lines.push_back("Unknown command: " + verb);
    }
}

// Tries the plain setup verbs first, then a family name with an action glued to it, such as
// "pppoastart", then the MER verbs. Whatever matches none of them ends at the last line as
// unknown.
void Sndcp(ModemState& s, const std::string& line, const std::vector<std::string>& w, Outcome& o) {
    (void)line;
    const std::string& verb = w[0];
    if (verb == "pppoa" || verb == "pppoe") {
        SetupPpp(s, verb == "pppoa" ? s.pppoa : s.pppoe, w, o);
        return;
    }
    for (const char* family : {"pppoa", "pppoe"}) {
        const std::string f = family;
        // A verb that begins with the family name is split there: "pppoedel" gives rest = "del"
        // and selects s.pppoe. An action not listed below falls out of the loop and is reported as
        // unknown.
        if (verb.compare(0, f.size(), f) != 0) continue;
        const std::string rest = verb.substr(f.size());
        PppProfile& p = f == "pppoa" ? s.pppoa : s.pppoe;
        if (rest == "stop" || rest == "start" || rest == "del" || rest == "default") {
            PppControl(s, rest, p, w, o);
            return;
        }
        if (rest == "list") {
            o.result.lines = PppReport(s, f == "pppoa");
            Accept(o);
            return;
        }
    }
    if (verb == "mer") {
        // Any word count other than two leaves this empty and so leads to the usage error.
        const std::string what = w.size() == 2 ? w[1] : "";
        if (what == "enable") {
            // Only enable needs an existing interface. Disabling or deleting one that is not there
            // is accepted as no change.
            if (!s.mer.configured) return Fail(o, "no MER interface");
            Accept(o, !s.mer.enabled);
            s.mer.enabled = true;
        } else if (what == "disable") {
            Accept(o, s.mer.enabled);
            s.mer.enabled = false;
        } else if (what == "delete") {
            Accept(o, s.mer.configured);
            s.mer = MerInterface{};
        } else {
            Fail(o, "usage: mer enable|disable|delete");
        }
        return;
    }
    if (verb == "1483mer") {
        long vpi = 0, vci = 0;
        // The word count is tested first because it protects the indexes after it. Nothing in
        // s.mer is written until every word has passed.
        if (w.size() != 6 || w[1] != "add" || !ParseInt(w[3], 0, 255, &vpi) ||
            !ParseInt(w[4], 1, 65535, &vci) || (w[5] != "llc" && w[5] != "vc")) {
            return Fail(o, "usage: 1483mer add <name> <vpi> <vci> llc|vc");
        }
        s.mer.configured = true;
        // Adding an interface leaves it off, even if the previous one was enabled; "mer enable"
        // has to follow.
        s.mer.enabled = false;
        s.mer.name = w[2];
        s.mer.vpi = static_cast<int>(vpi);
        s.mer.vci = static_cast<int>(vci);
        s.mer.encap = w[5];
        Accept(o, true);
        return;
    }
    o.result.lines.push_back("Unknown command: " + verb);
}

// The text after the first word, as typed (blanks inside kept).
std::string RestOfLine(const std::string& line) {
    // Leading blanks are skipped so that the gap found is the one after the command word. In "
    // ssid My  Net" start is 2 and gap is 6, which gives "My  Net" with both inner blanks.
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    const auto gap = line.find_first_of(" \t", start);
    if (gap == std::string::npos) return "";
    // One separator blank belongs to the command; "mirgull " names the empty ISP.
    return line.substr(gap + 1);
}

const char* GroupHelp(Group g) {
    switch (g) {
        case Group::Home:
            return "groups: atm sndcp adsl isp wlan; mirgull <isp>; save; reboot";
        case Group::Atm:
            return "vcadd <vpi> <vci> ubr aal5 -o -peak <n>; deletevc <vpi> <vci>; vclist";
        case Group::Sndcp:
            return "pppoa|pppoe 0 -o [-encap e] [-auth a] -user u -pass p [-vpi n -vci n] [-nat "
                   "enable]; pppoa|pppoe{start,stop,del,default,list} 0; mer "
                   "enable|disable|delete; "
                   "1483mer add <name> <vpi> <vci> llc";
        case Group::Adsl:
            return "mon";
        case Group::Isp:
            return "set_country_isp <profile>; set_cnx_type <type>; play_script";
        case Group::Wlan:
            return "status; ssid <name>; wepkey <key>; wpa";
        case Group::Wpa:
            return "status; enable; disable; password <text>";
    }
    return "";
}

}  // namespace

// Runs one typed line. Words common to all groups are matched first, so a group cannot reuse them
// for its own commands; the rest goes to the current group. Handlers work on running, while stored
// is written only by save and read only by reboot.
CommandResult ExecuteCommand(ModemState& running, ModemState& stored, Group& group,
                             const std::string& line) {
    Outcome o;
    const std::vector<std::string> w = SplitWords(line);
    if (w.empty()) {
        o.result.accepted = false;  // an empty line only brings a new prompt
        return o.result;
    }
    const std::string& verb = w[0];
    // Commands of every group.
    if (verb == "home") {
        group = Group::Home;
        Accept(o);
    } else if (verb == "exit") {
        // Wpa is the one group below another, so leaving it goes back to Wlan; every other group
        // leads to Home.
        group = group == Group::Wpa ? Group::Wlan : Group::Home;
        Accept(o);
    } else if (verb == "atm" || verb == "sndcp" || verb == "adsl" || verb == "isp" ||
               verb == "wlan") {
        group = verb == "atm"     ? Group::Atm
                : verb == "sndcp" ? Group::Sndcp
                : verb == "adsl"  ? Group::Adsl
                : verb == "isp"   ? Group::Isp
                                  : Group::Wlan;
        Accept(o);
    } else if (verb == "save") {
        // The mark and the count are set before the copy so that the stored configuration contains
        // them too.
        running.saved = true;
        ++running.saveCount;
        stored = running;
        o.result.lines.push_back("Configuration saved");
        Accept(o);
    } else if (verb == "reboot") {
        // What was not saved is lost, as on the real device.
        const int reboots = running.rebootCount + 1;
        // Both counters are read before the stored configuration overwrites running and put back
        // afterwards, so they count across reboots instead of falling back to their values at the
        // last save.
        const int saves = running.saveCount;
        running = stored;
        running.rebootCount = reboots;
        running.saveCount = saves;
        running.saved = true;
        o.result.lines.push_back("Rebooting...");
        o.result.reboot = true;
        Accept(o);
    } else if (verb == "help" || verb == "?") {
        o.result.lines.push_back(GroupHelp(group));
        Accept(o);
    } else {
        switch (group) {
            case Group::Home:
                if (verb == "mirgull") {
                    running.mirgull = RestOfLine(line);
                    Accept(o, true);
                } else {
                    o.result.lines.push_back("Unknown command: " + verb);
                }
                break;
            case Group::Atm:
                Atm(running, w, o);
                break;
            case Group::Sndcp:
                Sndcp(running, line, w, o);
                break;
            case Group::Adsl:
                if (verb == "mon" && w.size() == 1) {
                    o.result.lines = AdslReport(running);
                    o.result.isAdslReport = true;
                    Accept(o);
                } else {
                    o.result.lines.push_back("Unknown command: " + verb);
                }
                break;
            case Group::Isp:
                // The name may contain blanks, so the words only prove that one was given and the
                // text comes from RestOfLine.
                if (verb == "set_country_isp" && w.size() >= 2) {
                    running.countryIsp = RestOfLine(line);
                    // A newly chosen profile has not been applied yet; play_script has to be run
                    // again for it.
                    running.ispScriptPlayed = false;
                    Accept(o, true);
                } else if (verb == "set_cnx_type" && w.size() >= 2) {
                    running.connectionType = RestOfLine(line);
                    Accept(o, true);
                } else if (verb == "play_script" && w.size() == 1) {
                    if (running.countryIsp.empty()) {
                        Fail(o, "no country/ISP profile chosen");
                    } else {
                        running.ispScriptPlayed = true;
                        o.result.lines.push_back("Profile " + running.countryIsp + " applied");
                        Accept(o, true);
                    }
                } else {
                    o.result.lines.push_back("Unknown command: " + verb);
                }
                break;
            case Group::Wlan:
                if (verb == "status" && w.size() == 1) {
                    o.result.lines = WirelessReport(running);
                    Accept(o);
                } else if (verb == "wpa" && w.size() == 1) {
                    // The Wpa group can be entered only from here, not by name from other groups.
                    group = Group::Wpa;
                    Accept(o);
                } else if (verb == "ssid" && w.size() >= 2) {
                    running.ssid = RestOfLine(line);
                    Accept(o, true);
                } else if (verb == "wepkey" && w.size() == 2) {
                    running.wepKey1 = w[1];
                    Accept(o, true);
                } else {
                    o.result.lines.push_back("Unknown command: " + verb);
                }
                break;
            case Group::Wpa:
                if (verb == "status" && w.size() == 1) {
                    o.result.lines = WpaReport(running);
                    Accept(o);
                } else if ((verb == "enable" || verb == "disable") && w.size() == 1) {
                    // The comparison needs the old value, so it comes before the assignment.
                    // Enabling WPA when it is already on is accepted without marking the
                    // configuration as unsaved.
                    Accept(o, running.wpaEnabled != (verb == "enable"));
                    running.wpaEnabled = verb == "enable";
                } else if (verb == "password" && w.size() == 2) {
                    running.wpaPassword = w[1];
                    Accept(o, true);
                } else {
                    o.result.lines.push_back("Unknown command: " + verb);
                }
                break;
        }
    }
    // The mark is only cleared here; save and reboot are what set it. Neither reports a change, so
    // this line does not undo their work.
    if (o.changed) running.saved = false;
    return o.result;
}

}  // namespace modem_sim
