// Command-line options of kitctl's subcommands.
#include "options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace kitctl {

bool Options::Parse(const std::vector<std::string>& args, const std::vector<OptionSpec>& accepted,
                    std::string* error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word.size() < 3 || word.compare(0, 2, "--") != 0) {
            positional_.push_back(word);
            continue;
        }
        std::string name = word.substr(2);
        std::string value;
        bool inlineValue = false;
        const std::size_t equals = name.find('=');
        if (equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
            inlineValue = true;
        }
        const OptionSpec* option = nullptr;
        for (const OptionSpec& candidate : accepted) {
            if (candidate.name == name) option = &candidate;
        }
        if (option == nullptr) {
            *error = "unknown option --" + name;
            return false;
        }
        if (option->argument.empty()) {
            if (inlineValue) {
                *error = "option --" + name + " takes no value";
                return false;
            }
            values_[name].push_back("1");
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                *error = "option --" + name + " needs a value (" + option->argument + ")";
                return false;
            }
            value = args[++i];
        }
        values_[name].push_back(value);
    }
    return true;
}

std::string Options::Get(const std::string& name, const std::string& fallback) const {
    const auto found = values_.find(name);
    return found == values_.end() ? fallback : found->second.back();
}

std::vector<std::string> Options::GetAll(const std::string& name) const {
    const auto found = values_.find(name);
    return found == values_.end() ? std::vector<std::string>() : found->second;
}

bool Options::GetInt(const std::string& name, int fallback, int* out, std::string* error) const {
    const auto found = values_.find(name);
    if (found == values_.end()) {
        *out = fallback;
        return true;
    }
    const std::string& given = found->second.back();
    const char* text = given.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno != 0 || value < INT_MIN || value > INT_MAX) {
        *error = "option --" + name + " needs a whole number, not \"" + given + "\"";
        return false;
    }
    *out = static_cast<int>(value);
    return true;
}

std::string FormatHelp(const std::string& usage, const std::string& description,
                       const std::vector<OptionSpec>& accepted) {
    std::string text = "usage: " + usage + "\n\n" + description + "\n";
    if (!accepted.empty()) text += "\noptions:\n";
    for (const OptionSpec& option : accepted) {
        std::string left = "  --" + option.name;
        if (!option.argument.empty()) left += " " + option.argument;
        if (left.size() < 28)
            left.resize(28, ' ');
        else
            left += "  ";
        text += left + option.help + "\n";
    }
    return text;
}

}  // namespace kitctl
