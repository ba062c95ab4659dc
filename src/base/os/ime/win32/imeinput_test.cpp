// The IMM32 layer under wine. wine's IMM32 has no input method to compose
// with on a display-less desktop (ImmCreateContext and ImmGetContext give no
// context, ImmGetCandidateListW no list) and lacks CtfImmHideToolbarWnd and
// CtfImmRestoreToolbarWnd: the composition, candidate, status and notify
// calls are answered by a scripted input method of the test's own; loading
// IMM32, associating contexts with a real window and the messages through a
// real window procedure use the system's.
#include "base/os/ime/imeinput.h"

#include "base/os/osmem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An arbitrary value that is never dereferenced: FakeGetContext hands it out and
// FakeGetCompositionString checks that the same handle comes back, so a call made with some other
// context fails the test.
const HIMC kContext = reinterpret_cast<HIMC>(uintptr_t(0x4242));

// The scripted input method.
struct FakeIme {
    std::u16string comp, result;
    LONG cursor = 0;
    // One attribute byte for each UTF-16 unit of comp.
    std::vector<uint8_t> attrs;
    // Clause boundaries as offsets into comp, the end included: {0, 2, 3} describes the clauses
    // [0, 2) and [2, 3).
    std::vector<uint32_t> clauses;
    std::vector<std::u16string> candidates;
    DWORD selection = 0, pageStart = 0, pageSize = 9;
    BOOL open = TRUE;
    DWORD conversion = IME_CMODE_NATIVE;
    UINT virtualKey = 0;
    // Each ImmNotifyIME call as {action, index, value}, in the order of the calls.
    std::vector<std::vector<DWORD>> notifies;
};
// The fakes are plain callbacks without a user pointer, so their script has to be a global; SetUp
// resets it for each test.
FakeIme s_fake;

// Answers in the two steps of the IMM32 calls: without a buffer it returns the size needed, with
// one it copies at most len bytes and returns how many it copied. Sizes are bytes, not characters:
// a composition of three UTF-16 units reports 6.
LONG CopyOut(const void *src, size_t bytes, LPVOID buf, DWORD len) {
    if (!buf || !len)
        return LONG(bytes);
    size_t n = bytes < len ? bytes : len;
    memcpy(buf, src, n);
    return LONG(n);
}

HIMC WINAPI FakeGetContext(HWND) {
    return kContext;
}
BOOL WINAPI FakeReleaseContext(HWND, HIMC) {
    return TRUE;
}
LONG WINAPI FakeGetCompositionString(HIMC himc, DWORD index, LPVOID buf, DWORD len) {
    EXPECT_EQ(himc, kContext);
    switch (index) {
    case GCS_COMPSTR:
        return CopyOut(s_fake.comp.data(), s_fake.comp.size() * 2, buf, len);
    case GCS_RESULTSTR:
        return CopyOut(s_fake.result.data(), s_fake.result.size() * 2, buf, len);
    case GCS_CURSORPOS:
        // The cursor position is the return value itself; nothing is written to the buffer for it.
        return s_fake.cursor;
    case GCS_COMPATTR:
        return CopyOut(s_fake.attrs.data(), s_fake.attrs.size(), buf, len);
    case GCS_COMPCLAUSE:
        return CopyOut(s_fake.clauses.data(), s_fake.clauses.size() * 4, buf, len);
    default:
        return 0;
    }
}
// Lays out a CANDIDATELIST the way IMM32 does: the fixed fields, one offset per candidate, then
// the zero-terminated strings. Two strings of one character give a header of 24 + 2 * 4 = 32 bytes
// and a total of 32 + 2 * 4 = 40, with the strings at offsets 32 and 36.
DWORD WINAPI FakeGetCandidateList(HIMC, DWORD index, LPCANDIDATELIST list, DWORD len) {
    EXPECT_EQ(index, 0u);
    DWORD count = DWORD(s_fake.candidates.size());
    // The structure declares dwOffset with one element, so even an empty list keeps room for one
    // offset.
    DWORD header = DWORD(offsetof(CANDIDATELIST, dwOffset) + 4 * (count ? count : 1));
    DWORD bytes = header;
    for (const auto &c : s_fake.candidates)
        bytes += DWORD(c.size() + 1) * 2;
    // A null list asks for the size; a buffer that is too small gets 0 and is left untouched.
    if (!list || len < bytes)
        return list ? 0 : bytes;
    memset(list, 0, len);
    list->dwSize = bytes;
    list->dwStyle = IME_CAND_READ;
    list->dwCount = count;
    list->dwSelection = s_fake.selection;
    list->dwPageStart = s_fake.pageStart;
    list->dwPageSize = s_fake.pageSize;
    DWORD at = header;
    for (DWORD i = 0; i < count; ++i) {
        // Offsets count bytes from the start of the list, not from the end of the header.
        list->dwOffset[i] = at;
        memcpy(reinterpret_cast<uint8_t *>(list) + at, s_fake.candidates[i].c_str(),
               (s_fake.candidates[i].size() + 1) * 2);
        at += DWORD(s_fake.candidates[i].size() + 1) * 2;
    }
    return bytes;
}
BOOL WINAPI FakeNotify(HIMC, DWORD action, DWORD index, DWORD value) {
    s_fake.notifies.push_back({action, index, value});
    return TRUE;
}
BOOL WINAPI FakeOpenStatus(HIMC) {
    return s_fake.open;
}
BOOL WINAPI FakeConversionStatus(HIMC, LPDWORD conversion, LPDWORD sentence) {
    *conversion = s_fake.conversion;
    *sentence = 0;
    return TRUE;
}
UINT WINAPI FakeVirtualKey(HWND) {
    return s_fake.virtualKey;
}
// A length of 0 means that the layout has no input-method file, so results do not depend on what
// the machine has installed.
UINT WINAPI FakeFileName(HKL, LPSTR, UINT) {
    return 0;
}

