// Command-line options of kitctl's subcommands: "--name value", "--name=value" and flags.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kitctl {

struct OptionSpec {
    std::string name;      // without the leading dashes
    std::string argument;  // the value's name in the help ("FILE"); empty for a flag
    std::string help;
};

class Options {
  public:
    // Parses `args` against `accepted`. False with a message for an unknown option or a missing
    // value; words that are no option go to positional().
    bool Parse(const std::vector<std::string>& args, const std::vector<OptionSpec>& accepted,
               std::string* error);

    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    // The value given last.
    std::string Get(const std::string& name, const std::string& fallback = "") const;
    // Every value of an option that may be given several times, in the order given.
    std::vector<std::string> GetAll(const std::string& name) const;
    // The value as a decimal integer; false with a message when it is not one.
    bool GetInt(const std::string& name, int fallback, int* out, std::string* error) const;
    const std::vector<std::string>& positional() const { return positional_; }

  private:
    std::map<std::string, std::vector<std::string>> values_;
    std::vector<std::string> positional_;
};

// The help text of a subcommand: usage line, description and one line per option.
std::string FormatHelp(const std::string& usage, const std::string& description,
                       const std::vector<OptionSpec>& accepted);

}  // namespace kitctl
