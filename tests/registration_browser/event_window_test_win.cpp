// Telling the top-level window's events of the WebBrowser control from a frame's.
#include <gtest/gtest.h>

#include <windows.h>

#include <oaidl.h>
#include <objidl.h>

#include "registration_browser/browser_event_window_win.h"

namespace panoryx {
namespace {

// A COM object with two interfaces at different addresses: its identity (IUnknown) is the
// IPersist part, and an event hands out the IDispatch part, as a real control may.
class TwoFacedObject final : public IPersist, public IDispatch {
  public:
    // The cast names IPersist because both bases derive from IUnknown and a direct conversion
    // would be ambiguous. It yields the same pointer as QueryInterface for IID_IUnknown.
    IUnknown* Identity() { return static_cast<IPersist*>(this); }
    IDispatch* Dispatch() { return static_cast<IDispatch*>(this); }

    // COM compares objects by the pointer returned for IID_IUnknown, so that answer must be the
    // same whichever interface is asked. Here both faces reach this one method and get the
    // IPersist part.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IPersist) {
            *out = static_cast<IPersist*>(this);
        } else if (iid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
        } else {
            return E_NOINTERFACE;
        }
        // The caller owns the new reference and must release it; the counts checked at the end of
        // the test depend on this.
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references_); }
    // Only counts and never deletes, because the test keeps its objects on the stack.
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--references_); }
    STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        return E_NOTIMPL;
    }

    long references() const { return references_; }

  private:
    // Starts at 1 for the test itself, so balanced calls bring it back to 1.
    long references_ = 1;
};

// Borrows the pointer without AddRef, so the result must not go through VariantClear, which would
// release a reference never taken.
VARIANTARG DispatchArgument(IDispatch* object) {
    VARIANTARG argument;
    VariantInit(&argument);
    argument.vt = VT_DISPATCH;
    argument.pdispVal = object;
    return argument;
}

TEST(BrowserEventWindow, OnlyTheControlItselfIsTheTopLevelWindow) {
    TwoFacedObject control;
    TwoFacedObject frame;
    // If both addresses were equal, a plain pointer comparison would pass too and the first row
    // would prove nothing.
    ASSERT_NE(static_cast<void*>(control.Dispatch()), static_cast<void*>(control.Identity()))
        << "the test needs an object whose interfaces lie apart";

    // A named variable, because the by-reference argument stores its address and the pointer must
    // outlive the cases.
    IDispatch* byReference = control.Dispatch();
    VARIANTARG reference;
    VariantInit(&reference);
    reference.vt = VT_BYREF | VT_DISPATCH;
    reference.ppdispVal = &byReference;
    VARIANTARG empty;
    // VariantInit leaves the type at VT_EMPTY, an argument that carries no object at all.
    VariantInit(&empty);

    const struct {
        const char* title;
        VARIANTARG argument;
        IUnknown* control;
        bool topLevel;
    } cases[] = {
        {"the control, through another interface", DispatchArgument(control.Dispatch()),
         control.Identity(), true},
        {"the control, by reference", reference, control.Identity(), true},
        {"a frame", DispatchArgument(frame.Dispatch()), control.Identity(), false},
        {"no window argument", empty, control.Identity(), false},
        {"a null window", DispatchArgument(nullptr), control.Identity(), false},
        {"no control yet", DispatchArgument(control.Dispatch()), nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsEventOfControl(c.argument, c.control), c.topLevel) << c.title;
    }
    // Every reference taken for the comparison was given back.
    EXPECT_EQ(control.references(), 1);
    // A frame is turned down, yet a reference taken to find its identity must be released as well.
    EXPECT_EQ(frame.references(), 1);
}

}  // namespace
}  // namespace panoryx
