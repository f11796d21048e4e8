// The window's handling of a provisioning download: fetch, hand-off to Tidral, close or stay open.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/library.h"
#include "registration_browser/file_download_event.h"
#include "registration_browser/panoryx_dlg.h"

namespace panoryx {
namespace {

namespace fs = std::filesystem;

const char kProvisioning[] = "[Connection]\nType=PPPoE\nVpi=8\nVci=35\n";
const char kWanAddress[] = "https://reg.example/KANTEO/abonne.wan";

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A kit folder of its own, a Tidral stand-in copied in as the real one, and a fake download
// that writes the provisioning file (or fails).
class HandoffTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        root_ = fs::temp_directory_path() / ("panoryx-test-" + std::to_string(random()));
        kit_ = root_ / "TALIQ" / "TALIQ Nodra V7K8";
        fs::create_directories(kit_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    void InstallTidral(const char* standIn) {
        fs::copy_file(standIn, kit_ / platform::SharedLibraryFileName(kTidralBaseName));
    }

    // A download that writes the provisioning file, or is refused as `refusal` says; like the
    // platform's, a refused one leaves the target as it was.
    CPanoryxDlg MakeDialog(bool downloadSucceeds, Refusal refusal = Refusal::Failed) {
        return CPanoryxDlg(
            kit_.string(), RegistrationSettings{},
            [this, downloadSucceeds, refusal](const std::string& url, const std::string& path,
                                              std::chrono::milliseconds timeLeft) {
                fetched_.push_back(url);
                timesLeft_.push_back(timeLeft);
                if (!downloadSucceeds) return refusal;
                std::ofstream(path, std::ios::binary) << kProvisioning;
                return Refusal::None;
            });
    }

    fs::path root_;
    fs::path kit_;
    std::vector<std::string> fetched_;
    std::vector<std::chrono::milliseconds> timesLeft_;
};

struct HandoffCase {
    const char* name;
    const char* tidral;  // stand-in installed as Tidral, or null for none
    bool downloadSucceeds;
    bool closes;     // the window ends itself
    bool fileStays;  // qz.wan is in the kit folder afterwards
};

class HandoffTable : public HandoffTest, public ::testing::WithParamInterface<HandoffCase> {};

TEST_P(HandoffTable, ClosesExactlyWhenTheFileIsInPlace) {
    const HandoffCase& c = GetParam();
    if (c.tidral != nullptr) InstallTidral(c.tidral);
    CPanoryxDlg dlg = MakeDialog(c.downloadSucceeds);
    int closedWith = 0;
    dlg.closeWindow = [&closedWith](int result) { closedWith = result; };

    dlg.OnBeforeNavigate(kWanAddress);
    bool cancel = false;
    dlg.OnFileDownload(false, &cancel);

    EXPECT_TRUE(cancel) << "the browser must not download the file itself";
    EXPECT_EQ(fetched_, std::vector<std::string>{kWanAddress});
    EXPECT_EQ(closedWith, c.closes ? kResultOk : 0);
    EXPECT_EQ(dlg.Result(), c.closes ? kResultOk : 0);
    EXPECT_EQ(fs::exists(kit_ / "qz.wan"), c.fileStays);
    if (c.fileStays) {
        EXPECT_EQ(ReadAll(kit_ / "qz.wan"), kProvisioning);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandoffTable,
    ::testing::Values(
        HandoffCase{"TidralLeavesTheFile", TIDRAL_RECORD_PATH, true, true, true},
        HandoffCase{"TidralMissingKeepsWindowAndFile", nullptr, true, false, true},
        HandoffCase{"ExportMissingClosesWhenFileExists", TIDRAL_NOEXPORT_PATH, true, true, true},
        HandoffCase{"TidralRemovingTheFileKeepsWindow", TIDRAL_REMOVE_PATH, true, false, false},
        HandoffCase{"FailedDownloadKeepsWindow", TIDRAL_RECORD_PATH, false, false, false}),
    [](const ::testing::TestParamInfo<HandoffCase>& param) { return param.param.name; });

TEST_F(HandoffTest, TidralGetsTheAddressThenTheTargetPath) {
    InstallTidral(TIDRAL_RECORD_PATH);
    CPanoryxDlg dlg = MakeDialog(true);
    dlg.OnBeforeNavigate("https://reg.example/KANTEO/file.ins?id=7");
    bool cancel = false;
    dlg.OnFileDownload(false, &cancel);

    const fs::path target = kit_ / "qz.d=7";
    EXPECT_EQ(ReadAll(target.string() + ".tidral"),
              "https://reg.example/KANTEO/file.ins?id=7\n" + target.string() + "\n");
    EXPECT_EQ(dlg.Result(), kResultOk);
}

// Both forms of the control's event: one argument before Windows XP SP2, two (with the
// active-document flag) later, where a set flag is a page load and no file.
TEST(FileDownloadEvent, BothFormsOfTheControlsEvent) {
    struct Case {
        unsigned arguments;
        bool activeDocument;
        FileDownloadKind kind;
    };
    const Case cases[] = {
        {1, false, FileDownloadKind::File},    {1, true, FileDownloadKind::File},
        {2, false, FileDownloadKind::File},    {2, true, FileDownloadKind::PageLoad},
        {0, false, FileDownloadKind::Unknown}, {3, false, FileDownloadKind::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyFileDownload(c.arguments, c.activeDocument), c.kind)
            << c.arguments << " arguments, active document " << c.activeDocument;
    }
}

TEST_F(HandoffTest, PageLoadOfTheLaterControlIsNotTakenOver) {
    InstallTidral(TIDRAL_RECORD_PATH);
    CPanoryxDlg dlg = MakeDialog(true);
    dlg.OnBeforeNavigate(kWanAddress);  // an address that would be taken over as a file
    bool cancel = false;
    dlg.OnFileDownload(true, &cancel);

    EXPECT_FALSE(cancel) << "the control shows the page itself";
    EXPECT_TRUE(fetched_.empty());
    EXPECT_FALSE(fs::exists(kit_ / "qz.wan"));
    EXPECT_EQ(dlg.Result(), 0);
}

// A refused download keeps the earlier registration's file: it is neither removed nor handed
// over, the window stays open and says why, in the user's language.
TEST_F(HandoffTest, RefusedDownloadKeepsTheEarlierFileAndSaysWhy) {
    InstallTidral(TIDRAL_RECORD_PATH);
    for (const Refusal why :
         {Refusal::TooLarge, Refusal::TooSlow, Refusal::LeftHttps, Refusal::Failed}) {
        SCOPED_TRACE(RefusalTextId(why));
        std::ofstream(kit_ / "qz.wan", std::ios::binary) << "[Old]\nA=1\n";
        CPanoryxDlg dlg = MakeDialog(false, why);
        std::vector<Refusal> shown;
        dlg.showRefusal = [&shown](Refusal reason, const std::string& text) {
            EXPECT_FALSE(text.empty());
            shown.push_back(reason);
        };
        dlg.OnBeforeNavigate(kWanAddress);
        bool cancel = false;
        dlg.OnFileDownload(false, &cancel);

        EXPECT_TRUE(cancel);
        EXPECT_EQ(ReadAll(kit_ / "qz.wan"), "[Old]\nA=1\n");
        EXPECT_FALSE(fs::exists(kit_ / "qz.wan.tidral")) << "Tidral was called";
        EXPECT_EQ(dlg.Result(), 0);
        EXPECT_EQ(shown, std::vector<Refusal>{why});
    }
}

TEST_F(HandoffTest, AStaleFileThatCannotBeReplacedIsNeverHandedOver) {
    InstallTidral(TIDRAL_RECORD_PATH);
    // A folder in the target's place: the platform's download cannot replace it.
    fs::create_directories(kit_ / "qz.wan" / "inside");
    CPanoryxDlg dlg(kit_.string(), RegistrationSettings{},
                    [](const std::string&, const std::string&, std::chrono::milliseconds) {
                        return Refusal::Failed;
                    });
    dlg.OnBeforeNavigate(kWanAddress);
    bool cancel = false;
    dlg.OnFileDownload(false, &cancel);
    EXPECT_TRUE(cancel);
    EXPECT_FALSE(fs::exists(kit_ / "qz.wan.tidral")) << "Tidral was called";
    EXPECT_EQ(dlg.Result(), 0);
}

// A frame's navigation never decides what the top-level window's download is.
TEST_F(HandoffTest, FrameNavigationsDoNotDecideTheTakeOver) {
    InstallTidral(TIDRAL_RECORD_PATH);
    const struct {
        const char* title;
        const char* topLevel;  // the top-level window's last navigation
        const char* frame;     // a frame's navigation after it
        bool takenOver;
    } cases[] = {
        {"a frame's .wan while an exe downloads", "https://reg.example/KANTEO/setup.exe",
         "https://reg.example/KANTEO/promo.wan", false},
        {"a frame's .ins after the window's .wan", kWanAddress,
         "https://reg.example/KANTEO/abonne.ins", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fetched_.clear();
        CPanoryxDlg dlg = MakeDialog(true);
        EXPECT_TRUE(dlg.OnBeforeNavigate(c.topLevel, true));
        EXPECT_TRUE(dlg.OnBeforeNavigate(c.frame, false));
        bool cancel = false;
        dlg.OnFileDownload(false, &cancel);
        EXPECT_EQ(cancel, c.takenOver);
        EXPECT_EQ(fetched_,
                  c.takenOver ? std::vector<std::string>{c.topLevel} : std::vector<std::string>{});
        // What the browser names as the download's own address decides where it is given.
        EXPECT_EQ(dlg.PlanFileDownloadOf(c.topLevel).takeOver, c.takenOver);
        EXPECT_EQ(
            dlg.PlanFileDownloadOf(c.frame).target,
            (kit_ / ("qz." + std::string(c.frame).substr(std::strlen(c.frame) - 3))).string());
    }
}

// Every hop of an https registration stays on https, before its request goes out; a hop that
// does not is refused, and the window says why when a take-over was under way.
TEST_F(HandoffTest, EveryRedirectHopOfAnHttpsRegistrationStaysOnHttps) {
    const struct {
        const char* title;
        const char* address;
        bool topLevel;
        bool redirect;
        bool allowed;
        bool refusalShown;
    } cases[] = {
        {"a hop to http after a provisioning link", "http://127.0.0.1:8080/hop", true, true, false,
         true},
        {"a hop back to https", "https://reg.example/KANTEO/evil.wan", true, true, true, false},
        {"a frame's hop to http", "http://127.0.0.1:8080/hop", false, true, false, true},
        {"a provisioning address in clear", "http://reg.example/KANTEO/abonne.wan", true, false,
         false, true},
        {"an ordinary link in clear, not redirected", "http://reg.example/KANTEO/aide.html", true,
         false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        CPanoryxDlg dlg = MakeDialog(true);
        std::vector<Refusal> shown;
        dlg.showRefusal = [&shown](Refusal why, const std::string&) { shown.push_back(why); };
        ASSERT_TRUE(dlg.OnBeforeNavigate(kWanAddress, true));  // the click on the file's link
        EXPECT_EQ(dlg.OnBeforeNavigate(c.address, c.topLevel, c.redirect), c.allowed);
        EXPECT_EQ(shown, c.refusalShown ? std::vector<Refusal>{Refusal::LeftHttps}
                                        : std::vector<Refusal>{});
    }
}

// The time limit runs from the click: the download gets what is left of it, a navigation
// that has not become a download by then is ended, and a page that was shown ends the wait.
TEST_F(HandoffTest, TheTimeLimitRunsFromTheClick) {
    InstallTidral(TIDRAL_RECORD_PATH);
    CPanoryxDlg dlg = MakeDialog(true);
    std::vector<Refusal> shown;
    dlg.showRefusal = [&shown](Refusal why, const std::string&) { shown.push_back(why); };
    const auto limit = std::chrono::milliseconds(kProvisioningTimeLimitSeconds * 1000);

    dlg.OnBeforeNavigate("https://reg.example/KANTEO/aide.html", true);
    EXPECT_FALSE(dlg.AwaitingDownload()) << "an ordinary page is no take-over";
    EXPECT_FALSE(dlg.OnTimeLimit());

    dlg.OnBeforeNavigate(kWanAddress, true);
    EXPECT_TRUE(dlg.AwaitingDownload());
    EXPECT_LE(dlg.TimeLeft(), limit);
    EXPECT_GT(dlg.TimeLeft(), std::chrono::milliseconds(0));
    // The server has not answered when the limit passes: the navigation is ended, once.
    EXPECT_TRUE(dlg.OnTimeLimit());
    EXPECT_FALSE(dlg.OnTimeLimit());
    EXPECT_EQ(shown, std::vector<Refusal>{Refusal::TooSlow});

    // A provisioning address that turns out to be a page awaits nothing more.
    dlg.OnBeforeNavigate("https://reg.example/KANTEO/offre.wan.html", true);
    dlg.OnNavigationEnded();
    EXPECT_FALSE(dlg.OnTimeLimit());

    // The download of a click gets at most what is left of the limit.
    dlg.OnBeforeNavigate(kWanAddress, true);
    bool cancel = false;
    dlg.OnFileDownload(false, &cancel);
    ASSERT_EQ(timesLeft_.size(), 1u);
    EXPECT_LE(timesLeft_[0], limit);
    EXPECT_GT(timesLeft_[0], std::chrono::milliseconds(0));
    EXPECT_FALSE(dlg.OnTimeLimit()) << "the navigation became a download";
}

// A download whose click is older than the limit is not fetched at all.
TEST_F(HandoffTest, NoTimeLeftMeansNoFetch) {
    InstallTidral(TIDRAL_RECORD_PATH);
    int fetches = 0;
    const DownloadPlan plan = PlanDownload(kWanAddress, kit_.string(), '/');
    Refusal why = Refusal::None;
    const HandoffResult result = RunHandoff(
        plan, kit_.string(), '/',
        [&fetches](const std::string&, const std::string&, std::chrono::milliseconds) {
            ++fetches;
            return Refusal::None;
        },
        std::chrono::milliseconds(0), &why);
    EXPECT_EQ(fetches, 0);
    EXPECT_EQ(why, Refusal::TooSlow);
    EXPECT_EQ(result, HandoffResult::KeepOpen);
}

// Every refusal has its text in each of the kit's eight languages, and they differ.
TEST(RefusalMessage, EveryReasonInEveryLanguage) {
    const int languages[] = {0x0C, 0x09, 0x0A, 0x16, 0x13, 0x07, 0x15, 0x10};
    for (const Refusal why :
         {Refusal::TooLarge, Refusal::TooSlow, Refusal::LeftHttps, Refusal::Failed}) {
        std::vector<std::string> texts;
        for (const int language : languages) {
            const std::string text = RefusalMessage(why, language);
            EXPECT_FALSE(text.empty()) << RefusalTextId(why) << " language " << language;
            texts.push_back(text);
        }
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end())
            << "two languages share a text of " << RefusalTextId(why);
    }
    EXPECT_EQ(RefusalMessage(Refusal::None, 0x09), "");
    EXPECT_NE(RefusalMessage(Refusal::TooLarge, 0x09), RefusalMessage(Refusal::TooSlow, 0x09));
}

TEST(TransportSecurity, AnHttpsRegistrationHandsOverOnlyWhatCameOverHttps) {
    const struct {
        const char* start;
        const char* fetched;
        bool handedOver;
    } cases[] = {
        {"https://reg.example/KANTEO/a.jsp", "https://reg.example/KANTEO/abonne.wan", true},
        {"https://reg.example/KANTEO/a.jsp", "HTTPS://cdn.example/abonne.wan", true},
        {"https://reg.example/KANTEO/a.jsp", "http://reg.example/KANTEO/abonne.wan", false},
        {"https://reg.example/KANTEO/a.jsp", "ftp://reg.example/abonne.wan", false},
        {"https://reg.example/KANTEO/a.jsp", "", false},
        {"http://reg.example/KANTEO/a.jsp", "http://reg.example/KANTEO/abonne.wan", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fetched);
        EXPECT_EQ(panoryx::KeepsTransportSecurity(c.start, c.fetched), c.handedOver);
    }
}

TEST_F(HandoffTest, LaterDownloadMayTryAgainAfterAFailure) {
    InstallTidral(TIDRAL_RECORD_PATH);
    bool succeed = false;
    CPanoryxDlg dlg(
        kit_.string(), RegistrationSettings{},
        [&succeed](const std::string&, const std::string& path, std::chrono::milliseconds) {
            if (succeed) std::ofstream(path, std::ios::binary) << kProvisioning;
            return succeed ? Refusal::None : Refusal::Failed;
        });
    bool cancel = false;
    dlg.OnBeforeNavigate(kWanAddress);
    dlg.OnFileDownload(false, &cancel);
    EXPECT_EQ(dlg.Result(), 0);

    succeed = true;
    dlg.OnBeforeNavigate(kWanAddress);
    dlg.OnFileDownload(false, &cancel);
    EXPECT_EQ(dlg.Result(), kResultOk);
    EXPECT_EQ(ReadAll(kit_ / "qz.wan"), kProvisioning);
}

TEST_F(HandoffTest, DownloadsThatAreNotProvisioningFilesAreLeftToTheBrowser) {
    InstallTidral(TIDRAL_RECORD_PATH);
    CPanoryxDlg dlg = MakeDialog(true);
    for (const char* address :
         {"https://reg.example/KANTEO/conditions.pdf", "https://reg.example/KANTEO/ABONNE.WAN",
          "https://reg.example/p.wan?f=..\\..\\x", "https://reg.example/p.wan?f=a/b"}) {
        dlg.OnBeforeNavigate(address);
        bool cancel = false;
        dlg.OnFileDownload(false, &cancel);
        EXPECT_FALSE(cancel) << address;
    }
    EXPECT_TRUE(fetched_.empty());
    EXPECT_EQ(dlg.Result(), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(kit_), fs::directory_iterator()), 1);
}

TEST_F(HandoffTest, PageClosingTheWindowEndsIt) {
    CPanoryxDlg dlg = MakeDialog(true);
    int closedWith = 0;
    dlg.closeWindow = [&closedWith](int result) { closedWith = result; };
    bool cancel = false;
    dlg.OnWindowClosing(false, &cancel);
    EXPECT_EQ(closedWith, kResultOk);
    EXPECT_FALSE(cancel);
}

TEST_F(HandoffTest, LastAnnouncedAddressIsKeptWhole) {
    CPanoryxDlg dlg = MakeDialog(true);
    const std::string longAddress = "https://reg.example/" + std::string(300, 'a') + ".wan";
    dlg.OnBeforeNavigate("https://reg.example/first");
    dlg.OnBeforeNavigate(longAddress);
    EXPECT_EQ(dlg.m_szLastUrl, longAddress);
}

}  // namespace
}  // namespace panoryx