LRESULT CALLBACK GameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// What the window procedure saw. The events own their data blocks until TearDown frees them, so a
// test can read any block up to its end.
struct Received {
    std::vector<UINT> defaulted;
    std::vector<OsInputEvent> events;
};
Received s_received;

// Stands in for the game's window procedure: each message goes through ImeFilterMessage first, and
// only one that is not handled reaches DefWindowProcW. The records are stored before the handled
// check because a message may give records whichever way that answer falls.
LRESULT CALLBACK GameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ImeFiltered f = ImeFilterMessage(window, message, wParam, lParam);
    for (unsigned i = 0; i < f.count; ++i)
        s_received.events.push_back(f.events[i]);
    if (f.handled)
        return 0;
    // Only input-method messages and the language change are noted; the ordinary traffic of
    // creating and destroying windows would otherwise fill the list. Tests that switch the
    // language and then expect an empty list therefore also require the layer to handle
    // WM_INPUTLANGCHANGE itself.
    bool ime = (message >= WM_IME_STARTCOMPOSITION && message <= WM_IME_KEYLAST) ||
               (message >= WM_IME_SETCONTEXT && message <= WM_IME_KEYUP);
    if (ime || message == WM_INPUTLANGCHANGE)
        s_received.defaulted.push_back(message);
    return DefWindowProcW(window, message, wParam, lParam);
}

// The result of RegisterClassW is ignored on purpose of reuse: from the second call on it fails
// because the class already exists, and CreateWindowExW uses the class registered earlier.
HWND MakeWindow(DWORD style) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = GameWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KestruneImeTest";
    RegisterClassW(&wc);
    return CreateWindowExW(0, L"KestruneImeTest", L"Kestrune", style, 0, 0, 320, 200, nullptr, nullptr,
                           wc.hInstance, nullptr);
}

