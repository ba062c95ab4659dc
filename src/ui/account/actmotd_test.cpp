/*
 * Checks the message of the day from parsing to the screen. The first tests call the collection
 * functions directly: flag tokens and viewer masks, calendar windows at chosen times, sections of
 * profile files written to a scratch directory, and the coding of texts. The frame tests then
 * drive single entries and the panel with notifications and read back their layout and state. The
 * last fixture runs the whole path: a local login server sends a packed file, the client stores it
 * in a scratch archive, and a panel created afterwards lists what it holds. That path swaps
 * property contexts between client and interface, so its set-up and tear-down steps depend on
 * their order.
 */
#include "ui/account/actmotd.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/compress/cmpapi.h"
#include "base/os/exe/exefileq.h"
#include "base/os/exe/exelookup.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtapi.h"
#include "engine/event/testsupport/evtfake.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcconn.h"
#include "net/cli/gcevent.h"
#include "net/cli/gcstore.h"
#include "net/cli/testsupport/gctestservers.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frcontent.h"
#include "engine/text/textapi.h"
#include "engine/text/testsupport/texttestctx.h"
#include "net/cli/gctrans.h"
#include "ui/account/testsupport/actmotdwrite.h"
#include "ui/uidefs.h"

namespace {

using Words = std::u16string;
using Enc = ActMotdTestEncoding;

// 100-ns UTC times of the dates the tests look at.
constexpr uint64_t FEB_7_2027_2000 = 134465040000000000ull;
// This lies 1,209,599 seconds before FEB_7_2027_2000, fourteen days less one second, so taking
// SECOND off lands exactly on the window's start at 20:00:00.
constexpr uint64_t JAN_24_2027_200001 = 134452944010000000ull;
constexpr uint64_t JAN_1_2027_1200 = 134432784000000000ull;
constexpr uint64_t DEC_31_2026_1200 = 134431920000000000ull;
constexpr uint64_t SECOND = 10000000ull;

// Keeps the list order, so comparing the result checks the order and the absence of extra entries
// as well as the ids.
std::vector<uint32_t> HeaderIds(const std::vector<ActMotdEntry> &entries) {
    std::vector<uint32_t> ids;
    for (const ActMotdEntry &e : entries)
        ids.push_back(e.headerId);
    return ids;
}

// The file's entries only (the built-in ones carry text ids).
std::vector<Words> FileHeaders(const std::vector<ActMotdEntry> &entries) {
    std::vector<Words> headers;
    for (const ActMotdEntry &e : entries)
        if (e.headerId == ACT_MOTD_TEXT_OWN)
            headers.push_back(e.header);
    return headers;
}

// Gives a test a text context, whose log it can search, and a scratch directory for profile files.
class ActMotdFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/ksmotdXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf " + m_dir).c_str()); }
    // Stores the bytes under a new name on each call (motd0.txt, motd1.txt), so a test that writes
    // two encodings never reads the earlier one again. The checks are EXPECT because ASSERT needs
    // a function returning void. The returned string copies the local path buffer before it goes
    // out of scope.
    std::u16string Write(const std::vector<uint8_t> &bytes) {
        const std::string native = m_dir + "/motd" + std::to_string(m_files++) + ".txt";
        FILE *f = std::fopen(native.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        char16_t path[600];
        EXPECT_TRUE(OsPathFromNative(path, native.c_str(), 600));
        return path;
    }
    CTextTestContext ctx;
    std::string m_dir;
    int m_files = 0;
};

// Tokens match without regard to case, and a word needs only to begin with one. The bits of the
// words are combined: LangEnglishPlus gives 0x1 and LocCHN 0x400000, together 0x400001. LocCH
// fails because the word ends before the token LocCHN does.
TEST(ActMotdFlags, TokensMatchByTheirStartAndAnUnknownOneFails) {
    struct Case {
        const char16_t *tokens;
        bool ok;
        uint32_t bits;
        const char16_t *unknown;
    } cases[] = {
        {u"", true, 0, u""},
        {u"LangEnglish", true, 0x1, u""},
        {u"langkorean\tLOCKOREA", true, 0x20002, u""},
        {u"LangEnglishPlus LocCHN", true, 0x400001, u""},  // the rest of a word is not read
        {u"LangRussian  LocAmerica LangCHS", true, 0x10480, u""},
        {u"Lang", false, 0, u"Lang"},  // shorter than every token
        {u"LangJPN Klingon", false, 0, u"Klingon"},
        {u"LocCH", false, 0, u"LocCH"},
    };
    for (const Case &c : cases) {
        // A value no case expects, so a parse that succeeds without writing the bits is caught,
        // the empty list included, which must give 0. After a failure the bits are not compared,
        // only the reported token.
        uint32_t bits = 0xDEAD;
        std::u16string unknown;
        EXPECT_EQ(ActMotdParseFlags(c.tokens, &bits, &unknown), c.ok) << std::string(c.tokens, c.tokens + 3);
        if (c.ok) {
            EXPECT_EQ(bits, c.bits);
        }
        EXPECT_EQ(unknown, c.unknown);
    }
}

TEST(ActMotdFlags, ViewerMaskShiftsModulo32) {
    // Territory -1 counts as 0, which gives 0x10000 | 0x1. In the last case 33 wraps to 1 and 35
    // to 3, which gives 0x20000 | 0x8.
    EXPECT_EQ(ActMotdViewerMask(-1, 0), 0x10001u);
    EXPECT_EQ(ActMotdViewerMask(1, 1), 0x20002u);
    EXPECT_EQ(ActMotdViewerMask(6, 10), 0x400400u);
    EXPECT_EQ(ActMotdViewerMask(33, 35), 0x20008u);
}

// Without a file the list is the calendar's open windows and the two
// weekly rotations.
TEST_F(ActMotdFileTest, CalendarEndsAreExclusiveAndTheNewYearComesFromItsOwnWindow) {
    // A path that cannot be opened adds no file entries, so the lists below hold built-in entries
    // only.
    const std::u16string none = u"/nonexistent/motd.txt";
    // Window 0 is open strictly between its ends: at 24 January 20:00:00 and at 7 February
    // 20:00:00 the entry 99835 is absent, one second inside either end it is there. On 31 December
    // and 1 January two different windows give the same entry 99859. It must appear once on each
    // day, since a second copy would make the id lists differ.
    struct Case {
        const char *what;
        uint64_t now;
        std::vector<uint32_t> headers;
    } cases[] = {
        {"7 Feb 20:00:00: window 0 has ended", FEB_7_2027_2000, {100083, 100065}},
        {"7 Feb 19:59:59: still open", FEB_7_2027_2000 - SECOND, {99835, 100083, 100065}},
        {"24 Jan 20:00:01: open", JAN_24_2027_200001, {99835, 100079, 100061}},
        {"24 Jan 20:00:00: not yet", JAN_24_2027_200001 - SECOND, {100079, 100061}},
        {"1 Jan: window 4 only", JAN_1_2027_1200, {99859, 100073, 100063}},
        {"31 Dec: window 3", DEC_31_2026_1200, {99859, 100073, 100063}},
    };
    for (const Case &c : cases) {
        std::vector<ActMotdEntry> entries;
        ActMotdCollect(none.c_str(), 0x10001, c.now, &entries);
        EXPECT_EQ(HeaderIds(entries), c.headers) << c.what;
        // A built-in entry's body text has the id after its header's, as in 100083 and 100084.
        for (const ActMotdEntry &e : entries)
            EXPECT_EQ(e.bodyId, e.headerId + 1) << c.what;
    }
}

TEST_F(ActMotdFileTest, SectionsShowForTheirViewersInFileOrderInBothEncodings) {
    // The section names matter only for chatfilter, which is skipped whatever the case of its
    // letters. Broken would suit an English viewer, but one unknown token hides the whole section.
    // An unquoted value ends at its comma, so the header of Commas becomes "Before", while its
    // quoted text keeps the comma and loses the quotes.
    const std::vector<ActMotdTestSection> sections = {
        {u"Everyone", {{u"header", u"For all"}, {u"text", u"Body <a=1>link</a>"}}},
        {u"chatfilter", {{u"header", u"Never"}}},
        {u"Korea", {{u"exact", u"LocKorea LangKorean"}, {u"header", u"Korea only"}}},
        {u"Continent", {{u"partial", u"LangFrench LangGerman"}, {u"header", u"French or German"}}},
        {u"Broken", {{u"exact", u"LangEnglish LangKlingon"}, {u"header", u"Hidden"}}},
        {u"Commas", {{u"header", u"Before, after"}, {u"text", u"\"Kept, whole\""}}},
    };
    // An exact list needs all its bits in the viewer's mask, a partial list just one of them.
    // Territory 1 with language 0 gives 0x20001, which lacks the 0x2 of "LocKorea LangKorean"
    // (0x20002), so Korea stays hidden; territory 1 with language 1 gives 0x20002 and shows it.
    // Languages 2 and 3 each match one half of the partial list.
    struct Case {
        int32_t territory;
        uint32_t language;
        std::vector<Words> headers;
    } cases[] = {
        {0, 0, {u"For all", u"Before"}},
        {1, 1, {u"For all", u"Korea only", u"Before"}},
        {1, 0, {u"For all", u"Before"}},
        {0, 1, {u"For all", u"Before"}},
        {2, 2, {u"For all", u"French or German", u"Before"}},
        {2, 3, {u"For all", u"French or German", u"Before"}},
    };
    for (Enc enc : {Enc::UTF16, Enc::BYTES}) {
        const std::u16string path = Write(ActMotdTestFile(sections, enc));
        for (const Case &c : cases) {
            std::vector<ActMotdEntry> entries;
            ActMotdCollect(path.c_str(), ActMotdViewerMask(c.territory, c.language), FEB_7_2027_2000, &entries);
            EXPECT_EQ(FileHeaders(entries), c.headers) << int(enc) << " " << c.territory << " " << c.language;
            // The built-in entries follow the file's.
            ASSERT_GE(entries.size(), 2u);
            // No calendar window is open at this time, so the last two entries are the weekly
            // rotations and the second from the end is the first of them.
            EXPECT_EQ(entries[entries.size() - 2].headerId, 100083u);
            // With two file entries they are "For all" and "Commas" at indexes 0 and 1. A third
            // one would sit between them and move the index of the last.
            if (c.headers.size() == 2) {
                EXPECT_EQ(entries[0].body, u"Body <a=1>link</a>");
                EXPECT_EQ(entries[1].body, u"Kept, whole");
            }
        }
        EXPECT_TRUE(ctx.LogHas("Unknown flag token 'LangKlingon' in MotD file"));
    }
}

TEST_F(ActMotdFileTest, FileTextsBecomeCleanLiterals) {
    CTextTestContext text;
    // Both sides are wrapped in Words so that the characters are compared and not the pointers. An
    // id other than ACT_MOTD_TEXT_OWN wins over the text passed with it.
    EXPECT_EQ(Words(ActMotdEntryText(99835, u"ignored")), Words(TextEncodeId(99835)));
    // The tab becomes a space and the characters 1 and 2 are dropped. The literal is split before
    // the c because a hex escape takes every hex digit that follows: \x02c would be the single
    // character 0x2C, a comma.
    EXPECT_EQ(Words(ActMotdEntryText(ACT_MOTD_TEXT_OWN, u"a\tb\x01\x02" u"c")),
              Words(TextEncode(8, TEXT_PARAM_STR1, u"a bc", 0u)));
    // A null text gives the same result as an empty one.
    EXPECT_EQ(Words(ActMotdEntryText(ACT_MOTD_TEXT_OWN, nullptr)), Words(TextEncode(8, TEXT_PARAM_STR1, u"", 0u)));
}

// ---------------------------------------------------------------- frames

class ActMotdFrameTest : public CtlTest {
protected:
    // The record lives only until this function returns, so the entry must have taken what it
    // needs from it by the end of FrameCreate.
    FrameId Entry(const char16_t *header, const char16_t *body, uint32_t open, int32_t code = 0) {
        const ActMotdEntryRecord record{header, body, ACT_MOTD_TEXT_OWN, ACT_MOTD_TEXT_OWN, open};
        const FrameId f = FrameCreate(parent, 0, code, ActMotdEntryProc, reinterpret_cast<uintptr_t>(&record), nullptr);
        FrameSetRect(f, {0, 0}, {400, 200});
        return f;
    }
    static void Notify(FrameId entry, int32_t child, int32_t code, intptr_t param = 0) {
        const FrameMsgNotify n{FrameGetChild(entry, child), child, code, param, 0};
        Send(entry, FRAME_MSG_CHILD_NOTIFY, &n);
    }
    // Each call also checks that the fold button's state agrees with the body's visibility, so a
    // test that asks only for the state still catches the two drifting apart.
    static bool IsOpen(FrameId entry) {
        const bool shown = FrameIsShown(FrameGetChild(entry, ACT_MOTD_ENTRY_BODY));
        EXPECT_EQ(CtlSendMsg72Get(FrameGetChild(entry, ACT_MOTD_ENTRY_FOLD)) != 0, shown);
        return shown;
    }
};

TEST_F(ActMotdFrameTest, FoldButtonAndHeaderToggleTheBodyAndTheSize) {
    const FrameId e = Entry(u"Head", u"Body", 0);
    Decoded(FrameGetChild(e, ACT_MOTD_ENTRY_HEADER), 0, u"Head");
    // Differs from the body passed at creation: the sizes and positions below are those of the
    // text delivered here.
    Decoded(FrameGetChild(e, ACT_MOTD_ENTRY_BODY), 0, u"Body text");
    Update();
    EXPECT_FALSE(IsOpen(e));
    // The preferred height is the header's plus 20 while closed; opening adds the body's height
    // and 10 more. The parts are measured at width 310, while the entry is asked with no width
    // given.
    const float closed = FrameGetPreferredSize(e, 0, 0).h;
    const float header = FrameGetPreferredSize(FrameGetChild(e, ACT_MOTD_ENTRY_HEADER), 310, 0).h;
    const float body = FrameGetPreferredSize(FrameGetChild(e, ACT_MOTD_ENTRY_BODY), 310, 0).h;
    EXPECT_GT(header, 0);
    EXPECT_EQ(closed, header + 20);

    Notify(e, ACT_MOTD_ENTRY_FOLD, FRAME_NOTIFY_CLICK);
    EXPECT_TRUE(IsOpen(e));
    EXPECT_EQ(FrameGetPreferredSize(e, 0, 0).h, header + 20 + body + 10);
    Update();
    // Body at the bottom, the header above it, the fold button by the header.
    const FrameRect b = FrameGetFrameRect(FrameGetChild(e, ACT_MOTD_ENTRY_BODY));
    const FrameRect h = FrameGetFrameRect(FrameGetChild(e, ACT_MOTD_ENTRY_HEADER));
    const FrameRect f = FrameGetFrameRect(FrameGetChild(e, ACT_MOTD_ENTRY_FOLD));
    EXPECT_EQ(b.x0 - FrameGetFrameRect(e).x0, 20);
    // Vertical positions grow upwards: the header's lower edge lies 10 above the body's upper
    // edge. The fold button's lower edge in turn lies 13 below the header's upper edge.
    EXPECT_EQ(h.y0, b.y1 + 10);
    EXPECT_EQ(f.y0, h.y0 + header - 13);
    EXPECT_EQ(f.x1 - f.x0, 16);

    // A click on a link inside the header folds just like a click on the header itself. The entry
    // was open, so this closes it and the plain click after it opens it again.
    Notify(e, ACT_MOTD_ENTRY_HEADER, CTLTEXTML_NOTIFY_ANCHOR_CLICK);
    EXPECT_FALSE(IsOpen(e));
    Notify(e, ACT_MOTD_ENTRY_HEADER, FRAME_NOTIFY_CLICK);
    EXPECT_TRUE(IsOpen(e));
    // The body's other notifications do not fold.
    Notify(e, ACT_MOTD_ENTRY_BODY, FRAME_NOTIFY_CLICK);
    EXPECT_TRUE(IsOpen(e));
    // The first entry still exists under the same parent, so this one gets child code 1. Its open
    // value of 1 makes it start unfolded.
    EXPECT_TRUE(IsOpen(Entry(u"", u"", 1, 1)));
}

// The file comes from a server: only web addresses are handed to the
// browser, whatever scheme a link names.
TEST_F(ActMotdFrameTest, OnlyWebLinksOfTheBodyAreOpened) {
    struct Case {
        const char16_t *markup;
        const char *opened;  // null: refused
    } cases[] = {
        {u"<a=1 text=https://kestrune.example/news>news</a>", "https://kestrune.example/news"},
        {u"<a=1 text=HTTP://kestrune.example/>x</a>", "HTTP://kestrune.example/"},
        {u"<a=1>http://shown.example/</a>", "http://shown.example/"},  // no parameter: the shown text
        {u"<a=1 text=file:///etc/passwd>x</a>", nullptr},
        {u"<a=1 text=javascript:alert(1)>x</a>", nullptr},
        {u"<a=1>ftp://files.example/</a>", nullptr},
        {u"<a=1 text=httpx://odd.example/>x</a>", nullptr},
    };
    for (const Case &c : cases) {
        // A recorder made anew in each round starts with no notices, so the count below belongs to
        // this link alone. The size covers the address and its terminating zero, which the string
        // comparison needs.
        FrameTestRecorder urls({UI_MSG_LAUNCH_URL}, c.opened ? std::strlen(c.opened) + 1 : 1);
        const FrameId e = Entry(u"Head", u"", 1);
        Decoded(FrameGetChild(e, ACT_MOTD_ENTRY_BODY), 0, c.markup);
        Update();
        // The parameter 1 is the anchor's number, the one in <a=1>.
        Notify(e, ACT_MOTD_ENTRY_BODY, CTLTEXTML_NOTIFY_ANCHOR_CLICK, 1);
        if (c.opened) {
            // Has to stop the test on failure, because the next line reads notices[0].
            ASSERT_EQ(urls.notices.size(), 1u) << c.opened;
            EXPECT_STREQ(reinterpret_cast<const char *>(urls.notices[0].bytes.data()), c.opened);
        } else {
            EXPECT_TRUE(urls.notices.empty());
            EXPECT_TRUE(text->LogHas("MotD link refused"));
        }
        FrameDestroy(e);
    }
}

TEST_F(ActMotdFrameTest, PanelListsTheAnnouncementsWithTheFirstOpen) {
    // Fixes the clock at a moment when no calendar window is open, so the built-in entries are the
    // two weekly rotations whatever day the test runs.
    TimeSetContext(FEB_7_2027_2000, 1);
    const FrameId panel = FrameCreate(parent, 0, 4, ActMotdProc, 0, u"Motd");
    FrameSetRect(panel, {0, 0}, {400, 500});
    Update();
    // The list is the page held by the panel's scrolling view and is replaced as a whole on a
    // rebuild, so its id has to be fetched again after one.
    const FrameId list = CtlViewGetPage(FrameGetChild(panel, ACT_MOTD_CODE_LIST));
    ASSERT_NE(list, 0u);
    // The calendar and the rotations give at least the two weekly entries.
    const FrameId first = CtlFrameListGetItemFrameId(list, 0);
    const FrameId second = CtlFrameListGetItemFrameId(list, 1);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_TRUE(IsOpen(first));
    EXPECT_FALSE(IsOpen(second));
    const FrameRect insets = FrameGetInsets(panel);
    EXPECT_EQ(insets.x0 + insets.y0 + insets.x1 + insets.y1, 64);

    // A new file or a known territory builds a new list.
    const FrameMsgClientMsg motd{GC_MSG_MOTD, 0, 0, nullptr};
    // The message carries no data: the panel takes it as a signal to collect the announcements
    // again. A different page id shows that a new list was built and the old one not kept.
    FrameBroadcastSystemMsg(FRAME_MSG_CLIENT_MSG, &motd, nullptr);
    EXPECT_NE(CtlViewGetPage(FrameGetChild(panel, ACT_MOTD_CODE_LIST)), list);
}

// ------------------------------------------------------------ the road

// The login client's replies as the interface receives them.
std::vector<uint32_t> s_replies;
// The client's own property context, set by OnClientCreate. The test makes it current whenever it
// calls the client, and it is null while no client exists.
PropContext *s_clientProp;

// Runs inside the client's new context, the one place where PropContextGet returns it. The message
// handler captures nothing and reaches s_replies as a global.
void OnClientCreate(const EventInfo *, const void *) {
    s_clientProp = PropContextGet();
    EventRegister(
        EVENT_MESSAGE,
        [](const EventInfo *, const void *data) {
            EventMessageHeader head;
            GcEventMessage(data, &head);
            s_replies.push_back(head.code);
        },
        0);
}

// Answers any host name with one loopback address, so the client reaches the local server whatever
// its default address is. With no room for a result it reports success and a count of 0.
int ResolveLoopback(const char *, uint32_t *ips, unsigned max, unsigned *count) {
    *count = 0;
    if (max)
        ips[(*count)++] = GcLoopbackIp(1);
    return 0;
}

// Sets the default while no property context is current, then puts the caller's context back. The
// road tests do this once in SetUp, before the client's context exists and before the text context
// is replaced.
void SetDefaultArchive(HArchive archive) {
    PropContext *current = PropContextGet();
    PropContextSet(nullptr);
    ArchiveSetDefault(archive);
    PropContextSet(current);
}

// The login server sends its file when the client connects; the client
// stores it as archive file 10 and tells the interface, whose panel shows
// what the file holds for the viewer (territory 1 from the server, the
// test's Korean text language).
class ActMotdRoadTest : public ActMotdFrameTest {
protected:
    void SetUp() override {
        ActMotdFrameTest::SetUp();
        char pattern[] = "/tmp/ksmotdroadXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        char16_t path[600];
        ASSERT_TRUE(OsPathFromNative(path, (m_dir + "/Ks.dat").c_str(), 600));
        m_archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        SetDefaultArchive(m_archive);
    }
    // The client goes first, since it may still have file work queued; the drain lets that finish
    // while the archive is open. The default is then cleared before the archive it points to is
    // closed, and the directory is removed last. This also runs when SetUp stopped early, hence
    // the check of m_archive.
    void TearDown() override {
        TearDownClient();
        ExeFileTaskDrain();
        SetDefaultArchive(nullptr);
        if (m_archive)
            ArchiveClose(m_archive);
        ExeFileTaskDrain();
        std::system(("rm -rf " + m_dir).c_str());
        ActMotdFrameTest::TearDown();
    }

