// The Text Services layer under wine. wine's thread manager, document and
// context managers, edit sessions, compartments and message pump are used
// for real. wine has no input method to compose with, and its
// ITfInputProcessorProfileMgr answers E_NOTIMPL to GetActiveProfile and to
// advising the activation sink, and its ITfUIElementMgr to GetUIElement:
// the test answers those two interfaces with small fakes of its own,
// registered as the process's class objects (the profile manager) or
// wrapped around wine's thread manager (the element manager), and plays the
// input method by calling the sinks as the system calls them.
#include "base/os/ime/win32/ctf.h"

#include "base/os/ime/imeinput.h"
#include "base/os/osmem.h"

#include <olectl.h>
#include <textstor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

namespace {

// Must equal the class id the layer creates its thread manager by. SetUp registers a factory under
// this id and another under the next one; with a different value the layer would reach the
// system's object and the fakes would stay unused.
constexpr GUID kClsidThreadMgr = {0x529A9E6B, 0x6587, 0x4F23, {0xAB, 0x9E, 0x9C, 0x7D, 0x68, 0x3E, 0x3C, 0x50}};
constexpr GUID kClsidProfiles = {0x33C53A50, 0xF456, 0x4884, {0xB0, 0x49, 0x85, 0xFD, 0x64, 0x3E, 0xCF, 0xED}};
// The category a profile must have to count: FakeProfiles answers GetActiveProfile for it alone,
// and the status test passes another id in its place to show that such an activation is ignored.
constexpr GUID kTipKeyboard = {0x34745C63, 0xB2F0, 0x4784, {0x8B, 0x67, 0x5E, 0x12, 0xC8, 0x70, 0x1A, 0x31}};
// The two compartments the tests write through SetCompartment. They have to be the ones the layer
// listens to and reads, this one for the open state and the next for the Korean mode, or no status
// record would follow a write.
constexpr GUID kOpenClose = {0x58273AAD, 0x01BB, 0x4164, {0x95, 0xC6, 0x75, 0x5B, 0xA0, 0xB5, 0x16, 0x2D}};
constexpr GUID kKoreanMode = {0x91656349, 0x4BA9, 0x4143, {0xA1, 0xAE, 0x7F, 0xBC, 0x20, 0xB6, 0x31, 0xBC}};
// The names of these two attributes give the variant type that the store's default is expected to
// have: VT_I4 for this one, VT_BOOL for the next.
constexpr GUID kAttrInt = {0x6BAB707F, 0x8785, 0x4C39, {0x8B, 0x52, 0x96, 0xF8, 0x78, 0x30, 0x3F, 0xFB}};
constexpr GUID kAttrBool = {0x6BBA8195, 0x046F, 0x4EA9, {0xB3, 0x11, 0x97, 0xFD, 0x66, 0xC4, 0x27, 0x4B}};
// An arbitrary id. It serves as the text service's class and profile, and once as a category that
// is not the keyboard's.
constexpr GUID kSomeTip = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 7}};