// Runs each test on a real window with a table in which nine entry points are scripted. A test
// sets s_fake, sends a message, and reads the last event, since the layer pulls its data from the
// fakes while it handles the message.
class ImeWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_fake = FakeIme{};
        s_received = Received{};
        ImeInit();
        ASSERT_NE(ImeGetImmApi(), nullptr);
        // Starting from a copy of the loaded table keeps the system's functions for the entries
        // that are not replaced, such as ImmAssociateContext.
        fake = *ImeGetImmApi();
        fake.ImmGetContext = FakeGetContext;
        fake.ImmReleaseContext = FakeReleaseContext;
        fake.ImmGetCompositionStringW = FakeGetCompositionString;
        fake.ImmGetCandidateListW = FakeGetCandidateList;
        fake.ImmNotifyIME = FakeNotify;
        fake.ImmGetOpenStatus = FakeOpenStatus;
        fake.ImmGetConversionStatus = FakeConversionStatus;
        fake.ImmGetVirtualKey = FakeVirtualKey;
        fake.ImmGetIMEFileNameA = FakeFileName;
        // The table goes in before the window is made, because creating a window already sends
        // messages through GameWindowProc and so through the layer.
        ImeSetImmApi(&fake);
        window = MakeWindow(WS_OVERLAPPEDWINDOW);
        ASSERT_NE(window, nullptr) << "no window: the wine prefix needs the null graphics driver";
    }
    void TearDown() override {
        for (OsInputEvent &e : s_received.events)
            MemFree(e.data);
        // The layer lets go of the window while its handle is still valid.
        ImeShutdown(window);
        DestroyWindow(window);
    }
    // The interface's layout: a message through the game window's procedure.
    void Send(UINT message, WPARAM wParam, LPARAM lParam) { SendMessageW(window, message, wParam, lParam); }
    // The low word of a layout is its language: 0x04110411 is Japanese (0x0411), 0x04120412 Korean
    // (0x0412).
    void Language(uintptr_t layout) { Send(WM_INPUTLANGCHANGE, 0, LPARAM(layout)); }
    ImeCompositionView LastComposition() {
        ImeCompositionView v{};
        EXPECT_FALSE(s_received.events.empty());
        EXPECT_EQ(s_received.events.back().type, OS_INPUT_IME_COMPOSITION);
        EXPECT_TRUE(ImeReadCompositionBlock(s_received.events.back().data, &v));
        return v;
    }
    // A candidate block decoded into fields. selected is signed because -1 stands for no
    // selection.
    struct Candidates {
        uint32_t flag1, total, flag2;
        int32_t selected;
        uint32_t pageStart, pageSize, strings;
        std::vector<std::u16string> texts;
    };
    Candidates LastCandidates() {
        Candidates c{};
        const auto *p = static_cast<const uint8_t *>(s_received.events.back().data);
        uint32_t h[8];
        memcpy(h, p, sizeof(h));
        // The header is eight 32-bit values, 32 bytes in all; h[6] is the number of strings that
        // follow it, and h[7] is not looked at.
        c = {h[0], h[1], h[2], int32_t(h[3]), h[4], h[5], h[6], {}};
        const auto *t = reinterpret_cast<const char16_t *>(p + IME_CANDIDATE_HEADER_BYTES);
        for (uint32_t i = 0; i < c.strings; ++i) {
            c.texts.emplace_back(t);
            // The strings lie one after the other, so the next begins just past the terminator of
            // this one.
            t += c.texts.back().size() + 1;
        }
        return c;
    }

    ImeImmApi fake{};
    HWND window = nullptr;
};

