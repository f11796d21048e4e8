// The registration window on Windows: template 102 hosting the WebBrowser control via plain COM.
#include <windows.h>

#include <commctrl.h>
#include <exdisp.h>
#include <ocidl.h>
#include <oleidl.h>

#include <string>

#include "registration_browser/browser_event_window_win.h"
#include "registration_browser/file_download_event.h"
#include "registration_browser/panoryx_dlg.h"
#include "registration_browser/web_browser_ids_win.h"

namespace panoryx {
namespace {

constexpr char kHostClass[] = "PanoryxBrowserHost";

std::string ToCodePage(const wchar_t* text) {
    if (text == nullptr || *text == L'\0') return "";
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return "";
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &result[0], size, nullptr, nullptr);
    result.resize(static_cast<std::size_t>(size - 1));
    return result;
}

std::wstring FromCodePage(const std::string& text) {
    if (text.empty()) return L"";
    const int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 1) return L"";
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &result[0], size);
    result.resize(static_cast<std::size_t>(size - 1));
    return result;
}

// A by-reference VARIANT_BOOL argument of an event, or null when the caller sent another type.
VARIANT_BOOL* ByRefBool(VARIANTARG& argument) {
    return argument.vt == (VT_BYREF | VT_BOOL) ? argument.pboolVal : nullptr;
}

bool BoolArgument(const VARIANTARG& argument) {
    if (argument.vt == VT_BOOL) return argument.boolVal != VARIANT_FALSE;
    if (argument.vt == (VT_BYREF | VT_BOOL) && argument.pboolVal != nullptr) {
        return *argument.pboolVal != VARIANT_FALSE;
    }
    return false;
}

