// Which window an event of the WebBrowser control comes from. BeforeNavigate2, NavigateComplete2
// and DocumentComplete carry the window they are about as their first argument: the control
// itself for the top-level window, a frame's own object for a frame. Only the top-level
// window's navigations may decide what a later download is, since FileDownload names none.
#pragma once

#include <windows.h>

#include <oaidl.h>

namespace panoryx {

// True when `argument` (VT_DISPATCH, or a reference to one) is the object whose IUnknown is
// `control`, compared by COM identity whatever interface the event passed. A missing, empty or
// other argument is not counted as the top-level window.
inline bool IsEventOfControl(const VARIANTARG& argument, IUnknown* control) {
    IUnknown* given = nullptr;
    if (argument.vt == VT_DISPATCH) given = argument.pdispVal;
    if (argument.vt == (VT_BYREF | VT_DISPATCH) && argument.ppdispVal != nullptr) {
        given = *argument.ppdispVal;
    }
    if (given == nullptr || control == nullptr) return false;
    IUnknown* identity = nullptr;
    if (FAILED(given->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)))) {
        return false;
    }
    const bool same = identity == control;
    identity->Release();
    return same;
}

}  // namespace panoryx
