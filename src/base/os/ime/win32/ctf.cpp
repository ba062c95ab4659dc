/*
 * Connects one window's edit-box text to the Windows Text Services Framework and turns what the
 * text service does into input events. CtfInit creates the COM objects and sinks, CtfAttachWindow
 * activates them for a window, and CtfShutdown undoes both; the shared state sits in s_ctf. Text,
 * selection and rectangle flow in to the text store, which the text service reads and edits under
 * a lock. Results flow out through Post: compositions after an edit session, candidate lists and
 * readings from UI element callbacks, status from profile and compartment changes. Keys reach the
 * service through CtfGetMessage.
 */
#include "base/os/ime/win32/ctf.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ime/imeinput.h"
#include "base/os/ime/win32/ctfcompartment.h"
#include "base/os/ime/win32/ctfdataobj.h"
#include "base/os/osinput.h"
#include "base/os/osmem.h"

#include <olectl.h>
#include <textstor.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr GUID kClsidThreadMgr = {0x529A9E6B, 0x6587, 0x4F23, {0xAB, 0x9E, 0x9C, 0x7D, 0x68, 0x3E, 0x3C, 0x50}};
constexpr GUID kClsidCategoryMgr = {0xA4B544A1, 0x438D, 0x4B41, {0x93, 0x25, 0x86, 0x95, 0x23, 0xE2, 0xD6, 0xC7}};
constexpr GUID kClsidDisplayAttrMgr = {0x3CE74DE4, 0x53D3, 0x4D74, {0x8B, 0x83, 0x43, 0x1B, 0x38, 0x28, 0xBA, 0x53}};
constexpr GUID kClsidProfiles = {0x33C53A50, 0xF456, 0x4884, {0xB0, 0x49, 0x85, 0xFD, 0x64, 0x3E, 0xCF, 0xED}};
constexpr GUID kTipKeyboard = {0x34745C63, 0xB2F0, 0x4784, {0x8B, 0x67, 0x5E, 0x12, 0xC8, 0x70, 0x1A, 0x31}};
// Which of these two compartments tells the open state depends on the language: CtfPostStatus
// reads kKoreanMode for Korean and kOpenClose for the rest.
constexpr GUID kOpenClose = {0x58273AAD, 0x01BB, 0x4164, {0x95, 0xC6, 0x75, 0x5B, 0xA0, 0xB5, 0x16, 0x2D}};
constexpr GUID kKoreanMode = {0x91656349, 0x4BA9, 0x4143, {0xA1, 0xAE, 0x7F, 0xBC, 0x20, 0xB6, 0x31, 0xBC}};
constexpr GUID kPropAttribute = {0x34B45670, 0x7526, 0x11D2, {0xA1, 0x47, 0x00, 0x10, 0x5A, 0x27, 0x99, 0xB5}};
// The simplified-Chinese element laid out horizontally, and the profile
// that draws its own layout.
constexpr GUID kChsHorizontalElement = {0x414AC301, 0x8D95, 0x43C8, {0x99, 0xD0, 0x3F, 0x25, 0xE4, 0x07, 0x69, 0x45}};
constexpr GUID kPlainProfile = {0x037B2C25, 0x480C, 0x4D7F, {0xB0, 0x27, 0xD6, 0xCA, 0x6B, 0x69, 0x78, 0x8A}};
// The text store's supported attributes: input scope, font facename-like
// atom, vertical writing.
constexpr GUID kAttrAtom = {0x372E0716, 0x974F, 0x40AC, {0xA0, 0x88, 0x08, 0xCD, 0xC9, 0x2E, 0xBF, 0xBC}};
constexpr GUID kAttrInt = {0x6BAB707F, 0x8785, 0x4C39, {0x8B, 0x52, 0x96, 0xF8, 0x78, 0x30, 0x3F, 0xFB}};
constexpr GUID kAttrBool = {0x6BBA8195, 0x046F, 0x4EA9, {0xB3, 0x11, 0x97, 0xFD, 0x66, 0xC4, 0x27, 0x4B}};

constexpr size_t CTF_MAX_COMPOSITION = 255;

// Nulls the pointer after the release, so a second call on the same variable does nothing.
// CtfShutdown relies on this to clean up a layer that was only partly built.
template <class T>
void SafeRelease(T *&p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// The result carries its own reference, which the caller must release. A null source gives null,
// so callers can pass members of s_ctf that have not been created yet.
template <class T>
T *QueryAs(IUnknown *from) {
    T *out = nullptr;
    if (!from || FAILED(from->QueryInterface(__uuidof(T), reinterpret_cast<void **>(&out))))
        return nullptr;
    return out;
}

class CtfTextStore;
class CtfUIElementSink;
class CtfProfileSink;
class CtfTextEditSink;

// Everything the layer holds between calls. The interface pointers and sinks here are owned
// references, given up in CtfShutdown, which then assigns a fresh CtfLayer to bring each field
// back to its default.
struct CtfLayer {
    bool initialized = false;
    // Whether the current keyboard layout goes through this layer, decided from the layout handle
    // in CtfInit and CtfLayoutChanged.
    bool inUse = false;
    // Set while an edit box takes input: gameDoc then has the focus, and CtfPostStatus and the
    // selection events are let through.
    bool enabled = false;
    // Stored inverted, so a fresh layer counts as active. While it is set, CtfForElement ignores
    // UI elements.
    bool inactive = false;
    // Raised at the start of CtfShutdown, so callbacks that fire during the teardown post nothing.
    bool shuttingDown = false;
    bool comStarted = false;
    ITfThreadMgr *threadMgr = nullptr;
    ITfKeystrokeMgr *keyMgr = nullptr;
    ITfMessagePump *pump = nullptr;
    ITfCategoryMgr *categoryMgr = nullptr;
    ITfDisplayAttributeMgr *attrMgr = nullptr;
    ITfInputProcessorProfileMgr *profileMgr = nullptr;
    // Takes the focus while no edit box is enabled. No context is pushed on it here, so the text
    // service finds no text store behind it.
    ITfDocumentMgr *emptyDoc = nullptr;
    ITfDocumentMgr *gameDoc = nullptr;
    TfClientId clientId = 0;
    // True once ActivateEx has succeeded. Focus changes and Deactivate are tied to it, as a
    // created thread manager is not yet an activated one.
    bool activated = false;
    CtfUIElementSink *uiSink = nullptr;
    DWORD uiCookie = TF_INVALID_COOKIE;
    CtfProfileSink *profileSink = nullptr;
    DWORD profileCookie = TF_INVALID_COOKIE;
    CtfTextStore *store = nullptr;
    ITfContext *context = nullptr;
    TfEditCookie contextCookie = 0;
    CtfTextEditSink *editSink = nullptr;
    CtfCompartmentSink *compartments = nullptr;
    HWND window = nullptr;
    // The active keyboard profile.
    LANGID language = 0;
    // True when the active profile is a text service, false for a plain keyboard layout.
    bool textService = false;
    // Candidate lists.
    uint32_t openLists = 0;
    // The id of the candidate list begun last; WithListBehavior looks the element up again by this
    // id instead of keeping a pointer.
    DWORD listElement = 0;
    bool firstUpdate = false;
    uint32_t layoutFlag1 = 0;
    uint32_t layoutFlag2 = 0;
};

CtfLayer s_ctf;

// Takes over e.data in both cases: during shutdown the block is freed here, as no receiver will
// get it, and otherwise it goes along with the record.
void Post(UINT message, const OsInputEvent &e) {
    if (s_ctf.shuttingDown) {
        if (e.data)
            MemFree(e.data);
        return;
    }
    OsInputPostRecord(message, e);
}

// Compares the primary language alone, the low 10 bits: 0x0412 & 0x3FF is 0x12, which is
// LANG_KOREAN, whatever the sublanguage.
bool IsKorean(LANGID lang) {
    return PRIMARYLANGID(lang) == LANG_KOREAN;
}

// The input method's open state for a language, from its compartment.
bool CompartmentOpen(const GUID &guid) {
    auto *mgr = QueryAs<ITfCompartmentMgr>(s_ctf.threadMgr);
    if (!mgr)
        return false;
    ITfCompartment *compartment = nullptr;
    bool open = false;
    if (SUCCEEDED(mgr->GetCompartment(guid, &compartment)) && compartment) {
        VARIANT var;
        VariantInit(&var);
        if (SUCCEEDED(compartment->GetValue(&var))) {
            // A compartment nobody has set yet holds nothing: closed.
            if (var.vt != VT_EMPTY) {
                ASSERTMSG(var.vt == VT_I4, "var.vt == VT_I4");
                open = var.lVal != 0;
            }
        }
        // Runs on a failed GetValue too, which is fine because VariantInit has already made the
        // variant valid.
        VariantClear(&var);
        compartment->Release();
    }
    mgr->Release();
    return open;
}

}  // namespace

