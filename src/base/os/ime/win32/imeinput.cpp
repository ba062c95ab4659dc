/*
 * Turns Windows input-method messages into records for the game to draw, and mirrors the edited
 * text and running composition in s_state. ImeInit loads imm32 into a function table, records the
 * keyboard layout and starts Text Services where it can; ImeAttachWindow must follow, and
 * ImeShutdown undoes both. ImeFilterMessage then reads compositions, candidates, readings and
 * status through IMM32 and returns them as events. LanguageChanged keeps the layout, its language
 * and the method's reading functions in step. While CtfIsInUse() holds, message fetching, enabling
 * and commands go to the Text Services layer instead.
 */
#include "base/os/ime/imeinput.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ime/win32/ctf.h"
#include "base/os/osmem.h"

#include <cstring>
#include <string>

namespace {

// What identifies a Chinese input method: its id, version code and whether
// the reading can be read from it.
struct ImeIdentity {
    HKL layout = nullptr;
    bool identified = false;
    uint32_t version = 0;
    uint32_t id = 0;
};

// Exists from ImeInit to ImeShutdown; null means that the input-method layer is not running.
ImeComposition *s_state;
HMODULE s_imm;
ImeImmApi s_loaded;
// Either s_loaded or a table given to ImeSetImmApi. Single entries may be null, so each function
// is tested before it is called.
const ImeImmApi *s_api;
HKL s_layout;
ImeLang s_lang = IME_LANG_NONE;
uint32_t s_layoutFlag1, s_layoutFlag2;
UINT s_codePage = CP_ACP;
HIMC s_savedContext;
HIMC s_gameContext;
bool s_barHidden;
DWORD s_barState;
bool s_candidatesOpen;
bool s_enabled;
// Cache for ImeIdentify, valid while its layout equals s_layout.
ImeIdentity s_identity;

// The active input method's own reading entry points.
using GetReadingStringProc = UINT(WINAPI *)(HIMC, UINT, LPWSTR, PINT, BOOL *, PUINT);
using ShowReadingWindowProc = BOOL(WINAPI *)(HIMC, BOOL);
HMODULE s_imeFile;
GetReadingStringProc s_getReadingString;
ShowReadingWindowProc s_showReadingWindow;

// Needs s_api to be set; entry points that can run before ImeInit or after ImeShutdown test it
// first.
const ImeImmApi &Api() {
    return *s_api;
}

HWND s_window;

// The context to read: the game's own while attached, else the window's.
struct ContextScope {
    explicit ContextScope(HWND window) : window(window) {
        himc = Api().ImmGetContext ? Api().ImmGetContext(window) : nullptr;
    }
    // ImmGetContext has to be paired with ImmReleaseContext, and the destructor does this on every
    // early return of the readers.
    ~ContextScope() {
        if (himc && Api().ImmReleaseContext)
            Api().ImmReleaseContext(window, himc);
    }
    HWND window;
    HIMC himc;
};

}  // namespace

ImeLang ImeLangOfLanguage(LANGID lang) {
    switch (PRIMARYLANGID(lang)) {
    case LANG_KOREAN:
        return IME_LANG_KOR;
    case LANG_JAPANESE:
        return IME_LANG_JPN;
    case LANG_CHINESE:
        // Only these two sublanguages count. Other Chinese ones, such as Hong Kong, give
        // IME_LANG_NONE.
        return SUBLANGID(lang) == SUBLANG_CHINESE_TRADITIONAL ? IME_LANG_CHT
               : SUBLANGID(lang) == SUBLANG_CHINESE_SIMPLIFIED ? IME_LANG_CHS
                                                               : IME_LANG_NONE;
    default:
        return IME_LANG_NONE;
    }
}

namespace {

ImeLang LangOfLayout(HKL layout) {
    return ImeLangOfLanguage(LOWORD(reinterpret_cast<uintptr_t>(layout)));
}

// Takes bits 16 to 28 of the layout handle, which drops the top three bits: 0xE0080404 gives
// 0xE008 & 0x1FFF = 8.
uint32_t DeviceNumber(HKL layout) {
    return uint32_t(reinterpret_cast<uintptr_t>(layout) >> 16) & 0x1FFF;
}

// Forgets the previous input method's reading entry points and looks them
// up in the active one's file.
void LoadReadingEntries(HKL layout) {
    // Both pointers lead into the library that is freed below, so they are cleared first. They
    // stay null for a method without these exports, and ImeReadReading then reports no reading.
    s_getReadingString = nullptr;
    s_showReadingWindow = nullptr;
    char file[MAX_PATH] = {};
    if (!Api().ImmGetIMEFileNameA || !Api().ImmGetIMEFileNameA(layout, file, MAX_PATH)) {
        if (s_imeFile)
            FreeLibrary(s_imeFile);
        s_imeFile = nullptr;
        return;
    }
    if (s_imeFile)
        FreeLibrary(s_imeFile);
    s_imeFile = LoadLibraryA(file);
    if (!s_imeFile)
        return;
    s_getReadingString = reinterpret_cast<GetReadingStringProc>(
        reinterpret_cast<void *>(GetProcAddress(s_imeFile, "GetReadingString")));
    s_showReadingWindow = reinterpret_cast<ShowReadingWindowProc>(
        reinterpret_cast<void *>(GetProcAddress(s_imeFile, "ShowReadingWindow")));
}

// The file version of an input method as major << 24 | minor << 16.
uint32_t FileVersion(const char *file) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(file, &handle);
    // A missing or oversized version resource yields 0, which matches no known version once the
    // language is added.
    if (!size || size > 8192)
        return 0;
    char info[8192];
    if (!GetFileVersionInfoA(file, 0, size, info))
        return 0;
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(info, "\\", reinterpret_cast<void **>(&fixed), &len) || !fixed)
        return 0;
    return (HIWORD(fixed->dwFileVersionMS) << 24) | (LOWORD(fixed->dwFileVersionMS) << 16);
}

