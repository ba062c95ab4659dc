/*
 * Builds the announcement panel's entries from a MotD file, a table of yearly date windows and two
 * weekly rotations, and shows them as a folding list. The panel rebuilds the whole list when it is
 * created, when the language changes and when one of two client messages arrives. A rebuild turns
 * territory and language into a bit mask, collects the matching entries and creates one entry
 * frame for each, with the first one open. An entry frame copies its texts into controls at
 * creation, then handles folding, layout and links by itself. Collecting, flag parsing and the
 * mask are free functions that need no frame.
 */
#include "ui/account/actmotd.h"

#include <algorithm>

#include "base/os/ostime.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "base/services/profile.h"
#include "base/services/url.h"
#include "base/services/tokentable.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "net/cli/gctrans.h"
#include "ui/account/actdefs.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlbtnexpand.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t MOTD_ART_BORDER = 192406;
constexpr uint32_t MOTD_SOUND_FOLD = 175330;
constexpr uint32_t MOTD_TEXT_ANNOUNCE = 33250;
constexpr uint32_t MOTD_TEXT_LITERAL = 8;  // "%str1%"
constexpr float MOTD_FADE_SECONDS = 0.25f;
constexpr float MOTD_INSET = 16;
// Header and body are measured at this fixed width, whatever width the entry gets. OnMeasure and
// OnLayout must use the same value, or the reserved height would not fit the placed text.
constexpr float MOTD_TEXT_WIDTH = 310;
constexpr float MOTD_INDENT = 20;
constexpr float MOTD_GAP = 10;
constexpr float MOTD_FOLD_SIZE = 16;
// Taken off the header's far edge to place the fold button: the 16-unit button then overlaps the
// header by 13 and reaches 3 beyond it, which stays within MOTD_GAP.
constexpr float MOTD_FOLD_DROP = 13;
constexpr uint32_t MOTD_LINK_CHARS = 256;
constexpr uint32_t MOTD_TOKEN_CHARS = 256;
constexpr uint32_t MOTD_CURSOR_HAND = 1;
constexpr int32_t MOTD_STYLE_ANNOUNCE = 8;
constexpr uint32_t MOTD_LIST_STYLE = 0x20000;
constexpr uint32_t MOTD_HEADER_STYLE = 0x300;
constexpr uint32_t MOTD_BODY_STYLE = 0x301;  // created hidden
constexpr uint32_t MOTD_HEADER_FONT_FLAGS = 0x110;
constexpr uint32_t MOTD_LANGUAGE_CHT = 6;

// Bits of the viewer's mask, by token. Matching takes a token's start:
// what follows a recognised token inside the same word is not read.
const TokenPair s_flagTokens[] = {
    {u"LangEnglish", 0x1},        {u"LangKorean", 0x2},        {u"LangFrench", 0x4},
    {u"LangGerman", 0x8},         {u"LangItalian", 0x10},      {u"LangSpanish", 0x20},
    {u"LangCHT", 0x40},           {u"LangCHS", 0x80},          {u"LangJPN", 0x100},
    {u"LangPolish", 0x200},       {u"LangRussian", 0x400},     {u"LocAmerica", 0x10000},
    {u"LocKorea", 0x20000},       {u"LocEurope", 0x40000},     {u"LocCHT", 0x80000},
    {u"LocJPN", 0x100000},        {u"LocCHS", 0x200000},       {u"LocCHN", 0x400000},
};

// The table is filled once, on the first call, by the initialiser of a function-local static, so
// no start-up call is needed before parsing.
const CTokenTable &FlagTable() {
    static CTokenTable s_table;
    static const bool s_built = [] {
        TokenTableInit(&s_table, sizeof(s_flagTokens) / sizeof(s_flagTokens[0]), s_flagTokens);
        return true;
    }();
    (void)s_built;
    return s_table;
}