// Reads the compartment anew instead of taking a value from the caller, so a change notice needs
// to say no more than that something changed. A lang of 0 stands for a plain layout and reads
// kOpenClose, as 0 is not Korean.
void CtfPostStatus(LANGID lang) {
    bool open = CompartmentOpen(IsKorean(lang) ? kKoreanMode : kOpenClose);
    if (!s_ctf.enabled || s_ctf.shuttingDown)
        return;
    OsInputEvent e{};
    e.type = OS_INPUT_IME_STATUS;
    e.x = 1;
    e.value = open ? 1 : 0;
    e.flag = ImeLangOfLanguage(lang);
    Post(OS_MSG_IME_STATUS, e);
}

namespace {

// Fetches the profile that was active before the profile sink could report anything; from then on
// OnActivated keeps the two fields current. Without an active keyboard profile they stay 0 and
// false.
void ReadActiveProfile() {
    s_ctf.language = 0;
    s_ctf.textService = false;
    TF_INPUTPROCESSORPROFILE profile{};
    if (s_ctf.profileMgr && s_ctf.profileMgr->GetActiveProfile(kTipKeyboard, &profile) == S_OK) {
        s_ctf.language = profile.langid;
        s_ctf.textService = profile.dwProfileType == TF_PROFILETYPE_INPUTPROCESSOR;
    }
}

// Both compartments are watched whatever the language is. For Korean a change of the other one is
// dropped, since CtfPostStatus would read kKoreanMode and repeat the old state.
void OnCompartmentChange(void *, REFGUID guid) {
    if (IsKorean(s_ctf.language) && !IsEqualGUID(guid, kKoreanMode))
        return;
    CtfPostStatus(s_ctf.language);
}

void AdviseCompartments() {
    if (!s_ctf.compartments)
        return;
    // OnActivated comes through here on each switch to a text service, so the old registrations go
    // first; otherwise they would pile up and one change would be reported several times.
    s_ctf.compartments->UnadviseAll();
    auto *mgr = QueryAs<ITfCompartmentMgr>(s_ctf.threadMgr);
    s_ctf.compartments->Advise(mgr, kOpenClose);
    s_ctf.compartments->Advise(mgr, kKoreanMode);
    SafeRelease(mgr);
}

// ---- text store ------------------------------------------------------------------------------

class CtfTextStore final : public ITextStoreACP, public ITfContextOwnerCompositionSink {
public:
    // Needs s_ctf.categoryMgr for the atom, so it runs after CtfInit; without the manager the atom
    // stays 0. The window is kept for the coordinate conversions and GetWnd.
    explicit CtfTextStore(HWND window) : m_window(window) {
        m_text.reserve(256);
        m_attrs[0].id = kAttrAtom;
        m_attrs[1].id = kAttrInt;
        m_attrs[2].id = kAttrBool;
        TfGuidAtom atom = 0;
        if (s_ctf.categoryMgr)
            s_ctf.categoryMgr->RegisterGUID(GUID_NULL, &atom);
        m_defaults[0].vt = VT_I4;
        m_defaults[0].lVal = LONG(atom);
        m_defaults[1].vt = VT_I4;
        m_defaults[1].lVal = 0;
        m_defaults[2].vt = VT_BOOL;
        m_defaults[2].boolVal = VARIANT_FALSE;
        // A plain struct copy is enough because the three defaults are two numbers and a boolean.
        // A variant that owns memory, such as a string, would need VariantCopy here and
        // VariantClear later.
        for (unsigned i = 0; i < 3; ++i)
            m_attrs[i].value = m_defaults[i];
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (!out)
            return E_INVALIDARG;
        // The class inherits IUnknown twice, once through each interface. COM compares objects by
        // their IUnknown pointer, so this must give the same base each time, here the
        // ITextStoreACP one.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(ITextStoreACP)))
            *out = static_cast<ITextStoreACP *>(this);
        else if (IsEqualIID(iid, __uuidof(ITfContextOwnerCompositionSink)))
            *out = static_cast<ITfContextOwnerCompositionSink *>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG refs = InterlockedDecrement(&m_refs);
        if (!refs)
            delete this;
        return ULONG(refs);
    }