// Objects live as long as the test: reference counts are not what is tested.
template <class... I>
struct Static : I... {
    // The constant counts stay above zero, so a Release can delete nothing; the fakes are fixture
    // members or locals and must not be deleted by count. Where a fake has several interfaces as
    // bases, this one override serves the AddRef of each of them.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// ---- the profile manager wine lacks --------------------------------------------------------

struct FakeProfiles final : Static<ITfInputProcessorProfileMgr, ITfSource> {
    // What GetActiveProfile hands out. SetUp fills it before CtfInit; its language 0x0411 is why
    // the first status record of a test is expected to carry the Japanese flag.
    TF_INPUTPROCESSORPROFILE active{};
    // The layer's sink while it is advised, otherwise null. Tests play a change of profile by
    // calling OnActivated through it, and TearDown expects CtfShutdown to have brought it back to
    // null.
    ITfInputProcessorProfileActivationSink *sink = nullptr;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        // IUnknown is answered with the same base as the profile manager, so repeated queries give
        // one identity. The casts matter: the two bases have separate method tables, and a bare
        // `this` stored through a void pointer could hand out the wrong one.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(ITfInputProcessorProfileMgr)))
            *out = static_cast<ITfInputProcessorProfileMgr *>(this);
        else if (IsEqualIID(iid, __uuidof(ITfSource)))
            *out = static_cast<ITfSource *>(this);
        else
            return *out = nullptr, E_NOINTERFACE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ActivateProfile(DWORD, LANGID, REFCLSID, REFGUID, HKL, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeactivateProfile(DWORD, LANGID, REFCLSID, REFGUID, HKL, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetProfile(DWORD, LANGID, REFCLSID, REFGUID, HKL, TF_INPUTPROCESSORPROFILE *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumProfiles(LANGID, IEnumTfInputProcessorProfiles **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReleaseInputProcessor(REFCLSID, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterProfile(REFCLSID, LANGID, REFGUID, const WCHAR *, ULONG, const WCHAR *, ULONG,
                                              ULONG, HKL, DWORD, WINBOOL, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnregisterProfile(REFCLSID, LANGID, REFGUID, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetActiveProfile(REFGUID catid, TF_INPUTPROCESSORPROFILE *profile) override {
        // The profile is copied out whole, so a later change to `active` reaches the layer at its
        // next call or through the sink, not through memory it already holds.
        if (!IsEqualGUID(catid, kTipKeyboard))
            return E_INVALIDARG;
        *profile = active;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AdviseSink(REFIID iid, IUnknown *unknown, DWORD *cookie) override {
        // One sink at a time: a second advise without an unadvise in between is refused, so a
        // layer that started twice without stopping would fail here.
        if (!IsEqualIID(iid, __uuidof(ITfInputProcessorProfileActivationSink)) || sink)
            return CONNECT_E_CANNOTCONNECT;
        // The query takes the reference that UnadviseSink gives back with its Release.
        unknown->QueryInterface(iid, reinterpret_cast<void **>(&sink));
        *cookie = 7;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UnadviseSink(DWORD cookie) override {
        // 7 is the one cookie AdviseSink deals out. A wrong cookie, or a second unadvise, is
        // refused and leaves the sink as it is.
        if (cookie != 7 || !sink)
            return CONNECT_E_NOCONNECTION;
        sink->Release();
        sink = nullptr;
        return S_OK;
    }
};

// ---- elements and the element manager wine lacks -------------------------------------------

BSTR Bstr(const std::u16string &s) {
    // The length is passed explicitly, and SysAllocStringLen copies that many characters and adds
    // a terminator. The copy belongs to the caller, who frees it with SysFreeString; the test's
    // own string stays untouched.
    return SysAllocStringLen(reinterpret_cast<const OLECHAR *>(s.data()), UINT(s.size()));
}

struct FakeElement : ITfUIElement {
    GUID guid = GUID_NULL;
    BOOL shown = TRUE;
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR *out) override { return *out = nullptr, E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGUID(GUID *out) override { return *out = guid, S_OK; }
    HRESULT STDMETHODCALLTYPE Show(WINBOOL show) override { return shown = show, S_OK; }
    HRESULT STDMETHODCALLTYPE IsShown(WINBOOL *out) override { return *out = shown, S_OK; }
};

// A candidate list with the input method's side in plain fields: a test fills them, calls the
// layer's sink, then looks at what the layer changed (`shown`, `pages`) and asked for (`calls`).
struct FakeCandidates final : Static<ITfCandidateListUIElementBehavior> {
    GUID guid = GUID_NULL;
    BOOL shown = TRUE;
    std::vector<std::u16string> strings;
    // The index of the first string of each page. With twelve strings, {0, 6} means two pages of
    // six and {0, 9} means a page of nine and one of three.
    std::vector<UINT> pages;
    // `page` is an index into `pages`, while `selection` is an index into the whole list and does
    // not restart on a new page.
    UINT page = 0, selection = 0;
    DWORD flags = 0;
    // A log of the calls that steer the list, in order. The test compares the whole vector, so
    // recording a further method here changes what it must expect.
    std::vector<std::string> calls;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        // The interfaces form one chain of single inheritance, so one pointer serves all of them.
        // In these returns the comma stores the out value first and then yields the HRESULT.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(ITfUIElement)) ||
            IsEqualIID(iid, __uuidof(ITfCandidateListUIElement)) ||
            IsEqualIID(iid, __uuidof(ITfCandidateListUIElementBehavior)))
            return *out = static_cast<ITfCandidateListUIElementBehavior *>(this), S_OK;
        return *out = nullptr, E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR *out) override { return *out = nullptr, E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGUID(GUID *out) override { return *out = guid, S_OK; }
    HRESULT STDMETHODCALLTYPE Show(WINBOOL show) override { return shown = show, S_OK; }
    HRESULT STDMETHODCALLTYPE IsShown(WINBOOL *out) override { return *out = shown, S_OK; }
    HRESULT STDMETHODCALLTYPE GetUpdatedFlags(DWORD *out) override { return *out = flags, S_OK; }
    HRESULT STDMETHODCALLTYPE GetDocumentMgr(ITfDocumentMgr **out) override { return *out = nullptr, E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(UINT *out) override { return *out = UINT(strings.size()), S_OK; }
    HRESULT STDMETHODCALLTYPE GetSelection(UINT *out) override { return *out = selection, S_OK; }
    HRESULT STDMETHODCALLTYPE GetString(UINT i, BSTR *out) override {
        // Past the end the call fails and leaves `out` as it was, so a caller must look at the
        // result before it uses or frees the string.
        if (i >= strings.size())
            return E_INVALIDARG;
        return *out = Bstr(strings[i]), S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPageIndex(UINT *index, UINT size, UINT *count) override {
        *count = UINT(pages.size());
        // The count is the full number of pages even when the buffer is smaller, and a null buffer
        // is allowed, so a caller can ask for the size first. With pages {0, 6} and a size of 1,
        // the count is 2 and just the 0 is written.
        for (UINT i = 0; index && i < size && i < pages.size(); ++i)
            index[i] = pages[i];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPageIndex(UINT *index, UINT count) override {
        // The new page starts replace the old ones, so a later GetPageIndex answers with the
        // layer's layout. `page` and `selection` stay as they were: page 1 began at string 6 under
        // {0, 6} and begins at 9 under {0, 9}.
        pages.assign(index, index + count);
        calls.push_back("SetPageIndex");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPage(UINT *out) override { return *out = page, S_OK; }
    HRESULT STDMETHODCALLTYPE SetSelection(UINT index) override {
        // The request is logged and not carried out, so GetSelection goes on answering with the
        // value the test set.
        calls.push_back("SetSelection " + std::to_string(index));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Finalize() override { return calls.push_back("Finalize"), S_OK; }
    HRESULT STDMETHODCALLTYPE Abort() override { return calls.push_back("Abort"), S_OK; }
};

// Reading information with its text and layout in fields. The error index starts at 1, a value
// other than zero, so that the record shows it was really read from here.
struct FakeReading final : Static<ITfReadingInformationUIElement> {
    BOOL shown = TRUE;
    std::u16string text;
    BOOL vertical = FALSE;
    UINT error = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(ITfUIElement)) ||
            IsEqualIID(iid, __uuidof(ITfReadingInformationUIElement)))
            return *out = static_cast<ITfReadingInformationUIElement *>(this), S_OK;
        return *out = nullptr, E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR *out) override { return *out = nullptr, E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGUID(GUID *out) override { return *out = GUID_NULL, S_OK; }
    HRESULT STDMETHODCALLTYPE Show(WINBOOL show) override { return shown = show, S_OK; }
    HRESULT STDMETHODCALLTYPE IsShown(WINBOOL *out) override { return *out = shown, S_OK; }
    // No flag is reported as updated, yet the test expects a record from UpdateUIElement: a
    // reading must be queued whatever the flags say.
    HRESULT STDMETHODCALLTYPE GetUpdatedFlags(DWORD *out) override { return *out = 0, S_OK; }
    HRESULT STDMETHODCALLTYPE GetContext(ITfContext **out) override { return *out = nullptr, E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetString(BSTR *out) override { return *out = Bstr(text), S_OK; }
    HRESULT STDMETHODCALLTYPE GetMaxReadingStringLength(UINT *out) override { return *out = 8, S_OK; }
    HRESULT STDMETHODCALLTYPE GetErrorIndex(UINT *out) override { return *out = error, S_OK; }
    HRESULT STDMETHODCALLTYPE IsVerticalOrderPreferred(BOOL *out) override { return *out = vertical, S_OK; }
};

// wine's thread manager with an element manager that knows the test's elements.
struct WrappedThreadMgr final : Static<ITfThreadMgr, ITfUIElementMgr> {
    // Holds the reference that SetUp gets from wine's entry point and TearDown releases. The other
    // methods use it without a check, so it has to be set before the layer can reach this object.
    ITfThreadMgr *real = nullptr;
    FakeCandidates candidates;
    FakeReading reading;
    // The ids by which the test names its elements to the sink. The layer has to turn them back
    // into elements through GetUIElement below.
    enum : DWORD { CANDIDATES = 1, READING = 2 };

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(ITfThreadMgr)))
            return *out = static_cast<ITfThreadMgr *>(this), S_OK;
        if (IsEqualIID(iid, __uuidof(ITfUIElementMgr)))
            return *out = static_cast<ITfUIElementMgr *>(this), S_OK;
        // Interfaces the wrapper does not implement come from wine's object itself. A pointer
        // gained this way no longer leads back here: asked for ITfUIElementMgr, it would answer
        // with wine's own, so the element manager must be asked of the wrapper.
        return real->QueryInterface(iid, out);
    }
    HRESULT STDMETHODCALLTYPE Activate(TfClientId *id) override { return real->Activate(id); }
    HRESULT STDMETHODCALLTYPE Deactivate() override { return real->Deactivate(); }
    HRESULT STDMETHODCALLTYPE CreateDocumentMgr(ITfDocumentMgr **out) override { return real->CreateDocumentMgr(out); }
    HRESULT STDMETHODCALLTYPE EnumDocumentMgrs(IEnumTfDocumentMgrs **out) override {
        return real->EnumDocumentMgrs(out);
    }
    HRESULT STDMETHODCALLTYPE GetFocus(ITfDocumentMgr **out) override { return real->GetFocus(out); }
    HRESULT STDMETHODCALLTYPE SetFocus(ITfDocumentMgr *doc) override { return real->SetFocus(doc); }
    HRESULT STDMETHODCALLTYPE AssociateFocus(HWND w, ITfDocumentMgr *doc, ITfDocumentMgr **prev) override {
        return real->AssociateFocus(w, doc, prev);
    }
    HRESULT STDMETHODCALLTYPE IsThreadFocus(WINBOOL *out) override { return real->IsThreadFocus(out); }
    HRESULT STDMETHODCALLTYPE GetFunctionProvider(REFCLSID c, ITfFunctionProvider **out) override {
        return real->GetFunctionProvider(c, out);
    }
    HRESULT STDMETHODCALLTYPE EnumFunctionProviders(IEnumTfFunctionProviders **out) override {
        return real->EnumFunctionProviders(out);
    }
    HRESULT STDMETHODCALLTYPE GetGlobalCompartment(ITfCompartmentMgr **out) override {
        return real->GetGlobalCompartment(out);
    }
    // The test tells the layer's sink about elements directly instead of through the manager, so
    // this and the next two are not needed for a record to appear.
    HRESULT STDMETHODCALLTYPE BeginUIElement(ITfUIElement *, WINBOOL *, DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UpdateUIElement(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndUIElement(DWORD) override { return E_NOTIMPL; }
    // The element goes out without an AddRef. That is in order here because the fakes' counts are
    // constants, so the caller's later Release changes nothing. An unknown id gives null and a
    // failure.
    HRESULT STDMETHODCALLTYPE GetUIElement(DWORD id, ITfUIElement **out) override {
        if (id == CANDIDATES)
            return *out = static_cast<ITfCandidateListUIElementBehavior *>(&candidates), S_OK;
        if (id == READING)
            return *out = static_cast<ITfReadingInformationUIElement *>(&reading), S_OK;
        return *out = nullptr, E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE EnumUIElements(IEnumTfUIElements **out) override { return *out = nullptr, E_NOTIMPL; }
};

// A range with its extent: wine's ITfRangeACP answers E_NOTIMPL to GetExtent.
struct FakeRange final : Static<ITfRangeACP> {
    // Both are in characters of the store's text, and `length` is a count, not an end: a start of
    // 2 with a length of 2 covers positions 2 and 3 and ends at 4.
    LONG start = 0, length = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(ITfRange)) ||
            IsEqualIID(iid, __uuidof(ITfRangeACP)))
            return *out = static_cast<ITfRangeACP *>(this), S_OK;
        return *out = nullptr, E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE GetExtent(LONG *anchor, LONG *count) override {
        *anchor = start;
        *count = length;
        return S_OK;
    }
    // From here down nothing is supported. Code that begins to use another range method on a
    // composition gets E_NOTIMPL in these tests until that method is given a body.
    HRESULT STDMETHODCALLTYPE SetExtent(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetText(TfEditCookie, DWORD, WCHAR *, ULONG, ULONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetText(TfEditCookie, DWORD, const WCHAR *, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFormattedText(TfEditCookie, IDataObject **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEmbedded(TfEditCookie, REFGUID, REFIID, IUnknown **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InsertEmbedded(TfEditCookie, DWORD, IDataObject *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShiftStart(TfEditCookie, LONG, LONG *, const TF_HALTCOND *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ShiftEnd(TfEditCookie, LONG, LONG *, const TF_HALTCOND *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShiftStartToRange(TfEditCookie, ITfRange *, TfAnchor) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShiftEndToRange(TfEditCookie, ITfRange *, TfAnchor) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShiftStartRegion(TfEditCookie, TfShiftDir, WINBOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShiftEndRegion(TfEditCookie, TfShiftDir, WINBOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsEmpty(TfEditCookie, WINBOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Collapse(TfEditCookie, TfAnchor) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsEqualStart(TfEditCookie, ITfRange *, TfAnchor, WINBOOL *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE IsEqualEnd(TfEditCookie, ITfRange *, TfAnchor, WINBOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CompareStart(TfEditCookie, ITfRange *, TfAnchor, LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CompareEnd(TfEditCookie, ITfRange *, TfAnchor, LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AdjustForInsert(TfEditCookie, ULONG, WINBOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGravity(TfGravity *, TfGravity *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetGravity(TfEditCookie, TfGravity, TfGravity) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(ITfRange **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContext(ITfContext **) override { return E_NOTIMPL; }
};

// Class objects the process registers ahead of the system's.
struct Factory final : Static<IClassFactory> {
    // Borrowed, and set by SetUp before the factory is registered, because CreateInstance uses it
    // without a check.
    IUnknown *object = nullptr;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory))
            return *out = static_cast<IClassFactory *>(this), S_OK;
        return *out = nullptr, E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **out) override {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // Nothing is created: a request gets the one existing object, so the layer and the test
        // share its state, and stopping and starting the layer again finds the same fakes.
        return object->QueryInterface(iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(WINBOOL) override { return S_OK; }
};

// Carries a test's lambda into an edit session, where the context's lock on the store is held for
// as long as the body runs.
struct Session final : Static<ITfEditSession> {
    std::function<void(TfEditCookie)> body;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(ITfEditSession)))
            return *out = static_cast<ITfEditSession *>(this), S_OK;
        return *out = nullptr, E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE DoEditSession(TfEditCookie cookie) override {
        // The body returns nothing and the session reports S_OK whatever happens in it. Failures
        // show through the test assertions alone, and an ASSERT inside the body leaves just the
        // lambda, not the test.
        body(cookie);
        return S_OK;
    }
};

LRESULT CALLBACK PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(w, m, wp, lp);
}

// Takes events until the queue is empty, in the order they were queued. The data blocks now belong
// to the caller and go to Free once they have been read. Calling it between steps makes the next
// count that step's own.
std::vector<OsInputEvent> Drain() {
    std::vector<OsInputEvent> out;
    OsInputEvent e{};
    while (OsInputGetEvent(&e))
        out.push_back(e);
    return out;
}

// Events without a block are passed over. The vector is emptied too, so that no pointer to a freed
// block stays behind in it.
void Free(std::vector<OsInputEvent> &events) {
    for (OsInputEvent &e : events)
        if (e.data)
            MemFree(e.data);
    events.clear();
}

// Reads the given field of a record block, counted in four-byte units from its start, lowest byte
// first. Field 3 is bytes 12 to 15, and 0A 00 00 00 there gives 10. Going byte by byte makes the
// block's alignment irrelevant.
uint32_t U32(const void *block, unsigned field) {
    const auto *p = static_cast<const uint8_t *>(block) + 4 * field;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Joins strings that lie one after another, each with its terminator, and marks the end of each
// with a bar, so that one comparison checks both contents and boundaries. `offset` is in bytes.
// Nothing but `count` stops the walk, so it must not exceed the number of strings in the block.
std::u16string Strings(const void *block, uint32_t count, uint32_t offset) {
    std::u16string all;
    const auto *p = reinterpret_cast<const char16_t *>(static_cast<const uint8_t *>(block) + offset);
    for (uint32_t i = 0; i < count; ++i) {
        std::u16string s(p);
        all += s + u"|";
        // The extra one steps over the terminator: after "cj" the pointer moves three characters
        // and stands on the next string.
        p += s.size() + 1;
    }
    return all;
}

// Starts each test with the layer initialised and attached to a new window but not yet enabled,
// which is why tests begin with CtfSetEnabled(true). The fakes have to be in place before CtfInit
// and stay there until CtfShutdown.
class ImeCtfTest : public ::testing::Test {
protected:
    void SetUp() override {
        // COM has to be started on this thread before a class object can be registered or created.
        // SUCCEEDED also accepts S_FALSE, the answer when the thread was initialised already.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        // wine's own thread manager, made by its library's entry point (the
        // class id now leads to the wrapper).
        using CreateProc = HRESULT(WINAPI *)(ITfThreadMgr **);
        auto create = reinterpret_cast<CreateProc>(
            reinterpret_cast<void *>(GetProcAddress(LoadLibraryA("msctf.dll"), "TF_CreateThreadMgr")));
        ASSERT_NE(create, nullptr);
        ASSERT_EQ(create(&threads.real), S_OK);
        profiles.active.dwProfileType = TF_PROFILETYPE_INPUTPROCESSOR;
        profiles.active.langid = 0x0411;
        profiles.active.catid = kTipKeyboard;
        // Each fake has two interfaces as bases, and so two IUnknown bases. The cast chooses one;
        // without it the conversion would be ambiguous.
        profilesFactory.object = static_cast<ITfInputProcessorProfileMgr *>(&profiles);
        threadsFactory.object = static_cast<ITfThreadMgr *>(&threads);
        // With REGCLS_MULTIPLEUSE one registration serves repeated creations. The last test needs
        // that: it stops the layer and has ImeInit start it again.
        ASSERT_EQ(CoRegisterClassObject(kClsidProfiles, &profilesFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &profilesCookie),
                  S_OK);
        ASSERT_EQ(CoRegisterClassObject(kClsidThreadMgr, &threadsFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &threadsCookie),
                  S_OK);
        WNDCLASSW wc{};
        wc.lpfnWndProc = PlainProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KestruneCtfTest";
        // When a further test runs in the same process the class exists already and this call
        // fails. That does no harm, since the window is then created from the earlier
        // registration.
        RegisterClassW(&wc);
        window = CreateWindowExW(0, L"KestruneCtfTest", L"Kestrune", WS_OVERLAPPEDWINDOW, 40, 30, 320, 200, nullptr,
                                 nullptr, wc.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
        // Done before the layer starts, so that a test's first Drain holds what its own run
        // queued; several tests check exact counts.
        OsInputReset();
        // Comes after both registrations, because the managers are created in here, and before
        // CtfAttachWindow, which needs the window made above.
        ASSERT_TRUE(CtfInit());
        CtfAttachWindow(window);
        ASSERT_NE(CtfGetContext(), nullptr);
        // A sink here shows that the layer found the fake profile manager and advised it, which
        // the status test relies on when it calls through this pointer.
        ASSERT_NE(profiles.sink, nullptr);
    }
    void TearDown() override {
        // The layer stops first, while the fakes, the registrations and the window still exist.
        // After the last test it has been stopped already by ImeShutdown, so CtfShutdown must also
        // stand being called on a stopped layer.
        CtfShutdown();
        EXPECT_EQ(profiles.sink, nullptr);
        auto rest = Drain();
        Free(rest);
        OsInputReset();
        CoRevokeClassObject(threadsCookie);
        CoRevokeClassObject(profilesCookie);
        // Null when SetUp failed before wine's manager was made; the framework runs TearDown after
        // such a failure as well.
        if (threads.real)
            threads.real->Release();
        DestroyWindow(window);
        CoUninitialize();
    }

    // Activate is called here to learn the thread's client id, and the matching Deactivate leaves
    // the activation count as it was found.
    TfClientId ClientId() {
        TfClientId id = 0;
        threads.real->Activate(&id);
        threads.real->Deactivate();
        return id;
    }
    // An edit session through wine's context, which takes the store's lock.
    HRESULT Edit(DWORD flags, std::function<void(TfEditCookie)> body) {
        // The session lives on this stack frame, and bodies capture their test's locals by
        // reference. TF_ES_SYNC makes the body run before the request returns; a session put off
        // until later would find both gone.
        Session session;
        session.body = std::move(body);
        // Starts as a failure, so a session that was not run cannot pass for a success.
        HRESULT result = E_FAIL;
        HRESULT hr = CtfGetContext()->RequestEditSession(ClientId(), &session, TF_ES_SYNC | flags, &result);
        // Two results come back: whether the request was accepted, and what the session returned.
        // A refused request outranks the second, which then means nothing.
        return FAILED(hr) ? hr : result;
    }
    // Writes through wine's thread manager, whose compartments notify the layer's sink during the
    // call, so the status record is in the queue on return. An ASSERT in here leaves this helper
    // and not the test.
    void SetCompartment(const GUID &guid, LONG value) {
        ITfCompartmentMgr *mgr = nullptr;
        ASSERT_EQ(threads.real->QueryInterface(__uuidof(ITfCompartmentMgr), reinterpret_cast<void **>(&mgr)), S_OK);
        ITfCompartment *compartment = nullptr;
        ASSERT_EQ(mgr->GetCompartment(guid, &compartment), S_OK);
        VARIANT var;
        VariantInit(&var);
        var.vt = VT_I4;
        var.lVal = value;
        EXPECT_TRUE(SUCCEEDED(compartment->SetValue(ClientId(), &var)));
        compartment->Release();
        mgr->Release();
    }

    // Members and not locals of SetUp, because the layer keeps pointers to them until TearDown
    // stops it.
    FakeProfiles profiles;
    WrappedThreadMgr threads;
    Factory profilesFactory, threadsFactory;
    DWORD profilesCookie = 0, threadsCookie = 0;
    HWND window = nullptr;
};

}  // namespace

// Goes through the causes of a status record one at a time: enabling, a compartment write, a
// change of profile. The queue is drained after each, so the counts show that one cause gives one
// record.
TEST_F(ImeCtfTest, StatusFollowsTheFocusProfilesAndCompartments) {
    CtfSetEnabled(true);
    auto events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, OS_INPUT_IME_STATUS);
    EXPECT_EQ(events[0].x, 1);
    EXPECT_EQ(events[0].value, 0u);  // nobody opened the keyboard yet
    EXPECT_EQ(events[0].flag, uint32_t(IME_LANG_JPN));

    // wine's compartment calls the layer's sink.
    SetCompartment(kOpenClose, 1);
    events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value, 1u);

    // A Korean text service: only its own mode compartment counts.
    profiles.sink->OnActivated(TF_PROFILETYPE_INPUTPROCESSOR, 0x0412, kSomeTip, kTipKeyboard, kSomeTip, nullptr,
                               TF_IPSINK_FLAG_ACTIVE);
    events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].flag, uint32_t(IME_LANG_KOR));
    EXPECT_EQ(events[0].value, 0u);
    // The open/closed compartment stood at 1, so this is a real change; no record may follow
    // because the active language is Korean.
    SetCompartment(kOpenClose, 0);
    EXPECT_TRUE(Drain().empty());
    SetCompartment(kKoreanMode, 1);
    events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value, 1u);

    // A plain keyboard layout reports language 0; inactive profiles and other
    // categories report nothing.
    profiles.sink->OnActivated(TF_PROFILETYPE_KEYBOARDLAYOUT, 0x0409, GUID_NULL, kTipKeyboard, GUID_NULL, nullptr,
                               TF_IPSINK_FLAG_ACTIVE);
    profiles.sink->OnActivated(TF_PROFILETYPE_INPUTPROCESSOR, 0x0411, kSomeTip, kTipKeyboard, kSomeTip, nullptr, 0);
    profiles.sink->OnActivated(TF_PROFILETYPE_INPUTPROCESSOR, 0x0411, kSomeTip, kSomeTip, kSomeTip, nullptr,
                               TF_IPSINK_FLAG_ACTIVE);
    // Of the three activations just the first counts: the second lacks TF_IPSINK_FLAG_ACTIVE, and
    // the third has a category other than the keyboard's.
    events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].flag, uint32_t(IME_LANG_NONE));

    // Disabled, nothing is queued.
    CtfSetEnabled(false);
    // The compartment has been 0 since the Korean step, so this write does change it, and the
    // empty queue is due to the disabled state.
    SetCompartment(kOpenClose, 1);
    EXPECT_TRUE(Drain().empty());
}

// The status of a language by itself: Korean reads its mode compartment,
// every other language the open/closed one; the flag names the language.
TEST_F(ImeCtfTest, PostStatusReadsTheLanguagesOwnCompartment) {
    auto drop = [] {
        auto rest = Drain();
        Free(rest);
    };
    CtfSetEnabled(true);
    drop();
    // The two compartments get opposite values, so reading the wrong one for a language shows at
    // once in the record.
    SetCompartment(kOpenClose, 1);
    SetCompartment(kKoreanMode, 0);
    drop();
    // Korean is the one row with an open value of 0. For 0x0409 and 0 the flag is IME_LANG_NONE,
    // but the open/closed compartment is still read, so their value is 1.
    const struct {
        LANGID lang;
        uint32_t open, flag;
    } kCases[] = {
        {0x0411, 1, IME_LANG_JPN}, {0x0804, 1, IME_LANG_CHS}, {0x0404, 1, IME_LANG_CHT},
        {0x0412, 0, IME_LANG_KOR}, {0x0409, 1, IME_LANG_NONE}, {0, 1, IME_LANG_NONE},
    };
    for (const auto &c : kCases) {
        CtfPostStatus(c.lang);
        auto events = Drain();
        ASSERT_EQ(events.size(), 1u) << std::hex << c.lang;
        EXPECT_EQ(events[0].type, OS_INPUT_IME_STATUS);
        EXPECT_EQ(events[0].x, 1);
        EXPECT_EQ(events[0].value, c.open) << std::hex << c.lang;
        EXPECT_EQ(events[0].flag, c.flag) << std::hex << c.lang;
    }
    // The values are swapped, so a status that was fixed or kept from before would not pass. The
    // two records must also keep the order of the calls: Korean 1, then Japanese 0.
    SetCompartment(kKoreanMode, 1);
    SetCompartment(kOpenClose, 0);
    drop();
    CtfPostStatus(0x0412);
    CtfPostStatus(0x0411);
    auto events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].value, 1u);
    EXPECT_EQ(events[1].value, 0u);
    // Disabled, nothing is queued.
    CtfSetEnabled(false);
    // Whatever disabling itself may queue is dropped first, so the check below is about
    // CtfPostStatus alone.
    drop();
    CtfPostStatus(0x0411);
    EXPECT_TRUE(Drain().empty());
}

// Covers the store's locking rules and text access, with wine's context taking the lock through
// Edit. The steps build on each other: the insertion in the first session gives the text and
// selection that the second one reads.
TEST_F(ImeCtfTest, EditSessionsThroughTheSystemReadAndWriteTheStore) {
    CtfSetEnabled(true);
    CtfSetText(u"hello", 5);
    // An empty selection at the end of the five characters, so the later insertion appends to the
    // text.
    CtfSetSelection(5, 5, 5);
    auto events = Drain();
    Free(events);
    ITextStoreACP *store = CtfGetTextStore();

    // wine's context advised its sink when it was made; a second sink is refused.
    struct Other final : Static<IUnknown> {
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
            if (IsEqualIID(iid, IID_IUnknown))
                return *out = static_cast<IUnknown *>(this), S_OK;
            return *out = nullptr, E_NOINTERFACE;
        }
    } other;
    EXPECT_EQ(store->AdviseSink(__uuidof(ITextStoreACPSink), &other, TS_AS_ALL_SINKS), CONNECT_E_ADVISELIMIT);

    // Outside a lock the store refuses to be read.
    LONG end = -1;
    EXPECT_EQ(store->GetEndACP(&end), TS_E_NOLOCK);

    ASSERT_EQ(Edit(TF_ES_READWRITE,
                   [&](TfEditCookie ec) {
                       auto *insert = static_cast<ITfInsertAtSelection *>(nullptr);
                       ASSERT_EQ(CtfGetContext()->QueryInterface(__uuidof(ITfInsertAtSelection),
                                                                 reinterpret_cast<void **>(&insert)),
                                 S_OK);
                       // A query-only insertion reports the selection and changes nothing.
                       ITfRange *range = nullptr;
                       EXPECT_EQ(insert->InsertTextAtSelection(ec, TF_IAS_QUERYONLY, nullptr, 0, &range), S_OK);
                       if (range)
                           range->Release();
                       range = nullptr;
                       // Six characters go in at position 5, so the text ends at 11, and the
                       // second session expects the selection to be 5 to 11.
                       EXPECT_EQ(insert->InsertTextAtSelection(ec, 0, L" world", 6, &range), S_OK);
                       if (range)
                           range->Release();
                       insert->Release();
                       // A synchronous lock while one is held is refused.
                       HRESULT session = S_OK;
                       // The answer comes in two parts: the call itself succeeds, and the refusal
                       // is in `session`. The lock already held is the one this edit session runs
                       // under.
                       EXPECT_EQ(store->RequestLock(TS_LF_READ | TS_LF_SYNC, &session), S_OK);
                       EXPECT_EQ(session, TS_E_SYNCHRONOUS);
                   }),
              S_OK);

    ASSERT_EQ(Edit(TF_ES_READ,
                   [&](TfEditCookie) {
                       WCHAR text[32] = {};
                       ULONG chars = 0, runs = 0;
                       LONG next = 0;
                       TS_RUNINFO run{};
                       // An end of -1 asks for the text up to its end. The buffer holds 32
                       // characters, so the eleven fit in one call and come back as a single plain
                       // run.
                       EXPECT_EQ(store->GetText(0, -1, text, 32, &chars, &run, 1, &runs, &next), S_OK);
                       EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(text), chars), u"hello world");
                       EXPECT_EQ(runs, 1u);
                       EXPECT_EQ(run.type, TS_RT_PLAIN);
                       // The text has eleven characters, so 11 is its end and 12 is the first
                       // position outside it.
                       EXPECT_EQ(store->GetText(12, -1, text, 32, &chars, &run, 1, &runs, &next), TS_E_INVALIDPOS);
                       // The end is the selection's end, which the insertion moved.
                       EXPECT_EQ(store->GetEndACP(&end), S_OK);
                       EXPECT_EQ(end, 11);
                       TS_SELECTION_ACP sel{};
                       ULONG fetched = 0;
                       // There is one selection, and an index of 2 is refused; the default index
                       // below and index 0 in the last test both reach it.
                       EXPECT_EQ(store->GetSelection(2, 1, &sel, &fetched), E_INVALIDARG);
                       EXPECT_EQ(store->GetSelection(TS_DEFAULT_SELECTION, 1, &sel, &fetched), S_OK);
                       EXPECT_EQ(sel.acpStart, 5);
                       EXPECT_EQ(sel.acpEnd, 11);
                       // Writing under a read lock is refused; an asynchronous
                       // read-write request waits for the lock's release.
                       TS_TEXTCHANGE change{};
                       EXPECT_EQ(store->SetText(0, 0, 1, L"J", 1, &change), TS_E_NOLOCK);
                       HRESULT session = S_OK;
                       EXPECT_EQ(store->RequestLock(TS_LF_READWRITE, &session), S_OK);
                       EXPECT_EQ(session, TS_S_ASYNC);
                       // The formatted text comes as a data object holding the range.
                       IDataObject *data = nullptr;
                       // Characters 6 up to but not including 11 of "hello world", which is
                       // "world".
                       ASSERT_EQ(store->GetFormattedText(6, 11, &data), S_OK);
                       FORMATETC format{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
                       STGMEDIUM medium{};
                       ASSERT_EQ(data->GetData(&format, &medium), S_OK);
                       // The block is read as a terminated string, so the data object must store
                       // the terminator as well as the five characters.
                       EXPECT_EQ(std::u16string(static_cast<char16_t *>(GlobalLock(medium.hGlobal))), u"world");
                       GlobalUnlock(medium.hGlobal);
                       ReleaseStgMedium(&medium);
                       format.cfFormat = CF_TEXT;
                       EXPECT_EQ(data->QueryGetData(&format), DV_E_FORMATETC);
                       data->Release();
                   }),
              S_OK);

    // The selection set by the system reaches the interface.
    ASSERT_EQ(Edit(TF_ES_READWRITE,
                   [&](TfEditCookie) {
                       TS_SELECTION_ACP sel{};
                       sel.acpStart = 0;
                       sel.acpEnd = 5;
                       // The active end is the start, so the cursor belongs at 0. In the record
                       // `x` is the cursor, `value` the start and `flag` the end of the selection:
                       // 0, 0 and 5.
                       sel.style.ase = TS_AE_START;
                       EXPECT_EQ(store->SetSelection(1, &sel), S_OK);
                   }),
              S_OK);
    // (wine's context also calls the edit sink after each read-write session:
    // the composition record follows.)
    events = Drain();
    // Searched for by type and not by position, because a composition record is queued in the same
    // step.
    auto selection = std::find_if(events.begin(), events.end(),
                                  [](const OsInputEvent &e) { return e.type == OS_INPUT_IME_SELECTION; });
    ASSERT_NE(selection, events.end());
    EXPECT_EQ(selection->x, 0);
    EXPECT_EQ(selection->value, 0u);
    EXPECT_EQ(selection->flag, 5u);
    Free(events);

    // Supported attributes: each requested one is returned once, with its default.
    TS_ATTRID ids[2] = {kAttrInt, kAttrBool};
    EXPECT_EQ(store->RequestSupportedAttrs(0, 2, ids), S_OK);
    TS_ATTRVAL values[3] = {};
    ULONG fetched = 0;
    // There is room for three and two were requested, so two come back. Retrieving uses the
    // requests up, and the same call right after it fetches none.
    EXPECT_EQ(store->RetrieveRequestedAttrs(3, values, &fetched), S_OK);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(values[0].varValue.vt, VT_I4);
    EXPECT_EQ(values[1].varValue.vt, VT_BOOL);
    EXPECT_EQ(store->RetrieveRequestedAttrs(3, values, &fetched), S_OK);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(store->RequestAttrsAtPosition(99, 2, ids, 0), TS_E_INVALIDPOS);
}

// Plays an input method that composes two characters behind "ab", then ends the composition. The
// sinks collect the state, and OnEndEdit turns it into a record.
TEST_F(ImeCtfTest, CompositionIsQueuedAtTheEndOfEachEdit) {
    CtfSetEnabled(true);
    CtfSetText(u"ab", 2);
    CtfSetSelection(2, 2, 2);
    auto events = Drain();
    Free(events);
    ITextStoreACP *store = CtfGetTextStore();
    // The text store is also the composition sink, so the interface is asked of it. This reference
    // is given back at the end of the test.
    ITfContextOwnerCompositionSink *owner = nullptr;
    ASSERT_EQ(store->QueryInterface(__uuidof(ITfContextOwnerCompositionSink), reinterpret_cast<void **>(&owner)),
              S_OK);
    BOOL ok = FALSE;
    EXPECT_EQ(owner->OnStartComposition(nullptr, &ok), S_OK);
    EXPECT_TRUE(ok);
    ASSERT_EQ(Edit(TF_ES_READWRITE,
                   [&](TfEditCookie ec) {
                       ITfInsertAtSelection *insert = nullptr;
                       ASSERT_EQ(CtfGetContext()->QueryInterface(__uuidof(ITfInsertAtSelection),
                                                                 reinterpret_cast<void **>(&insert)),
                                 S_OK);
                       ITfRange *range = nullptr;
                       ASSERT_EQ(insert->InsertTextAtSelection(ec, 0, L"\x304B\x3093", 2, &range), S_OK);
                       insert->Release();
                       ASSERT_NE(range, nullptr);
                       // The inserted characters are the composition.
                       FakeRange composed;
                       composed.start = 2;
                       composed.length = 2;
                       EXPECT_EQ(owner->OnUpdateComposition(nullptr, &composed), S_OK);
                       range->Release();
                       // Called by hand with the session's own cookie, since the layer reads the
                       // context under it. The null edit record must be accepted.
                       EXPECT_EQ(CtfGetTextEditSink()->OnEndEdit(CtfGetContext(), ec, nullptr), S_OK);
                   }),
              S_OK);
    events = Drain();
    ASSERT_FALSE(events.empty());
    // The last record is the one to read: wine's context calls the edit sink after the session
    // too, so there can be more than one.
    const OsInputEvent &e = events.back();
    ASSERT_EQ(e.type, OS_INPUT_IME_COMPOSITION);
    ImeCompositionView view{};
    // The view is checked before the events are freed, while the block it was read from still
    // exists.
    ASSERT_TRUE(ImeReadCompositionBlock(e.data, &view));
    EXPECT_EQ(view.start, 2u);
    EXPECT_EQ(view.end, 4u);
    EXPECT_EQ(view.composing, 1u);
    EXPECT_EQ(view.korean, 0u);
    EXPECT_EQ(std::u16string(view.text), u"ab\x304B\x3093");
    // No display attributes on wine: one run of input characters.
    ASSERT_EQ(view.runCount, 1u);
    // A run is three fields: start, end and attribute. Here it is 2, 4 and input, the same span as
    // the composition and without the "ab" before it.
    EXPECT_EQ(U32(view.runs, 0), 2u);
    EXPECT_EQ(U32(view.runs, 1), 4u);
    EXPECT_EQ(U32(view.runs, 2), uint32_t(IME_ATTR_INPUT));
    Free(events);

    // The end moves the cursor behind the composed text; ending it from the
    // interface clears the composing flag for the next record.
    EXPECT_EQ(owner->OnEndComposition(nullptr), S_OK);
    CtfEndComposition();
    // A read session is enough, because the record is made by OnEndEdit and not by a change of the
    // text.
    ASSERT_EQ(Edit(TF_ES_READ, [&](TfEditCookie ec) { CtfGetTextEditSink()->OnEndEdit(CtfGetContext(), ec, nullptr); }),
              S_OK);
    events = Drain();
    ASSERT_FALSE(events.empty());
    ASSERT_TRUE(ImeReadCompositionBlock(events.back().data, &view));
    EXPECT_EQ(view.composing, 0u);
    // The composition began at 2 and is two characters long, so the cursor stands at 4.
    EXPECT_EQ(view.cursor, 4u);
    Free(events);
    owner->Release();
}

// Follows one candidate list and one reading through begin, update and end, first with the game
// window active and then once more for the list with it inactive.
TEST_F(ImeCtfTest, CandidateAndReadingElementsBecomeRecords) {
    CtfSetEnabled(true);
    auto events = Drain();
    Free(events);
    FakeCandidates &list = threads.candidates;
    // Twelve strings from "c a" to "c l". The blank in each must be gone from the record, which
    // expects "cj" and its neighbours.
    for (int i = 0; i < 12; ++i)
        list.strings.push_back(u"c " + std::u16string(1, char16_t(u'a' + i)));
    list.pages = {0, 6};  // the input method's own pages of six
    // With pages of six, page 1 would start at string 6. After the rebuild it starts at 9, so the
    // record must show selection 10 on a page holding the last 12 - 9 = 3 strings.
    list.page = 1;
    list.selection = 10;
    list.flags = CTF_CLUIE_PAGEINDEX;
    ITfUIElementSink *sink = CtfGetUIElementSink();

    BOOL show = TRUE;
    EXPECT_EQ(sink->BeginUIElement(WrappedThreadMgr::CANDIDATES, &show), S_OK);
    // Setting `show` to false tells the input method not to draw the element itself.
    EXPECT_FALSE(show);
    EXPECT_EQ(sink->UpdateUIElement(WrappedThreadMgr::CANDIDATES), S_OK);
    // Without the page flag the second update must still queue a record but not rebuild the pages,
    // which is why SetPageIndex is expected in the log just once.
    list.flags = 0;
    EXPECT_EQ(sink->UpdateUIElement(WrappedThreadMgr::CANDIDATES), S_OK);
    // Pages rebuilt as pages of nine.
    EXPECT_EQ(list.pages, (std::vector<UINT>{0, 9}));
    events = Drain();
    ASSERT_EQ(events.size(), 2u);
    // The first update after the element began is a change, later ones open.
    EXPECT_EQ(events[0].type, OS_INPUT_IME_CANDIDATES_CHANGE);
    EXPECT_EQ(events[1].type, OS_INPUT_IME_CANDIDATES_OPEN);
    const void *block = events[0].data;
    EXPECT_EQ(U32(block, 0), 1u);   // Japanese lays the list out its way
    EXPECT_EQ(U32(block, 1), 12u);  // total
    EXPECT_EQ(U32(block, 3), 10u);  // selection
    EXPECT_EQ(U32(block, 4), 9u);   // page start
    EXPECT_EQ(U32(block, 5), 9u);   // page size
    EXPECT_EQ(U32(block, 6), 3u);   // strings
    EXPECT_EQ(Strings(block, 3, IME_CANDIDATE_HEADER_BYTES), u"cj|ck|cl|");
    Free(events);

    // The index reaches the element unchanged, with the page start of 9 not added, and the log
    // shows that Finalize does not follow.
    CtfCandidateSelect(2);
    CtfCandidateAbort();
    EXPECT_EQ(list.calls, (std::vector<std::string>{"SetPageIndex", "SetSelection 2", "Abort"}));

    EXPECT_EQ(sink->EndUIElement(WrappedThreadMgr::CANDIDATES), S_OK);
    events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, OS_INPUT_IME_CANDIDATES_CLOSE);
    EXPECT_FALSE(list.shown);

    // Reading information.
    threads.reading.text = u"zhu";
    threads.reading.vertical = TRUE;
    show = TRUE;
    EXPECT_EQ(sink->BeginUIElement(WrappedThreadMgr::READING, &show), S_OK);
    EXPECT_FALSE(show);
    EXPECT_EQ(sink->UpdateUIElement(WrappedThreadMgr::READING), S_OK);
    EXPECT_EQ(sink->EndUIElement(WrappedThreadMgr::READING), S_OK);
    events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, OS_INPUT_IME_READING);
    // The element prefers vertical order, and that is recorded as 0 in this field.
    EXPECT_EQ(U32(events[0].data, 0), 0u);  // vertical
    EXPECT_EQ(U32(events[0].data, 1), 3u);
    EXPECT_EQ(U32(events[0].data, 2), 1u);  // error index
    EXPECT_EQ(events[1].type, OS_INPUT_IME_READING_CLOSE);
    Free(events);

    // With the game window inactive the input method draws its own list.
    CtfSetActive(false);
    show = TRUE;
    EXPECT_EQ(sink->BeginUIElement(WrappedThreadMgr::CANDIDATES, &show), S_OK);
    // `show` stays true, so the input method keeps its own window, and the update and end that
    // follow must queue nothing.
    EXPECT_TRUE(show);
    EXPECT_EQ(sink->UpdateUIElement(WrappedThreadMgr::CANDIDATES), S_OK);
    EXPECT_EQ(sink->EndUIElement(WrappedThreadMgr::CANDIDATES), S_OK);
    EXPECT_TRUE(Drain().empty());
    CtfSetActive(true);
}

// Posts one key and takes it out through the layer's pump, to show that a key the keystroke
// manager leaves alone arrives unchanged.
TEST_F(ImeCtfTest, KeysNoInputMethodTakesArePumpedThroughTheSystem) {
    CtfSetEnabled(true);
    auto events = Drain();
    Free(events);
    ASSERT_TRUE(PostMessageA(window, WM_KEYDOWN, 'A', 0x001E0001));
    MSG msg{};
    // The peek leaves the message in the queue; the CtfGetMessage call below has to return the
    // same key.
    ASSERT_TRUE(CtfPeekMessage(&msg));
    EXPECT_EQ(msg.message, UINT(WM_KEYDOWN));
    // Starts as true, so the check at the end shows that CtfGetMessage wrote false and did not
    // just leave the variable alone.
    bool eaten = true;
    ASSERT_GT(CtfGetMessage(&msg, &eaten), 0);
    EXPECT_EQ(msg.message, UINT(WM_KEYDOWN));
    EXPECT_EQ(msg.wParam, WPARAM('A'));
    EXPECT_FALSE(eaten);
}

// Drives the layer through the calls the rest of the game uses, and checks who is in charge as the
// keyboard layout changes.
TEST_F(ImeCtfTest, TheInputMethodLayerPrefersTextServicesWhereTheyStart) {
    // The fixture's own start is undone so that ImeInit does the starting. The class objects are
    // still registered, so it gets the same fakes.
    CtfShutdown();
    ImeInit();
    ASSERT_TRUE(CtfIsInUse());  // wine's layouts are not legacy input methods
    ImeAttachWindow(window);
    ASSERT_NE(CtfGetContext(), nullptr);
    ImeSetEnabled(window, true);
    auto events = Drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, OS_INPUT_IME_STATUS);
    // The edit box's text reaches the text store.
    ImeSetText(u"abc", 3);
    // Selects characters 1 to 3 with the cursor at the start, which the store must report as start
    // 1, end 3 and the start as the active end.
    ImeSetSelection(1, 3, 1);
    ASSERT_EQ(Edit(TF_ES_READ,
                   [&](TfEditCookie) {
                       TS_SELECTION_ACP sel{};
                       ULONG fetched = 0;
                       EXPECT_EQ(CtfGetTextStore()->GetSelection(0, 1, &sel, &fetched), S_OK);
                       EXPECT_EQ(sel.acpStart, 1);
                       EXPECT_EQ(sel.acpEnd, 3);
                       EXPECT_EQ(sel.style.ase, TS_AE_START);
                   }),
              S_OK);
    // A legacy input method's layout hands input back to IMM32.
    ImeFilterMessage(window, WM_INPUTLANGCHANGE, 0, LPARAM(0xE0010411));
    EXPECT_FALSE(CtfIsInUse());
    events = Drain();
    Free(events);
    // Input disabled meanwhile: a plain layout gives input back to Text
    // Services with the empty document focused, not the game's.
    ImeSetEnabled(window, false);
    ImeFilterMessage(window, WM_INPUTLANGCHANGE, 0, LPARAM(0x04090409));
    EXPECT_TRUE(CtfIsInUse());
    ITfDocumentMgr *focus = nullptr;
    ASSERT_EQ(threads.real->GetFocus(&focus), S_OK);
    ITfContext *top = nullptr;
    ASSERT_NE(focus, nullptr);
    focus->GetTop(&top);
    // The focused document may have no context at all. Null then differs from the game's context,
    // so the check holds, and the Release below has to be skipped.
    EXPECT_NE(top, CtfGetContext());
    if (top)
        top->Release();
    focus->Release();
    events = Drain();
    Free(events);
    // Stopping the input method layer must stop Text Services with it, which the next line checks.
    ImeShutdown(window);
    EXPECT_FALSE(CtfIsInitialized());
}