// The container side of the hosted control: its client site, in-place site and frame, and the
// sink of its events, which it hands to the dialog's handlers. The frame is the dialog itself.
class BrowserSite final : public IOleClientSite,
                          public IOleInPlaceSite,
                          public IOleInPlaceFrame,
                          public IDispatch {
  public:
    BrowserSite(HWND host, HWND dialog, CPanoryxDlg* dlg)
        : host_(host), dialog_(dialog), dlg_(dlg) {}

    void SetInPlaceObject(IOleInPlaceObject* object) { inPlace_ = object; }
    // The control's IUnknown (its COM identity), to tell its own events from its frames'.
    void SetControl(IUnknown* control) { control_ = control; }
    // Called after each top-level navigation event, for the window's time limit.
    void SetOnNavigation(void (*onNavigation)(HWND dialog)) { onNavigation_ = onNavigation; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
            *out = static_cast<IOleClientSite*>(this);
        } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite) {
            *out = static_cast<IOleInPlaceSite*>(this);
        } else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame) {
            *out = static_cast<IOleInPlaceFrame*>(this);
        } else if (iid == IID_IDispatch || iid == web_browser::kEvents2) {
            *out = static_cast<IDispatch*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references_); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer** container) override {
        *container = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow, shared by the in-place site and the frame
    STDMETHODIMP GetWindow(HWND* window) override {
        *window = host_;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                  LPRECT position, LPRECT clip,
                                  LPOLEINPLACEFRAMEINFO info) override {
        *frame = static_cast<IOleInPlaceFrame*>(this);
        AddRef();
        *document = nullptr;
        GetClientRect(host_, position);
        GetClientRect(host_, clip);
        info->fMDIApp = FALSE;
        info->hwndFrame = dialog_;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
    STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
    STDMETHODIMP OnPosRectChange(LPCRECT rect) override {
        if (inPlace_ != nullptr) inPlace_->SetObjectRects(rect, rect);
        return S_OK;
    }

    // IOleInPlaceUIWindow and IOleInPlaceFrame: the dialog has no tool space and no menu.
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IDispatch: the events of DWebBrowserEvents2 that the window handles.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        if (params == nullptr) return S_OK;
        // Arguments arrive last first.
        VARIANTARG* args = params->rgvarg;
        switch (id) {
            // (dispatch, &address, &flags, &frame, &post, &headers, &cancel)
            case web_browser::kBeforeNavigate2:
                if (params->cArgs == 7) {
                    const VARIANTARG& address = args[5];
                    const VARIANT* value =
                        address.vt == (VT_BYREF | VT_VARIANT) ? address.pvarVal : &address;
                    if (value != nullptr && value->vt == VT_BSTR) {
                        // The window argument is the control for the top-level window, a frame's
                        // own object for a frame: only the first decides a later download.
                        const bool topLevel = IsEventOfControl(args[6], control_);
                        if (!dlg_->OnBeforeNavigate(ToCodePage(value->bstrVal), topLevel)) {
                            if (VARIANT_BOOL* out = ByRefBool(args[0])) *out = VARIANT_TRUE;
                        }
                        if (topLevel && onNavigation_ != nullptr) onNavigation_(dialog_);
                    }
                }
                break;
            // (dispatch, &address): the page is being shown
            case web_browser::kNavigateComplete2:
                if (params->cArgs == 2 && IsEventOfControl(args[1], control_)) {
                    dlg_->OnNavigationEnded();
                }
                break;
            // (&cancel) before XP SP2, else (active document, &cancel)
            case web_browser::kFileDownload: {
                const bool activeDocument = params->cArgs == 2 && BoolArgument(args[1]);
                const FileDownloadKind kind = ClassifyFileDownload(params->cArgs, activeDocument);
                if (kind == FileDownloadKind::Unknown) break;
                bool cancel = false;
                dlg_->OnFileDownload(kind == FileDownloadKind::PageLoad, &cancel);
                if (VARIANT_BOOL* out = ByRefBool(args[0])) {
                    if (cancel) *out = VARIANT_TRUE;
                }
                break;
            }
            case web_browser::kWindowClosing:  // (is child window, &cancel)
                if (params->cArgs == 2) {
                    bool cancel = false;
                    dlg_->OnWindowClosing(BoolArgument(args[1]), &cancel);
                }
                break;
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
        return S_OK;
    }

  private:
    LONG references_ = 1;
    HWND host_;
    HWND dialog_;
    CPanoryxDlg* dlg_;
    IOleInPlaceObject* inPlace_ = nullptr;  // owned by WebBrowserControl
    IUnknown* control_ = nullptr;           // owned by WebBrowserControl
    void (*onNavigation_)(HWND dialog) = nullptr;
};

// The hosted control: created by its class identifier, activated in place in control 1000's
// window, told to navigate through its dispatch interface.
class WebBrowserControl final : public BrowserControl {
  public:
    bool Create(HWND host, HWND dialog, CPanoryxDlg* dlg) {
        host_ = host;
        site_ = new BrowserSite(host, dialog, dlg);
        if (FAILED(CoCreateInstance(web_browser::kClsid, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IOleObject, reinterpret_cast<void**>(&object_)))) {
            object_ = nullptr;
            return false;
        }
        if (SUCCEEDED(
                object_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity_)))) {
            site_->SetControl(identity_);
        }
        object_->SetClientSite(site_);
        OleSetContainedObject(object_, TRUE);
        RECT area;
        GetClientRect(host, &area);
        object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, host, &area);
        if (SUCCEEDED(object_->QueryInterface(IID_IOleInPlaceObject,
                                              reinterpret_cast<void**>(&inPlace_)))) {
            site_->SetInPlaceObject(inPlace_);
        }
        object_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_));
        IConnectionPointContainer* container = nullptr;
        if (SUCCEEDED(object_->QueryInterface(IID_IConnectionPointContainer,
                                              reinterpret_cast<void**>(&container)))) {
            if (SUCCEEDED(container->FindConnectionPoint(web_browser::kEvents2, &events_))) {
                if (FAILED(events_->Advise(static_cast<IDispatch*>(site_), &cookie_))) cookie_ = 0;
            }
            container->Release();
        }
        return true;
    }

    void Destroy() {
        if (events_ != nullptr) {
            if (cookie_ != 0) events_->Unadvise(cookie_);
            events_->Release();
            events_ = nullptr;
        }
        if (dispatch_ != nullptr) {
            dispatch_->Release();
            dispatch_ = nullptr;
        }
        if (inPlace_ != nullptr) {
            inPlace_->InPlaceDeactivate();
            site_->SetInPlaceObject(nullptr);
            inPlace_->Release();
            inPlace_ = nullptr;
        }
        if (identity_ != nullptr) {
            site_->SetControl(nullptr);
            identity_->Release();
            identity_ = nullptr;
        }
        if (object_ != nullptr) {
            object_->Close(OLECLOSE_NOSAVE);
            object_->SetClientSite(nullptr);
            object_->Release();
            object_ = nullptr;
        }
        if (site_ != nullptr) {
            site_->Release();
            site_ = nullptr;
        }
    }

    // Offers a key to the browser; true when it used it.
    bool TranslateAccelerator(MSG* message) {
        if (object_ == nullptr) return false;
        IOleInPlaceActiveObject* active = nullptr;
        if (FAILED(object_->QueryInterface(IID_IOleInPlaceActiveObject,
                                           reinterpret_cast<void**>(&active)))) {
            return false;
        }
        const bool used = active->TranslateAccelerator(message) == S_OK;
        active->Release();
        return used;
    }

    void Resize(int width, int height) {
        if (inPlace_ == nullptr) return;
        RECT area = {0, 0, width, height};
        inPlace_->SetObjectRects(&area, &area);
    }

    void SetOnNavigation(void (*onNavigation)(HWND dialog)) {
        if (site_ != nullptr) site_->SetOnNavigation(onNavigation);
    }

    // Stop (dispatch id 106): ends the navigation under way; the page shown stays.
    void Stop() {
        if (dispatch_ == nullptr) return;
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        dispatch_->Invoke(web_browser::kStop, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none,
                          nullptr, nullptr, nullptr);
    }

    void Navigate(const std::string& address) override {
        if (dispatch_ == nullptr) return;
        // Navigate(address, &flags, &target frame, &post data, &headers), arguments last first.
        VARIANT empty[4];
        VARIANTARG args[5];
        for (int i = 0; i < 4; ++i) {
            VariantInit(&empty[i]);
            VariantInit(&args[i]);
            args[i].vt = VT_BYREF | VT_VARIANT;
            args[i].pvarVal = &empty[i];
        }
        VariantInit(&args[4]);
        args[4].vt = VT_BSTR;
        args[4].bstrVal = SysAllocString(FromCodePage(address).c_str());
        DISPPARAMS params = {args, nullptr, 5, 0};
        dispatch_->Invoke(web_browser::kNavigate, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                          &params, nullptr, nullptr, nullptr);
        SysFreeString(args[4].bstrVal);
    }

  private:
    HWND host_ = nullptr;
    BrowserSite* site_ = nullptr;
    IOleObject* object_ = nullptr;
    IUnknown* identity_ = nullptr;
    IOleInPlaceObject* inPlace_ = nullptr;
    IDispatch* dispatch_ = nullptr;
    IConnectionPoint* events_ = nullptr;
    DWORD cookie_ = 0;
};

