// The prompt texts as the library's own string table holds them, looked up by exact id.
#include <gtest/gtest.h>

#include <string>

#include "detection/host_services.h"

namespace {

TEST(PromptTexts, EachIdGivesItsOwnTextPolishIncluded) {
    detection::HostServices& host = detection::SystemHostServices();
    struct Case {
        int id;
        std::string text;
    };
    const Case cases[] = {
        {112,
         "Your network confirguration is about to change.\n\nPlug your computer's Ethernet cable "
         "into the Tellura.\n\nThen click on OK."},
        // The Polish prompts are the English-worded resources, not the launcher's built-in table.
        {117,
         "Your network configuration will be changed.\n\nConnect the Ethernet cable to the "
         "Tellura.\n\nThen click on OK."},
        {126,
         "Ihre Netzwerkkonfiguration wird ge\xE4ndert.\n\nZiehen Sie bitte das Ethernetkabel aus "
         "der Tellura.\n\nKlicken Sie danach auf OK."},
        {138, "Ricollegate il cavo Ethernet al Tellura.\n\nPoi fate clic su OK."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(host.LoadText(c.id), c.text);
    }
    EXPECT_EQ(host.LoadText(119), "");
}

}  // namespace
