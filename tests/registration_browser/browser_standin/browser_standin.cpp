// A stand-in for the WebBrowser control, for the registration window's tests: an in-process COM
// server registered under the control's class identifier. It renders nothing and fetches
// nothing. It offers what the window uses of the control (creation, in-place activation in the
// window, Navigate, Navigate2 and Stop through its dispatch interface, the connection point of
// DWebBrowserEvents2) and fires the events that a script names, one after another, once the
// window has asked for its first page. It writes every call and every answer to a record file.
//
// The script and the record are files named by two environment variables that the test sets for
// the program it starts: BROWSER_STANDIN_SCRIPT and BROWSER_STANDIN_RECORD. Script lines, one
// step each (blank lines and lines starting with '#' are skipped):
//   navigate-top <address>    BeforeNavigate2 from the top-level window
//   navigate-frame <address>  BeforeNavigate2 from a frame of the page
//   download-one              FileDownload(&cancel), the form without the active-document flag
//   download-file             FileDownload(false, &cancel): a file to download
//   download-page             FileDownload(true, &cancel): a page the control shows itself
//   complete-top <address>    NavigateComplete2 of the top-level window: the page is shown
//   complete-frame <address>  NavigateComplete2 of a frame
//   close                     WindowClosing(false, &cancel): the page's script closes the window
//   wait-for <path>           waits (with the window's message loop running) until a file exists
//   wait-refusal              waits until the window shows its refusal line (control 1001 of
//                             the window that holds the control) and records its text
//   look-refusal              records whether the refusal line is shown, and its text
//   mark <text>               writes "mark <text>" to the record
// Record lines:
//   call <method> [<argument>]           what the window called on the control
//   answer <event> <details> cancel=0|1  what the window answered to an event
//   refusal shown <text> / refusal hidden what the window's refusal line showed
//   script done                          every step has run
#include <windows.h>

#include <exdisp.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleidl.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "registration_browser/web_browser_ids_win.h"

namespace {

// Posted to the view window to run one script step. The WM_APP range is left to applications, so
// the number does not meet a system message.
constexpr UINT kRunStep = WM_APP + 1;
// ViewProc compares this identifier with wParam, so a WM_TIMER of another timer does not run a
// script step.
constexpr UINT_PTR kWaitTimer = 1;
constexpr int kRefusalLine = 1001;
constexpr char kViewClass[] = "BrowserStandinView";

LONG g_objects = 0;
// Set by DllMain when the library is loaded. The view's window class and the view itself are
// created under this module, since the window procedure lives in it.
HMODULE g_module = nullptr;

// Gives an empty string for a variable that is not set and for one that does not fit.
// GetEnvironmentVariableA returns the size it would need when the buffer is too small, so with 520
// bytes a value of 519 characters is taken and one of 520 is dropped, not cut short.
std::string Environment(const char* name) {
    char value[MAX_PATH * 2] = {0};
    const DWORD size = GetEnvironmentVariableA(name, value, sizeof value);
    return size > 0 && size < sizeof value ? std::string(value, size) : std::string();
}

// One line appended to the record, written through at once: the test reads the record while
// the program runs, and also after the program has been stopped.
void Record(const std::string& line) {
    const std::string path = Environment("BROWSER_STANDIN_RECORD");
    // Without a record path each call of Record does nothing, and the control behaves the same
    // otherwise.
    if (path.empty()) return;
    // Append mode keeps the earlier lines, and binary mode keeps the line end a single "\n" byte
    // instead of a carriage return and a line feed.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) return;
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
}

// Converts in two calls, the first of which asks for the size. Given a length of -1 the size
// counts the terminating null: "abc" gives 4, the buffer gets 4 bytes, and the last one is cut off
// again. A size of 1 is an empty text and 0 a failed conversion; both return "".
std::string Narrow(const wchar_t* text) {
    if (text == nullptr) return "";
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return "";
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], size, nullptr, nullptr);
    result.resize(static_cast<std::size_t>(size - 1));
    return result;
}

// The caller owns the returned BSTR; Fire and BeforeNavigate2 free it through VariantClear.
// SysAllocString copies up to the first null, so the terminator counted in the size does not end
// up in the string, and a failed conversion gives an empty one.
BSTR Wide(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &result[0], size);
    return SysAllocString(result.c_str());
}