// Yearly windows, both ends exclusive, UTC; window 3 ends in the next year.
struct MotdWindow {
    // Start and end are dates without a year; ActMotdCollect applies them to the current year and
    // adds endYearOffset to the year of the end.
    uint32_t startMonth, startDay, startHour;
    uint32_t endMonth, endDay, endHour;
    uint32_t endYearOffset;
    uint32_t headerId, bodyId;
};
// Row 4 repeats the texts of row 3 because windows are built from today's year: on 1 January at
// 05:00, row 3 means the coming December, and only the row starting 1 January matches. Windows may
// overlap, and each match adds an entry: on 16 April both 99841 and 99843 are listed.
constexpr MotdWindow s_calendar[] = {
    {1, 24, 20, 2, 7, 20, 0, 99835, 99836},    {6, 20, 19, 7, 4, 19, 0, 99845, 99846},
    {10, 11, 19, 11, 2, 20, 0, 99855, 99856},  {12, 12, 20, 1, 2, 20, 1, 99859, 99860},
    {1, 1, 0, 1, 2, 20, 0, 99859, 99860},      {3, 7, 19, 3, 21, 19, 0, 99837, 99838},
    {4, 1, 7, 4, 2, 7, 0, 99839, 99840},       {4, 3, 19, 4, 17, 19, 0, 99841, 99842},
    {4, 15, 19, 5, 6, 19, 0, 99843, 99844},    {7, 17, 19, 7, 31, 19, 0, 99847, 99848},
    {8, 18, 19, 9, 1, 19, 0, 99849, 99850},    {9, 6, 19, 9, 20, 19, 0, 99851, 99852},
    {10, 1, 7, 11, 1, 8, 0, 99853, 99854},     {11, 14, 20, 11, 28, 20, 0, 99857, 99858},
};

struct MotdRotationRow {
    uint32_t id, headerId, bodyId;
};
// Looked up by the id that ConstCharGetWeeklyRotationAAt returns, so the order of the rows carries
// no meaning.
constexpr MotdRotationRow s_rotationA[] = {
    {24, 100075, 100076},  {12, 100069, 100070},  {25, 100073, 100074},
    {23, 100081, 100082},  {128, 100085, 100086}, {129, 100079, 100080},
    {130, 100071, 100072}, {131, 100077, 100078}, {132, 100083, 100084},
};
constexpr MotdRotationRow s_rotationB[] = {
    {28, 100057, 100058}, {9, 100065, 100066},  {14, 100063, 100064},
    {92, 100067, 100068}, {6, 100059, 100060},  {30, 100061, 100062},
};

// File times count units of 100 nanoseconds; the division drops the fraction, so windows are
// compared in whole seconds. A zero time stays zero, which DateSeconds relies on.
uint64_t Seconds(uint64_t fileTime) {
    return fileTime / 10000000ull;
}

// Seconds of a date of the window's year; 0 when it does not exist.
uint64_t DateSeconds(uint32_t year, uint32_t month, uint32_t day, uint32_t hour) {
    const OsTimeDesc desc{year, month, day, 0, hour, 0, 0};
    return Seconds(OsTimeFromDesc(&desc));
}

// Adds the entry of the first row with this id. An id without a row adds nothing, so a rotation
// value missing from the table just shows no announcement.
template <size_t N>
void AddRotation(const MotdRotationRow (&rows)[N], uint32_t id, std::vector<ActMotdEntry> *entries) {
    for (const MotdRotationRow &row : rows) {
        if (row.id == id) {
            entries->push_back({u"", u"", row.headerId, row.bodyId});
            return;
        }
    }
}

