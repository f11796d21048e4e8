// The browser control's identifiers that the window and the control's stand-in share, against
// the Windows headers' and the control's type library's own, and the class as its key's text.
#include "registration_browser/web_browser_ids_win.h"

#include <gtest/gtest.h>

#include <exdisp.h>
#include <exdispid.h>
#include <oleauto.h>

#include <string>

namespace {

TEST(WebBrowserIds, ClassAndEventsInterfaceAreTheSystemHeadersOnes) {
    EXPECT_TRUE(IsEqualGUID(web_browser::kClsid, CLSID_WebBrowser));
    EXPECT_TRUE(IsEqualGUID(web_browser::kEvents2, DIID_DWebBrowserEvents2));
}

TEST(WebBrowserIds, ClassTextNamesTheClass) {
    wchar_t text[39] = {0};
    ASSERT_EQ(StringFromGUID2(web_browser::kClsid, text, 39), 39);
    const std::string expected(web_browser::kClsidText);
    EXPECT_EQ(std::wstring(text), std::wstring(expected.begin(), expected.end()));
}

TEST(WebBrowserIds, EventsAreTheSystemHeadersOnes) {
    EXPECT_EQ(web_browser::kBeforeNavigate2, DISPID_BEFORENAVIGATE2);
    EXPECT_EQ(web_browser::kNavigateComplete2, DISPID_NAVIGATECOMPLETE2);
    EXPECT_EQ(web_browser::kWindowClosing, DISPID_WINDOWCLOSING);
    EXPECT_EQ(web_browser::kFileDownload, DISPID_FILEDOWNLOAD);
}

// The methods' identifiers are in no header: the control's type library names them.
TEST(WebBrowserIds, MethodsAreTheTypeLibrarysOnes) {
    ITypeLib* library = nullptr;
    ASSERT_EQ(LoadTypeLibEx(L"ieframe.dll", REGKIND_NONE, &library), S_OK);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(library->GetTypeInfoOfGuid(IID_IWebBrowser2, &info), S_OK);
    const struct {
        const wchar_t* name;
        DISPID expected;
    } methods[] = {{L"Navigate", web_browser::kNavigate},
                   {L"Stop", web_browser::kStop},
                   {L"Navigate2", web_browser::kNavigate2}};
    for (const auto& method : methods) {
        LPOLESTR name = const_cast<LPOLESTR>(method.name);
        MEMBERID id = DISPID_UNKNOWN;
        EXPECT_EQ(info->GetIDsOfNames(&name, 1, &id), S_OK);
        EXPECT_EQ(id, method.expected);
    }
    info->Release();
    library->Release();
}

}  // namespace