// Text, selection and composition are merged into one string: "abcd" with [1, 3) selected and
// three composed characters gives "a", the three characters, "d". The composed part then spans 1
// to 1 + 3 = 4, and the cursor moves from 2 in the composition to 1 + 2 = 3 in the text.
TEST_F(ImeWinTest, JapaneseCompositionReplacesTheSelectionWithClauseRuns) {
    Language(0x04110411);
    // The language change alone gives one status record; its value is 1 because the scripted input
    // method starts out open.
    ASSERT_EQ(s_received.events.size(), 1u);
    EXPECT_EQ(s_received.events[0].type, OS_INPUT_IME_STATUS);
    EXPECT_EQ(s_received.events[0].value, 1u);
    EXPECT_EQ(s_received.events[0].flag, uint32_t(IME_LANG_JPN));

    ImeSetText(u"abcd", 4);
    ImeSetSelection(1, 1, 3);  // "bc" is replaced
    s_fake.comp = u"\u304b\u306a\u304d";
    s_fake.cursor = 2;
    s_fake.attrs = {ATTR_TARGET_CONVERTED, ATTR_TARGET_CONVERTED, ATTR_CONVERTED};
    // The runs come out shifted by the start of the composition, 1: clause [0, 2) becomes 1 to 3
    // and clause [2, 3) becomes 3 to 4, each with the attribute of its characters.
    s_fake.clauses = {0, 2, 3};
    Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS | GCS_COMPATTR | GCS_COMPCLAUSE);
    ImeCompositionView v = LastComposition();
    EXPECT_EQ(std::u16string(v.text), u"a\u304b\u306a\u304dd");
    EXPECT_EQ(v.start, 1u);
    EXPECT_EQ(v.end, 4u);
    EXPECT_EQ(v.cursor, 3u);
    EXPECT_EQ(v.composing, 1u);
    EXPECT_EQ(v.korean, 0u);
    ASSERT_EQ(v.runCount, 2u);
    uint32_t runs[6];
    memcpy(runs, v.runs, sizeof(runs));
    EXPECT_EQ(std::vector<uint32_t>(runs, runs + 6),
              (std::vector<uint32_t>{1, 3, IME_ATTR_TARGET_CONVERTED, 3, 4, IME_ATTR_CONVERTED}));

    // The result takes the composition's place and the composition ends.
    s_fake.result = u"\u4eee\u540d";
    // Only the result flag is set while s_fake.comp still holds the old composition, so the flags
    // of the message have to decide what is read. The two result characters put the cursor at 1 +
    // 2 = 3, with start and end equal because nothing is being composed any more.
    Send(WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    v = LastComposition();
    EXPECT_EQ(std::u16string(v.text), u"a\u4eee\u540dd");
    EXPECT_EQ(v.start, 3u);
    EXPECT_EQ(v.end, 3u);
    EXPECT_EQ(v.composing, 0u);
    EXPECT_EQ(v.runCount, 0u);
    // The composition messages never reach the default procedure, which
    // would open the input method's own window.
    Send(WM_IME_STARTCOMPOSITION, 0, 0);
    Send(WM_IME_ENDCOMPOSITION, 0, 0);
    EXPECT_TRUE(s_received.defaulted.empty());
}