// Appends the file's entries in section order. A file that cannot be added leaves the list as it
// was, and the calendar and rotation entries still follow.
void CollectFile(const char16_t *path, uint32_t mask, std::vector<ActMotdEntry> *entries) {
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        ProfileClose(profile);
        return;
    }
    HProfSectionEnum sections = ProfileEnumSections(profile);
    while (const char16_t *section = ProfileNextSection(sections)) {
        // This section is not an announcement, so its keys must not be read as one.
        if (!StrCmpI(section, u"ChatFilter"))
            continue;
        uint32_t exact = 0, partial = 0;
        std::u16string unknown;
        // An unknown token drops the whole section rather than only the token: ignoring it would
        // loosen an exact condition and show the text to the wrong viewers. The remaining sections
        // are still read.
        if (!ActMotdParseFlags(ProfileGetString(profile, section, u"exact", u"", 0), &exact, &unknown) ||
            !ActMotdParseFlags(ProfileGetString(profile, section, u"partial", u"", 0), &partial, &unknown)) {
            std::string narrow(StrUtf8Size(unknown.c_str(), 0xFFFFFFFFu), '\0');
            StrUnicodeToUtf8(narrow.data(), unknown.c_str(), uint32_t(narrow.size()));
            LogMsgA(2, "Unknown flag token '%s' in MotD file", narrow.c_str());
            continue;
        }
        // Every exact bit must be in the viewer's mask; of the partial bits one is enough, and an
        // empty list sets no condition. With mask 0x40001, exact LocEurope (0x40000) passes, and
        // partial "LangEnglish LangFrench" (0x5) passes through bit 0x1. Two languages under exact
        // can never match, since a viewer has one language.
        if ((exact & mask) != exact || (partial && !(partial & mask)))
            continue;
        entries->push_back({ProfileGetString(profile, section, u"header", u"", 0),
                            ProfileGetString(profile, section, u"text", u"", 0), ACT_MOTD_TEXT_OWN,
                            ACT_MOTD_TEXT_OWN});
    }
    // The enumeration is closed before the profile it walks.
    ProfileClose(sections);
    ProfileClose(profile);
}

// ------------------------------------------------------------------ entry