// Works out the identity of the current layout once and caches it. The answer depends on
// s_getReadingString, so LoadReadingEntries must have run for this layout first.
const ImeIdentity &ImeIdentify() {
    HKL layout = s_layout;
    if (s_identity.layout == layout)
        return s_identity;
    s_identity = ImeIdentity{};
    s_identity.layout = layout;
    LANGID lang = LOWORD(reinterpret_cast<uintptr_t>(layout));
    // Only Taiwan and mainland Chinese layouts are examined. For others the id and version stay 0
    // and identified stays false, and that result is cached too.
    if (lang != 0x0404 && lang != 0x0804)
        return s_identity;
    s_identity.id = DeviceNumber(layout);
    char file[MAX_PATH] = {};
    if (Api().ImmGetIMEFileNameA)
        Api().ImmGetIMEFileNameA(layout, file, MAX_PATH);
    // Device numbers up to 5 are kept as they are. Higher ones may be replaced by a fixed id
    // according to the file name.
    if (s_identity.id > 5) {
        static const struct { const char *name; uint32_t id; } kNamed[] = {
            {"winabc.ime", 16}, {"chenhu4.ime", 32}, {"pyjj4.ime", 33}, {"unispim.ime", 34}, {"unispim5.ime", 34}};
        // Only the first five characters are compared, ignoring case, so "unispim.ime" and
        // "unispim5.ime" both match on "unisp" and get 34.
        for (const auto &n : kNamed)
            if (_strnicmp(file, n.name, 5) == 0) {
                s_identity.id = n.id;
                break;
            }
    }
    // Without its own GetReadingString a method must be one of these files; otherwise it stays
    // unidentified with version 0.
    if (!s_getReadingString) {
        static const char *const kKnown[] = {"TINTLGNT.IME", "CINTLGNT.IME", "MSTCIPHA.IME",
                                             "PINTLGNT.IME", "MSSCIPYA.IME", "IMSC40W.IME"};
        bool known = false;
        for (const char *k : kKnown)
            known = known || _stricmp(file, k) == 0;
        if (!known)
            return s_identity;
    }
    // The version fills the upper half and the language the lower: file version 5.2 on a 0x0404
    // layout gives 0x05020000 | 0x0404 = 0x05020404, the form used in the version lists.
    s_identity.version = FileVersion(file) | lang;
    // Having the export is enough to be identified; the version list decides only for methods
    // without it.
    if (s_getReadingString) {
        s_identity.identified = true;
        return s_identity;
    }
    static const uint32_t kVersions[] = {0x04020404, 0x04030404, 0x04040404, 0x05000404, 0x05010404, 0x05020404,
                                         0x06000404, 0x04010804, 0x04020804, 0x05030804, 0x06000804};
    for (uint32_t v : kVersions)
        s_identity.identified = s_identity.identified || v == s_identity.version;
    return s_identity;
}

// Brings all state that depends on the layout up to date. A repeated layout returns at once, so
// ImeInit clears s_layout to force a full pass.
void LanguageChanged(HKL layout) {
    if (layout == s_layout)
        return;
    // Stored before the rest because ImeIdentify reads s_layout instead of taking a parameter.
    s_layout = layout;
    ImeLang lang = LangOfLayout(layout);
    s_lang = lang;
    // A language outside these four leaves the flag at its previous value.
    if (lang == IME_LANG_CHT || lang == IME_LANG_CHS || lang == IME_LANG_JPN)
        s_layoutFlag1 = 1;
    else if (lang == IME_LANG_KOR)
        s_layoutFlag1 = 0;
    s_layoutFlag2 = 1;
    if (lang == IME_LANG_CHT)
        s_layoutFlag2 = DeviceNumber(layout) != 6;
    char cp[8] = {};
    GetLocaleInfoA(MAKELCID(LOWORD(reinterpret_cast<uintptr_t>(layout)), SORT_DEFAULT), LOCALE_IDEFAULTANSICODEPAGE,
                   cp, sizeof(cp));
    s_codePage = UINT(atoi(cp));
    // Has to come before ImeIdentify, which counts a method with a GetReadingString export as
    // identified.
    LoadReadingEntries(layout);
    if (lang == IME_LANG_CHS && ImeIdentify().identified)
        s_layoutFlag1 = 0;
}

// ---- records ----------------------------------------------------------------------

OsInputEvent StatusEvent(HWND window) {
    // Starts as "off" (value 0) with the language filled in, and is returned in that form when
    // there is no context or the method is closed.
    OsInputEvent e{};
    e.type = OS_INPUT_IME_STATUS;
    e.flag = s_lang;
    ContextScope ctx(window);
    if (!ctx.himc || !Api().ImmGetOpenStatus)
        return e;
    DWORD conversion = 0, sentence = 0;
    if (Api().ImmGetConversionStatus)
        Api().ImmGetConversionStatus(ctx.himc, &conversion, &sentence);
    bool on = Api().ImmGetOpenStatus(ctx.himc);
    // For Korean and Chinese an open method that is set to alphanumeric input is reported as off.
    // Japanese depends on the open status alone.
    if ((s_lang == IME_LANG_KOR || s_lang == IME_LANG_CHT || s_lang == IME_LANG_CHS) &&
        !(conversion & IME_CMODE_NATIVE))
        on = false;
    if (!on)
        return e;
    uint32_t mode = 0;
    if (s_lang == IME_LANG_CHT) {
        uint32_t n = DeviceNumber(s_layout);
        // Numbers 1 to 9 pass through, 31 becomes 10 and 32 becomes 11; the rest show as 0.
        mode = n >= 1 && n <= 9 ? n : n == 31 ? 10 : n == 32 ? 11 : 0;
    } else if (s_lang == IME_LANG_CHS) {
        uint32_t id = ImeIdentify().id;
        // Uses the id after the file name lookup, so a method matched as "winabc.ime" has id 16
        // and gets mode 4.
        mode = id >= 1 && id <= 5 ? id : id == 14 ? 6 : id == 16 ? 4 : id == 33 ? 7 : id == 34 ? 8 : 0;
    }
    // The low half says "on" and the high half holds the mode: mode 4 gives 1 + 0x40000 = 0x40001.
    e.value = 1 + (mode << 16);
    return e;
}

