// Programs started with variables of their own: the child sees them on top of this process's
// environment, and this process's environment stays as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/program_runner.h"

namespace {

// Runs the reporting program with `environment` and returns what it wrote about `names`.
std::string Report(const std::vector<std::string>& names,
                   const std::vector<std::string>* environment) {
    // The clock count gives each call its own file name, so a report from an earlier call is not
    // read as the new one.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("kit_env_report_" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".txt");
    // The first argument tells the program where to write. The names follow, and the report has
    // one line for each, in the same order.
    std::vector<std::string> arguments{file.string()};
    arguments.insert(arguments.end(), names.begin(), names.end());
    // A null pointer selects the start without variables. A pointer to an empty list still takes
    // the overload with them, and the test covers both.
    const platform::ProgramHandle program =
        environment != nullptr ? platform::StartProgram(KIT_ENV_REPORT, arguments, "", *environment)
                               : platform::StartProgram(KIT_ENV_REPORT, arguments, "");
    // googletest's fatal assertions need a function returning void, so this check is not fatal and
    // the return below ends the helper.
    EXPECT_NE(platform::kNoProgram, program);
    if (program == platform::kNoProgram) return "";
    int code = -1;
    if (!platform::WaitProgram(program, 30000, &code)) {
        platform::KillProgram(program);
        ADD_FAILURE() << "the reporting program did not end";
    }
    EXPECT_EQ(0, code);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // Windows refuses to remove a file that is still open in this way, so the stream is closed
    // first.
    in.close();
    std::filesystem::remove(file);
    return text.str();
}

TEST(ProgramEnvironmentTest, TheChildSeesAddedAndReplacedVariablesAndTheParentKeepsItsOwn) {
    platform::SetEnvironmentValue("KIT_ENV_TEST_KEPT", "parent");
    platform::SetEnvironmentValue("KIT_ENV_TEST_REPLACED", "old");
    // A null value unsets the variable, so the child can get it only from the added list.
    platform::SetEnvironmentValue("KIT_ENV_TEST_NEW", nullptr);
    const std::vector<std::string> names{"KIT_ENV_TEST_KEPT", "KIT_ENV_TEST_REPLACED",
                                         "KIT_ENV_TEST_NEW", "KIT_ENV_TEST_TEXT"};
    // The last value holds a second equals sign, blanks, quotes and two variable references. It
    // must arrive unchanged, so only the first equals sign may split it and no shell may expand
    // it.
    const std::vector<std::string> added{"KIT_ENV_TEST_REPLACED=new", "KIT_ENV_TEST_NEW=1",
                                         "KIT_ENV_TEST_TEXT=a b=c \"d\" %PATH% $HOME"};
    EXPECT_EQ(
        "KIT_ENV_TEST_KEPT=parent\nKIT_ENV_TEST_REPLACED=new\nKIT_ENV_TEST_NEW=1\n"
        "KIT_ENV_TEST_TEXT=a b=c \"d\" %PATH% $HOME\n",
        Report(names, &added));
    // This process's environment is untouched, and a start without variables inherits it.
    const char* replaced = std::getenv("KIT_ENV_TEST_REPLACED");
    EXPECT_EQ(std::string("old"), replaced != nullptr ? replaced : "(unset)");
    EXPECT_EQ(nullptr, std::getenv("KIT_ENV_TEST_NEW"));
    EXPECT_EQ(
        "KIT_ENV_TEST_KEPT=parent\nKIT_ENV_TEST_REPLACED=old\nKIT_ENV_TEST_NEW unset\n"
        "KIT_ENV_TEST_TEXT unset\n",
        Report(names, nullptr));
    // An empty list adds nothing but must not empty the environment either: the child still
    // reports the inherited value.
    const std::vector<std::string> none;
    EXPECT_EQ("KIT_ENV_TEST_KEPT=parent\n", Report({"KIT_ENV_TEST_KEPT"}, &none));
    // The variables belong to the whole test process, so they are unset for the tests that run
    // later.
    platform::SetEnvironmentValue("KIT_ENV_TEST_KEPT", nullptr);
    platform::SetEnvironmentValue("KIT_ENV_TEST_REPLACED", nullptr);
}

}  // namespace