    // The fixture's text context as CtlTest makes it. The event scheduler
    // starts only while no other property context lives, so the client's
    // context comes and goes without it.
    void NewTextContext() {
        // Every new context needs its language and clock set again. Korean text makes the viewer's
        // mask match LangKorean, and the fixed time leaves only the two rotations beside the
        // file's entries. The strings path does not exist and the download function does nothing,
        // so no strings are loaded.
        text = std::make_unique<CTextTestContext>();
        static const char16_t *const s_paths[1] = {u"/nonexistent/ks-motd-strings"};
        TextSetDownloadFunc([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
        TextSetFileIds(TEXT_LANGUAGE_KOREAN, 1, s_paths);
        TextSetLanguage(TEXT_LANGUAGE_KOREAN);
        TimeSetContext(FEB_7_2027_2000, 1);
    }

    // Connects the client to a server that sends the file; true once the
    // client reported the new file (reply 51). The connection stays.
    bool Receive(const std::vector<uint8_t> &text) {
        // The extra 1024 bytes leave room for input that grows when packed. The packed length
        // comes back in packedBytes, and only that many bytes are sent.
        std::vector<uint8_t> packed(text.size() + 1024);
        uint32_t packedBytes = 0;
        CmpCompress(packed.data(), &packedBytes, text.data(), uint32_t(text.size()), nullptr, 0, 0);
        // The unpacked length and the CRC of the unpacked text come before the packed bytes, so
        // the checksum must be taken from text and not from packed.
        GcRecord file = MsgRecordBuilder(uint32_t(text.size())).U32(CrcCompute(0, text.data(), text.size())).Get();
        file.insert(file.end(), packed.begin(), packed.begin() + packedBytes);
        std::vector<GcRecord> chunks;
        // Cuts the record into pieces of at most 1000 bytes and closes with an empty one: 2300
        // bytes would go out as 1000, 1000, 300 and 0.
        for (size_t at = 0; at < file.size(); at += 1000)
            chunks.push_back(
                GcLoginTestServer::MotdChunk(file.data() + at, uint32_t(std::min<size_t>(1000, file.size() - at))));
        chunks.push_back(GcLoginTestServer::MotdChunk(nullptr, 0));
        m_server = std::make_unique<GcLoginTestServer>();
        m_server->SetServerValue(1);
        m_server->SendMotdAfterHello(chunks);

        // The parameter hides the fixture's member of the same name, hence this->. The text
        // context has to be gone before the scheduler is reset and started below.
        this->text.reset();
        PropContextSet(nullptr);
        s_replies.clear();
        EvtFakeInstall();
        // Set before anything below can fail, so that TearDownClient undoes a half-finished start.
        // After the early return there is no text context until TearDownClient makes one.
        m_fake = true;
        EventSchedulerReset();
        if (!EventContextCreateBackground(OnClientCreate, 0, nullptr))
            return false;
        // Lets the new context run, so that OnClientCreate has set s_clientProp before the next
        // line makes it current.
        EvtFakeIdle();
        PropContextSet(s_clientProp);
        GcStoreClear();
        GcApiSetServerAddress(nullptr);
        ExeAddrSetResolver(ResolveLoopback);
        // The server address and the resolver must be in place by now, because connecting uses
        // them. Without a successful start the pump is skipped and the result is false.
        m_started = GcApiStartup(m_server->Port());
        const bool got = m_started && GcTestPumpClient(s_clientProp, [] {
            return std::find(s_replies.begin(), s_replies.end(), uint32_t(GC_MSG_MOTD)) != s_replies.end();
        });
        // Completes the queued file work, so that the stored file can be read by a panel created
        // right after this returns.
        ExeFileTaskDrain();
        PropContextSet(nullptr);
        NewTextContext();
        return got;
    }

    // Does nothing without a running fake, so a test can call it after each round and TearDown can
    // call it again. The client is shut down in its own context, and its events are drained before
    // that context is forgotten and the scheduler reset. The server outlives the client's
    // shutdown. A new text context at the end leaves the fixture as it was before Receive.
    void TearDownClient() {
        if (!m_fake)
            return;
        text.reset();
        if (m_started) {
            PropContextSet(s_clientProp);
            GcApiShutdown();
            m_started = false;
        }
        EvtFakeQuitAndDrain();
        PropContextSet(nullptr);
        s_clientProp = nullptr;
        EventSchedulerReset();
        EvtFakeRemove();
        m_fake = false;
        ExeAddrSetResolver(nullptr);
        GcApiSetServerAddress(nullptr);
        m_server.reset();
        NewTextContext();
    }

    // The coded text as a string without its terminating zero, if the array holds one: three
    // elements ending in zero give two characters. The count is tested first because an empty
    // array has no last element.
    static Words Coded(FrameId markup) {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(markup, &coded);
        return Words(coded.Ptr(), coded.Count() && !*coded.Top() ? coded.Count() - 1 : coded.Count());
    }

    std::string m_dir;
    HArchive m_archive = nullptr;
    std::unique_ptr<GcLoginTestServer> m_server;
    bool m_fake = false;
    bool m_started = false;
};

// For a viewer with mask 0x20002 three sections remain, in file order: Korea has both exact bits,
// Everyone has no condition, and Asia needs only one of its languages. Bad names a matching
// language too, but its unknown token hides it.
const std::vector<ActMotdTestSection> &RoadSections() {
    static const std::vector<ActMotdTestSection> s_sections = {
        {u"Europe", {{u"exact", u"LocEurope"}, {u"header", u"Not here"}}},
        {u"Korea", {{u"exact", u"LocKorea LangKorean"}, {u"header", u"Korea first"}, {u"text", u"Welcome"}}},
        {u"ChatFilter", {{u"header", u"Never"}}},
        {u"Everyone", {{u"header", u"For all"}, {u"text", u"Body"}}},
        {u"Asia", {{u"partial", u"LangJPN LangKorean"}, {u"header", u"Either"}}},
        {u"Bad", {{u"partial", u"LangKorean Nonsense"}, {u"header", u"Hidden"}}},
    };
    return s_sections;
}

TEST_F(ActMotdRoadTest, FilesTheServerSendsAreFilteredInOrderWithTheFirstOpen) {
    for (Enc enc : {Enc::UTF16, Enc::BYTES}) {
        ASSERT_TRUE(Receive(ActMotdTestFile(RoadSections(), enc))) << int(enc);
        uint32_t territory = 0;
        ASSERT_EQ(GcApiGetServerValue(&territory), 0);
        ASSERT_EQ(territory, 1u);

        const FrameId panel = FrameCreate(parent, 0, 4, ActMotdProc, 0, u"Motd");
        FrameSetRect(panel, {0, 0}, {400, 500});
        Update();
        const FrameId list = CtlViewGetPage(FrameGetChild(panel, ACT_MOTD_CODE_LIST));
        const Words want[] = {u"Korea first", u"For all", u"Either"};
        // The file's three entries take indexes 0 to 2, the rotations 3 and 4, and index 5 must
        // give no frame. Only index 0 starts unfolded.
        for (int32_t i = 0; i < 3; ++i) {
            const FrameId entry = CtlFrameListGetItemFrameId(list, i);
            ASSERT_NE(entry, 0u) << i;
            EXPECT_EQ(Coded(FrameGetChild(entry, ACT_MOTD_ENTRY_HEADER)),
                      Words(ActMotdEntryText(ACT_MOTD_TEXT_OWN, want[i].c_str())))
                << int(enc) << " " << i;
            EXPECT_EQ(IsOpen(entry), i == 0) << i;
        }
        EXPECT_EQ(Coded(FrameGetChild(CtlFrameListGetItemFrameId(list, 0), ACT_MOTD_ENTRY_BODY)),
                  Words(ActMotdEntryText(ACT_MOTD_TEXT_OWN, u"Welcome")));
        // Then the two weekly rotations, and nothing else on 7 February.
        EXPECT_EQ(Coded(FrameGetChild(CtlFrameListGetItemFrameId(list, 3), ACT_MOTD_ENTRY_HEADER)),
                  Words(TextEncodeId(100083)));
        EXPECT_NE(CtlFrameListGetItemFrameId(list, 4), 0u);
        EXPECT_EQ(CtlFrameListGetItemFrameId(list, 5), 0u);
        EXPECT_TRUE(text->LogHas("Unknown flag token 'Nonsense' in MotD file"));
        // The panel has to go before TearDownClient, which destroys the text context it was
        // created under. The next encoding then starts with a new client and server.
        FrameDestroy(panel);
        TearDownClient();
    }
}

}  // namespace