// Reads one string of the composition, at most 255 characters. The caller must have checked that
// ImmGetCompositionStringW is present.
std::u16string CompositionString(HIMC himc, DWORD index) {
    char16_t buf[256] = {};
    LONG bytes = Api().ImmGetCompositionStringW(himc, index, buf, 510);
    // The call returns a length in bytes, or a negative error code; both an error and an empty
    // string give an empty result.
    if (bytes <= 0)
        return {};
    return std::u16string(buf, size_t(bytes > 510 ? 510 : bytes) / 2);
}

OsInputEvent ReadingEvent(const std::u16string &reading, bool horizontal, int32_t errorPos) {
    return ImeMakeReadingEvent(reading.data(), uint32_t(reading.size()), horizontal, errorPos);
}

// WM_IME_COMPOSITION: the result and the composition string into the
// mirrored text. Returns whether a reading record replaces the composition.
bool ImeReadComposition(HWND window, LPARAM flags, OsInputEvent *reading) {
    ImeComposition *s = s_state;
    ContextScope ctx(window);
    if (!ctx.himc || !Api().ImmGetCompositionStringW)
        return false;
    // One message can carry both a result and a new composition. The result is committed first, so
    // that the new composition starts behind it.
    if (flags & GCS_RESULTSTR) {
        std::u16string result = CompositionString(ctx.himc, GCS_RESULTSTR);
        ImeReplaceComposition(s, result);
        // Start, end and cursor all move behind the committed text: a start of 3 and a
        // two-character result put all three at 5.
        s->compStart += uint32_t(result.size());
        s->compEnd = s->compStart;
        s->cursor = s->compStart;
        s->composing = 0;
        s->runCount = 0;
    }
    if (!(flags & GCS_COMPSTR))
        return false;
    std::u16string comp = CompositionString(ctx.himc, GCS_COMPSTR);
    if (s_lang == IME_LANG_CHT && !ImeIdentify().identified) {
        // The reading of an unknown traditional-Chinese method arrives as its
        // composition string.
        *reading = ReadingEvent(comp, true, -1);
        return true;
    }
    ImeReplaceComposition(s, comp);
    s->compEnd = s->compStart + uint32_t(comp.size());
    LONG cursor = Api().ImmGetCompositionStringW(ctx.himc, GCS_CURSORPOS, nullptr, 0);
    // An error code counts as position 0, and a position past the end is held at the end, so the
    // cursor stays within the composition.
    s->cursor = s->compStart + uint32_t(cursor < 0 ? 0 : cursor > LONG(comp.size()) ? LONG(comp.size()) : cursor);
    s->korean = s_lang == IME_LANG_KOR;
    s->composing = 1;
    s->runCount = 0;
    // Only Japanese is split into clauses with attributes; for other languages runCount stays 0.
    if (s_lang == IME_LANG_JPN && !comp.empty()) {
        uint8_t attrs[256] = {};
        LONG attrBytes = Api().ImmGetCompositionStringW(ctx.himc, GCS_COMPATTR, attrs, sizeof(attrs));
        uint32_t clauses[64] = {};
        LONG clauseBytes = Api().ImmGetCompositionStringW(ctx.himc, GCS_COMPCLAUSE, clauses, sizeof(clauses));
        // The clause data lists boundaries, one more than there are clauses. With compStart 10,
        // the values 0, 2, 5 give the runs 10 to 12 and 12 to 15.
        uint32_t count = clauseBytes > 0 ? uint32_t(clauseBytes) / 4 : 0;
        for (uint32_t i = 0; i + 1 < count && s->runCount < IME_MAX_RUNS; ++i) {
            uint32_t from = clauses[i], to = clauses[i + 1];
            // Skips empty or reversed clauses and those reaching past the text, which
            // CompositionString may have cut short.
            if (from >= to || to > comp.size())
                continue;
            // The attribute of a clause's first character stands for the whole clause; where none
            // was returned it counts as plain input.
            uint32_t attr = attrBytes > LONG(from) ? uint32_t(attrs[from]) : uint32_t(IME_ATTR_INPUT);
            s->runs[s->runCount++] = {s->compStart + from, s->compStart + to, attr <= 5 ? attr : IME_ATTR_OTHER};
        }
    }
    return false;
}

// Removes the unfinished text by replacing it with an empty string, then closes the range at its
// start.
void EndComposition() {
    ImeComposition *s = s_state;
    ImeReplaceComposition(s, std::u16string());
    s->compEnd = s->compStart;
    s->cursor = 0;
    s->composing = 0;
    s->korean = 0;
    s->runCount = 0;
}

