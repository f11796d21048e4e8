// The language lookup and the texts of the launcher and the detection library, as 8-bit bytes.
#include "common/localized_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using common::LanguageOffset;
using common::LoadLocalizedText;
using common::LoadTextResource;

// Checks how a language number becomes an offset from 0 to 7 and how that offset, added to a
// group's base id, selects a text. LoadLocalizedText is tested by base and language,
// LoadTextResource by the final id. The two differ for Polish, whose localized texts come from a
// built-in table instead of the resources. Expected texts are compared byte for byte in their code
// page.
TEST(LanguageOffsetTest, EveryLanguageAndTheDefault) {
    struct Case {
        int language;
        int offset;
    };
    // The first eight rows each own an offset; every other number gets 1, the offset of English.
    // 0x40C has 0x0C in its low ten bits and still gives 1, so callers must pass the primary
    // language number alone, without a sublanguage.
    for (const Case c : {Case{0x0C, 0}, Case{0x09, 1}, Case{0x0A, 2}, Case{0x16, 3}, Case{0x13, 4},
                         Case{0x07, 5}, Case{0x15, 6}, Case{0x10, 7}, Case{0x19, 1}, Case{0, 1},
                         Case{0x40C, 1}, Case{0x3FF, 1}}) {
        EXPECT_EQ(LanguageOffset(c.language), c.offset) << std::hex << c.language;
    }
}

// One lookup and its expected bytes. Base 131 with language 0x09, for example, means offset 1 and
// so resource 132.
struct TextCase {
    int base;
    int language;
    const char* expected;  // code page 1252 bytes, or 1250 for the Polish built-in texts
};

// Accented letters are written as octal escapes, which end after three digits; a hexadecimal
// escape would also swallow following letters such as the "e" in "\351e". The bytes therefore do
// not depend on the encoding of this source.
const TextCase kTextCases[] = {
    // The failure message and its window's title.
    {200, 0x0C,
     "La Tellura ne peut \352tre atteinte. V\351rifiez que votre Tellura est correctement "
     "connect\351e \340 votre ordinateur et red\351marrez la."},
    {220, 0x0C, "Tellura"},
    {200, 0x09,
     "Unable to connect to Tellura.\nCheck that your Tellura is correctly connected to your "
     "computer, then restart it."},
    {220, 0x09, ""},
    {200, 0x0A,
     "No se pudo finalizar la configuraci\363n del router.\nVerifique la conexi\363n del router, "
     "luego reinicie el ordenador."},
    {200, 0x16,
     "N\343o foi poss\355vel efectuar a configura\347\343o do roteador.\nVerifique que o seu "
     "roteador est\341 correctamente conectado e reinicie o seu computador."},
    {200, 0x10,
     "La Tellura non \350 raggiungibile.\nVerificate che la vostra Tellura sia collegata "
     "correttamente al computer, e riavviatelo."},
    {200, 0x15,
     "Nie mo\277na po\263\271czy\346 si\352 z modemem tellura qz\nSprawd\237 po\263\271czenia do "
     "modemu tellura qz, a nast\352pnie zrestartuj komputer."},
    {220, 0x15, ""},
    // The wait message.
    {210, 0x0C, "D\351tection de votre Tellura.\n\nVeuillez patienter ..."},
    {210, 0x13, "Configuratie wordt gecontroleerd. \n\nEven geduld..."},
    {210, 0x07, "Erkennung Ihrer Tellura.\n\nBitte gedulden Sie sich..."},
    {210, 0x15, "Sprawdzanie konfiguracji.\n\nProsz\352 czeka\346..."},
    {210, 0x19, "Detecting your Tellura.\n\nPlease wait ..."},
    {210, 0, "Detecting your Tellura.\n\nPlease wait ..."},
    // The About menu item.
    {101, 0x0C, "&\300 propos de Startiva..."},
    {101, 0x16, "&A prop\363sito de Startiva..."},
    {101, 0x07, "&Info \374ber Startiva..."},
    {101, 0x15, "&O programie Startiva..."},
    // The detection library's prompts: Polish reads the English-worded resource.
    {111, 0x0C,
     "Votre configuration r\351seau va changer.\n\nBranchez le cordon Ethernet de votre "
     "ordinateur sur le Tellura.\n\nEnsuite cliquez sur OK."},
    {121, 0x07,
     "Ihre Netzwerkkonfiguration wird ge\344ndert.\n\nZiehen Sie bitte das Ethernetkabel aus der "
     "Tellura.\n\nKlicken Sie danach auf OK."},
    {131, 0x09, "Please plug the Ethernet cable back into the Tellura.\n\nThen click on OK."},
    {131, 0x19, "Please plug the Ethernet cable back into the Tellura.\n\nThen click on OK."},
};

TEST(LocalizedTextTest, TextsAsBytesOfTheirCodePage) {
    for (const TextCase& c : kTextCases) {
        // The base is streamed before std::hex, so a failure shows it in decimal and the language
        // in hexadecimal.
        EXPECT_EQ(LoadLocalizedText(c.base, c.language), c.expected)
            << c.base << " language " << std::hex << c.language;
    }
}

TEST(LocalizedTextTest, EveryGroupHoldsEveryLanguage) {
    // Group 220 is left out because it has a French text only. Polish passes here through the
    // built-in table, though 107, 206 and 216 are no resources.
    for (int base : {101, 200, 210}) {
        for (int language : {0x0C, 0x09, 0x0A, 0x16, 0x13, 0x07, 0x15, 0x10}) {
            EXPECT_FALSE(LoadLocalizedText(base, language).empty()) << base << " " << language;
        }
    }
    // These groups are read by id, 111 to 118 and so on, because asking for Polish by language
    // gives an empty text even though resource 117 exists.
    for (int base : {111, 121, 131}) {
        for (int offset = 0; offset < 8; ++offset) {
            EXPECT_FALSE(LoadTextResource(base + offset).empty()) << base + offset;
        }
    }
}

TEST(LocalizedTextTest, TheDetectionPromptsByLanguage) {
    // Spanish, Portuguese and Polish users read English-worded prompts of their own ids.
    const std::string spanish = LoadTextResource(113);
    EXPECT_EQ(spanish,
              "Your network configuration will be changed.\n\nConnect the Ethernet cable to the "
              "Tellura.\n\nThen click on OK.");
    // 113, 114 and 117 are base 111 plus the offsets 2, 3 and 6, and must hold identical bytes.
    EXPECT_EQ(LoadTextResource(114), spanish);
    EXPECT_EQ(LoadTextResource(117), spanish);
    // 138 is base 131 plus the Italian offset 7.
    EXPECT_EQ(LoadTextResource(138),
              "Ricollegate il cavo Ethernet al Tellura.\n\nPoi fate clic su OK.");
    EXPECT_EQ(LoadTextResource(136),
              "Verbinden Sie das Ethernetkabel wieder mit der Tellura.\n\nKlik vervolgens op OK.");
}

TEST(LocalizedTextTest, MissingTextsAreEmpty) {
    // The Polish texts are not resources, and group 220 has its French member only.
    for (int id : {107, 206, 216, 221, 227, 109, 0, 99999}) {
        EXPECT_EQ(LoadTextResource(id), "") << id;
    }
    // The lookup does not fall back to the resource of the same id, so a caller who wants the
    // Polish prompt has to read 117 through LoadTextResource.
    EXPECT_EQ(LoadLocalizedText(111, 0x15), "");  // the built-in table has no 117
}

}  // namespace
