// Known secrets echoed by the modem are hidden in the traced chunks, also across chunk boundaries.
#include "modem_session/echo_masker.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace modem_session {
namespace {

// Runs text through a KnownSecretMasker in chunks and checks which bytes come out as '*'. One
// masker sees all chunks of a text in order, because it carries a half-seen secret from one chunk
// to the next. The first tests compare whole masked chunks, while the later ones cut a text at
// every position and check single bytes by index. Masking keeps the length, so a position in the
// text is the same position in the result.
std::vector<std::string> MaskAll(KnownSecretMasker& m, std::vector<std::string> chunks) {
    // Mask overwrites the chunk in place. A chunk may be empty when a cut falls at either end of
    // the text; &c[0] then still points at the terminating null, with a size of 0.
    for (std::string& c : chunks) m.Mask(reinterpret_cast<unsigned char*>(&c[0]), c.size());
    return chunks;
}

TEST(KnownSecretMasker, Table) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> masked;
    };
    // A chunk is finished before the next one is seen, so an ending that could begin a secret has
    // to be hidden at once. "ab s3" therefore becomes "ab **", and it stays so although "xyz"
    // shows that no secret followed.
    const Case cases[] = {
        {"whole echo",
         {"pppoe 0 -o -user u -pass s3cr3t\r\n> "},
         {"pppoe 0 -o -user u -pass ******\r\n> "}},
        {"every occurrence", {"s3cr3t s3cr3t"}, {"****** ******"}},
        {"cut by a boundary", {"-pass s3c", "r3t\r\n"}, {"-pass ***", "***\r\n"}},
        {"echoed byte by byte",
         {"s", "3", "c", "r", "3", "t", "!"},
         {"*", "*", "*", "*", "*", "*", "!"}},
        {"a start that goes nowhere stays hidden, the rest is plain",
         {"ab s3", "xyz"},
         {"ab **", "xyz"}},
        {"telnet password too", {"Password: tn-pw\r\n"}, {"Password: *****\r\n"}},
        {"nothing secret", {"Nodra> home\r\n"}, {"Nodra> home\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KnownSecretMasker m;
        m.Add("s3cr3t");
        m.Add("tn-pw");
        // An empty secret must hide nothing and must not disturb the other two.
        m.Add("");
        EXPECT_EQ(MaskAll(m, c.chunks), c.masked);
    }
}

TEST(KnownSecretMasker, SecretWithByte255IsFoundAsTelnetSendsIt) {
    KnownSecretMasker m;
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xff escape.
    m.Add(
        "a\xff"
        "b");
    // Telnet doubles a data byte 255, so the three-byte secret takes four bytes here and four
    // stars. The next check cuts between the two 255 bytes, and the last one sends 255 only once,
    // which gives three stars.
    EXPECT_EQ(MaskAll(m, {"x a\xff\xff"
                          "b y"}),
              std::vector<std::string>{"x **** y"});
    EXPECT_EQ(MaskAll(m, {"x a\xff",
                          "\xff"
                          "b y"}),
              (std::vector<std::string>{"x **", "** y"}));
    EXPECT_EQ(MaskAll(m, {"x a\xff"
                          "b y"}),
              std::vector<std::string>{"x *** y"});
}

// The text cut into chunks at `cuts` (ascending), each masked in turn, joined again.
std::string MaskCut(const std::string& secret, const std::string& text,
                    const std::vector<std::size_t>& cuts) {
    KnownSecretMasker m;
    m.Add(secret);
    std::vector<std::string> chunks;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        // The cuts must ascend, since cut - from is unsigned and would wrap round to a huge
        // length.
        chunks.push_back(text.substr(from, cut - from));
        from = cut;
    }
    chunks.push_back(text.substr(from));
    std::string joined;
    for (const std::string& c : MaskAll(m, chunks)) joined += c;
    return joined;
}

// Every way of cutting the text in two, and byte by byte: each position in `hidden` must come
// out as '*', each in `kept` as it was.
void ExpectHiddenAtEveryCut(const std::string& secret, const std::string& text,
                            const std::vector<std::size_t>& hidden,
                            const std::vector<std::size_t>& kept) {
    std::vector<std::vector<std::size_t>> ways;
    // Cuts at 0 and at text.size() leave one chunk empty, which covers the uncut text as well.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) ways.push_back({cut});
    std::vector<std::size_t> everyByte;
    for (std::size_t cut = 1; cut < text.size(); ++cut) everyByte.push_back(cut);
    ways.push_back(everyByte);
    for (const std::vector<std::size_t>& cuts : ways) {
        const std::string masked = MaskCut(secret, text, cuts);
        SCOPED_TRACE("first cut at " + std::to_string(cuts.empty() ? 0 : cuts[0]) + " of " +
                     std::to_string(cuts.size()));
        // A wrong length ends the helper here, before the loops below index into the result.
        ASSERT_EQ(text.size(), masked.size());
        for (std::size_t at : hidden) EXPECT_EQ('*', masked[at]) << "byte " << at;
        for (std::size_t at : kept) EXPECT_EQ(text[at], masked[at]) << "byte " << at;
    }
}

TEST(KnownSecretMasker, SelfOverlappingSecretsAreHiddenAtAnyBoundary) {
    struct Case {
        const char* secret;
        const char* text;
        std::vector<std::size_t> hidden;  // every byte of every occurrence
        std::vector<std::size_t> kept;
    };
    // Occurrences may share bytes: "1212" is in "x121212y" at 1 to 4 and at 3 to 6, so 1 to 6 are
    // hidden. Byte 1 of "xaaab y" is in neither list, because a cut right after it makes it a
    // possible start of "aab", while the occurrence itself begins at 2.
    const Case cases[] = {
        {"1212", "x121212y", {1, 2, 3, 4, 5, 6}, {0, 7}},
        {"aab", "xaaab y", {2, 3, 4}, {0, 5, 6}},
        {"abab", "zabababz", {1, 2, 3, 4, 5, 6}, {0, 7}},
        {"aaa", "aaaa b", {0, 1, 2, 3}, {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secret);
        ExpectHiddenAtEveryCut(c.secret, c.text, c.hidden, c.kept);
    }
}

TEST(KnownSecretMasker, SecretsAreFoundInTheDataAfterTelnetDecoding) {
    const std::string secret =
        "S3cr\xff"
        "etPw";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::size_t> hidden;
        std::vector<std::size_t> kept;
    };
    // Telnet commands between the secret's bytes do not break the match. Their own bytes, such as
    // 10 and 11 in the second case, are in neither list, so either result is accepted for them.
    const Case cases[] = {
        {"echo with the byte 255 doubled",
         "> S3cr\xff\xff"
         "etPw\r\n",
         {2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         {0, 1, 12, 13}},
        {"a telnet command inside the echo",
         "> S3cr\xff\xff"
         "et\xff\xf1Pw\r\n",
         {2, 3, 4, 5, 6, 7, 8, 9, 12, 13},
         {0, 1, 14, 15}},
        {"an option request inside the echo",
         "> S3c\xff\xfb\x01r\xff\xff"
         "etPw\r\n",
         {2, 3, 4, 8, 9, 10, 11, 12, 13, 14},
         {0, 1, 15, 16}},
        {"byte 255 undoubled, as a careless peer sends it",
         "> S3cr\xff"
         "etPw\r\n",
         {2, 3, 4, 5, 6, 7, 8, 9, 10},
         {0, 1, 11, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectHiddenAtEveryCut(secret, c.text, c.hidden, c.kept);
    }
}

}  // namespace
}  // namespace modem_session