// The address argument of Navigate or Navigate2: a string, directly or by reference.
std::string AddressArgument(const VARIANTARG& argument) {
    // One level of reference is unwrapped first, then the string is looked for in what is left. A
    // VT_BYREF | VT_VARIANT that points to a VT_BSTR therefore ends in the same branch as a plain
    // VT_BSTR.
    const VARIANT* value = &argument;
    if (argument.vt == (VT_BYREF | VT_VARIANT) && argument.pvarVal != nullptr) {
        value = argument.pvarVal;
    }
    if (value->vt == VT_BSTR) return Narrow(value->bstrVal);
    if (value->vt == (VT_BYREF | VT_BSTR) && value->pbstrVal != nullptr) {
        return Narrow(*value->pbstrVal);
    }
    // Other types still give the record line an argument, so the call shows up in the record.
    return "<not a string>";
}

struct Step {
    std::string verb;
    std::string argument;
};

// A missing variable or an unreadable file gives an empty list. The first RunStep then finds no
// step left and records "script done".
std::vector<Step> ReadScript() {
    std::vector<Step> steps;
    const std::string path = Environment("BROWSER_STANDIN_SCRIPT");
    if (path.empty()) return steps;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // A carriage return left at the end of the line would otherwise become part of the verb or
        // of the path or address after it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // Splits at the first blank only: "mark a b" gives the verb "mark" and the argument "a b".
        // For "close" find returns npos, so substr takes the whole line as the verb and the
        // argument stays empty.
        const std::size_t blank = line.find(' ');
        steps.push_back({line.substr(0, blank),
                         blank == std::string::npos ? std::string() : line.substr(blank + 1)});
    }
    return steps;
}

// The window object of a frame inside the page: another dispatch object than the control's.
class FrameWindow final : public IDispatch {
  public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references_); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = InterlockedDecrement(&references_);
        // Fire gives up its own reference after the event; a sink that took one of its own keeps
        // the object alive beyond that.
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }

  private:
    // The count starts at one for the creator, so Fire calls no AddRef for a new frame window,
    // only Release.
    LONG references_ = 1;
};