// The candidate page as the interface draws it.
OsInputEvent ImeReadCandidates(HWND window, bool open) {
    // On failure the functions below return an empty event, which ImeFilterMessage drops. On
    // success only the type set here is used, and ImeMakeCandidateEvent builds the record.
    OsInputEvent e{};
    e.type = open ? OS_INPUT_IME_CANDIDATES_OPEN : OS_INPUT_IME_CANDIDATES_CHANGE;
    ContextScope ctx(window);
    if (!ctx.himc || !Api().ImmGetCandidateListW)
        return OsInputEvent{};
    // The first call only asks for the size; the second must return the same size, or the list
    // changed in between and is given up.
    DWORD bytes = Api().ImmGetCandidateListW(ctx.himc, 0, nullptr, 0);
    if (bytes < sizeof(CANDIDATELIST))
        return OsInputEvent{};
    auto *list = static_cast<CANDIDATELIST *>(MEMALLOCZ(bytes));
    if (Api().ImmGetCandidateListW(ctx.himc, 0, list, bytes) != bytes || list->dwCount > (bytes / sizeof(DWORD))) {
        MemFree(list);
        return OsInputEvent{};
    }
    const auto *base = reinterpret_cast<const uint8_t *>(list);
    // Puts characters together from single bytes, since an offset need not be aligned. It stops at
    // a null or at the end of the block.
    auto candidate = [&](uint32_t i) -> std::u16string {
        DWORD offset = list->dwOffset[i];
        std::u16string text;
        for (DWORD at = offset; at + 1 < bytes; at += 2) {
            char16_t c = char16_t(base[at] | base[at + 1] << 8);
            if (!c)
                break;
            text += c;
        }
        return text;
    };
    uint32_t count = list->dwCount, selection = list->dwSelection;
    uint32_t pageStart, pageSize;
    const ImeIdentity &id = ImeIdentify();
    if (s_lang == IME_LANG_CHS && (id.identified || id.id == 4)) {
        // Pages by accumulated length: a page ends before the candidate
        // that takes the running length past 9 characters.
        pageStart = 0;
        // Walks from the first candidate because page borders depend on all lengths before them.
        // With lengths 4, 4, 3, 5 the third would make 11, so pages start at 0 and 2; selection 0
        // shows items 0 and 1, selection 2 shows items 2 and 3.
        uint32_t start = 0, length = 0, stop = count;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t len = uint32_t(candidate(i).size());
            // The test i > start lets a candidate longer than 9 characters have a page to itself
            // instead of producing an empty page.
            if (i > start && length + len > 9) {
                // Once past the selection, the page holding it is complete; before that, a new
                // page starts here.
                if (i > selection) {
                    stop = i;
                    break;
                }
                start = i;
                length = 0;
            }
            length += len;
        }
        pageStart = start;
        pageSize = stop - start;
    } else {
        pageSize = list->dwPageSize > 9 ? 10 : list->dwPageSize;
        pageStart = list->dwPageStart;
        // Japanese pages are derived from the selection: with 9 per page, selection 13 gives 13 -
        // 13 % 9 = 9. A page size of 0 is excluded because of the division.
        if (s_lang == IME_LANG_JPN && selection != pageStart && pageSize)
            pageStart = selection - selection % pageSize;
    }
    int32_t selected = int32_t(selection);
    // -1 means that no candidate is marked, which applies to Korean and to Chinese methods that
    // are not identified.
    if (s_lang == IME_LANG_KOR || ((s_lang == IME_LANG_CHT || s_lang == IME_LANG_CHS) && !id.identified))
        selected = -1;

    std::u16string page[10];
    uint32_t strings = 0;
    // Bounded by the list, the page size and the ten slots of the array; the strings are copied
    // out before the list is freed.
    for (uint32_t i = pageStart; i < count && strings < pageSize && strings < 10; ++i)
        page[strings++] = candidate(i);
    MemFree(list);
    return ImeMakeCandidateEvent(e.type, s_layoutFlag1, count, s_layoutFlag2, selected, pageStart, pageSize, page,
                                 strings);
}

// The reading string through the input method's own GetReadingString.
bool ImeReadReading(HWND window, OsInputEvent *out) {
    if (!s_getReadingString)
        return false;
    ContextScope ctx(window);
    if (!ctx.himc)
        return false;
    INT error = -1;
    BOOL vertical = FALSE;
    UINT maxLen = 0;
    // Called with no buffer to learn the length, then again to fill a string of that size.
    UINT chars = s_getReadingString(ctx.himc, 0, nullptr, &error, &vertical, &maxLen);
    std::u16string reading(chars, u'\0');
    if (chars)
        chars = s_getReadingString(ctx.himc, chars, reinterpret_cast<LPWSTR>(reading.data()), &error, &vertical,
                                   &maxLen);
    // The second call may report a different length, so the string is cut to what was returned and
    // never grown.
    reading.resize(std::min<size_t>(chars, reading.size()));
    *out = ReadingEvent(reading, !vertical, error);
    // An empty reading also counts as success, so a record with 0 characters is sent.
    return true;
}

bool IsVersion4(uint32_t v) {
    return v == 0x04010404 || v == 0x04020404 || v == 0x04030404 || v == 0x04040404 || v == 0x04020804;
}

bool IsVersion5Or6(uint32_t v) {
    return v == 0x05000404 || v == 0x05010404 || v == 0x05020404 || v == 0x06000404 || v == 0x05030804 ||
           v == 0x06000804;
}

}  // namespace

// ---- records shared with the Text Services layer ------------------------------------