// Control 1000's window: it holds the browser and keeps it at its own size.
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) {
        auto* control =
            reinterpret_cast<WebBrowserControl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (control != nullptr) control->Resize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterHostClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = HostProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kHostClass;
    return RegisterClassExA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The window's modal run. The loop is the program's own rather than DialogBox's, so that keys
// reach the browser first (Enter, Tab and arrows in the registration forms), as a control
// container must let them.
struct DialogState {
    CPanoryxDlg* dlg;
    WebBrowserControl browser;
    bool ending = false;  // the window is to close; the loop destroys it
    int result = 0;
};

constexpr UINT_PTR kTimeLimitTimer = 1;
// The refusal line's height, in dialog units (two lines of the dialog font).
constexpr int kRefusalLineHeight = 20;

// Lays out the client area: the refusal line at the top while it is shown, the browser below.
void Layout(HWND window) {
    RECT area;
    GetClientRect(window, &area);
    HWND line = GetDlgItem(window, kRefusalText);
    int top = 0;
    if (line != nullptr && IsWindowVisible(line)) {
        RECT units = {0, 0, 0, kRefusalLineHeight};
        MapDialogRect(window, &units);
        top = units.bottom;
        MoveWindow(line, 4, 2, area.right > 8 ? area.right - 8 : 0, top - 4, TRUE);
    }
    HWND host = GetDlgItem(window, kBrowserControl);
    if (host != nullptr) {
        MoveWindow(host, 0, top, area.right, area.bottom > top ? area.bottom - top : 0, TRUE);
        ShowWindow(host, SW_SHOW);
    }
}

// After each top-level navigation: the time limit of a click on a provisioning address runs
// from now, whatever the server does; a later navigation that awaits nothing ends it.
void OnTopLevelNavigation(HWND window) {
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(window, DWLP_USER));
    if (state == nullptr) return;
    KillTimer(window, kTimeLimitTimer);
    if (!state->dlg->AwaitingDownload()) return;
    const long long left = state->dlg->TimeLeft().count();
    SetTimer(window, kTimeLimitTimer, static_cast<UINT>(left > 0 ? left : 0), nullptr);
}