// One object with one reference count plays the embedded object, its in-place side, the dispatch
// interface and the event source. The container sets a site, DoVerb creates the view through
// ActivateInPlace, and Advise stores the sink. The first Navigate or Navigate2 then loads the
// script and posts kRunStep to the view. From there ViewProc calls RunStep, which passes a step to
// Fire, and Send delivers the event to the sink. The view has to exist before that first
// navigation, because the steps travel through its message queue.
class StandinBrowser final : public IOleObject,
                             public IOleInPlaceObject,
                             public IOleInPlaceActiveObject,
                             public IDispatch,
                             public IConnectionPointContainer,
                             public IConnectionPoint {
  public:
    StandinBrowser() { InterlockedIncrement(&g_objects); }
    ~StandinBrowser() {
        // DestroyWindow sends WM_DESTROY before it returns, so ViewProc cuts the window's link to
        // this object while the members are still there.
        if (view_ != nullptr) DestroyWindow(view_);
        if (site_ != nullptr) site_->Release();
        if (sink_ != nullptr) sink_->Release();
        InterlockedDecrement(&g_objects);
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // Several bases derive from IUnknown, so the cast has to name one. IUnknown is answered
        // through IOleObject each time, because COM callers compare IUnknown pointers to tell
        // whether two interfaces belong to the same object. IOleWindow is a base of both in-place
        // interfaces and goes through IOleInPlaceObject.
        if (iid == IID_IUnknown || iid == IID_IOleObject) {
            *out = static_cast<IOleObject*>(this);
        } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject) {
            *out = static_cast<IOleInPlaceObject*>(this);
        } else if (iid == IID_IOleInPlaceActiveObject) {
            *out = static_cast<IOleInPlaceActiveObject*>(this);
        } else if (iid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
        } else if (iid == IID_IConnectionPointContainer) {
            *out = static_cast<IConnectionPointContainer*>(this);
        } else if (iid == IID_IConnectionPoint) {
            *out = static_cast<IConnectionPoint*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references_); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = InterlockedDecrement(&references_);
        // No member may be used after a Release that can be the last one. RunStep holds a
        // reference of its own for this reason.
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override {
        Record(site != nullptr ? "call SetClientSite" : "call SetClientSite null");
        // The new site is referenced before the old one is released, so passing the site already
        // held cannot drop its last reference in between. A null site simply lets go of the old
        // one.
        if (site != nullptr) site->AddRef();
        if (site_ != nullptr) site_->Release();
        site_ = site;
        return S_OK;
    }
    STDMETHODIMP GetClientSite(IOleClientSite** site) override {
        *site = site_;
        // The pointer handed out carries a reference that the caller releases. Without a site the
        // caller gets null and still S_OK.
        if (site_ != nullptr) site_->AddRef();
        return S_OK;
    }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD) override {
        // Close is only noted. The view goes away in InPlaceDeactivate or the destructor, the
        // client site in SetClientSite or the destructor.
        Record("call Close");
        return S_OK;
    }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent,
                        LPCRECT area) override {
        // Recorded before the verb is checked, so a verb that is turned down appears too.
        // OLEIVERB_INPLACEACTIVATE is -5 and gives "call DoVerb -5".
        Record("call DoVerb " + std::to_string(verb));
        // These three verbs all lead to the same activation. OLEOBJ_S_INVALIDVERB for the others
        // is a success code, so a caller that tests with FAILED does not see an error.
        if (verb != OLEIVERB_INPLACEACTIVATE && verb != OLEIVERB_SHOW &&
            verb != OLEIVERB_UIACTIVATE) {
            return OLEOBJ_S_INVALIDVERB;
        }
        // A caller may leave the site out of the verb; the one from SetClientSite serves then.
        if (site == nullptr) site = site_;
        return ActivateInPlace(site, parent, area);
    }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* id) override {
        *id = web_browser::kClsid;
        return S_OK;
    }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return S_OK; }
    STDMETHODIMP GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    STDMETHODIMP Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override {
        *status = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT |
                  OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;
        return S_OK;
    }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }
    // IOleObject and IConnectionPoint declare Unadvise with the same signature, so this one body
    // answers for both. It deals with the event sink alone: IOleObject's Advise returns E_NOTIMPL
    // and hands out no cookie. A second call finds no sink and returns CONNECT_E_NOCONNECTION.
    STDMETHODIMP Unadvise(DWORD cookie) override {
        Record("call Unadvise");
        if (sink_ == nullptr || cookie != kCookie) return CONNECT_E_NOCONNECTION;
        sink_->Release();
        sink_ = nullptr;
        return S_OK;
    }

    // IOleWindow, for both in-place interfaces
    STDMETHODIMP GetWindow(HWND* window) override {
        *window = view_;
        // Before activation and after deactivation the caller gets a null window together with
        // E_FAIL.
        return view_ != nullptr ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceObject
    STDMETHODIMP InPlaceDeactivate() override {
        Record("call InPlaceDeactivate");
        // The view is destroyed before the site hears of the deactivation. Both members are null
        // afterwards, so a repeated call adds a record line and does nothing else. Steps still
        // queued for the view go with it, which ends the script.
        if (view_ != nullptr) {
            DestroyWindow(view_);
            view_ = nullptr;
        }
        if (inPlaceSite_ != nullptr) {
            inPlaceSite_->OnInPlaceDeactivate();
            inPlaceSite_->Release();
            inPlaceSite_ = nullptr;
        }
        return S_OK;
    }
    STDMETHODIMP UIDeactivate() override { return S_OK; }
    STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT) override {
        if (position == nullptr) return E_INVALIDARG;
        // Only the size is recorded: a rectangle from 10,0 to 650,480 gives "640x480". The line is
        // written even when there is no view to move.
        Record("call SetObjectRects " + std::to_string(position->right - position->left) + "x" +
               std::to_string(position->bottom - position->top));
        if (view_ != nullptr) {
            MoveWindow(view_, position->left, position->top, position->right - position->left,
                       position->bottom - position->top, TRUE);
        }
        return S_OK;
    }
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }

    // IOleInPlaceActiveObject: no key is the stand-in's.
    STDMETHODIMP TranslateAccelerator(LPMSG) override { return S_FALSE; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

    // IDispatch: Navigate, Navigate2 and Stop of IWebBrowser2, by their dispatch identifiers.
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
        // Stop needs no arguments, so it is answered before the argument count is checked.
        if (id == web_browser::kStop) {
            Record("call Stop");
            return S_OK;
        }
        if (id != web_browser::kNavigate && id != web_browser::kNavigate2) {
            // Any other member is recorded by its number, so a window that starts to use more of
            // the control leaves a trace.
            Record("call Invoke " + std::to_string(id));
            return DISP_E_MEMBERNOTFOUND;
        }
        if (params == nullptr || params->cArgs < 1) return DISP_E_BADPARAMCOUNT;
        // Arguments arrive last first: the address is the last one.
        const std::string address = AddressArgument(params->rgvarg[params->cArgs - 1]);
        Record(std::string(id == web_browser::kNavigate ? "call Navigate " : "call Navigate2 ") +
               address);
        // Only the first navigation loads and starts the script; later ones are just recorded. The
        // first step is posted, not run here, so that Navigate returns to the window before an
        // event reaches it.
        if (!scriptStarted_) {
            scriptStarted_ = true;
            steps_ = ReadScript();
            if (view_ != nullptr) PostMessageA(view_, kRunStep, 0, 0);
        }
        return S_OK;
    }

    // IConnectionPointContainer: the one connection point, DWebBrowserEvents2.
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
        *point = nullptr;
        if (iid != web_browser::kEvents2) return CONNECT_E_NOCONNECTION;
        *point = static_cast<IConnectionPoint*>(this);
        // The connection point is this same object, so the caller's reference goes on the shared
        // count.
        AddRef();
        return S_OK;
    }

    // IConnectionPoint
    STDMETHODIMP GetConnectionInterface(IID* iid) override {
        *iid = web_browser::kEvents2;
        return S_OK;
    }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override {
        *container = static_cast<IConnectionPointContainer*>(this);
        AddRef();
        return S_OK;
    }
    // This overload takes an IUnknown and stands beside IOleObject's Advise for an IAdviseSink.
    // One sink is accepted at a time; a second gets CONNECT_E_ADVISELIMIT until Unadvise is
    // called.
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
        Record("call Advise");
        if (sink_ != nullptr) return CONNECT_E_ADVISELIMIT;
        IDispatch* dispatch = nullptr;
        void** out = reinterpret_cast<void**>(&dispatch);
        // A sink that does not answer to the events interface is accepted through plain IDispatch,
        // since Send calls nothing but Invoke. The reference from the successful QueryInterface
        // passes to sink_, which Unadvise or the destructor releases.
        if (FAILED(sink->QueryInterface(web_browser::kEvents2, out)) &&
            FAILED(sink->QueryInterface(IID_IDispatch, out))) {
            return CONNECT_E_CANNOTCONNECT;
        }
        sink_ = dispatch;
        *cookie = kCookie;
        return S_OK;
    }
    STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

  private:
    // One fixed cookie is enough for a single connection. It is not zero, because COM callers
    // commonly take zero as "not connected".
    static constexpr DWORD kCookie = 1;

    // Keeps the order a container expects: ask the site, announce the activation, fetch the window
    // context, then create the view. With a view already in place it returns S_OK at once, so a
    // show verb after activation does no harm.
    HRESULT ActivateInPlace(IOleClientSite* site, HWND parent, LPCRECT area) {
        if (view_ != nullptr) return S_OK;
        if (site == nullptr) return E_INVALIDARG;
        IOleInPlaceSite* inPlace = nullptr;
        if (FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace)))) {
            return E_NOINTERFACE;
        }
        // A site refuses with S_FALSE, which is a success code; the result is therefore compared
        // with S_OK and not tested with FAILED.
        if (inPlace->CanInPlaceActivate() != S_OK) {
            inPlace->Release();
            return E_FAIL;
        }
        inPlace->OnInPlaceActivate();
        IOleInPlaceFrame* frame = nullptr;
        IOleInPlaceUIWindow* document = nullptr;
        RECT position = {0, 0, 0, 0};
        RECT clip = {0, 0, 0, 0};
        OLEINPLACEFRAMEINFO info = {sizeof info};
        if (SUCCEEDED(inPlace->GetWindowContext(&frame, &document, &position, &clip, &info))) {
            // The context call hands out references to the frame and document windows. Only the
            // position is used, so both are given back right away.
            if (frame != nullptr) frame->Release();
            if (document != nullptr) document->Release();
        }
        // The rectangle passed to DoVerb wins over the one from the site. With neither, the view
        // is created with no size, and SetObjectRects can give it one later.
        if (area != nullptr) position = *area;
        HWND window = parent;
        if (window == nullptr) inPlace->GetWindow(&window);
        // The object's address travels as the creation parameter, and ViewProc picks it up in
        // WM_NCCREATE. The window holds no reference, so the link has to be cut before the object
        // goes.
        view_ = CreateWindowExA(0, kViewClass, "", WS_CHILD | WS_VISIBLE, position.left,
                                position.top, position.right - position.left,
                                position.bottom - position.top, window, nullptr, g_module, this);
        // The reference from QueryInterface moves into the member. It is kept even if no window
        // came up, so that InPlaceDeactivate can still tell the site that the announced activation
        // is over.
        inPlaceSite_ = inPlace;
        Record(view_ != nullptr ? "call placed" : "call placed without a window");
        return view_ != nullptr ? S_OK : E_FAIL;
    }

    // Fires the next step; the step after it comes through the window's message queue, so
    // that the window runs its message loop between two events as it would between two pages.
    void RunStep() {
        if (next_ >= steps_.size()) {
            // The flag keeps "script done" to a single line, even if another kRunStep arrives
            // after the end.
            if (!done_) Record("script done");
            done_ = true;
            return;
        }
        // The reference stays valid during the event: steps_ is filled once, at the first
        // navigation, and not changed afterwards.
        const Step& step = steps_[next_];
        // Only two verbs can hold the script back: "wait-for" while its path does not exist, and
        // "wait-refusal" while no refusal text can be read.
        const bool waiting =
            (step.verb == "wait-for" &&
             GetFileAttributesA(step.argument.c_str()) == INVALID_FILE_ATTRIBUTES) ||
            (step.verb == "wait-refusal" && RefusalText() == nullptr);
        if (waiting) {
            // next_ is not moved, so the timer brings the same step back after 100 ms. Setting a
            // timer with the same window and identifier replaces the running one, so repeated
            // waits do not pile up timers.
            SetTimer(view_, kWaitTimer, 100, nullptr);
            return;
        }
        KillTimer(view_, kWaitTimer);
        // The position moves on before the event fires. If the sink runs a message loop inside the
        // event and another step message comes in, the current step is not fired twice.
        ++next_;
        AddRef();  // the object may be let go of inside an event that closes the window
        // The event may destroy the view. The next step is posted only if the same view is still
        // there, so a window that closes ends its script.
        HWND view = view_;
        Fire(step);
        if (view_ != nullptr && view_ == view) PostMessageA(view_, kRunStep, 0, 0);
        // May delete the object, so nothing may follow it here.
        Release();
    }

    void Fire(const Step& step) {
        if (step.verb == "navigate-top" || step.verb == "navigate-frame") {
            const bool top = step.verb == "navigate-top";
            // The dispatch pointer tells the sink which window navigates: the control's own for
            // the top-level window, another object's for a frame. The extra AddRef for the control
            // matches the one reference a new FrameWindow starts with, so a single Release serves
            // both cases.
            IDispatch* window = top ? static_cast<IDispatch*>(this) : new FrameWindow();
            if (top) AddRef();
            const bool cancel = BeforeNavigate2(window, step.argument);
            window->Release();
            // Written after the sink has returned, so the line shows the sink's decision. Lines
            // for calls that the window makes inside the event come before it.
            Record(std::string("answer BeforeNavigate2 ") + (top ? "top " : "frame ") +
                   step.argument + " cancel=" + (cancel ? "1" : "0"));
        } else if (step.verb == "download-one") {
            Record(std::string("answer FileDownload one cancel=") + (FileDownload(0) ? "1" : "0"));
        } else if (step.verb == "download-file") {
            Record(std::string("answer FileDownload file cancel=") + (FileDownload(1) ? "1" : "0"));
        } else if (step.verb == "download-page") {
            Record(std::string("answer FileDownload page cancel=") + (FileDownload(2) ? "1" : "0"));
        } else if (step.verb == "close") {
            VARIANT_BOOL cancel = VARIANT_FALSE;
            VARIANTARG args[2];
            VariantInit(&args[0]);
            VariantInit(&args[1]);
            // Arguments go last first: args[0] is the cancel flag that the sink writes to, args[1]
            // the first parameter, false.
            args[0].vt = VT_BYREF | VT_BOOL;
            args[0].pboolVal = &cancel;
            args[1].vt = VT_BOOL;
            args[1].boolVal = VARIANT_FALSE;
            Send(web_browser::kWindowClosing, args, 2);
            Record(std::string("answer WindowClosing cancel=") +
                   (cancel != VARIANT_FALSE ? "1" : "0"));
        } else if (step.verb == "complete-top" || step.verb == "complete-frame") {
            const bool top = step.verb == "complete-top";
            IDispatch* window = top ? static_cast<IDispatch*>(this) : new FrameWindow();
            if (top) AddRef();
            VARIANT url;
            VariantInit(&url);
            url.vt = VT_BSTR;
            url.bstrVal = Wide(step.argument);
            VARIANTARG args[2];
            VariantInit(&args[0]);
            VariantInit(&args[1]);
            // The pointer is only lent: the array is not cleared, so the Release below is the one
            // that balances the reference taken above. This event has no cancel flag, and no
            // answer is recorded for it.
            args[1].vt = VT_DISPATCH;
            args[1].pdispVal = window;
            args[0].vt = VT_BYREF | VT_VARIANT;
            args[0].pvarVal = &url;
            Send(web_browser::kNavigateComplete2, args, 2);
            // Frees the address string. It has to wait until Send is back, because the sink reads
            // the address through a reference to this variant.
            VariantClear(&url);
            window->Release();
        } else if (step.verb == "wait-refusal" || step.verb == "look-refusal") {
            // After "wait-refusal" RunStep has already seen a text, while "look-refusal" gets here
            // without waiting and may well record "refusal hidden".
            const std::unique_ptr<std::string> text = RefusalText();
            Record(text != nullptr ? "refusal shown " + *text : std::string("refusal hidden"));
        } else if (step.verb == "mark") {
            Record("mark " + step.argument);
        } else if (step.verb != "wait-for") {
            Record("script step not understood: " + step.verb);
        }
    }

    // The text of the window's refusal line while it is shown, else null.
    std::unique_ptr<std::string> RefusalText() const {
        if (view_ == nullptr) return nullptr;
        // GetDlgItem searches direct children only, so the line must be a child of the top-level
        // window itself. IsWindowVisible also wants that window to be visible.
        HWND line = GetDlgItem(GetAncestor(view_, GA_ROOT), kRefusalLine);
        if (line == nullptr || !IsWindowVisible(line)) return nullptr;
        // The text is cut at 1023 characters. A visible line without text counts as not shown, so
        // "wait-refusal" keeps waiting until there is something to record.
        char text[1024] = {0};
        GetWindowTextA(line, text, sizeof text);
        if (text[0] == '\0') return nullptr;
        return std::unique_ptr<std::string>(new std::string(text));
    }

    // BeforeNavigate2(window, &address, &flags, &frame name, &post data, &headers, &cancel).
    bool BeforeNavigate2(IDispatch* window, const std::string& address) {
        VARIANT url;
        VARIANT flags;
        VARIANT frameName;
        VARIANT postData;
        VARIANT headers;
        VariantInit(&url);
        VariantInit(&flags);
        VariantInit(&frameName);
        VariantInit(&postData);
        VariantInit(&headers);
        url.vt = VT_BSTR;
        url.bstrVal = Wide(address);
        flags.vt = VT_I4;
        flags.lVal = 0;
        VARIANT_BOOL cancel = VARIANT_FALSE;
        VARIANTARG args[7];
        for (VARIANTARG& arg : args) VariantInit(&arg);
        args[6].vt = VT_DISPATCH;
        args[6].pdispVal = window;
        VARIANT* references[5] = {&url, &flags, &frameName, &postData, &headers};
        // Puts the five middle parameters in reverse: the address (i = 0) goes to args[5] and the
        // headers (i = 4) to args[1]. That leaves args[6] for the window, the first parameter, and
        // args[0] for the cancel flag, the last.
        for (int i = 0; i < 5; ++i) {
            args[5 - i].vt = VT_BYREF | VT_VARIANT;
            args[5 - i].pvarVal = references[i];
        }
        args[0].vt = VT_BYREF | VT_BOOL;
        args[0].pboolVal = &cancel;
        Send(web_browser::kBeforeNavigate2, args, 7);
        // Only the address owns memory; the flags are a plain number and the other three variants
        // stay empty.
        VariantClear(&url);
        // Compared with false and not with VARIANT_TRUE, which is -1, so a sink that writes 1 also
        // counts as cancelling.
        return cancel != VARIANT_FALSE;
    }

    // form 0: (&cancel); form 1: (false, &cancel); form 2: (true, &cancel).
    bool FileDownload(int form) {
        VARIANT_BOOL cancel = VARIANT_FALSE;
        VARIANTARG args[2];
        VariantInit(&args[0]);
        VariantInit(&args[1]);
        args[0].vt = VT_BYREF | VT_BOOL;
        args[0].pboolVal = &cancel;
        args[1].vt = VT_BOOL;
        args[1].boolVal = form == 2 ? VARIANT_TRUE : VARIANT_FALSE;
        // The cancel flag is args[0] in each form because the order is reversed. Form 0 passes a
        // count of 1, so the sink never sees args[1].
        Send(web_browser::kFileDownload, args, form == 0 ? 1 : 2);
        return cancel != VARIANT_FALSE;
    }

    // Delivers one event and returns when the sink has handled it. The result of Invoke is not
    // looked at: with no sink, or one that fails without writing to the flag, cancel stays false
    // and the caller records cancel=0.
    void Send(DISPID id, VARIANTARG* args, UINT count) {
        if (sink_ == nullptr) {
            Record("event without a sink: " + std::to_string(id));
            return;
        }
        IDispatch* sink = sink_;
        // The sink may call Unadvise while it handles the event, which releases and clears sink_.
        // The local reference keeps it alive until Invoke is back.
        sink->AddRef();
        DISPPARAMS params = {args, nullptr, count, 0};
        sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                     nullptr);
        sink->Release();
    }

    static LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // WM_NCCREATE carries the pointer given to CreateWindowExA. It is stored in the window's
        // user data, from which later messages find their object; until then self is null and
        // messages get the default handling.
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
            SetWindowLongPtrA(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<StandinBrowser*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self != nullptr &&
            (message == kRunStep || (message == WM_TIMER && wParam == kWaitTimer))) {
            // RunStep may have released the last reference, so the procedure returns without
            // touching self again.
            self->RunStep();
            return 0;
        }
        if (message == WM_DESTROY && self != nullptr) {
            // Cuts the link in both directions: messages that still follow WM_DESTROY get the
            // default handling, and RunStep sees that the view is gone.
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            if (self->view_ == window) self->view_ = nullptr;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

  public:
    // Runs for each object created. From the second one on the class is already there, and that
    // error counts as success.
    static bool RegisterViewClass() {
        WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = ViewProc;
        windowClass.hInstance = g_module;
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszClassName = kViewClass;
        return RegisterClassExA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }

  private:
    // The first reference belongs to CreateInstance, which gives it up once QueryInterface has
    // taken one for the caller.
    LONG references_ = 1;
    IOleClientSite* site_ = nullptr;
    // Set from the announced activation until InPlaceDeactivate, and holds a reference for that
    // time.
    IOleInPlaceSite* inPlaceSite_ = nullptr;
    IDispatch* sink_ = nullptr;
    HWND view_ = nullptr;
    bool scriptStarted_ = false;
    bool done_ = false;
    std::vector<Step> steps_;
    // Index of the step to fire next; equal to the size of steps_ once the script has run out.
    std::size_t next_ = 0;
};

// The single factory is a global object, so it does not count references: QueryInterface skips
// AddRef, and AddRef and Release return fixed numbers that never reach zero.
class ClassFactory final : public IClassFactory {
  public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // ActivateInPlace creates its view from this class, so an object is made only when the
        // class is in place.
        if (!StandinBrowser::RegisterViewClass()) return E_FAIL;
        Record("call CoCreateInstance");
        auto* browser = new StandinBrowser();
        // On success the count goes from 1 to 2 and back to 1, which leaves the caller as sole
        // owner. For an interface the object does not have, Release drops it from 1 to 0, the
        // object is deleted, and the caller gets E_NOINTERFACE with a null pointer.
        const HRESULT result = browser->QueryInterface(iid, out);
        browser->Release();
        return result;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

ClassFactory g_factory;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        // The library does nothing when threads start or end, so those notifications are turned
        // off.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID id, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // The library serves one class. For that class the factory's QueryInterface decides whether
    // the requested interface is available.
    if (id != web_browser::kClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, out);
}

// The class's window procedure lives here: the library stays loaded for the program's life.
extern "C" HRESULT WINAPI DllCanUnloadNow() {
    return S_FALSE;
}