OsInputEvent ImeMakeReadingEvent(const char16_t *reading, uint32_t chars, bool horizontal, int32_t errorPos) {
    // A 16-byte header followed by a four-byte slot for each character: two characters take 16 + 2
    // * 4 = 24 bytes. The block belongs to whoever receives the event and is released with
    // MemFree.
    auto *block = static_cast<uint8_t *>(MEMALLOCZ(16 + chars * 4));
    ImePutU32(block, horizontal ? 1 : 0);
    ImePutU32(block + 4, chars);
    // An error position of -1 is stored as 0xFFFFFFFF.
    ImePutU32(block + 8, uint32_t(errorPos));
    ImePutU32(block + 12, chars * 4);
    for (uint32_t i = 0; i < chars; ++i)
        ImePutText(block + 16 + 4 * i, &reading[i], 1);
    OsInputEvent e{};
    e.type = OS_INPUT_IME_READING;
    e.data = block;
    return e;
}

OsInputEvent ImeMakeCandidateEvent(uint32_t type, uint32_t layoutFlag1, uint32_t count, uint32_t layoutFlag2,
                                   int32_t selected, uint32_t pageStart, uint32_t pageSize,
                                   const std::u16string *page, uint32_t pageCount) {
    // The block has a fixed size with the header in front and the strings packed behind it, each
    // ending in a null. Ownership passes on with the event.
    auto *block = static_cast<uint8_t *>(MEMALLOCZ(IME_CANDIDATE_BLOCK_BYTES));
    uint32_t strings = 0, textBytes = 0;
    uint8_t *text = block + IME_CANDIDATE_HEADER_BYTES;
    const uint32_t room = IME_CANDIDATE_BLOCK_BYTES - IME_CANDIDATE_HEADER_BYTES;
    for (uint32_t i = 0; i < pageCount && strings < 10; ++i) {
        // Characters of code 32 or less are not drawn.
        std::u16string shown;
        for (char16_t c : page[i])
            if (c > 32 && shown.size() < 255)
                shown += c;
        // Includes the null, so "ab" takes (2 + 1) * 2 = 6 bytes. The first string that does not
        // fit ends the page, and later ones are not tried.
        uint32_t need = uint32_t(shown.size() + 1) * 2;
        if (textBytes + need > room)
            break;
        ImePutText(text + textBytes, shown.c_str(), shown.size() + 1);
        textBytes += need;
        ++strings;
    }
    // Written last because the number of strings and bytes is known only after packing; strings
    // may be lower than pageCount.
    uint32_t header[8] = {layoutFlag1, count, layoutFlag2, uint32_t(selected), pageStart, pageSize, strings,
                          textBytes};
    for (unsigned i = 0; i < 8; ++i)
        ImePutU32(block + 4 * i, header[i]);
    OsInputEvent e{};
    e.type = type;
    e.data = block;
    return e;
}

// ---- set-up ---------------------------------------------------------------------------

const ImeImmApi *ImeGetImmApi() {
    return s_api;
}

// Null selects the table loaded from imm32. The identity is cleared because the new table may
// report another file for the same layout.
void ImeSetImmApi(const ImeImmApi *api) {
    s_api = api ? api : &s_loaded;
    s_identity = ImeIdentity{};
}

