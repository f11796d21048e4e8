// The window's handling of a provisioning download: fetch, hand-off to Tidral, close or stay open.
#include <gtest/gtest.h>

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

    CPanoryxDlg MakeDialog(bool downloadSucceeds) {
        return CPanoryxDlg(
            kit_.string(), RegistrationSettings{},
            [this, downloadSucceeds](const std::string& url, const std::string& path) {
                fetched_.push_back(url);
                if (!downloadSucceeds) return false;
                std::ofstream(path, std::ios::binary) << kProvisioning;
                return true;
            });
    }

    fs::path root_;
    fs::path kit_;
    std::vector<std::string> fetched_;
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

TEST_F(HandoffTest, FileLeftFromAnEarlierRunDoesNotCloseTheWindow) {
    InstallTidral(TIDRAL_RECORD_PATH);
    std::ofstream(kit_ / "qz.wan") << "[Old]\nA=1\n";
    CPanoryxDlg dlg = MakeDialog(false);
    dlg.OnBeforeNavigate(kWanAddress);
    bool cancel = false;
    dlg.OnFileDownload(false, &cancel);

    EXPECT_TRUE(cancel);
    EXPECT_FALSE(fs::exists(kit_ / "qz.wan"));
    EXPECT_EQ(dlg.Result(), 0);
}

TEST_F(HandoffTest, AStaleFileThatCannotBeRemovedIsNeverHandedOver) {
    InstallTidral(TIDRAL_RECORD_PATH);
    // A folder in the target's place: it cannot be removed as a file.
    fs::create_directories(kit_ / "qz.wan" / "inside");
    int fetches = 0;
    CPanoryxDlg dlg(kit_.string(), RegistrationSettings{},
                    [&fetches](const std::string&, const std::string&) {
                        ++fetches;
                        return false;
                    });
    dlg.OnBeforeNavigate(kWanAddress);
    bool cancel = false;
    dlg.OnFileDownload(false, &cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(fetches, 0);
    EXPECT_FALSE(fs::exists(kit_ / "qz.wan.tidral")) << "Tidral was called";
    EXPECT_EQ(dlg.Result(), 0);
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
    CPanoryxDlg dlg(kit_.string(), RegistrationSettings{},
                    [&succeed](const std::string&, const std::string& path) {
                        if (succeed) std::ofstream(path, std::ios::binary) << kProvisioning;
                        return succeed;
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