class CActMotdEntry : public CUiCtlInstance {
public:
    // The message's first word is the address of the record that Rebuild passes as the creation
    // parameter. That record and its strings live only as long as Rebuild's loop, so everything
    // needed is taken here and the pointer is not kept.
    void OnCreate(const void *msg) override {
        const auto *record = reinterpret_cast<const ActMotdEntryRecord *>(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        m_header = FrameCreate(id, MOTD_HEADER_STYLE, ACT_MOTD_ENTRY_HEADER, CtlTextMlProc, 0, nullptr);
        m_body = FrameCreate(id, MOTD_BODY_STYLE, ACT_MOTD_ENTRY_BODY, CtlTextMlProc, 0, nullptr);
        m_fold = FrameCreate(id, 0, ACT_MOTD_ENTRY_FOLD, UiCtlBtnExpandProc, 0, nullptr);
        FrameSetSysCursor(m_header, MOTD_CURSOR_HAND);
        FrameSetSysCursor(m_fold, MOTD_CURSOR_HAND);
        CtlTextMlSetCodedText(m_header, ActMotdEntryText(record->headerId, record->header));
        CtlTextMlSetCodedText(m_body, ActMotdEntryText(record->bodyId, record->body));
        const bool cht = TextGetLanguage() == MOTD_LANGUAGE_CHT;
        const uint32_t colour = cht ? 0xFFFFFFFF : 0xFFF0F0F0;
        FrameSetTextStyle(m_header, cht ? 1 : 7);
        FrameSendMsg(m_header, CTLTEXTML_MSG_SET_COLOR, &colour, nullptr);
        CtlSendMsgValue(m_header, CTLTEXTML_MSG_SET_FONT_FLAGS, MOTD_HEADER_FONT_FLAGS);
        // The body is created hidden and m_open starts false, so one Toggle opens the entry and
        // brings the fold button in line. It needs all three children, and unlike a click it plays
        // no sound.
        if (record->open)
            Toggle();
    }

    // A click on a link inside the header folds the entry like any other header click; only links
    // in the body are opened.
    void OnNotify(const FrameMsgNotify *msg) override {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        const bool fold = n->childCode == ACT_MOTD_ENTRY_FOLD && n->notifyCode == FRAME_NOTIFY_CLICK;
        const bool header = n->childCode == ACT_MOTD_ENTRY_HEADER &&
                            (n->notifyCode == FRAME_NOTIFY_CLICK || n->notifyCode == CTLTEXTML_NOTIFY_ANCHOR_CLICK);
        if (fold || header) {
            char16_t path[3];
            UiPlaySound(UiArtPath(MOTD_SOUND_FOLD, path), 0);
            Toggle();
        } else if (n->childCode == ACT_MOTD_ENTRY_BODY && n->notifyCode == CTLTEXTML_NOTIFY_ANCHOR_CLICK) {
            OpenLink(int32_t(n->param1));
        }
    }

    // Stacks the body, when open, before the header along y. With a body 60 high and a header 20
    // high, the body goes to y 10, the header to 80 and the fold button to 87. A frame without
    // width or height is left alone.
    void OnLayout(const FrameMsgSize *msg) override {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        if (!size->width || !size->height)
            return;
        float y = MOTD_GAP;
        if (m_open) {
            const FrameSize body = FrameGetPreferredSize(m_body, MOTD_TEXT_WIDTH, 0);
            FrameSetRect(m_body, {MOTD_INDENT, MOTD_GAP}, body);
            y += body.h + MOTD_GAP;
        }
        const FrameSize header = FrameGetPreferredSize(m_header, MOTD_TEXT_WIDTH, 0);
        FrameSetRect(m_header, {MOTD_INDENT, y}, header);
        FrameSetRect(m_fold, {0, y + header.h - MOTD_FOLD_DROP}, {MOTD_FOLD_SIZE, MOTD_FOLD_SIZE});
    }

    // Must add up to what OnLayout places: a header of 20 gives 40 when closed, and an open body
    // of 60 adds 70, making 110. The width comes from the header alone, so folding does not change
    // it.
    void OnMeasure(const FrameMsgMeasure *measure) override {
        const FrameSize header = FrameGetPreferredSize(m_header, MOTD_TEXT_WIDTH, 0);
        float height = header.h + 2 * MOTD_GAP;
        if (m_open)
            height += FrameGetPreferredSize(m_body, MOTD_TEXT_WIDTH, 0).h + MOTD_GAP;
        measure->size[0] = header.w + MOTD_INDENT;
        measure->size[1] = height;
    }

private:
    // The state flips first because OnMeasure and OnLayout read m_open when the invalidated size
    // and layout are worked out again.
    void Toggle() {
        m_open = !m_open;
        FrameShow(m_body, m_open);
        FrameInvalidateSize(m_frameId);
        FrameInvalidateLayout(m_frameId);
        CtlSendMsg71Arg(m_fold, m_open);
    }

    // The anchor's parameter is preferred; when it is empty the visible link text serves as the
    // address. If both are empty the click does nothing.
    void OpenLink(int32_t anchorId) {
        char16_t url[MOTD_LINK_CHARS + 1];
        CtlTextMlGetAnchorParam(m_body, anchorId, url, MOTD_LINK_CHARS + 1);
        if (!url[0])
            CtlTextMlGetAnchorText(m_body, anchorId, url, MOTD_LINK_CHARS + 1);
        if (!url[0])
            return;
        std::string narrow(StrUtf8Size(url, 0xFFFFFFFFu), '\0');
        StrUnicodeToUtf8(narrow.data(), url, uint32_t(narrow.size()));
        // The file comes from a server: refuse here too, so a bad link never
        // reaches the opener and the refusal names the announcement.
        if (!UrlIsWebAddress(narrow.c_str())) {
            LogMsgA(2, "MotD link refused (not a web address): %s", narrow.c_str());
            return;
        }
        UiLaunchUrl(narrow.c_str());
    }

    FrameId m_header = 0;
    FrameId m_body = 0;
    FrameId m_fold = 0;
    bool m_open = false;
};

// ------------------------------------------------------------------ panel

class CActMotd : public CUiCtlInstance {
public:
    // The list view must exist before Rebuild looks it up, and the messages are registered first
    // because that Rebuild may have to wait for the territory. The panel starts transparent and
    // fades in only when there are entries.
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        const FrameId announce = FrameCreate(id, 0, ACT_MOTD_CODE_ANNOUNCE, CtlTextProc,
                                             reinterpret_cast<uintptr_t>(TextEncodeId(MOTD_TEXT_ANNOUNCE)),
                                             u"Announce");
        FrameSetTextStyle(announce, MOTD_STYLE_ANNOUNCE);
        FrameCreate(id, MOTD_LIST_STYLE, ACT_MOTD_CODE_LIST, UiCtlViewProc, 0, u"List");
        FrameSetOpacity(id, 0);
        FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
        FrameRegisterMsg(id, FRAME_MSG_CLIENT_MSG);
        Rebuild();
        FrameSetForm(id, u"Motd");
    }