static void ImeLoadImm() {
    // Repeated ImeInit calls keep the loaded library and its table.
    if (s_imm)
        return;
    s_imm = LoadLibraryA("imm32.dll");
    // Cleared first, so that without imm32 every entry is null and the checks before each call
    // turn the feature off.
    s_loaded = ImeImmApi{};
    if (!s_imm)
        return;
#define IME_IMM_LOAD(ret, name, args) \
    s_loaded.name = reinterpret_cast<ret(WINAPI *) args>(reinterpret_cast<void *>(GetProcAddress(s_imm, #name)));
    IME_IMM_FUNCS(IME_IMM_LOAD)
#undef IME_IMM_LOAD
    // The game draws every input-method window itself.
    if (s_loaded.ImmDisableTextFrameService)
        s_loaded.ImmDisableTextFrameService(DWORD(-1));
    if (s_loaded.CtfImmHideToolbarWnd) {
        // The toolbar is hidden to learn its state. Bit 0 of the result decides whether it stays
        // hidden; if not, it is put back at once.
        s_barState = s_loaded.CtfImmHideToolbarWnd();
        s_barHidden = (s_barState & 1) != 0;
        if (!s_barHidden && s_loaded.CtfImmRestoreToolbarWnd)
            s_loaded.CtfImmRestoreToolbarWnd(s_barState);
    }
}

void ImeInit() {
    ImeLoadImm();
    // A table set earlier through ImeSetImmApi is kept. s_api has to be valid before
    // LanguageChanged, which calls through it.
    if (!s_api)
        s_api = &s_loaded;
    // Makes LanguageChanged treat the current layout as new, even on a second ImeInit.
    s_layout = nullptr;
    s_identity = ImeIdentity{};
    LanguageChanged(GetKeyboardLayout(0));
    delete s_state;
    s_state = new ImeComposition;
    // Text Services where the system has them (Windows 6.0 and later);
    // IMM32 stays in charge when they cannot be started.
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    using GetVersionProc = LONG(WINAPI *)(OSVERSIONINFOW *);
    // RtlGetVersion gives the real system version whatever the program's manifest says, and
    // returns 0 on success.
    auto getVersion = reinterpret_cast<GetVersionProc>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
    if (getVersion && getVersion(&version) == 0 && version.dwMajorVersion >= 6)
        CtfInit();
}

bool ImeIsInitialized() {
    return s_state != nullptr;
}

// Needs ImeInit first. Detaches the window's own context and keeps it for ImeShutdown; the new
// game context is not attached yet, so IMM32 input stays off until ImeSetEnabled turns it on.
void ImeAttachWindow(HWND window) {
    ASSERT(s_state);
    s_window = window;
    CtfAttachWindow(window);
    if (Api().ImmAssociateContext)
        s_savedContext = Api().ImmAssociateContext(window, nullptr);
    if (Api().ImmCreateContext)
        s_gameContext = Api().ImmCreateContext();
    // Text Services work through the window's own context.
    if (CtfIsInUse() && Api().ImmAssociateContext)
        Api().ImmAssociateContext(window, s_savedContext);
}

// The order matters: the window gets its own context back before the game's is destroyed, and the
// toolbar is restored while imm32 is still loaded.
void ImeShutdown(HWND window) {
    CtfShutdown();
    if (s_api && Api().ImmAssociateContext && window)
        Api().ImmAssociateContext(window, s_savedContext);
    if (s_gameContext && s_api && Api().ImmDestroyContext)
        Api().ImmDestroyContext(s_gameContext);
    s_gameContext = nullptr;
    s_savedContext = nullptr;
    s_window = nullptr;
    delete s_state;
    s_state = nullptr;
    if (s_barHidden && s_loaded.CtfImmRestoreToolbarWnd)
        s_loaded.CtfImmRestoreToolbarWnd(s_barState);
    s_barHidden = false;
    if (s_imeFile)
        FreeLibrary(s_imeFile);
    s_imeFile = nullptr;
    s_getReadingString = nullptr;
    s_showReadingWindow = nullptr;
    if (s_imm)
        FreeLibrary(s_imm);
    s_imm = nullptr;
    // The table points into the library just freed, so it is emptied; a null s_api then makes
    // later calls such as ImeFilterMessage return early.
    s_loaded = ImeImmApi{};
    s_api = nullptr;
    s_layout = nullptr;
    s_lang = IME_LANG_NONE;
    s_candidatesOpen = false;
    s_enabled = false;
}

void ImeSetEnabled(HWND window, bool enabled) {
    // Remembered even when Text Services handle input, because a later layout change may hand
    // control to the other side, which then needs the wanted state.
    s_enabled = enabled;
    if (CtfIsInUse()) {
        CtfSetEnabled(enabled);
        return;
    }
    if (s_api && Api().ImmAssociateContext)
        Api().ImmAssociateContext(window, enabled ? s_gameContext : nullptr);
}

// Passes a request from the interface to the input method. It takes no window, so IMM32 is reached
// through the one given to ImeAttachWindow.
void ImeCommand(unsigned command, uint32_t list, uint32_t candidate) {
    if (CtfIsInUse()) {
        if (command == IME_CMD_CLOSE_CANDIDATES)
            CtfCandidateAbort();
        else if (command == IME_CMD_SELECT_CANDIDATE || command == IME_CMD_SELECT_CANDIDATE_PAGE)
            CtfCandidateSelect(candidate);
        else if (command == IME_CMD_CANCEL_COMPOSITION || command == IME_CMD_COMPLETE_COMPOSITION)
            CtfEndComposition();
        return;
    }
    if (!s_api || !Api().ImmNotifyIME)
        return;
    ContextScope ctx(s_window);
    if (!ctx.himc)
        return;
    switch (command) {
    case IME_CMD_CLOSE_CANDIDATES:
        Api().ImmNotifyIME(ctx.himc, NI_CLOSECANDIDATE, list, 0);
        break;
    case IME_CMD_SELECT_CANDIDATE:
        Api().ImmNotifyIME(ctx.himc, NI_SELECTCANDIDATESTR, list, candidate);
        break;
    case IME_CMD_SELECT_CANDIDATE_PAGE:
        Api().ImmNotifyIME(ctx.himc, NI_SELECTCANDIDATESTR, list, candidate);
        // Besides selecting the candidate, makes the page begin with it.
        Api().ImmNotifyIME(ctx.himc, NI_SETCANDIDATE_PAGESTART, list, candidate);
        break;
    case IME_CMD_CANCEL_COMPOSITION:
        Api().ImmNotifyIME(ctx.himc, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
        break;
    case IME_CMD_COMPLETE_COMPOSITION:
        Api().ImmNotifyIME(ctx.himc, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
        break;
    default:
        break;
    }
}

// Text Services get the text even without s_state. The mirrored range is then fitted to the new
// length.
void ImeSetText(const char16_t *text, unsigned count) {
    CtfSetText(text, count);
    if (!s_state)
        return;
    s_state->text.assign(text, count);
    // The end is limited first and the start then held to it: a range of 5 to 6 in a text cut to 4
    // characters becomes 4 to 4.
    if (s_state->compEnd > count)
        s_state->compEnd = count;
    if (s_state->compStart > s_state->compEnd)
        s_state->compStart = s_state->compEnd;
}

void ImeSetSelection(unsigned cursor, unsigned start, unsigned end) {
    CtfSetSelection(cursor, start, end);
    // During a composition compStart and compEnd mark the unfinished text, so a selection from
    // outside must not overwrite them.
    if (!s_state || s_state->composing)
        return;
    uint32_t size = uint32_t(s_state->text.size());
    s_state->compStart = std::min<uint32_t>(start, size);
    // Taking the larger value keeps the end from lying before the start: start 5 and end 2 become
    // 5 to 5.
    s_state->compEnd = std::min<uint32_t>(std::max(start, end), size);
    s_state->cursor = std::min<uint32_t>(cursor, size);
}

// The rectangle is for the Text Services layer only.
void ImeSetTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    CtfSetTextRect(left, top, right, bottom);
}

// With ImeFocusLost, keeps the toolbar hidden only while the game has the focus. Neither acts
// unless ImeLoadImm left the toolbar hidden.
void ImeFocusGained(HWND) {
    if (s_barHidden && s_loaded.CtfImmHideToolbarWnd)
        s_loaded.CtfImmHideToolbarWnd();
}

void ImeFocusLost(HWND) {
    if (s_barHidden && s_loaded.CtfImmRestoreToolbarWnd)
        s_loaded.CtfImmRestoreToolbarWnd(s_barState);
}

// ---- messages -----------------------------------------------------------------------------

// Whether a WM_CHAR in simplified Chinese came from an input method that is
// not identified (such characters belong to the input method).
static bool ChsCharFromIme(HWND window, WPARAM ch) {
    const ImeIdentity &id = ImeIdentify();
    // Plain keyboard layouts such as 0x08040804 lie below this limit, while input-method handles
    // such as 0xE0040804 lie above it.
    if (id.identified || reinterpret_cast<uintptr_t>(s_layout) < 0x20000000u || id.id == 33 || id.id == 34)
        return false;
    if (GetKeyState(VK_SHIFT) & 0x8000)
        return false;
    // Maps the operators to their number pad keys: '*' is 42, and 42 + 64 = 106 is VK_MULTIPLY.
    bool padDown = (GetKeyState(int(ch + 64)) & 0x8000) != 0;
    if (id.id == 4) {
        if (ch >= 42 && ch <= 47 && padDown)
            return false;
        if (GetKeyState(VK_CAPITAL) & 1)
            return true;
    } else if (id.id == 5) {
        // Digits map to the number pad in the same way: '0' is 48, and 48 + 48 = 96 is VK_NUMPAD0.
        // A character typed there is not the input method's.
        if ((ch >= 42 && ch <= 47 && padDown) || (ch >= '0' && ch <= '9' && (GetKeyState(int(ch + 48)) & 0x8000)))
            return false;
    }
    ContextScope ctx(window);
    if (!ctx.himc || !Api().ImmGetOpenStatus || !Api().ImmGetOpenStatus(ctx.himc))
        return false;
    DWORD conversion = 0, sentence = 0;
    if (Api().ImmGetConversionStatus)
        Api().ImmGetConversionStatus(ctx.himc, &conversion, &sentence);
    return conversion != 0x500;
}

// Each message yields at most one event. handled tells the caller that the message was dealt with
// here; a message can add an event and still be left unhandled.
ImeFiltered ImeFilterMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ImeFiltered out{};
    if (!s_state || !s_api)
        return out;
    // Drops the empty events that the readers return on failure.
    auto add = [&](const OsInputEvent &e) {
        if (e.type || e.data)
            out.events[out.count++] = e;
    };
    switch (message) {
    case WM_CHAR:
        if (s_lang == IME_LANG_CHS && ChsCharFromIme(window, wParam)) {
            OsInputEvent e{};
            e.type = OS_INPUT_IME_CHAR;
            e.value = uint32_t(wParam);
            add(e);
        }
        break;
    case WM_IME_COMPOSITION: {
        OsInputEvent reading{};
        // Either the reading record or the updated composition is sent, not both.
        if (ImeReadComposition(window, lParam, &reading))
            add(reading);
        else
            add(ImeMakeCompositionEvent(*s_state));
        out.handled = true;
        break;
    }
    case WM_IME_ENDCOMPOSITION:
        EndComposition();
        add(ImeMakeCompositionEvent(*s_state));
        out.handled = true;
        break;
    case WM_IME_STARTCOMPOSITION:
        out.handled = true;
        break;
    case WM_INPUTLANGCHANGE:
        // A legacy input method's layout hands input back to IMM32 (the
        // game's private context while input is enabled); another layout
        // gives it to Text Services with the window's own context.
        if (CtfIsInitialized()) {
            bool was = CtfIsInUse();
            bool now = CtfLayoutChanged(reinterpret_cast<HKL>(lParam));
            if (was != now && Api().ImmAssociateContext)
                Api().ImmAssociateContext(window, now ? s_savedContext : s_enabled ? s_gameContext : nullptr);
            if (now && !was)
                CtfSetEnabled(s_enabled);
        }
        // Runs before StatusEvent so that the record carries the new language and mode.
        LanguageChanged(reinterpret_cast<HKL>(lParam));
        // Hides the method's own reading window.
        if (s_showReadingWindow) {
            ContextScope ctx(window);
            if (ctx.himc)
                s_showReadingWindow(ctx.himc, FALSE);
        }
        add(StatusEvent(window));
        out.handled = true;
        break;
    case WM_IME_SETCONTEXT:
        // A nonzero wParam means the window is being activated. The layout may have changed
        // meanwhile, so it is read again before the status is reported.
        if (wParam)
            LanguageChanged(GetKeyboardLayout(0));
        out.handled = (GetWindowLongW(window, GWL_STYLE) & WS_POPUP) != 0;
        if (wParam)
            add(StatusEvent(window));
        break;
    case WM_IME_NOTIFY:
        switch (wParam) {
        case IMN_CLOSESTATUSWINDOW:
        case IMN_OPENSTATUSWINDOW:
            break;
        case IMN_SETCONVERSIONMODE:
        case IMN_SETOPENSTATUS:
            add(StatusEvent(window));
            break;
        case IMN_OPENCANDIDATE:
        case IMN_CHANGECANDIDATE:
            // lParam is a bit mask of candidate lists; 1 means the first list alone, which is the
            // one ImeReadCandidates asks for.
            if (lParam == 1) {
                // Holds back readings in IMN_PRIVATE until the list closes.
                s_candidatesOpen = true;
                add(ImeReadCandidates(window, wParam == IMN_OPENCANDIDATE));
                out.handled = true;
            }
            break;
        case IMN_CLOSECANDIDATE:
            if (lParam == 1) {
                s_candidatesOpen = false;
                OsInputEvent e{};
                e.type = OS_INPUT_IME_CANDIDATES_CLOSE;
                add(e);
                // The method with id 16 in simplified Chinese is the exception: the event is sent,
                // but the message stays unhandled.
                out.handled = !(s_lang == IME_LANG_CHS && ImeIdentify().id == 16);
            }
            break;
        case IMN_PRIVATE: {
            const ImeIdentity &id = ImeIdentify();
            if (!id.identified)
                break;
            OsInputEvent reading{};
            if (!s_candidatesOpen && ImeReadReading(window, &reading))
                add(reading);
            // The private codes differ by method version, so only the codes listed for the
            // matching group are marked as handled.
            if (IsVersion4(id.version))
                out.handled = lParam == 1 || lParam == 2;
            else if (IsVersion5Or6(id.version))
                out.handled = lParam == 16 || lParam == 17 || lParam == 26 || lParam == 27 || lParam == 28;
            break;
        }
        default:
            out.handled = true;
            break;
        }
        break;
    default:
        break;
    }
    return out;
}

// ---- hot keys ------------------------------------------------------------------------------

namespace {
enum : uint8_t { MOD_NONE = 0, MOD_C = 1, MOD_S = 2 };
struct ImeHotKey {
    uint8_t key;
    uint8_t mods;
};
// Shift+F7 and Ctrl+Shift+F10 stand behind entries for the same key, so
// the lookup, which stops at a key's first entry, never reaches them.
const ImeHotKey kHotKeys[] = {
    {VK_BACK, MOD_C}, {'8', MOD_C},     {'Y', MOD_C},    {VK_SPACE, MOD_C}, {VK_DELETE, MOD_C}, {VK_APPS, MOD_NONE},
    {VK_F2, MOD_NONE}, {VK_F3, MOD_NONE}, {VK_F4, MOD_NONE}, {VK_F5, MOD_NONE}, {VK_F6, MOD_S},   {VK_F7, MOD_C},
    {VK_F7, MOD_S},   {VK_F8, MOD_S},   {VK_F9, MOD_C},  {VK_F10, MOD_C},  {VK_F10, MOD_C | MOD_S},
    {VK_F11, MOD_C},  {VK_F12, MOD_C},
};
}  // namespace

// Finds keys that the input method has taken but the game wants as shortcuts. Such a key arrives
// as VK_PROCESSKEY, and ImmGetVirtualKey gives back the real one.
bool ImeIsHotKey(const MSG &message) {
    if ((message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) || message.wParam != VK_PROCESSKEY)
        return false;
    if (!s_api || !Api().ImmGetVirtualKey)
        return false;
    UINT key = Api().ImmGetVirtualKey(message.hwnd);
    // The modifiers must match exactly: F9 is listed with Ctrl, so Ctrl+Shift+F9 is not a hot key.
    uint8_t mods = uint8_t(((GetKeyState(VK_CONTROL) & 0x8000) ? MOD_C : 0) |
                           ((GetKeyState(VK_SHIFT) & 0x8000) ? MOD_S : 0));
    for (const ImeHotKey &h : kHotKeys)
        if (h.key == key)
            return h.mods == mods;
    return false;
}

// Leaves the message in the queue when IMM32 is in charge, so ImeGetMessage still has to fetch it.
BOOL ImePeekMessage(MSG *message) {
    if (CtfIsInUse())
        return CtfPeekMessage(message);
    return PeekMessageA(message, nullptr, 0, 0, PM_NOREMOVE);
}

BOOL ImeGetMessage(MSG *message, bool *consumed) {
    if (CtfIsInUse())
        return CtfGetMessage(message, consumed);
    // GetMessageA returns 0 for WM_QUIT and -1 on error, so the message is checked for a hot key
    // only when the result is positive.
    BOOL result = GetMessageA(message, nullptr, 0, 0);
    *consumed = result > 0 && ImeIsHotKey(*message);
    return result;
}

// Passes a queued record on if its type matches the message that carried it, and returns 1; the
// data block then belongs to the receiver. A record that does not match, or lacks a block it
// needs, gives 0 and leaves *event untouched.
int ImeTranslateRecord(const OsInputMsg &record, OsInputEvent *event) {
    ASSERTMSG(event, "osMsg");
    const OsInputEvent &e = record.record;
    bool fits = false;
    switch (record.message) {
    case OS_MSG_IME_STATUS: fits = e.type == OS_INPUT_IME_STATUS || e.type == OS_INPUT_IME_SELECTION; break;
    case OS_MSG_IME_COMPOSITION: fits = e.type == OS_INPUT_IME_COMPOSITION && e.data; break;
    case OS_MSG_IME_CANDIDATES_CHANGE: fits = e.type == OS_INPUT_IME_CANDIDATES_CHANGE && e.data; break;
    case OS_MSG_IME_CANDIDATES_OPEN: fits = e.type == OS_INPUT_IME_CANDIDATES_OPEN && e.data; break;
    case OS_MSG_IME_CANDIDATES_CLOSE: fits = e.type == OS_INPUT_IME_CANDIDATES_CLOSE; break;
    case OS_MSG_IME_READING: fits = e.type == OS_INPUT_IME_READING && e.data; break;
    case OS_MSG_IME_READING_CLOSE: fits = e.type == OS_INPUT_IME_READING_CLOSE; break;
    default: break;
    }
    if (!fits) {
        // Nobody else would read the block.
        if (e.data)
            MemFree(e.data);
        return 0;
    }
    *event = e;
    return 1;
}