void EndWindow(HWND window, DialogState* state, int result) {
    if (state->ending) return;
    state->ending = true;
    state->result = result;
    // Called from inside the control's events too: the window goes once they have returned.
    PostMessageA(window, WM_NULL, 0, 0);
}

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(window, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            state = reinterpret_cast<DialogState*>(lParam);
            SetWindowLongPtrA(window, DWLP_USER, lParam);
            CPanoryxDlg* dlg = state->dlg;
            HWND host = GetDlgItem(window, kBrowserControl);
            // The refusal line, hidden until a provisioning file is refused.
            CreateWindowExA(0, "STATIC", "", WS_CHILD | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRefusalText)),
                            GetModuleHandleA(nullptr), nullptr);
            if (host != nullptr && state->browser.Create(host, window, dlg)) {
                SetWindowLongPtrA(host, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state->browser));
                state->browser.SetOnNavigation(OnTopLevelNavigation);
                dlg->m_browser.Bind(&state->browser);
            }
            SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(dlg->m_hIcon));
            SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(dlg->m_hIcon));
            dlg->closeWindow = [window, state](int result) { EndWindow(window, state, result); };
            dlg->showRefusal = [window](Refusal, const std::string& text) {
                HWND line = GetDlgItem(window, kRefusalText);
                if (line == nullptr) return;
                SetWindowTextA(line, text.c_str());
                ShowWindow(line, SW_SHOW);
                Layout(window);
            };
            dlg->m_browser.Navigate(dlg->StartAddress());
            return TRUE;
        }
        case WM_SIZE:
            // The browser fills the client area whatever the window's size.
            if (wParam != SIZE_MINIMIZED) Layout(window);
            return FALSE;
        case WM_TIMER:
            if (wParam == kTimeLimitTimer && state != nullptr) {
                KillTimer(window, kTimeLimitTimer);
                // No download event yet (a silent server, headers a byte at a time): the
                // navigation is ended and the page shown stays.
                if (state->dlg->OnTimeLimit()) state->browser.Stop();
                return TRUE;
            }
            return FALSE;
        case WM_PAINT:
            if (state != nullptr && IsIconic(window)) {
                // Minimised: the icon, centred in the client rectangle.
                PAINTSTRUCT paint;
                HDC dc = BeginPaint(window, &paint);
                SendMessageA(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
                RECT area;
                GetClientRect(window, &area);
                const int x = (area.right - area.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
                const int y = (area.bottom - area.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
                DrawIcon(dc, x, y, static_cast<HICON>(state->dlg->m_hIcon));
                EndPaint(window, &paint);
                return TRUE;
            }
            return FALSE;
        case WM_QUERYDRAGICON:
            return state != nullptr ? reinterpret_cast<INT_PTR>(state->dlg->m_hIcon) : 0;
        case WM_COMMAND:
            // The window has no buttons: IDCANCEL is its close box (or Esc). IDOK would only be
            // Enter on a page, which must not end the registration.
            if (LOWORD(wParam) == IDCANCEL && state != nullptr) {
                EndWindow(window, state, 0);
                return TRUE;
            }
            return LOWORD(wParam) == IDOK;
        case WM_DESTROY:
            if (state != nullptr) {
                KillTimer(window, kTimeLimitTimer);
                state->dlg->closeWindow = nullptr;
                state->dlg->showRefusal = nullptr;
                state->dlg->m_browser.Bind(nullptr);
                SetWindowLongPtrA(GetDlgItem(window, kBrowserControl), GWLP_USERDATA, 0);
                state->browser.Destroy();
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

int CPanoryxDlg::DoModal() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    m_hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kIconResource));
    if (!RegisterHostClass(instance)) return -1;
    DialogState state{this, {}};
    HWND window = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD), nullptr, DialogProc,
                                     reinterpret_cast<LPARAM>(&state));
    if (window == nullptr) return -1;
    MSG message;
    while (!state.ending && GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST &&
            state.browser.TranslateAccelerator(&message)) {
            continue;
        }
        if (IsDialogMessageA(window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    DestroyWindow(window);
    return state.result;
}

bool CPanoryxApp::InitInstance() {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    // Control hosting needs OLE on this thread: in-place activation, the clipboard, drag and drop.
    if (FAILED(OleInitialize(nullptr))) {
        initFailed = true;
        return false;
    }
    {
        CPanoryxDlg dlg;
        dlg.DoModal();
    }
    OleUninitialize();
    return false;
}

}  // namespace panoryx
