// The launcher's GTK windows in each of the eight languages, measured on the screen: they fit
// the smallest screen, wrap their texts inside themselves, keep one width in every language,
// place OK as the templates do and carry the launcher's icon.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/localized_text.h"
#include "launcher/dialogs.h"
#include "platform/text_encoding.h"
#include "support/dialog_fit_gtk.h"

namespace launcher {
namespace {

using kit_test::LaidOutDialog;

// French, English, Spanish, Portuguese, Dutch, German, Polish, Italian.
constexpr int kLanguages[] = {0x0C, 0x09, 0x0A, 0x16, 0x13, 0x07, 0x15, 0x10};

std::string DisplayText(int group, int language) {
    return platform::ToDisplayText(common::LoadLocalizedText(group, language),
                                   TextCodePage(language));
}

class LauncherDialogLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) {
            GTEST_SKIP() << "no display to open the windows on (run under xvfb-run to include it)";
        }
    }
};

// Measures the window holding `textName` once it is on the screen, then presses its OK.
struct ModalMeasure {
    const char* textName;
    LaidOutDialog seen;

    static gboolean Tick(gpointer data) {
        auto* self = static_cast<ModalMeasure*>(data);
        GtkWidget* window = kit_test::FindShownWindow(self->textName);
        if (window == nullptr) return G_SOURCE_CONTINUE;
        self->seen = kit_test::MeasureDialog(window);
        if (!self->seen.found) return G_SOURCE_CONTINUE;
        gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
        return G_SOURCE_REMOVE;
    }
};

LaidOutDialog MeasureModal(const char* textName, int (*run)(void*), void* dialog) {
    ModalMeasure measure{textName, {}};
    g_timeout_add(10, ModalMeasure::Tick, &measure);
    run(dialog);
    return measure.seen;
}

TEST_F(LauncherDialogLayout, FailureWindowIsTidyAndOfOneWidthInEveryLanguage) {
    std::set<int> widths;
    for (int language : kLanguages) {
        const std::string text = DisplayText(kTextFailure, language);
        SCOPED_TRACE(text);
        ASSERT_FALSE(text.empty());
        COkDlg failure(text, language, nullptr);
        const LaidOutDialog seen = MeasureModal(
            "1001", [](void* d) { return static_cast<COkDlg*>(d)->DoModal(); }, &failure);
        kit_test::ExpectTidy(seen);
        kit_test::ExpectOkBelowAndCentred(seen);
        EXPECT_EQ(seen.iconWidth, 32);
        EXPECT_EQ(seen.iconHeight, 32);
        widths.insert(seen.width);
    }
    EXPECT_EQ(widths.size(), 1u);
}

TEST_F(LauncherDialogLayout, WaitWindowIsTidyAndOfOneWidthInEveryLanguage) {
    std::set<int> widths;
    for (int language : kLanguages) {
        const std::string text = DisplayText(kTextWait, language);
        SCOPED_TRACE(text);
        ASSERT_FALSE(text.empty());
        CModelessDlg wait(text, "Startiva", nullptr);
        ASSERT_TRUE(wait.Create());
        GtkWidget* window = kit_test::FindShownWindow("1002");
        ASSERT_NE(window, nullptr);
        LaidOutDialog seen = kit_test::MeasureDialog(window);
        // The window manager's answer may take some turns of the loop.
        while (!seen.found) {
            gtk_main_iteration();
            seen = kit_test::MeasureDialog(window);
        }
        wait.DestroyWindow();
        kit_test::ExpectTidy(seen);
        EXPECT_FALSE(seen.hasButton);
        EXPECT_EQ(seen.iconWidth, 32);
        widths.insert(seen.width);
    }
    EXPECT_EQ(widths.size(), 1u);
}

TEST_F(LauncherDialogLayout, AboutBoxIsTidyAndShowsTheLauncherIcon) {
    CAboutDlg about;
    const LaidOutDialog seen = MeasureModal(
        "1", [](void* d) { return static_cast<CAboutDlg*>(d)->DoModal(); }, &about);
    kit_test::ExpectTidy(seen);
    EXPECT_EQ(seen.labels.size(), 2u);
    EXPECT_EQ(seen.iconWidth, 32);
    EXPECT_EQ(seen.imageWidth, 32);  // the icon in the box, left of the texts
    for (const kit_test::LaidOutLabel& label : seen.labels) {
        EXPECT_LE(seen.imageX + seen.imageWidth, label.x) << label.name;
    }
    ASSERT_TRUE(seen.hasButton);
    // OK at the top right, beside the texts, as in the template.
    for (const kit_test::LaidOutLabel& label : seen.labels) {
        EXPECT_GE(seen.buttonX, label.x + label.width) << label.name;
    }
}

}  // namespace
}  // namespace launcher