    // ITextStoreACP
    HRESULT STDMETHODCALLTYPE AdviseSink(REFIID iid, IUnknown *unknown, DWORD mask) override {
        if (!IsEqualIID(iid, __uuidof(ITextStoreACPSink)) || !unknown)
            return E_INVALIDARG;
        if (m_sink) {
            // The same sink again only changes its mask; a second one is refused.
            IUnknown *mine = nullptr, *theirs = nullptr;
            // Two interface pointers to one object may differ, so the comparison is made on the
            // IUnknown of each.
            m_sink->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&mine));
            unknown->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&theirs));
            bool same = mine && mine == theirs;
            SafeRelease(mine);
            SafeRelease(theirs);
            if (!same)
                return CONNECT_E_ADVISELIMIT;
            m_mask = mask;
            return S_OK;
        }
        if (FAILED(unknown->QueryInterface(__uuidof(ITextStoreACPSink), reinterpret_cast<void **>(&m_sink))))
            return E_UNEXPECTED;
        // Optional: stays null when the sink does not offer the services interface, and
        // SafeRelease copes with that.
        m_services = QueryAs<ITextStoreACPServices>(unknown);
        m_mask = mask;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UnadviseSink(IUnknown *unknown) override {
        if (!m_sink || !unknown)
            return CONNECT_E_NOCONNECTION;
        SafeRelease(m_services);
        SafeRelease(m_sink);
        m_mask = 0;
        return S_OK;
    }
    // The lock is a matter of order within one call: OnLockGranted runs before this returns, and
    // the text methods check m_lock while it does. The return value says whether the request was
    // handled, while session carries the outcome of the lock itself.
    HRESULT STDMETHODCALLTYPE RequestLock(DWORD flags, HRESULT *session) override {
        if (!session)
            return E_INVALIDARG;
        if (!m_sink)
            return E_UNEXPECTED;
        if (m_lock) {
            // A synchronous request cannot be met from inside another lock, and waiting would
            // never end because the holder is further up this same call stack.
            if (flags & TS_LF_SYNC) {
                *session = TS_E_SYNCHRONOUS;
                return S_OK;
            }
            // The one upgrade that can wait: a reader asking to write. With TS_LF_READ as 2 and
            // TS_LF_READWRITE as 6, a held 2 passes this test and a held 6 does not, so a writer
            // asking again gets E_FAIL. Unlocked grants the queued request later.
            if ((m_lock & TS_LF_READWRITE) == TS_LF_READ && (flags & TS_LF_READWRITE) == TS_LF_READWRITE) {
                m_queuedWrite = true;
                *session = TS_S_ASYNC;
                return S_OK;
            }
            return E_FAIL;
        }
        // Drops the synchronous bit, leaving just the read and write bits that Locked compares.
        m_lock = flags & TS_LF_READWRITE;
        *session = m_sink->OnLockGranted(m_lock);
        // Must be zero before Unlocked, which may call RequestLock for the queued writer; with the
        // old lock still set, that request would be refused or queued again.
        m_lock = 0;
        Unlocked();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStatus(TS_STATUS *status) override {
        if (!status)
            return E_INVALIDARG;
        status->dwDynamicFlags = 0;
        status->dwStaticFlags = TS_SS_REGIONS;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryInsert(LONG start, LONG end, ULONG, LONG *outStart, LONG *outEnd) override {
        if (!outStart || !outEnd)
            return E_INVALIDARG;
        if (start < 0 || start > end || end > Length())
            return E_INVALIDARG;
        *outStart = start;
        *outEnd = end;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSelection(ULONG index, ULONG count, TS_SELECTION_ACP *selection,
                                           ULONG *fetched) override {
        if (!selection || !fetched)
            return E_INVALIDARG;
        if (!Locked(TS_LF_READ))
            return TS_E_NOLOCK;
        if (index != 0 && index != 1 && index != ULONG(TS_DEFAULT_SELECTION))
            return E_INVALIDARG;
        *fetched = 0;
        // Asking for no entries is a success with none fetched, and selection is left untouched.
        if (!count)
            return S_OK;
        selection->acpStart = m_selStart;
        selection->acpEnd = m_selEnd;
        // An empty selection has the cursor equal to both ends and reports TS_AE_START, because
        // the start is compared first.
        selection->style.ase = m_interim ? TS_AE_NONE : m_cursor == m_selStart ? TS_AE_START : TS_AE_END;
        selection->style.fInterimChar = m_interim;
        *fetched = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSelection(ULONG count, const TS_SELECTION_ACP *selection) override {
        if (!selection || count < 1)
            return E_INVALIDARG;
        if (!Locked(TS_LF_READWRITE))
            return TS_E_NOLOCK;
        // Start is clamped first and then serves as the lower limit for the end, so the range can
        // never be reversed. In a text of 5 characters a request for 7 to 3 becomes 5 to 5.
        m_selStart = std::clamp<LONG>(selection->acpStart, 0, Length());
        m_selEnd = std::clamp<LONG>(selection->acpEnd, m_selStart, Length());
        m_interim = selection->style.fInterimChar;
        // With no active end given, as for an interim character, the cursor lands on the end of
        // the selection.
        m_cursor = selection->style.ase == TS_AE_START ? m_selStart : m_selEnd;
        // During a composition the cursor already travels in the composition event, so a selection
        // event is sent only outside one.
        if (!m_composing && s_ctf.enabled) {
            OsInputEvent e{};
            e.type = OS_INPUT_IME_SELECTION;
            e.x = m_cursor;
            e.value = uint32_t(m_selStart);
            e.flag = uint32_t(m_selEnd);
            Post(OS_MSG_IME_STATUS, e);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetText(LONG start, LONG end, WCHAR *plain, ULONG plainReq, ULONG *plainRet,
                                      TS_RUNINFO *runs, ULONG runReq, ULONG *runRet, LONG *next) override {
        if (!plainRet || !runRet || !next)
            return E_INVALIDARG;
        if (!Locked(TS_LF_READ))
            return TS_E_NOLOCK;
        if (start < 0 || start > Length())
            return TS_E_INVALIDPOS;
        // A negative end, by convention -1, means up to the end of the text; an end past the text
        // is cut back in the same way.
        if (end < 0 || end > Length())
            end = Length();
        if (end < start)
            return TS_E_INVALIDPOS;
        // Worked through: 5 characters, start 1, end -1 gives end 5 and count 4. A buffer for 3
        // then gets 3 characters, and next becomes 4, where the caller can go on reading.
        ULONG count = ULONG(end - start);
        // Without a buffer nothing is delivered, so count is 0 and next stays at start.
        if (plain)
            count = std::min(count, plainReq);
        else
            count = 0;
        if (count)
            memcpy(plain, m_text.data() + start, count * sizeof(WCHAR));
        *plainRet = count;
        *runRet = 0;
        if (runs && runReq) {
            // One plain run covers exactly the characters copied, as the store has no hidden or
            // embedded content to mark apart.
            runs[0].uCount = count;
            runs[0].type = TS_RT_PLAIN;
            *runRet = 1;
        }
        *next = start + LONG(count);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetText(DWORD, LONG start, LONG end, const WCHAR *text, ULONG count,
                                      TS_TEXTCHANGE *change) override {
        if (!Locked(TS_LF_READWRITE))
            return TS_E_NOLOCK;
        if (start < 0 || start > Length() || end < start)
            return TS_E_INVALIDPOS;
        // The end is cut back to the text before Replace, which takes its range as already
        // checked. The start is not clamped but refused when it lies outside.
        end = std::min(end, Length());
        Replace(start, end, text, count, change);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFormattedText(LONG start, LONG end, IDataObject **out) override {
        if (!out)
            return E_INVALIDARG;
        if (!Locked(TS_LF_READ))
            return TS_E_NOLOCK;
        if (start < 0 || start > Length())
            return TS_E_INVALIDPOS;
        if (end < 0 || end > Length())
            end = Length();
        if (end < start)
            return TS_E_INVALIDPOS;
        *out = new CtfDataObject(m_text.substr(size_t(start), size_t(end - start)));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetEmbedded(LONG, REFGUID, REFIID, IUnknown **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryInsertEmbedded(const GUID *, const FORMATETC *, WINBOOL *insertable) override {
        if (!insertable)
            return E_INVALIDARG;
        *insertable = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InsertEmbedded(DWORD, LONG, LONG, IDataObject *, TS_TEXTCHANGE *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE InsertTextAtSelection(DWORD flags, const WCHAR *text, ULONG count, LONG *start,
                                                    LONG *end, TS_TEXTCHANGE *change) override {
        if (!Locked(TS_LF_READWRITE))
            return TS_E_NOLOCK;
        // The two flags exclude each other: one wants the insertion without the resulting range,
        // the other the range without the insertion.
        if ((flags & (TS_IAS_NOQUERY | TS_IAS_QUERYONLY)) == (TS_IAS_NOQUERY | TS_IAS_QUERYONLY) ||
            ((flags & TS_IAS_NOQUERY) && !text))
            return E_INVALIDARG;
        // Reports what would be replaced and leaves text and selection as they are.
        if (flags & TS_IAS_QUERYONLY) {
            if (start)
                *start = m_selStart;
            if (end)
                *end = m_selEnd;
            return S_OK;
        }
        if (!text && count)
            return E_INVALIDARG;
        // The range handed back covers the inserted text: a selection of 2 to 4 replaced by 3
        // characters is reported as 2 to 5.
        LONG at = m_selStart;
        Replace(m_selStart, m_selEnd, text, count, change);
        if (start)
            *start = at;
        if (end)
            *end = at + LONG(count);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InsertEmbeddedAtSelection(DWORD, IDataObject *, LONG *, LONG *,
                                                        TS_TEXTCHANGE *) override {
        return E_NOTIMPL;
    }
    // First half of a two-step exchange: this call or RequestAttrsAtPosition marks the attributes
    // asked for, and RetrieveRequestedAttrs then hands out their values.
    HRESULT STDMETHODCALLTYPE RequestSupportedAttrs(DWORD flags, ULONG count, const TS_ATTRID *ids) override {
        MarkAttrs(flags, count, ids);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RequestAttrsAtPosition(LONG pos, ULONG count, const TS_ATTRID *ids,
                                                     DWORD flags) override {
        if (pos < 0 || pos > Length())
            return TS_E_INVALIDPOS;
        MarkAttrs(flags, count, ids);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RequestAttrsTransitioningAtPosition(LONG, ULONG, const TS_ATTRID *, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindNextAttrTransition(LONG, LONG, ULONG, const TS_ATTRID *, DWORD, LONG *, WINBOOL *,
                                                     LONG *) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RetrieveRequestedAttrs(ULONG count, TS_ATTRVAL *values, ULONG *fetched) override {
        if (!values || !fetched)
            return E_INVALIDARG;
        ULONG n = 0;
        for (Attr &a : m_attrs) {
            // An attribute that does not fit in count keeps its mark and comes with the next call,
            // while a delivered one is unmarked below.
            if (!a.requested || n >= count)
                continue;
            values[n].idAttr = a.id;
            values[n].dwOverlapId = 0;
            VariantInit(&values[n].varValue);
            VariantCopy(&values[n].varValue, &a.value);
            a.requested = false;
            ++n;
        }
        *fetched = n;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetEndACP(LONG *acp) override {
        if (!acp)
            return E_INVALIDARG;
        if (!Locked(TS_LF_READ))
            return TS_E_NOLOCK;
        *acp = m_selEnd;
        return S_OK;
    }
    // There is a single view, numbered 0, which is why the methods that take a view cookie ignore
    // it.
    HRESULT STDMETHODCALLTYPE GetActiveView(TsViewCookie *view) override {
        if (!view)
            return E_INVALIDARG;
        *view = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetACPFromPoint(TsViewCookie, const POINT *, DWORD, LONG *) override {
        return E_NOTIMPL;
    }
    // The positions are ignored: any range gets the rectangle last given to SetRect, so the text
    // service places its windows by the edit box and not by the character.
    HRESULT STDMETHODCALLTYPE GetTextExt(TsViewCookie, LONG, LONG, RECT *rect, WINBOOL *clipped) override {
        if (!rect || !clipped)
            return E_INVALIDARG;
        if (!Locked(TS_LF_READ))
            return TS_E_NOLOCK;
        RECT client{};
        GetClientRect(m_window, &client);
        // Clipped means that some part of the rectangle lies outside the client area. With a
        // client width of 800, a box from 700 to 900 intersects as 700 to 800, which differs, so
        // it is clipped. An empty rectangle, as before the first SetRect, counts as clipped too.
        RECT inside{};
        *clipped = !IntersectRect(&inside, &client, &m_rect) || !EqualRect(&inside, &m_rect);
        *rect = m_rect;
        // m_rect is in client coordinates and the framework wants screen ones. A count of 2 makes
        // the call treat the RECT as its two corner points.
        MapWindowPoints(m_window, nullptr, reinterpret_cast<POINT *>(rect), 2);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetScreenExt(TsViewCookie, RECT *rect) override {
        if (!rect)
            return E_INVALIDARG;
        GetClientRect(m_window, rect);
        MapWindowPoints(m_window, nullptr, reinterpret_cast<POINT *>(rect), 2);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetWnd(TsViewCookie, HWND *window) override {
        if (!window)
            return E_INVALIDARG;
        *window = m_window;
        return S_OK;
    }

    // ITfContextOwnerCompositionSink
    HRESULT STDMETHODCALLTYPE OnStartComposition(ITfCompositionView *, WINBOOL *ok) override {
        if (ok)
            *ok = TRUE;
        // The composition begins empty at the start of the selection; OnUpdateComposition widens
        // it as text arrives.
        m_composing = true;
        m_compStart = m_compEnd = m_selStart;
        m_compText.clear();
        m_charAttrs.clear();
        return S_OK;
    }
    // Only records the extent. The event goes out from OnEndEdit, where an edit cookie is at hand
    // for reading the attributes.
    HRESULT STDMETHODCALLTYPE OnUpdateComposition(ITfCompositionView *, ITfRange *range) override {
        LONG start = 0, length = 0;
        // A missing range, or one whose extent cannot be read, leaves the last known extent in
        // place.
        if (!RangeExtent(range, &start, &length))
            return S_OK;
        start = std::clamp<LONG>(start, 0, Length());
        LONG end = std::clamp<LONG>(start + length, start, Length());
        if (m_selStart >= start && m_selEnd <= end && m_selEnd < end)
            m_selEnd = std::max(m_selEnd, end);
        std::u16string text = m_text.substr(size_t(start), std::min<size_t>(size_t(end - start), CTF_MAX_COMPOSITION));
        if (start != m_compStart || end != m_compEnd || text != m_compText) {
            m_compStart = start;
            m_compEnd = end;
            m_compText = text;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnEndComposition(ITfCompositionView *) override {
        m_composing = false;
        // Puts the caret behind the composed text, limited to the text's length in case it has
        // become shorter. The extent itself is kept, so the next PostComposition still reports it,
        // now with composing at 0.
        m_selStart = m_selEnd = m_cursor = std::min(m_compEnd, Length());
        return S_OK;
    }

    // The edit boxes' side.
    void SetTextFromUi(const char16_t *text, unsigned count) {
        // Under a lock the text service is in the middle of an edit and counts on positions
        // staying valid, so text from the interface is dropped then, not queued.
        if (m_lock)
            return;
        m_lock = TS_LF_READWRITE;
        LONG oldLength = Length();
        m_text.assign(text, count);
        // The old positions are kept where they still fit and pulled back to the new end where
        // they do not.
        m_selStart = std::min(m_selStart, Length());
        m_selEnd = std::clamp(m_selEnd, m_selStart, Length());
        m_cursor = std::min(m_cursor, Length());
        m_layoutChanged = true;
        m_lock = 0;
        if (m_sink && (m_mask & TS_AS_TEXT_CHANGE)) {
            // Describes the whole text as replaced: going from 3 characters to 5 gives start 0,
            // old end 3, new end 5. It is sent after the lock is cleared, because the sink may ask
            // for a lock from inside the call.
            TS_TEXTCHANGE change{0, oldLength, Length()};
            m_sink->OnTextChange(0, &change);
        }
        Unlocked();
    }
    void SetSelectionFromUi(unsigned cursor, unsigned start, unsigned end) {
        if (m_lock)
            return;
        m_lock = TS_LF_READWRITE;
        // The two ends may come in either order and are sorted and limited here: 7 and 2 in a text
        // of 5 characters become 2 to 5.
        m_selStart = std::min<LONG>(LONG(std::min(start, end)), Length());
        m_selEnd = std::min<LONG>(LONG(std::max(start, end)), Length());
        m_cursor = std::min<LONG>(LONG(cursor), Length());
        m_interim = FALSE;
        m_lock = 0;
        if (m_sink && (m_mask & TS_AS_SEL_CHANGE))
            m_sink->OnSelectionChange();
        Unlocked();
    }
    void SetRect(const RECT &rect) {
        m_rect = rect;
        m_layoutChanged = true;
        // While a lock is held the notice has to wait; the flag stays set and RequestLock delivers
        // it through Unlocked when the lock ends.
        if (!m_lock)
            Unlocked();
    }
    // Lets TerminateComposition mark the composition as over before the text service is told, so
    // events sent meanwhile already carry composing as 0.
    void ClearComposing() { m_composing = false; }
    bool Composing() const { return m_composing; }

    // The composition with its display attributes (read in the text edit
    // sink) as a composition record.
    void PostComposition(ITfContext *context, TfEditCookie cookie) {
        LONG start = m_compStart, end = std::min(m_compEnd, Length());
        // The text may have shrunk below the recorded start. Without this the difference would be
        // negative and turn into a huge size in the next statement.
        if (end < start)
            end = start;
        // One entry per composed character. Characters for which ReadAttributes finds nothing keep
        // IME_ATTR_INPUT.
        m_charAttrs.assign(size_t(end - start), uint8_t(IME_ATTR_INPUT));
        ReadAttributes(context, cookie, start, end);
        std::vector<ImeRun> runs;
        // Joins neighbours with the same attribute: a composition at 4 with attributes 0, 0, 1
        // gives the runs 4 to 6 with 0 and 6 to 7 with 1. The loop ends once IME_MAX_RUNS runs
        // exist, so characters after that are in the text but in no run.
        for (LONG i = start; i < end && runs.size() < IME_MAX_RUNS; ++i) {
            uint32_t attr = m_charAttrs[size_t(i - start)];
            if (!runs.empty() && runs.back().attribute == attr && runs.back().end == uint32_t(i))
                runs.back().end = uint32_t(i + 1);
            else
                runs.push_back({uint32_t(i), uint32_t(i + 1), attr});
        }
        Post(OS_MSG_IME_COMPOSITION,
             ImeMakeCompositionEvent(uint32_t(start), uint32_t(end), uint32_t(m_cursor), m_composing ? 1 : 0,
                                     IsKorean(s_ctf.language) ? 1 : 0, m_text.c_str(), uint32_t(m_text.size()),
                                     runs.data(), uint32_t(runs.size())));
    }

private:
    struct Attr {
        GUID id;
        VARIANT value;
        bool requested;
    };

    // Private, so the object can only go away through Release.
    ~CtfTextStore() {
        SafeRelease(m_services);
        SafeRelease(m_sink);
    }

    LONG Length() const { return LONG(m_text.size()); }
    // All bits of kind must be held. As the write lock (6) includes the read bit (2), a writer may
    // read, but a reader fails the check for writing.
    bool Locked(DWORD kind) const { return (m_lock & kind) == kind; }

    // Turns a framework range into a start and length in this store's character positions. Returns
    // false for a null range or one without that interface.
    static bool RangeExtent(ITfRange *range, LONG *start, LONG *length) {
        auto *acp = QueryAs<ITfRangeACP>(range);
        if (!acp)
            return false;
        bool ok = SUCCEEDED(acp->GetExtent(start, length));
        acp->Release();
        return ok;
    }

    // Callers must hold the write lock and pass 0 <= start <= end <= Length(); string::replace
    // throws for a start past the end. Replacing 1 to 3 of "abcd" with "XYZ" gives "aXYZd", the
    // selection 1 to 4, and a change of start 1, old end 3, new end 4.
    void Replace(LONG start, LONG end, const WCHAR *text, ULONG count, TS_TEXTCHANGE *change) {
        m_text.replace(size_t(start), size_t(end - start), reinterpret_cast<const char16_t *>(text), count);
        m_selStart = start;
        m_selEnd = start + LONG(count);
        m_cursor = m_selEnd;
        m_layoutChanged = true;
        if (change) {
            change->acpStart = start;
            change->acpOldEnd = end;
            change->acpNewEnd = start + LONG(count);
        }
    }

    void MarkAttrs(DWORD flags, ULONG count, const TS_ATTRID *ids) {
        // Each request starts afresh, so marks left from an earlier one that was never collected
        // do not leak into this answer.
        for (Attr &a : m_attrs)
            a.requested = false;
        // Ids other than the three in m_attrs are passed over in silence, and a null list just
        // clears the marks.
        for (ULONG i = 0; ids && i < count; ++i)
            for (unsigned k = 0; k < 3; ++k)
                if (IsEqualGUID(ids[i], m_attrs[k].id)) {
                    m_attrs[k].requested = true;
                    if (!(flags & TS_ATTR_FIND_WANT_VALUE))
                        m_attrs[k].value = m_defaults[k];
                }
    }

    // Runs the unlock step: a queued read-write request, then the layout notice.
    void Unlocked() {
        // Needs m_lock to be 0 on entry. The flag is cleared before the call because RequestLock
        // ends in this function again, and a flag still set would make it recurse without end.
        if (m_queuedWrite && m_sink) {
            m_queuedWrite = false;
            HRESULT session = S_OK;
            RequestLock(TS_LF_READWRITE, &session);
        }
        // Tested after the queued writer, whose edits can set the flag as well; if the nested call
        // has already sent the notice, it is not repeated here. Cleared first for the same reason
        // as above, since the sink may request a lock from inside OnLayoutChange.
        if (m_layoutChanged && m_sink) {
            m_layoutChanged = false;
            m_sink->OnLayoutChange(TS_LC_CHANGE, 0);
        }
    }

    // Overwrites the defaults in m_charAttrs, which must already hold end - start entries. Any
    // missing manager or property leaves the defaults in place.
    void ReadAttributes(ITfContext *context, TfEditCookie cookie, LONG start, LONG end) {
        if (!context || !s_ctf.categoryMgr || !s_ctf.attrMgr || start == end)
            return;
        ITfProperty *prop = nullptr;
        if (FAILED(context->GetProperty(kPropAttribute, &prop)) || !prop)
            return;
        IEnumTfRanges *ranges = nullptr;
        // No range is given, so the property's ranges over the whole text are listed, including
        // ones outside the composition.
        if (SUCCEEDED(prop->EnumRanges(cookie, &ranges, nullptr)) && ranges) {
            ITfRange *range = nullptr;
            while (ranges->Next(1, &range, nullptr) == S_OK && range) {
                LONG from = 0, length = 0;
                VARIANT var;
                VariantInit(&var);
                if (RangeExtent(range, &from, &length) && SUCCEEDED(prop->GetValue(cookie, range, &var)) &&
                    var.vt == VT_I4) {
                    // Follows the property's atom to its GUID, then to the attribute info and its
                    // bAttr. Values from TF_ATTR_INPUT to TF_ATTR_FIXEDCONVERTED are 0 to 5, the
                    // same numbers as the IME_ATTR values, so a cast suffices. TF_ATTR_OTHER is -1
                    // and keeps IME_ATTR_OTHER, as does any step that fails.
                    uint8_t attr = IME_ATTR_OTHER;
                    GUID guid{};
                    ITfDisplayAttributeInfo *info = nullptr;
                    TF_DISPLAYATTRIBUTE da{};
                    if (SUCCEEDED(s_ctf.categoryMgr->GetGUID(TfGuidAtom(var.lVal), &guid)) &&
                        SUCCEEDED(s_ctf.attrMgr->GetDisplayAttributeInfo(guid, &info, nullptr)) && info &&
                        SUCCEEDED(info->GetAttributeInfo(&da)) && da.bAttr >= TF_ATTR_INPUT &&
                        da.bAttr <= TF_ATTR_FIXEDCONVERTED)
                        attr = uint8_t(da.bAttr);
                    SafeRelease(info);
                    // Cuts the range to the composition before indexing. A range from 3 of length
                    // 6 against a composition of 5 to 8 writes positions 5, 6 and 7, which are
                    // entries 0 to 2.
                    for (LONG i = std::max(from, start); i < std::min(from + length, end); ++i)
                        m_charAttrs[size_t(i - start)] = attr;
                }
                VariantClear(&var);
                SafeRelease(range);
            }
            ranges->Release();
        }
        prop->Release();
    }

    // Starts at 1: that reference belongs to whoever created the store, here s_ctf.store.
    LONG m_refs = 1;
    HWND m_window;
    ITextStoreACPSink *m_sink = nullptr;
    ITextStoreACPServices *m_services = nullptr;
    DWORD m_mask = 0;
    // The read and write bits granted at the moment, 0 when the store is free.
    DWORD m_lock = 0;
    bool m_queuedWrite = false;
    std::u16string m_text;
    LONG m_selStart = 0, m_selEnd = 0, m_cursor = 0;
    BOOL m_interim = FALSE;
    RECT m_rect{};
    bool m_composing = false;
    LONG m_compStart = 0, m_compEnd = 0;
    std::u16string m_compText;
    // Indexed from the start of the composition, not of the text; rebuilt in each PostComposition.
    std::vector<uint8_t> m_charAttrs;
    bool m_layoutChanged = false;
    Attr m_attrs[3]{};
    VARIANT m_defaults[3]{};
};

// ---- sinks ---------------------------------------------------------------------------------

template <class I>
class CtfSink : public I {
public:
    // Each sink has one interface besides IUnknown, so a single pointer answers both and no choice
    // of base is needed.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (!out)
            return E_INVALIDARG;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(I))) {
            *out = static_cast<I *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG refs = InterlockedDecrement(&m_refs);
        if (!refs)
            delete this;
        return ULONG(refs);
    }

protected:
    // Protected so that a sink is deleted through Release and not directly while the framework may
    // still hold a reference.
    virtual ~CtfSink() = default;

private:
    // The initial reference is the one the pointer in s_ctf owns; the framework adds its own when
    // the sink is advised.
    LONG m_refs = 1;
};

// The element comes back with a reference the caller has to release, or as null when the id is no
// longer known.
ITfUIElement *GetElement(DWORD id) {
    auto *mgr = QueryAs<ITfUIElementMgr>(s_ctf.threadMgr);
    if (!mgr)
        return nullptr;
    ITfUIElement *element = nullptr;
    if (FAILED(mgr->GetUIElement(id, &element)))
        element = nullptr;
    mgr->Release();
    return element;
}

// Takes ownership of the string and frees it, so callers must not use or free it afterwards. Null
// gives an empty result, and SysFreeString accepts null.
std::u16string FromBstr(BSTR text) {
    std::u16string out;
    if (text)
        out.assign(reinterpret_cast<const char16_t *>(text), SysStringLen(text));
    SysFreeString(text);
    return out;
}

uint32_t CandidateLayoutFlag(ITfUIElement *element) {
    LANGID lang = s_ctf.language;
    if (!lang)
        return 0;
    if (PRIMARYLANGID(lang) == LANG_JAPANESE)
        return 1;
    if (PRIMARYLANGID(lang) != LANG_CHINESE)
        return 0;
    // This range is the languages whose sublanguage number is 2. With Chinese as the primary
    // language, 0x0804 falls inside and the element's GUID decides, while 0x0404 and 0x0C04 fall
    // outside and give 1.
    if (lang >= 0x0800 && lang <= 0x0BFF) {
        GUID guid{};
        return SUCCEEDED(element->GetGUID(&guid)) && IsEqualGUID(guid, kChsHorizontalElement) ? 0 : 1;
    }
    return 1;
}

// Pages of 9 candidates, or of 10 when the input method's own pages hold 10 or more.
void RebuildPages(ITfCandidateListUIElement *list) {
    UINT count = 0, pages = 0;
    // With a null buffer the call reports just the number of pages; the second call fills a list
    // of that size.
    if (FAILED(list->GetCount(&count)) || FAILED(list->GetPageIndex(nullptr, 0, &pages)))
        return;
    std::vector<UINT> index(pages);
    if (pages && FAILED(list->GetPageIndex(index.data(), pages, &pages)))
        return;
    UINT size = 9;
    // The last page has no successor, so the total count closes it. Starts of 0, 10, 20 with 25
    // candidates have gaps of 10, 10 and 5, which makes the size 10; starts of 0, 9, 18 leave it
    // at 9.
    for (UINT i = 0; i < pages && i < index.size(); ++i) {
        UINT next = i + 1 < pages ? index[i + 1] : count;
        // The first test keeps the unsigned subtraction from wrapping round when the starts are
        // not rising.
        if (next > index[i] && next - index[i] >= 10)
            size = 10;
    }
    std::vector<UINT> rebuilt;
    // The second condition gives an empty list one page starting at 0, so at least one start is
    // passed on.
    for (UINT at = 0; at < count || rebuilt.empty(); at += size)
        rebuilt.push_back(at);
    list->SetPageIndex(rebuilt.data(), UINT(rebuilt.size()));
}

void PostCandidates(ITfCandidateListUIElement *list) {
    DWORD flags = 0;
    list->GetUpdatedFlags(&flags);
    // Has to come before the page and index are read below, as they must describe the rebuilt
    // pages.
    if (flags & CTF_CLUIE_PAGEINDEX)
        RebuildPages(list);
    UINT count = 0, selection = 0, page = 0, pages = 0;
    if (FAILED(list->GetCount(&count)))
        return;
    // -1 stands for no selection, when the list cannot name one.
    int32_t selected = SUCCEEDED(list->GetSelection(&selection)) ? int32_t(selection) : -1;
    list->GetCurrentPage(&page);
    list->GetPageIndex(nullptr, 0, &pages);
    // Never smaller than one entry, so there is a valid buffer even when the list reports no
    // pages.
    std::vector<UINT> index(pages ? pages : 1, 0);
    if (pages && FAILED(list->GetPageIndex(index.data(), pages, &pages)))
        pages = 0;
    // With 25 candidates and page starts 0, 9, 18, page 1 covers 9 to 18, and page 2 covers 18 to
    // 25, with the count as its end. Without usable pages the range starts at 0.
    UINT first = page < pages ? index[page] : 0;
    UINT last = page + 1 < pages ? index[page + 1] : count;
    // The limit of 10 matches the strings array below and holds even if the list kept larger pages
    // of its own.
    last = std::min({last, count, first + 10});
    std::u16string strings[10];
    uint32_t n = 0;
    for (UINT i = first; i < last; ++i) {
        BSTR text = nullptr;
        if (SUCCEEDED(list->GetString(i, &text)))
            strings[n++] = FromBstr(text);
    }
    bool first_update = s_ctf.firstUpdate;
    s_ctf.firstUpdate = false;
    Post(first_update ? OS_MSG_IME_CANDIDATES_CHANGE : OS_MSG_IME_CANDIDATES_OPEN,
         ImeMakeCandidateEvent(first_update ? OS_INPUT_IME_CANDIDATES_CHANGE : OS_INPUT_IME_CANDIDATES_OPEN,
                               s_ctf.layoutFlag1, count, s_ctf.layoutFlag2, selected, first, std::max(9u, n),
                               strings, n));
}

// Runs onList or onReading on the element of this id, as it is a candidate
// list or a reading window; nothing while the game's input is inactive.
template <class OnList, class OnReading>
void CtfForElement(DWORD id, OnList onList, OnReading onReading) {
    if (s_ctf.inactive)
        return;
    ITfUIElement *element = GetElement(id);
    if (!element)
        return;
    // An element offering both interfaces is treated as a list, since that is asked for first; one
    // offering neither is left alone.
    if (auto *list = QueryAs<ITfCandidateListUIElement>(element)) {
        onList(element, list);
        list->Release();
    } else if (auto *reading = QueryAs<ITfReadingInformationUIElement>(element)) {
        onReading(reading);
        reading->Release();
    }
    element->Release();
}

// Takes over the drawing of candidate lists and reading windows. Begin decides who draws, Update
// sends the contents, and End reports the closing.
class CtfUIElementSink final : public CtfSink<ITfUIElementSink> {
public:
    HRESULT STDMETHODCALLTYPE BeginUIElement(DWORD id, WINBOOL *show) override {
        if (!show)
            return E_INVALIDARG;
        *show = TRUE;
        // The default of TRUE lets the text service draw its own window. Just the two kinds the
        // events can carry are answered with FALSE, and none while input is inactive, because
        // CtfForElement then runs neither callback.
        CtfForElement(
            id,
            [show, id](ITfUIElement *element, ITfCandidateListUIElement *) {
                *show = FALSE;
                ++s_ctf.openLists;
                s_ctf.listElement = id;
                s_ctf.firstUpdate = true;
                s_ctf.layoutFlag1 = CandidateLayoutFlag(element);
            },
            [show](ITfReadingInformationUIElement *) { *show = FALSE; });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UpdateUIElement(DWORD id) override {
        CtfForElement(
            id, [](ITfUIElement *, ITfCandidateListUIElement *list) { PostCandidates(list); },
            [](ITfReadingInformationUIElement *reading) {
                // FromBstr frees the string. When GetString fails, an empty reading is sent all
                // the same.
                BSTR text = nullptr;
                std::u16string string = SUCCEEDED(reading->GetString(&text)) ? FromBstr(text) : std::u16string();
                BOOL vertical = FALSE;
                reading->IsVerticalOrderPreferred(&vertical);
                UINT error = 0;
                int32_t errorIndex = SUCCEEDED(reading->GetErrorIndex(&error)) ? int32_t(error) : -1;
                Post(OS_MSG_IME_READING,
                     ImeMakeReadingEvent(string.c_str(), uint32_t(string.size()), !vertical, errorIndex));
            });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EndUIElement(DWORD id) override {
        CtfForElement(
            id,
            [](ITfUIElement *, ITfCandidateListUIElement *list) {
                // Several lists can be open at once, and only the end of the last one sends the
                // close event: with two open, the first end leaves 1 and stays quiet, the second
                // reaches 0. The first test stops the count from wrapping when a list ends that
                // was never counted.
                if (s_ctf.openLists && !--s_ctf.openLists) {
                    list->Show(FALSE);
                    OsInputEvent e{};
                    e.type = OS_INPUT_IME_CANDIDATES_CLOSE;
                    Post(OS_MSG_IME_CANDIDATES_CLOSE, e);
                }
            },
            [](ITfReadingInformationUIElement *) {
                OsInputEvent e{};
                e.type = OS_INPUT_IME_READING_CLOSE;
                Post(OS_MSG_IME_READING_CLOSE, e);
            });
        return S_OK;
    }
};

// Follows switches of the keyboard profile. It is advised in CtfInit, before any window is
// attached, so it must cope with the store and the compartment sink not existing yet.
class CtfProfileSink final : public CtfSink<ITfInputProcessorProfileActivationSink> {
public:
    HRESULT STDMETHODCALLTYPE OnActivated(DWORD type, LANGID lang, REFCLSID, REFGUID category, REFGUID profile,
                                          HKL, DWORD flags) override {
        // A switch also reports the profile being left, without the active flag; acting on that
        // would overwrite the new profile's fields.
        if (!(flags & TF_IPSINK_FLAG_ACTIVE) || !IsEqualGUID(category, kTipKeyboard))
            return S_OK;
        s_ctf.language = lang;
        s_ctf.textService = type == TF_PROFILETYPE_INPUTPROCESSOR;
        if (!s_ctf.textService) {
            CtfPostStatus(0);
            return S_OK;
        }
        CtfPostStatus(lang);
        s_ctf.layoutFlag2 = !IsEqualGUID(profile, kPlainProfile);
        AdviseCompartments();
        return S_OK;
    }
};

// Keeps its own reference to the context from a successful Advise until Unadvise. Unadvise must
// run before the last Release, which the destructor asserts.
class CtfTextEditSink final : public CtfSink<ITfTextEditSink> {
public:
    ~CtfTextEditSink() override { ASSERTMSG(!m_context, "m_pic == NULL"); }

    bool Advise(ITfContext *context) {
        ASSERTMSG(!m_context, "!m_pic");
        auto *source = QueryAs<ITfSource>(context);
        if (!source)
            return false;
        HRESULT hr = source->AdviseSink(__uuidof(ITfTextEditSink), static_cast<ITfTextEditSink *>(this), &m_cookie);
        source->Release();
        if (FAILED(hr))
            return false;
        // Stored only after the sink is registered, so Unadvise does nothing when Advise has
        // failed.
        m_context = context;
        m_context->AddRef();
        return true;
    }
    void Unadvise() {
        if (!m_context)
            return;
        if (auto *source = QueryAs<ITfSource>(m_context)) {
            source->UnadviseSink(m_cookie);
            source->Release();
        }
        SafeRelease(m_context);
    }
    // Called when an edit session has finished. The cookie is valid just for the length of this
    // call, so the attributes have to be read here and cannot be fetched later.
    HRESULT STDMETHODCALLTYPE OnEndEdit(ITfContext *context, TfEditCookie cookie, ITfEditRecord *) override {
        if (s_ctf.store && !s_ctf.shuttingDown)
            s_ctf.store->PostComposition(context, cookie);
        return S_OK;
    }

private:
    ITfContext *m_context = nullptr;
    DWORD m_cookie = TF_INVALID_COOKIE;
};

// Succeeds only with a usable pointer, so the calls can be chained with && in CtfInit.
template <class T>
bool Create(const GUID &clsid, T **out) {
    return SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(T),
                                      reinterpret_cast<void **>(out))) &&
           *out;
}

// The flag in the store is cleared first, so that edits the text service makes while finishing are
// reported with composing at 0. Passing null ends all compositions in the context.
void TerminateComposition() {
    if (s_ctf.store)
        s_ctf.store->ClearComposing();
    auto *services = QueryAs<ITfContextOwnerCompositionServices>(s_ctf.context);
    if (services) {
        services->TerminateComposition(nullptr);
        services->Release();
    }
}

}  // namespace

// ---- the layer -------------------------------------------------------------------------------

bool CtfInit() {
    if (s_ctf.initialized)
        return true;
    s_ctf = CtfLayer{};
    HRESULT hr = CoInitialize(nullptr);
    // S_FALSE, for a thread that already has COM running, counts as success and needs its
    // CoUninitialize too; a thread set to another threading model fails here and must not be
    // uninitialized.
    if (FAILED(hr))
        return false;
    s_ctf.comStarted = true;
    // Stops at the first failure. Whatever was created up to then sits in s_ctf, where CtfShutdown
    // finds and releases it.
    bool ok = Create(kClsidThreadMgr, &s_ctf.threadMgr) && (s_ctf.keyMgr = QueryAs<ITfKeystrokeMgr>(s_ctf.threadMgr)) &&
              (s_ctf.pump = QueryAs<ITfMessagePump>(s_ctf.threadMgr)) &&
              Create(kClsidCategoryMgr, &s_ctf.categoryMgr) && Create(kClsidDisplayAttrMgr, &s_ctf.attrMgr) &&
              Create(kClsidProfiles, &s_ctf.profileMgr) &&
              SUCCEEDED(s_ctf.threadMgr->CreateDocumentMgr(&s_ctf.emptyDoc)) &&
              SUCCEEDED(s_ctf.threadMgr->CreateDocumentMgr(&s_ctf.gameDoc));
    if (ok) {
        s_ctf.uiSink = new CtfUIElementSink;
        auto *source = QueryAs<ITfSource>(s_ctf.threadMgr);
        ok = source && SUCCEEDED(source->AdviseSink(__uuidof(ITfUIElementSink),
                                                    static_cast<ITfUIElementSink *>(s_ctf.uiSink), &s_ctf.uiCookie));
        SafeRelease(source);
    }
    if (ok) {
        s_ctf.profileSink = new CtfProfileSink;
        auto *source = QueryAs<ITfSource>(s_ctf.profileMgr);
        ok = source && SUCCEEDED(source->AdviseSink(
                           __uuidof(ITfInputProcessorProfileActivationSink),
                           static_cast<ITfInputProcessorProfileActivationSink *>(s_ctf.profileSink),
                           &s_ctf.profileCookie));
        SafeRelease(source);
    }
    // Set even when a step has failed, because CtfShutdown returns at once on a layer that is not
    // initialized and would then leave the objects and COM behind.
    s_ctf.initialized = true;
    if (!ok) {
        CtfShutdown();
        return false;
    }
    ReadActiveProfile();
    // A handle of 0x04110411 is below the limit and gives true, 0xE0010411 is not and gives false.
    // A handle sign-extended to 64 bits is larger still and also gives false.
    s_ctf.inUse = uintptr_t(GetKeyboardLayout(0)) < 0xE0000000u;
    return true;
}

bool CtfIsInitialized() {
    return s_ctf.initialized;
}

// Must follow CtfInit. Only one window is served per initialization: once a store exists, further
// calls return at the top. If the activation fails there is no store yet, so the call can be
// repeated.
void CtfAttachWindow(HWND window) {
    if (!s_ctf.initialized || s_ctf.store)
        return;
    s_ctf.window = window;
    auto *ex = QueryAs<ITfThreadMgrEx>(s_ctf.threadMgr);
    HRESULT hr = ex ? ex->ActivateEx(&s_ctf.clientId, CTF_TMAE_UIELEMENTENABLEDONLY) : E_NOINTERFACE;
    SafeRelease(ex);
    if (FAILED(hr))
        return;
    s_ctf.activated = true;
    s_ctf.store = new CtfTextStore(window);
    // The store is handed over as the context's owner, and the context must be pushed on gameDoc
    // before focusing that document lets the text service reach the text.
    if (FAILED(s_ctf.gameDoc->CreateContext(s_ctf.clientId, 0, static_cast<ITextStoreACP *>(s_ctf.store),
                                            &s_ctf.context, &s_ctf.contextCookie)) ||
        FAILED(s_ctf.gameDoc->Push(s_ctf.context)))
        return;
    // Advised after the context exists, since it is the context that reports the end of edit
    // sessions.
    s_ctf.editSink = new CtfTextEditSink;
    s_ctf.editSink->Advise(s_ctf.context);
    s_ctf.compartments = new CtfCompartmentSink(OnCompartmentChange, nullptr);
    AdviseCompartments();
}

// Undoes CtfAttachWindow and CtfInit in roughly reverse order and also cleans up after an
// initialization that failed halfway, hence the test before each step.
void CtfShutdown() {
    if (!s_ctf.initialized)
        return;
    s_ctf.shuttingDown = true;
    if (s_ctf.editSink) {
        // Drops the sink's reference to the context, which its destructor asserts is gone, and
        // stops OnEndEdit before the store is released.
        s_ctf.editSink->Unadvise();
        SafeRelease(s_ctf.editSink);
    }
    if (s_ctf.gameDoc && s_ctf.context)
        s_ctf.gameDoc->Pop(TF_POPF_ALL);
    SafeRelease(s_ctf.context);
    SafeRelease(s_ctf.store);
    // Takes the focus off the documents before they are released.
    if (s_ctf.threadMgr && s_ctf.activated)
        s_ctf.threadMgr->SetFocus(nullptr);
    SafeRelease(s_ctf.gameDoc);
    SafeRelease(s_ctf.emptyDoc);
    if (s_ctf.compartments) {
        s_ctf.compartments->UnadviseAll();
        SafeRelease(s_ctf.compartments);
    }
    if (s_ctf.profileSink) {
        if (auto *source = QueryAs<ITfSource>(s_ctf.profileMgr)) {
            // The cookie still has its initial value when AdviseSink failed, and then there is
            // nothing to take back.
            if (s_ctf.profileCookie != TF_INVALID_COOKIE)
                source->UnadviseSink(s_ctf.profileCookie);
            source->Release();
        }
        SafeRelease(s_ctf.profileSink);
    }
    if (s_ctf.uiSink) {
        if (auto *source = QueryAs<ITfSource>(s_ctf.threadMgr)) {
            if (s_ctf.uiCookie != TF_INVALID_COOKIE)
                source->UnadviseSink(s_ctf.uiCookie);
            source->Release();
        }
        SafeRelease(s_ctf.uiSink);
    }
    // Pairs with ActivateEx and comes after the sinks are withdrawn, but needs the thread manager,
    // which is therefore released further down.
    if (s_ctf.threadMgr && s_ctf.activated)
        s_ctf.threadMgr->Deactivate();
    SafeRelease(s_ctf.profileMgr);
    SafeRelease(s_ctf.attrMgr);
    SafeRelease(s_ctf.categoryMgr);
    SafeRelease(s_ctf.pump);
    SafeRelease(s_ctf.keyMgr);
    SafeRelease(s_ctf.threadMgr);
    // Last of the COM calls, because interface pointers must not be released after COM is shut
    // down for the thread.
    if (s_ctf.comStarted)
        CoUninitialize();
    s_ctf = CtfLayer{};
}

bool CtfIsInUse() {
    return s_ctf.initialized && s_ctf.inUse;
}

// Returns whether the new layout goes through this layer. If so, the focus is set again on the
// document that matches the enabled state.
bool CtfLayoutChanged(HKL layout) {
    if (!s_ctf.initialized)
        return false;
    s_ctf.inUse = uintptr_t(layout) < 0xE0000000u;
    if (s_ctf.inUse && s_ctf.threadMgr && s_ctf.activated)
        s_ctf.threadMgr->SetFocus(s_ctf.enabled ? s_ctf.gameDoc : s_ctf.emptyDoc);
    return s_ctf.inUse;
}

// Has no effect, and is not remembered, before CtfAttachWindow has activated the thread manager.
void CtfSetEnabled(bool enabled) {
    if (!s_ctf.initialized || !s_ctf.activated)
        return;
    // Set before the status is posted, because CtfPostStatus sends nothing while the layer is
    // disabled.
    s_ctf.enabled = enabled;
    s_ctf.threadMgr->SetFocus(enabled ? s_ctf.gameDoc : s_ctf.emptyDoc);
    if (enabled)
        CtfPostStatus(s_ctf.textService ? s_ctf.language : 0);
}

void CtfSetText(const char16_t *text, unsigned count) {
    if (s_ctf.store)
        s_ctf.store->SetTextFromUi(text, count);
}

void CtfSetSelection(unsigned cursor, unsigned start, unsigned end) {
    if (s_ctf.store)
        s_ctf.store->SetSelectionFromUi(cursor, start, end);
}

void CtfSetTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (s_ctf.store)
        s_ctf.store->SetRect(RECT{left, top, right, bottom});
}

// Does nothing without an open list, as listElement may then be the id of a list that is gone. The
// step is a plain function pointer, so the lambdas cannot capture and the index is passed through
// as an argument.
static void WithListBehavior(void (*step)(ITfCandidateListUIElementBehavior *, uint32_t), uint32_t index) {
    if (!s_ctf.openLists)
        return;
    ITfUIElement *element = GetElement(s_ctf.listElement);
    if (!element)
        return;
    if (auto *behavior = QueryAs<ITfCandidateListUIElementBehavior>(element)) {
        step(behavior, index);
        behavior->Release();
    }
    element->Release();
}

// The index counts from the start of the whole list, not of the page shown. This moves the
// selection; it does not complete the composition.
void CtfCandidateSelect(uint32_t index) {
    WithListBehavior([](ITfCandidateListUIElementBehavior *b, uint32_t i) { b->SetSelection(i); }, index);
}

void CtfCandidateAbort() {
    WithListBehavior([](ITfCandidateListUIElementBehavior *b, uint32_t) { b->Abort(); }, 0);
}

void CtfEndComposition() {
    TerminateComposition();
}

void CtfSetActive(bool active) {
    // The two flags have opposite senses, so unequal means nothing changes: active true with
    // inactive false is already the wanted state, while active false with inactive false goes on.
    if (active != s_ctf.inactive)
        return;
    // Done before the flag changes: when input is being switched off, lists that close because of
    // this still pass CtfForElement, so their close event is sent and the count drops.
    TerminateComposition();
    s_ctf.inactive = !active;
}

// Looks at the queue through the framework's message pump and uses the plain system call when
// there is no pump or it fails. The message stays queued for CtfGetMessage.
BOOL CtfPeekMessage(MSG *message) {
    BOOL result = FALSE;
    if (!s_ctf.pump || FAILED(s_ctf.pump->PeekMessageA(message, nullptr, 0, 0, PM_NOREMOVE, &result)))
        return PeekMessageA(message, nullptr, 0, 0, PM_NOREMOVE);
    return result;
}

BOOL CtfGetMessage(MSG *message, bool *eaten) {
    *eaten = false;
    BOOL result = FALSE;
    if (!s_ctf.pump || FAILED(s_ctf.pump->GetMessageA(message, nullptr, 0, 0, &result)))
        result = GetMessageA(message, nullptr, 0, 0);
    // 0 means WM_QUIT and -1 an error, and neither leaves a key to offer.
    if (result <= 0 || !s_ctf.keyMgr || !s_ctf.activated)
        return result;
    BOOL take = FALSE;
    if (message->message == WM_KEYDOWN) {
        // The test asks whether the text service wants the key, and only then is it delivered.
        // KeyDown overwrites take, so eaten reflects what was done with the key, not what the test
        // announced.
        if (SUCCEEDED(s_ctf.keyMgr->TestKeyDown(message->wParam, message->lParam, &take)) && take)
            s_ctf.keyMgr->KeyDown(message->wParam, message->lParam, &take);
        *eaten = take != FALSE;
    } else if (message->message == WM_KEYUP) {
        if (SUCCEEDED(s_ctf.keyMgr->TestKeyUp(message->wParam, message->lParam, &take)) && take)
            s_ctf.keyMgr->KeyUp(message->wParam, message->lParam, &take);
        *eaten = take != FALSE;
    }
    return result;
}

// Like the getters below, lends the pointer without adding a reference. It is null until the
// object is created and must not be used after CtfShutdown.
ITfThreadMgr *CtfGetThreadMgr() {
    return s_ctf.threadMgr;
}

ITextStoreACP *CtfGetTextStore() {
    return s_ctf.store;
}

ITfContext *CtfGetContext() {
    return s_ctf.context;
}

ITfUIElementSink *CtfGetUIElementSink() {
    return s_ctf.uiSink;
}

ITfInputProcessorProfileActivationSink *CtfGetProfileSink() {
    return s_ctf.profileSink;
}

ITfTextEditSink *CtfGetTextEditSink() {
    return s_ctf.editSink;
}