// The list names candidate 1 as selected, yet the record must say -1 for Korean, while the total
// still counts both strings.
TEST_F(ImeWinTest, KoreanCompositionIsFlaggedAndItsCandidatesHaveNoSelection) {
    Language(0x04120412);
    ImeSetText(u"", 0);
    s_fake.comp = u"\ud55c";
    s_fake.cursor = 0;
    Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    ImeCompositionView v = LastComposition();
    EXPECT_EQ(v.korean, 1u);
    EXPECT_EQ(v.composing, 1u);

    s_fake.candidates = {u"\u97d3", u"\u6c57"};
    s_fake.selection = 1;
    // The lParam of the candidate notifications is a bit mask of lists: 1 is bit 0, list 0, which
    // is the index FakeGetCandidateList expects.
    Send(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    ASSERT_EQ(s_received.events.back().type, OS_INPUT_IME_CANDIDATES_OPEN);
    Candidates c = LastCandidates();
    EXPECT_EQ(c.selected, -1);
    EXPECT_EQ(c.flag1, 0u);
    EXPECT_EQ(c.total, 2u);
    Send(WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1);
    EXPECT_EQ(s_received.events.back().type, OS_INPUT_IME_CANDIDATES_CLOSE);
    EXPECT_TRUE(s_received.defaulted.empty());
}

TEST_F(ImeWinTest, CandidatePagesAreCutAndLoseBlanks) {
    Language(0x04110411);
    // With 25 candidates: selection 13 lies outside the page 0 to 8 that the list reports, so the
    // page 9 to 17 is wanted; a page size of 12 is cut to 10; and from 18 only 25 - 18 = 7 strings
    // remain, while the page size stays 9.
    static const struct { DWORD selection, pageStart, pageSize, wantStart, wantSize, wantStrings; } kCases[] = {
        {13, 0, 9, 9, 9, 9},     // the page holding the selection
        {3, 3, 12, 3, 10, 10},   // never more than 10 strings
        {24, 18, 9, 18, 9, 7},   // the last page is short
    };
    for (const auto &k : kCases) {
        s_fake.candidates.clear();
        // Each string has a space in front and a tab inside. Both have codes of 32 or less and
        // must be gone, so the first one arrives as the ideograph followed by "A".
        for (int i = 0; i < 25; ++i)
            s_fake.candidates.push_back(u" \u5019\t" + std::u16string(1, char16_t(u'A' + i)));
        s_fake.selection = k.selection;
        s_fake.pageStart = k.pageStart;
        s_fake.pageSize = k.pageSize;
        Send(WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1);
        ASSERT_EQ(s_received.events.back().type, OS_INPUT_IME_CANDIDATES_CHANGE);
        Candidates c = LastCandidates();
        EXPECT_EQ(c.selected, int32_t(k.selection));
        EXPECT_EQ(c.pageStart, k.wantStart) << k.selection;
        EXPECT_EQ(c.pageSize, k.wantSize) << k.selection;
        ASSERT_EQ(c.strings, k.wantStrings) << k.selection;
        // The last letter tells which candidate it is: a page that starts at 9 must begin with the
        // one ending in "J".
        EXPECT_EQ(c.texts[0], u"\u5019" + std::u16string(1, char16_t(u'A' + k.wantStart)));
    }
}

TEST_F(ImeWinTest, StatusFollowsOpenStateAndNativeMode) {
    // Japanese follows the open state alone, Korean needs native mode as well, and a closed input
    // method gives 0 even in native mode. The Chinese case also carries the device number in the
    // upper 16 bits: 0xE0030404 gives 0x30001.
    static const struct { uintptr_t layout; BOOL open; DWORD conversion; uint32_t value; } kCases[] = {
        {0x04110411, TRUE, 0, 1},                       // Japanese: open is on
        {0x04120412, TRUE, 0, 0},                       // Korean without native mode
        {0x04120412, TRUE, IME_CMODE_NATIVE, 1},
        {0xE0030404, TRUE, IME_CMODE_NATIVE, 1 + (3u << 16)},  // traditional Chinese device 3
        {0x04110411, FALSE, IME_CMODE_NATIVE, 0},
    };
    for (const auto &k : kCases) {
        // The state is set before the language change, because that change makes a status record
        // too; the check then reads the record of the notification sent after it.
        s_fake.open = k.open;
        s_fake.conversion = k.conversion;
        Language(k.layout);
        Send(WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
        ASSERT_EQ(s_received.events.back().type, OS_INPUT_IME_STATUS);
        EXPECT_EQ(s_received.events.back().value, k.value) << std::hex << k.layout;
    }
}

TEST_F(ImeWinTest, CommandsReachTheInputMethod) {
    ImeAttachWindow(window);
    // The scripted table is put in again after attaching, so that the commands go to FakeNotify
    // whatever attaching did with the table.
    ImeSetImmApi(&fake);
    ImeCommand(IME_CMD_CLOSE_CANDIDATES, 0, 0);
    ImeCommand(IME_CMD_SELECT_CANDIDATE, 0, 4);
    // This command takes two notifications, the candidate and then the start of its page, so five
    // commands give six entries. The comparison covers their order as well.
    ImeCommand(IME_CMD_SELECT_CANDIDATE_PAGE, 0, 9);
    ImeCommand(IME_CMD_CANCEL_COMPOSITION, 0, 0);
    ImeCommand(IME_CMD_COMPLETE_COMPOSITION, 0, 0);
    EXPECT_EQ(s_fake.notifies, (std::vector<std::vector<DWORD>>{{NI_CLOSECANDIDATE, 0, 0},
                                                                 {NI_SELECTCANDIDATESTR, 0, 4},
                                                                 {NI_SELECTCANDIDATESTR, 0, 9},
                                                                 {NI_SETCANDIDATE_PAGESTART, 0, 9},
                                                                 {NI_COMPOSITIONSTR, CPS_CANCEL, 0},
                                                                 {NI_COMPOSITIONSTR, CPS_COMPLETE, 0}}));
}

TEST_F(ImeWinTest, HotKeysAreConsumedWithTheirModifiers) {
    BYTE keys[256] = {};
    // The modifiers decide as much as the key: Space counts only with Ctrl, F6 is accepted with
    // Shift while F7 with Shift is not, and Ctrl with a letter stays with the game.
    static const struct { UINT key; bool ctrl, shift, consumed; } kCases[] = {
        {VK_SPACE, true, false, true}, {VK_SPACE, false, false, false}, {VK_F2, false, false, true},
        {VK_F6, false, true, true},    {VK_F7, false, true, false},     {'A', true, false, false},
    };
    for (const auto &k : kCases) {
        // The high bit, 0x80, marks a key as held down in the keyboard state.
        keys[VK_CONTROL] = k.ctrl ? 0x80 : 0;
        keys[VK_SHIFT] = k.shift ? 0x80 : 0;
        ASSERT_TRUE(SetKeyboardState(keys));
        s_fake.virtualKey = k.key;
        // The message carries only VK_PROCESSKEY; the real key has to come from ImmGetVirtualKey,
        // which answers with s_fake.virtualKey.
        MSG msg{window, WM_KEYDOWN, VK_PROCESSKEY, 0, 0, {}};
        EXPECT_EQ(ImeIsHotKey(msg), k.consumed) << k.key;
        msg.wParam = k.key;  // not through the input method
        EXPECT_FALSE(ImeIsHotKey(msg));
    }
    // The keyboard state belongs to the thread and outlasts the test, so held modifiers would leak
    // into later ones.
    keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
}

// The pump peeks without taking the message; the get that follows takes it
// and consumes an input-method hot key.
TEST_F(ImeWinTest, PeekLeavesTheMessageAndGetConsumesAHotKey) {
    BYTE keys[256] = {};
    keys[VK_CONTROL] = 0x80;
    ASSERT_TRUE(SetKeyboardState(keys));
    s_fake.virtualKey = VK_SPACE;
    MSG msg{};
    // Messages left from creating the window are drained first, or the first peek would return one
    // of them in place of the posted key.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    ASSERT_TRUE(PostMessageA(window, WM_KEYDOWN, VK_PROCESSKEY, 0));
    // The second peek must find the same message again, which shows that the first did not remove
    // it.
    for (int peeks = 0; peeks < 2; ++peeks) {
        ASSERT_TRUE(ImePeekMessage(&msg));
        EXPECT_EQ(msg.message, UINT(WM_KEYDOWN));
    }
    bool consumed = false;
    // GetMessageA gives 0 for WM_QUIT and -1 for an error, so only a value above 0 means a message
    // was retrieved.
    ASSERT_GT(ImeGetMessage(&msg, &consumed), 0);
    EXPECT_EQ(msg.wParam, WPARAM(VK_PROCESSKEY));
    EXPECT_TRUE(consumed);
    // The key is gone from the queue although it was consumed; the pump only has to skip
    // dispatching it.
    EXPECT_FALSE(PeekMessageA(&msg, window, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
}

// Both windows have the same size, so it is the WS_POPUP style that makes the layer treat the
// second one as full screen and keep the message from the default procedure.
TEST_F(ImeWinTest, AFullScreenWindowGetsNoInputMethodWindows) {
    Send(WM_IME_SETCONTEXT, FALSE, 0);
    EXPECT_EQ(s_received.defaulted, std::vector<UINT>{WM_IME_SETCONTEXT});
    HWND popup = MakeWindow(WS_POPUP);
    ASSERT_NE(popup, nullptr);
    // Creating the popup may have recorded messages of its own; only the one sent next counts.
    s_received.defaulted.clear();
    SendMessageW(popup, WM_IME_SETCONTEXT, FALSE, 0);
    EXPECT_TRUE(s_received.defaulted.empty());
    // TearDown destroys only the fixture's window.
    DestroyWindow(popup);
}

// Each record message gives only the event kind it names, with the block that
// kind needs; through the queue, a record that does not fit gives nothing
// (and its block is freed).
TEST(ImeWinRecordTest, RecordsGiveTheEventTheirMessageNames) {
    // The columns are the message, the event type in the record, whether a block comes with it,
    // and the events expected. The status message is the one that accepts two types, status and
    // selection; the composition and reading cases without a block show that a matching type alone
    // is not enough.
    const struct {
        UINT message;
        uint32_t type;
        bool block;
        int events;
    } kCases[] = {
        {OS_MSG_IME_STATUS, OS_INPUT_IME_STATUS, false, 1},
        {OS_MSG_IME_STATUS, OS_INPUT_IME_SELECTION, false, 1},
        {OS_MSG_IME_STATUS, OS_INPUT_IME_COMPOSITION, true, 0},
        {OS_MSG_IME_COMPOSITION, OS_INPUT_IME_COMPOSITION, true, 1},
        {OS_MSG_IME_COMPOSITION, OS_INPUT_IME_COMPOSITION, false, 0},
        {OS_MSG_IME_CANDIDATES_CHANGE, OS_INPUT_IME_CANDIDATES_CHANGE, true, 1},
        {OS_MSG_IME_CANDIDATES_CHANGE, OS_INPUT_IME_CANDIDATES_OPEN, true, 0},
        {OS_MSG_IME_CANDIDATES_OPEN, OS_INPUT_IME_CANDIDATES_OPEN, true, 1},
        {OS_MSG_IME_CANDIDATES_CLOSE, OS_INPUT_IME_CANDIDATES_CLOSE, false, 1},
        {OS_MSG_IME_READING, OS_INPUT_IME_READING, true, 1},
        {OS_MSG_IME_READING, OS_INPUT_IME_READING, false, 0},
        {OS_MSG_IME_READING_CLOSE, OS_INPUT_IME_READING_CLOSE, false, 1},
        {OS_MSG_IME_READING_CLOSE, OS_INPUT_IME_STATUS, false, 0},
    };
    OsInputReset();
    for (const auto &c : kCases) {
        OsInputMsg record{};
        record.message = c.message;
        record.record.type = c.type;
        record.record.value = 7;
        record.record.data = c.block ? MemAlloc(16, 0, __FILE__, __LINE__) : nullptr;
        OsInputEvent event{};
        // For a refused record the block is already freed inside ImeTranslateRecord, so the test
        // frees one only when an event came out; freeing it in both cases would free it twice.
        ASSERT_EQ(ImeTranslateRecord(record, &event), c.events) << std::hex << c.message << " " << c.type;
        if (c.events) {
            EXPECT_EQ(event.type, c.type);
            EXPECT_EQ(event.value, 7u);
            // The pointer itself is handed on, not a copy, so ownership moves from the record to
            // the event.
            EXPECT_EQ(event.data, record.record.data);
            if (event.data)
                MemFree(event.data);
        }

        // The same through the queue.
        record.record.data = c.block ? MemAlloc(16, 0, __FILE__, __LINE__) : nullptr;
        OsInputPostRecord(c.message, record.record);
        int read = 0;
        // Reading until the queue is empty catches an extra event as well as a missing one, and
        // leaves nothing for the next case.
        while (OsInputGetEvent(&event)) {
            ++read;
            EXPECT_EQ(event.type, c.type);
            if (event.data)
                MemFree(event.data);
        }
        EXPECT_EQ(read, c.events) << std::hex << c.message << " " << c.type;
    }
    OsInputReset();
}

// The system's own IMM32: the window's context is put aside while the game
// owns the window and given back at shutdown.
TEST(ImeWinSystemTest, AttachAndShutdownSwapTheWindowsContext) {
    ImeInit();
    const ImeImmApi *api = ImeGetImmApi();
    ASSERT_NE(api, nullptr);
    for (auto entry : {reinterpret_cast<const void *>(api->ImmAssociateContext),
                       reinterpret_cast<const void *>(api->ImmCreateContext),
                       reinterpret_cast<const void *>(api->ImmGetCompositionStringW),
                       reinterpret_cast<const void *>(api->ImmGetCandidateListW),
                       reinterpret_cast<const void *>(api->ImmNotifyIME)})
        EXPECT_NE(entry, nullptr);
    HWND window = MakeWindow(WS_OVERLAPPEDWINDOW);
    ASSERT_NE(window, nullptr) << "no window: the wine prefix needs the null graphics driver";
    // ImmAssociateContext returns the context it replaces, so putting in null and then the
    // returned handle back is a way to read the current one. The checks below use the same swap.
    HIMC own = ImmAssociateContext(window, nullptr);
    ImmAssociateContext(window, own);

    ImeAttachWindow(window);
    HIMC during = ImmAssociateContext(window, nullptr);
    EXPECT_NE(during, own);
    ImmAssociateContext(window, during);
    ImeSetEnabled(window, false);
    // While input is disabled the window has no context at all, so the swap finds null.
    EXPECT_EQ(ImmAssociateContext(window, nullptr), nullptr);

    ImeShutdown(window);
    // The return value shows that the window already had its own context back before this call.
    EXPECT_EQ(ImmAssociateContext(window, own), own);
    EXPECT_FALSE(ImeIsInitialized());
    DestroyWindow(window);
}

}  // namespace
