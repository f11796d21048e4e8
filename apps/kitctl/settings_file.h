// The kit's settings file as kitctl documents and checks it: every key with its default and
// meaning, a commented example, and what a session cannot do without.
#pragma once

#include <string>
#include <vector>

namespace kitctl {

struct SettingsKey {
    const char* section;      // "Telnet", "RouterType", "RouterConfig"
    const char* key;          // as the libraries read it (case does not matter)
    const char* example;      // the value the example file shows ("" leaves it empty)
    const char* defaultText;  // what a missing key gives
    const char* meaning;      // one line for the user
};

// Every key the libraries read, in file order.
const std::vector<SettingsKey>& SettingsKeys();

// A complete settings file with a comment above every key, for `kitctl settings --example`.
// Lines end in CR LF, as the Windows profile reader and the Linux one both take.
// `address` and `port`, when not empty, stand in for the example's IpAddress and Port.
std::string ExampleSettingsFile(const std::string& address = "", const std::string& port = "");

// What a session needs of the file at `path` that it lacks, as one message naming the section
// and key each ("" when nothing is missing). `addressGiven`: the address comes from the
// command line, `loginGiven` the telnet login too; `needsModel`: a WAN configuration, which
// needs the modem model.
std::string MissingSettings(const std::string& path, bool addressGiven, bool loginGiven,
                            bool needsModel);

}  // namespace kitctl
