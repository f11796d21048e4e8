// The WebBrowser control's identifiers: its class, its events interface and the dispatch
// identifiers of what the registration window calls and answers. The window hosts the control
// by them, and the tests' stand-in for the control answers to the same ones.
#pragma once

#include <windows.h>

#include <oaidl.h>

namespace web_browser {

// The control's class, {8856F961-340A-11D0-A96B-00C04FD705A2}; the text is its key's name
// below HKEY_CLASSES_ROOT\CLSID.
const CLSID kClsid = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};
constexpr char kClsidText[] = "{8856F961-340A-11D0-A96B-00C04FD705A2}";
// Its events interface DWebBrowserEvents2, {34A715A0-6587-11D0-924A-0020AFC7AC4D}.
const IID kEvents2 = {0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};

// Methods of the control's dispatch interface.
constexpr DISPID kNavigate = 104;
constexpr DISPID kStop = 106;
constexpr DISPID kNavigate2 = 500;
// Events of DWebBrowserEvents2.
constexpr DISPID kBeforeNavigate2 = 250;
constexpr DISPID kNavigateComplete2 = 252;
constexpr DISPID kWindowClosing = 263;
constexpr DISPID kFileDownload = 270;

}  // namespace web_browser
