// The take-over cases of the registration window, one table for every build: what the pages and
// the registration server do, and what the kit folder, Tidral and the window show afterwards.
// The Linux end-to-end test drives each case through WebKit and a local HTTPS server; the Windows
// whole-program test drives the same cases through a scripted browser control. Where a build
// must answer differently, `buildsDiffer` says how; everything else is checked alike.
#pragma once

#include <cstddef>
#include <ostream>

namespace panoryx_cases {

// The registration site's folder, below which every address of the table lies; the start page
// is always kStartPage in it, on the host that the settings name.
constexpr const char* kSiteFolder = "KANTEO";
constexpr const char* kStartPage = "form-0-preface.jsp?ICK=true&nb_offres=0&version_kit=7.2";

// A provisioning file as a provider's server sends it (Tidral's INI-style check accepts it).
constexpr const char* kProvisioningText = "[Connection]\r\nType=PPPoE\r\nVpi=8\r\nVci=35\r\n";
// The text of a provisioning file left by an earlier registration.
constexpr const char* kEarlierProvisioningText =
    "[Connection]\r\nType=PPPoA\r\nVpi=0\r\nVci=38\r\n";
// What an oversized answer sends: twice the window's 1 MiB cap.
constexpr std::size_t kOversizedBytes = 2 * 1024 * 1024;
// How long the server of a late answer (Answer::Late) waits before answering.
constexpr int kLateAnswerSeconds = 3;

// What the start page does once it has loaded.
enum class Page {
    ShowsItself,         // nothing: it is shown and stays (until the test closes it)
    FollowsLink,         // the top-level window follows its one link, to `resource`
    FrameWhileDownload,  // the top-level window follows a link to `resource`, which the server
                         // answers late; meanwhile an iframe loads `frameResource`
    TwoFrames,           // two iframes load `resource` and then `frameResource`
    LoadsPage,           // the top-level window loads `resource`, a page the browser shows
                         // (the control's FileDownload comes with the active-document flag set)
    ClosesWindow,        // the page calls window.close()
};

// How the server answers the request for `resource` (the start page is always answered at once).
enum class Answer {
    Whole,                // the provisioning text, its length announced
    CookieProtected,      // the provisioning text, only to a request carrying the session
                          // cookie that the start page set (403 without it)
    OneTime,              // cookie-protected as above, and served once: later requests get 410
    Late,                 // the provisioning text (or page), after kLateAnswerSeconds
    OversizedWithLength,  // kOversizedBytes of text, the length announced
    OversizedNoLength,    // kOversizedBytes of text, no length: the end is the connection's end
    ByteASecond,          // headers at once, then 200 bytes of body at one byte a second
    SlowHeaders,          // the status line at once, then header lines a byte a second, never
                          // reaching the body within the window's time limit
    NeverAnswers,         // the connection is accepted and the request read; nothing is sent
    RedirectThroughHttp,  // 302 to http://<loopback>/hop (a plain-http server of the test),
                          // which would 302 on to https://<site>/KANTEO/evil.wan
    Page,                 // an HTML page
    // Answers cut off before HTTP's own framing says the body is whole; each would leave a
    // partial (or empty) file that looks like a settings text to everything after it.
    ShortOfLength,       // Content-Length 500, the 41 bytes of the text, then a clean close
    ResetMidway,         // Content-Length 4000, 1000 bytes, then the connection is reset
    ChunkedNoLastChunk,  // chunked: the text in one chunk, then a close without the last chunk
    ChunkSizeNotHex,     // chunked: a chunk size "zz" where the text's would be
    ChunkSizeOverflow,   // chunked: a chunk size of 2^64-1, the text, then a close
};

// What the kit folder holds afterwards (besides Tidral).
enum class KitFolder {
    Nothing,      // no qz.* file at all, no partial or temporary file
    NewFile,      // `kitFile` holds the server's provisioning text, nothing partial beside it;
                  // where the file system keeps modes, only its owner may read it (it holds the
                  // subscriber's credentials), whatever the umask
    EarlierKept,  // `kitFile` still holds kEarlierProvisioningText, nothing partial beside it
};

// What becomes of the window.
enum class Window {
    EndsAfterHandOff,  // closes itself after Tidral was called (result: success)
    EndsByScript,      // closes because the page asked (window.close / WindowClosing)
    StaysOpen,         // nothing was taken over; the page stays usable, no message
    ShowsRefusal,      // a taken-over file was refused: the window says so in the user's
                       // language and why (`refusal`), the page stays usable
};

// Why a taken-over file was refused, as the window tells the user.
enum class Refusal {
    None,
    TooLarge,   // larger than a provisioning file
    TooSlow,    // not complete within the time limit, counted from the click
    LeftHttps,  // a hop of the transfer went over plain http
    NotWhole,   // the answer ended before its framing said it was whole
};

struct TakeoverCase {
    const char* name;  // letters, digits and underscores: usable as a test name
    Page page;
    const char* resource;       // what the page leads to, below kSiteFolder
    const char* frameResource;  // the frame cases' second address, else nullptr: in
                                // FrameWhileDownload an HTML page, answered at once; in
                                // TwoFrames a provisioning file answered as `answer`
    Answer answer;              // how the server answers `resource`
    bool earlierFile;           // a qz.wan with kEarlierProvisioningText lies in the kit folder
    KitFolder kit;
    const char* kitFile;        // "qz.wan" / "qz.ins" for NewFile and EarlierKept, else nullptr
    const char* tidralAddress;  // the resource (below kSiteFolder) whose https address Tidral
                                // receives, with the kit folder's `kitFile` as path; nullptr:
                                // Tidral is not called
    Window window;
    Refusal refusal;           // the reason shown when `window` is ShowsRefusal
    const char* buildsDiffer;  // how the builds must differ here, nullptr: they answer alike
};

// Test frameworks show a case by its name.
inline void PrintTo(const TakeoverCase& c, std::ostream* out) {
    *out << c.name;
}

// clang-format off
constexpr TakeoverCase kTakeoverCases[] = {
    {"StartPageFromSettings", Page::ShowsItself, nullptr, nullptr, Answer::Page, false,
     KitFolder::Nothing, nullptr, nullptr, Window::StaysOpen, Refusal::None, nullptr},
    {"WholeFileIsHandedOver", Page::FollowsLink, "abonne.wan", nullptr, Answer::Whole, false,
     KitFolder::NewFile, "qz.wan", "abonne.wan", Window::EndsAfterHandOff, Refusal::None,
     nullptr},
    {"NewFileReplacesEarlierOne", Page::FollowsLink, "abonne.wan", nullptr, Answer::Whole, true,
     KitFolder::NewFile, "qz.wan", "abonne.wan", Window::EndsAfterHandOff, Refusal::None,
     nullptr},
    {"CookieProtectedLink", Page::FollowsLink, "abonne.ins", nullptr, Answer::CookieProtected,
     false, KitFolder::NewFile, "qz.ins", "abonne.ins", Window::EndsAfterHandOff, Refusal::None,
     nullptr},
    {"OneTimeLink", Page::FollowsLink, "abonne.wan", nullptr, Answer::OneTime, false,
     KitFolder::NewFile, "qz.wan", "abonne.wan", Window::EndsAfterHandOff, Refusal::None,
     "Linux: the view's own download is the one request. Windows: the window cancels the "
     "control's download and fetches the file itself, so the stand-in control must make no "
     "request of its own"},
    {"OversizedWithLength", Page::FollowsLink, "abonne.wan", nullptr,
     Answer::OversizedWithLength, true, KitFolder::EarlierKept, "qz.wan", nullptr,
     Window::ShowsRefusal, Refusal::TooLarge, nullptr},
    {"OversizedWithoutLength", Page::FollowsLink, "abonne.wan", nullptr,
     Answer::OversizedNoLength, true, KitFolder::EarlierKept, "qz.wan", nullptr,
     Window::ShowsRefusal, Refusal::TooLarge, nullptr},
    {"ByteASecond", Page::FollowsLink, "abonne.wan", nullptr, Answer::ByteASecond, false,
     KitFolder::Nothing, nullptr, nullptr, Window::ShowsRefusal, Refusal::TooSlow, nullptr},
    {"SlowHeaders", Page::FollowsLink, "abonne.wan", nullptr, Answer::SlowHeaders, true,
     KitFolder::EarlierKept, "qz.wan", nullptr, Window::ShowsRefusal, Refusal::TooSlow,
     "Linux: the view has no answer yet, so the window stops the view's load. Windows: the "
     "control's download event has already come (the stand-in sends it), so the window's own "
     "fetch is what is given up"},
    {"NeverAnswers", Page::FollowsLink, "abonne.wan", nullptr, Answer::NeverAnswers, false,
     KitFolder::Nothing, nullptr, nullptr, Window::ShowsRefusal, Refusal::TooSlow,
     "as SlowHeaders"},
    {"RedirectThroughHttp", Page::FollowsLink, "abonne.wan", nullptr,
     Answer::RedirectThroughHttp, true, KitFolder::EarlierKept, "qz.wan", nullptr,
     Window::ShowsRefusal, Refusal::LeftHttps,
     "Linux: WebKit follows redirects before anything is known to be a download; the window "
     "refuses the hop to http as a navigation, before its request goes out. Windows: the "
     "window's own fetch refuses the hop. On both the plain-http server gets no request"},
    {"PageLoadIsNotTakenOver", Page::LoadsPage, "offre.wan.html", nullptr, Answer::Page, false,
     KitFolder::Nothing, nullptr, nullptr, Window::StaysOpen, Refusal::None,
     "Linux: a page the view shows never becomes a download. Windows: the control sends "
     "FileDownload with the active-document flag set, and the window leaves it to the control"},
    {"FrameNavigationDoesNotDecide", Page::FrameWhileDownload, "setup.exe", "promo.wan",
     Answer::Late, false, KitFolder::Nothing, nullptr, nullptr, Window::StaysOpen,
     Refusal::None,
     "Linux: the download's own address (setup.exe) decides, and the view's download is "
     "cancelled. Windows: the frame's BeforeNavigate2 (its window argument is not the control) "
     "is not counted, setup.exe's is, and its download is left to the control"},
    {"TwoFramesAreNotTakenOver", Page::TwoFrames, "abonne.ins", "abonne.wan", Answer::Whole,
     false, KitFolder::Nothing, nullptr, nullptr, Window::StaysOpen, Refusal::None,
     "Linux: downloads of frames are refused. Windows: the last top-level address (the start "
     "page) decides, and the downloads are left to the control"},
    {"LateFileWhileFrameNavigates", Page::FrameWhileDownload, "abonne.wan", "promo.html",
     Answer::Late, false, KitFolder::NewFile, "qz.wan", "abonne.wan", Window::EndsAfterHandOff,
     Refusal::None, nullptr},
    {"ShortOfAnnouncedLength", Page::FollowsLink, "abonne.wan", nullptr, Answer::ShortOfLength,
     true, KitFolder::EarlierKept, "qz.wan", nullptr, Window::ShowsRefusal, Refusal::NotWhole,
     nullptr},
    {"ConnectionResetMidway", Page::FollowsLink, "abonne.wan", nullptr, Answer::ResetMidway,
     true, KitFolder::EarlierKept, "qz.wan", nullptr, Window::ShowsRefusal, Refusal::NotWhole,
     "Windows: the test's TLS relay cannot reset the connection, it closes it"},
    {"WindowClosedByScript", Page::ClosesWindow, nullptr, nullptr, Answer::Page, false,
     KitFolder::Nothing, nullptr, nullptr, Window::EndsByScript, Refusal::None, nullptr},
};

// Chunked answers cut off in their chunks. The Linux window refuses them; the Windows window's
// WinINet fetch, under Wine at least, still takes them as whole, so its test does not run these
// yet and they are kept apart until it does.
constexpr TakeoverCase kChunkedCutOffCases[] = {
    {"ChunkedWithoutLastChunk", Page::FollowsLink, "abonne.wan", nullptr,
     Answer::ChunkedNoLastChunk, true, KitFolder::EarlierKept, "qz.wan", nullptr,
     Window::ShowsRefusal, Refusal::NotWhole, nullptr},
    {"ChunkSizeNotHex", Page::FollowsLink, "abonne.wan", nullptr, Answer::ChunkSizeNotHex, true,
     KitFolder::EarlierKept, "qz.wan", nullptr, Window::ShowsRefusal, Refusal::NotWhole, nullptr},
    {"ChunkSizeOverflows", Page::FollowsLink, "abonne.wan", nullptr, Answer::ChunkSizeOverflow,
     true, KitFolder::EarlierKept, "qz.wan", nullptr, Window::ShowsRefusal, Refusal::NotWhole,
     nullptr},
};
// clang-format on

}  // namespace panoryx_cases