    // The language is part of the viewer's mask, so a change can alter which entries apply, not
    // just their wording; the list is collected anew.
    void OnLanguageChange(const FrameMsgLanguage *) override { Rebuild(); }

    void OnServerMsg(const FrameMsgClientMsg *msg) override {
        const uint32_t code = static_cast<const FrameMsgClientMsg *>(msg)->msgId;
        if (code == GC_MSG_SERVER_VALUE || code == GC_MSG_MOTD)
            Rebuild();
    }

private:
    // The border on content layer 0.
    void OnRebuildContent(const FrameMsgPaint *paint) override {
        if (paint->layers & 1) {
            char16_t path[3];
            FrameContentAddNineGridThirds(m_frameId, &paint->frame, UiArtPath(MOTD_ART_BORDER, path), {128, 128}, 0,
                                          0, 0, nullptr);
        }
    }
    void OnGetInsets(FrameRect *insets) override { *insets = {MOTD_INSET, MOTD_INSET, MOTD_INSET, MOTD_INSET}; }

    // Fades the panel out, then fills a new list page. With no entries it stays faded out, so no
    // empty border is left on screen.
    void Rebuild() {
        FrameFade(m_frameId, 1, 0, MOTD_FADE_SECONDS, 0);
        uint32_t territory = 0;
        const int status = GcApiGetServerValue(&territory);
        if (status == -1)
            return;  // shown once the territory arrives
        // A status other than 0 and -1 means the territory could not be had; the list is still
        // built, and ActMotdViewerMask treats the -1 as territory 0.
        const int32_t viewerTerritory = status ? -1 : int32_t(territory);
        const FrameId view = FrameGetChild(m_frameId, ACT_MOTD_CODE_LIST);
        CtlViewSetPage(view, {0, CtlFrameListProc, 0});
        // Fetched after the page is set, so that the entries go into the new list.
        const FrameId list = CtlViewGetPage(view);
        char16_t path[3];
        std::vector<ActMotdEntry> entries;
        ActMotdCollect(UiArtPath(ACT_MOTD_FILE_ID, path), ActMotdViewerMask(viewerTerritory, TextGetLanguage()),
                       TimeGetFileTime(), &entries);
        for (size_t i = 0; i < entries.size(); ++i) {
            const ActMotdEntry &e = entries[i];
            // Borrows the strings of entries[i], which is not changed during the loop. The last
            // field opens the first entry only, so the order in which ActMotdCollect adds entries
            // decides which one is open.
            const ActMotdEntryRecord record{e.header.c_str(), e.body.c_str(), e.headerId, e.bodyId, i == 0};
            CtlFrameListAddItem(list, 0, int32_t(i), ActMotdEntryProc, reinterpret_cast<uintptr_t>(&record));
        }
        if (!entries.empty())
            FrameFade(m_frameId, 0, 1, MOTD_FADE_SECONDS, 0);
    }
};

}  // namespace

