// The launcher's real windows, driven in this process: the wait window and the failure window
// read back for French, English, Polish and an unlisted language, OK pressed by the driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/localized_text.h"
#include "launcher/dialogs.h"
#include "platform/text_encoding.h"
#include "test_support.h"
#include "window_driver.h"

namespace launcher_test {

bool operator==(const SeenWindow& a, const SeenWindow& b) {
    return a.kind == b.kind && a.title == b.title && a.text == b.text;
}
void PrintTo(const SeenWindow& w, std::ostream* out) {
    *out << "{" << w.kind << ", \"" << w.title << "\", \"" << w.text << "\"}";
}

namespace {

using ::testing::Contains;

// The launch sequence on the real texts of the program.
class RealTextSystem : public FakeSystem {
  public:
    std::string LoadText(int baseId, int language) override {
        return common::LoadLocalizedText(baseId, language);
    }
};

// Expected texts, written as the bytes of their code page and converted as the windows show them.
struct LanguageCase {
    int language;
    int codePage;
    const char* failureTitle;
    const char* waitText;
    const char* failureText;
};

constexpr const char* kEnglishWait = "Detecting your Tellura.\n\nPlease wait ...";
constexpr const char* kEnglishFailure =
    "Unable to connect to Tellura.\nCheck that your Tellura is correctly connected to your "
    "computer, then restart it.";

const LanguageCase kLanguages[] = {
    {0x0C, 1252, "Tellura", "D\xe9tection de votre Tellura.\n\nVeuillez patienter ...",
     "La Tellura ne peut \xeatre atteinte. V\xe9rifiez que votre Tellura est correctement "
     "connect\xe9"
     "e \xe0 votre ordinateur et red\xe9marrez la."},
    {0x09, 1252, "", kEnglishWait, kEnglishFailure},
    {0x15, 1250, "", "Sprawdzanie konfiguracji.\n\nProsz\xea czeka\xe6...",
     "Nie mo\xbfna po\xb3\xb9"
     "czy\xe6 si\xea z modemem tellura qz\nSprawd\x9f po\xb3\xb9"
     "czenia do modemu tellura qz, a nast\xeapnie zrestartuj komputer."},
    {0x19, 1252, "", kEnglishWait, kEnglishFailure},  // Russian: not among the eight
    {0x00, 1252, "", kEnglishWait, kEnglishFailure},
};

class LauncherWindowsTest : public ::testing::TestWithParam<LanguageCase> {
  protected:
    void SetUp() override {
        if (!WindowsAvailable()) GTEST_SKIP() << "no display for windows";
    }
};

TEST_P(LauncherWindowsTest, WaitAndFailureWindowsSpeakTheLanguage) {
    const LanguageCase& c = GetParam();
    TempFolder programFiles, own;
    InstallFixture("sensat_failing", "Sensat", MakeKitFolder(programFiles.path()));
    // Long enough for the wait window to be read while detection runs.
    platform::SetEnvironmentValue("TEST_SENSAT_DELAY_MS", "1200");
    RealTextSystem system;
    system.programFiles = programFiles.str();
    system.ownFolder = own.str();

    std::vector<SeenWindow> seen;
    {
        launcher::CConfyrExeDlg dialog(system, launcher::LaunchWaits{std::chrono::milliseconds(100),
                                                                     std::chrono::milliseconds(5)});
        dialog.m_nLanguage = c.language;
        WindowDriver driver;
        dialog.DoModal();  // returns only when the driver pressed OK on the failure window
        seen = driver.Stop();
    }
    platform::SetEnvironmentValue("TEST_SENSAT_DELAY_MS", nullptr);

    const SeenWindow wait{"wait", "Startiva", platform::ToDisplayText(c.waitText, c.codePage)};
    const SeenWindow failure{"failure", platform::ToDisplayText(c.failureTitle, c.codePage),
                             platform::ToDisplayText(c.failureText, c.codePage)};
    EXPECT_THAT(seen, Contains(wait));
    EXPECT_THAT(seen, Contains(failure));
}

INSTANTIATE_TEST_SUITE_P(Languages, LauncherWindowsTest, ::testing::ValuesIn(kLanguages));

// The About item of the system menu comes from text group 101; Polish takes the built-in one.
TEST(LauncherMenu, AboutTextFollowsTheLanguage) {
    RealTextSystem system;
    launcher::CConfyrExeDlg dialog(system);
    dialog.m_nLanguage = 0x09;
    EXPECT_EQ(dialog.AboutMenuText(), "&About Startiva...");
    dialog.m_nLanguage = 0x15;
    EXPECT_EQ(dialog.AboutMenuText(), "&O programie Startiva...");
    dialog.m_nLanguage = 0x0C;
    EXPECT_EQ(dialog.AboutMenuText(), platform::ToDisplayText("&\xc0 propos de Startiva...", 1252));
}

}  // namespace
}  // namespace launcher_test