// Combines the bits of all tokens: "LangFrench LocEurope" gives 0x40004. An empty string succeeds
// with 0. On failure unknown receives the whole word, and bits holds only what came before it, so
// callers must not use it.
bool ActMotdParseFlags(const char16_t *tokens, uint32_t *bits, std::u16string *unknown) {
    *bits = 0;
    const char16_t *cursor = tokens;
    char16_t token[MOTD_TOKEN_CHARS];
    while (StrToken(&cursor, token, MOTD_TOKEN_CHARS, u" \t")) {
        const char16_t *at = token;
        int32_t value = -1;
        if (!TokenTableMatchPrefix(&FlagTable(), &at, &value)) {
            *unknown = token;
            return false;
        }
        *bits |= uint32_t(value);
    }
    return true;
}

// One bit for the language and one, from 0x10000 up, for the territory, laid out as in
// s_flagTokens: territory 2 with language 6 gives 0x40040, LocEurope and LangCHT. The remainders
// keep the shifts below 32, beyond which they would be undefined. A territory from 16 to 31 shifts
// its bit out and leaves the language alone.
uint32_t ActMotdViewerMask(int32_t territory, uint32_t language) {
    const uint32_t t = territory < 0 ? 0 : uint32_t(territory);
    return (0x10000u << (t % 32)) | (1u << (language % 32));
}

// Replaces the contents of entries with the file's announcements, then calendar, then rotations.
// The time is a parameter, so a result depends on the given moment and not on the clock.
void ActMotdCollect(const char16_t *path, uint32_t mask, uint64_t now, std::vector<ActMotdEntry> *entries) {
    entries->clear();
    CollectFile(path, mask, entries);

    OsTimeDesc today{};
    // Only the calendar needs a broken-down date; if the conversion fails, the rotations below are
    // still added.
    if (OsTimeToDesc(now, &today)) {
        const uint64_t seconds = Seconds(now);
        for (const MotdWindow &w : s_calendar) {
            const uint64_t start = DateSeconds(today.year, w.startMonth, w.startDay, w.startHour);
            const uint64_t end = DateSeconds(today.year + w.endYearOffset, w.endMonth, w.endDay, w.endHour);
            // A zero marks a date that does not exist in that year, and such a window is skipped;
            // without the test a zero start would count as long past.
            if (start && end && start < seconds && seconds < end)
                entries->push_back({u"", u"", w.headerId, w.bodyId});
        }
    }

    // A minute is 600000000 file-time units. The difference is unsigned, so now must not lie
    // before the epoch, or it would wrap to a huge count.
    const auto minutes = uint32_t(now / 600000000ull - TIME_EPOCH_MINUTES);
    AddRotation(s_rotationA, ConstCharGetWeeklyRotationAAt(minutes), entries);
    AddRotation(s_rotationB, ConstCharGetWeeklyRotationBAt(minutes), entries);
}

// Gives either a stored text by id or, for ACT_MOTD_TEXT_OWN, the file's own words wrapped as the
// parameter of a text that consists of nothing else. A null text counts as empty.
const char16_t *ActMotdEntryText(uint32_t textId, const char16_t *text) {
    if (textId != ACT_MOTD_TEXT_OWN)
        return TextEncodeId(textId);
    // A private copy, because TextCleanLiteral works in place and the caller's string is const.
    std::u16string literal = text ? text : u"";
    TextCleanLiteral(literal.data());
    return TextEncode(MOTD_TEXT_LITERAL, TEXT_PARAM_STR1, literal.c_str(), 0u);
}

int32_t ActMotdProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CActMotd>(hdr, msg, out);
}

// Rebuild hands this procedure to the list for each entry; the record travels as the creation
// parameter and is read in CActMotdEntry::OnCreate.
int32_t ActMotdEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CActMotdEntry>(hdr, msg, out);
}
