// The plain windows' logic that is the same on every platform: the window
// records, painting through the owner's buffer, text layout and wrapping,
// the pump's idling and cancelling, and the small services kept with them.
// The platform's side (osdialogplatform.h) makes the system calls.
#include "base/os/osdialog.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osdialogplatform.h"
#include "base/os/osshell.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A record's position is the index its owner keeps, so records are not moved to other slots while
// in use. Growing the vector invalidates pointers into it; fetch a record again after any call
// that may open a window.
std::vector<OsDialogRecord> s_records;
std::vector<unsigned> s_freeIndexes;
HOsWindow s_mostRecent;
// Set once the process is stopping; the pump and creation refuse from then on.
std::atomic<bool> s_cancelled{false};

// Free slots stay in s_records, so 3 slots with 1 free index make 2 live records.
unsigned LiveCount() {
    return unsigned(s_records.size() - s_freeIndexes.size());
}

// The owner must hold a record: without one its index is ~0u and the assertion fails.
OsDialogRecord *RecordOf(COsDialogOwner *owner) {
    ASSERTMSG(owner->m_windowIndex < s_records.size(), "index < m_count");
    return &s_records[owner->m_windowIndex];
}

// Reuses the slot freed last before growing the array.
unsigned TakeIndex() {
    if (!s_freeIndexes.empty()) {
        const unsigned index = s_freeIndexes.back();
        s_freeIndexes.pop_back();
        return index;
    }
    s_records.emplace_back();
    return unsigned(s_records.size() - 1);
}

// The arrays are released with the last window.
void FreeIndex(unsigned index) {
    s_freeIndexes.push_back(index);
    if (LiveCount() == 0) {
        s_records.clear();
        s_records.shrink_to_fit();
        s_freeIndexes.clear();
        s_freeIndexes.shrink_to_fit();
    }
}

// Frees what the record owns, then blanks it. The null owner is what marks the slot as free for
// OsDialogRecordAt and the idle loop.
void ReleaseRecord(OsDialogRecord *r) {
    for (OsDialogFontSlot &f : r->fonts)
        OsDialogPlatformDestroyFont(f.face);
    OsDialogPlatformFreeRecord(r->platform);
    *r = OsDialogRecord{};
}

// Japanese, Korean and Chinese text breaks anywhere when the system and the
// user speak the same one of them.
bool EastAsianPair() {
    static const struct { uint32_t codePage, lang; } kPairs[] = {{5, 8}, {2, 1}, {3, 6}, {4, 7}};
    uint32_t cp = 0, lang = 0;
    OsDialogPlatformLanguage(&cp, &lang);
    // Both indexes must match within one row; 5 with 1 is no pair although each occurs in the
    // table.
    for (const auto &p : kPairs)
        if (p.codePage == cp && p.lang == lang)
            return true;
    return false;
}

// Text needs the buffer of a running paint, so outside OnPaint nothing is drawn and widths are 0.
// The same goes for an unknown font index or null text.
bool TextReady(const OsDialogRecord *r, unsigned font, const char16_t *text) {
    return r->painting && font < r->fonts.size() && text && OsDialogPlatformFontReady(r->fonts[font].face);
}

}  // namespace

unsigned OsDialogRecordSlots() {
    return unsigned(s_records.size());
}

OsDialogRecord *OsDialogRecordAt(unsigned index) {
    return index < s_records.size() && s_records[index].owner ? &s_records[index] : nullptr;
}

// The painting flag opens the text calls to the owner and turns away a nested paint, for instance
// when OnPaint asks for a repaint. It is cleared only after EndPaint.
bool OsDialogPaint(OsDialogRecord *r, bool fromSystem) {
    if (r->painting || !r->window)
        return false;
    uint8_t *pixels = OsDialogPlatformBeginPaint(r, fromSystem);
    if (!pixels)
        return false;
    r->painting = true;
    // Rows of a width that is a multiple of 4 need no padding.
    const uint32_t face = OsDialogPlatformFaceColour();
    // The lowest colour byte goes first: 0x00F0E0D0 is stored as D0, E0, F0.
    for (size_t i = 0, n = size_t(r->width) * r->height * 3; i < n; i += 3) {
        pixels[i] = uint8_t(face);
        pixels[i + 1] = uint8_t(face >> 8);
        pixels[i + 2] = uint8_t(face >> 16);
    }
    r->owner->OnPaint(pixels, r->width);
    OsDialogPlatformEndPaint(r);
    r->painting = false;
    return true;
}

void OsDialogForgetWindow(HOsWindow window) {
    for (OsDialogRecord &r : s_records)
        if (r.window == window)
            r.window = nullptr;
    if (s_mostRecent == window)
        s_mostRecent = nullptr;
}

unsigned OsDialogRecordCount() {
    return LiveCount();
}

// Returns false once dialogs are cancelled or when the platform makes no window. After a failure
// the owner holds no index and the slot is free again, so OsDialogDestroy must not be called for
// it.
bool OsDialogCreate(COsDialogOwner *owner, const char16_t *title, unsigned width, unsigned height,
                    bool withSystemMenu) {
    ASSERT(owner);
    if (s_cancelled)
        return false;
    const unsigned index = TakeIndex();
    OsDialogRecord &r = s_records[index];
    r = OsDialogRecord{};
    r.owner = owner;
    // Rounds up to a multiple of 4: 10 becomes 12 and 12 stays 12.
    r.width = (width + 3) & ~3u;
    r.height = (height + 3) & ~3u;
    r.platform = OsDialogPlatformNewRecord();
    // Set before the window exists, because the platform may paint the first picture during
    // creation and the owner's calls find their record through this index.
    owner->m_windowIndex = index;
    HOsWindow window = OsDialogPlatformCreateWindow(&r, index, title, withSystemMenu);
    // The window's messages during its creation may have grown the array.
    OsDialogRecord *made = &s_records[index];
    if (!window) {
        ReleaseRecord(made);
        owner->m_windowIndex = ~0u;
        FreeIndex(index);
        return false;
    }
    made->window = window;
    s_mostRecent = window;
    return true;
}

// Must not be called from within OnPaint. The window goes first, then fonts and platform part, and
// the slot last, since FreeIndex may release the whole array.
void OsDialogDestroy(COsDialogOwner *owner) {
    OsDialogRecord *r = RecordOf(owner);
    ASSERTMSG(!r->painting, "!data->memDc");
    if (HOsWindow window = r->window) {
        OsDialogPlatformDestroyWindow(window);
        OsDialogForgetWindow(window);
    }
    // Looked up again, as destroying the window may have run code that grew the array.
    ReleaseRecord(RecordOf(owner));
    const unsigned index = owner->m_windowIndex;
    owner->m_windowIndex = ~0u;
    FreeIndex(index);
}

// Size and fonts survive, and the record stays live until OsDialogDestroy. A second call returns
// false.
bool OsDialogDestroyWindowOnly(COsDialogOwner *owner) {
    HOsWindow window = RecordOf(owner)->window;
    if (!window)
        return false;
    OsDialogPlatformDestroyWindow(window);
    OsDialogForgetWindow(window);
    return true;
}

HOsWindow OsDialogGetWindow(COsDialogOwner *owner) {
    return RecordOf(owner)->window;
}

void OsDialogGetSize(COsDialogOwner *owner, unsigned *width, unsigned *height) {
    OsDialogRecord *r = RecordOf(owner);
    *width = r->width;
    *height = r->height;
}

// Must not be called while painting. The record gets its new size before the platform follows, and
// the paint comes last so that it fills a buffer of that size.
void OsDialogResize(COsDialogOwner *owner, unsigned width, unsigned height) {
    OsDialogRecord *r = RecordOf(owner);
    ASSERTMSG(!r->painting, "!data->memDc");
    r->width = (width + 3) & ~3u;
    r->height = (height + 3) & ~3u;
    OsDialogPlatformResize(r);
    OsDialogPaint(RecordOf(owner), false);
}

// The platform gets the height with its sign, while the slot keeps the absolute value: -12 is
// stored as 12. Each call adds a slot, even for a repeated request, and the fonts live as long as
// the record.
int OsDialogAddFont(COsDialogOwner *owner, int height, bool bold, bool underline) {
    OsDialogRecord *r = RecordOf(owner);
    const int pixels = height < 0 ? -height : height;
    r->fonts.push_back({pixels, OsDialogPlatformCreateFont(height, bold, underline)});
    return int(r->fonts.size() - 1);
}

int OsDialogGetFontHeight(COsDialogOwner *owner, unsigned font) {
    OsDialogRecord *r = RecordOf(owner);
    return font < r->fonts.size() ? r->fonts[font].height : 0;
}

// 0 when either language index is 0; otherwise heights up to 11 give 1, 12 to 17 give 2 and larger
// ones 3. An unknown font has height 0 and so falls into class 1.
unsigned OsDialogGetFontSizeClass(COsDialogOwner *owner, unsigned font) {
    uint32_t cp = 0, lang = 0;
    OsDialogPlatformLanguage(&cp, &lang);
    if (cp == 0 || lang == 0)
        return 0;
    const int h = OsDialogGetFontHeight(owner, font);
    return h <= 11 ? 1 : h <= 17 ? 2 : 3;
}

// Draws one line per call; a caller walks through longer text by passing *nextLine back in. When
// the text cannot be drawn, *nextLine stays at text, so such a loop makes no progress.
const char16_t *OsDialogDrawText(COsDialogOwner *owner, unsigned font, uint32_t colour, const int32_t rect[4],
                                 unsigned flags, const char16_t *text, const char16_t **nextLine) {
    OsDialogRecord *r = RecordOf(owner);
    if (nextLine)
        *nextLine = text;
    if (!TextReady(r, font, text))
        return text;
    void *face = r->fonts[font].face;
    const char16_t *end = text;
    while (*end && *end != u'\n')
        ++end;
    size_t count = size_t(end - text);
    const int width = rect[2] - rect[0], height = rect[3] - rect[1];
    if (flags & OS_DRAW_WRAP) {
        size_t fit = count ? OsDialogPlatformFit(r, face, text, count, width) : 0;
        // Backs up from the first character that does not fit to a space. If 8 characters of
        // "Hello world" fit, the search goes from index 8 to the space at 5 and draws "Hello". A
        // word without a space before the limit is cut where the width ends.
        if (fit < count && !EastAsianPair()) {
            size_t space = fit;
            while (space > 1 && text[space] != u' ')
                --space;
            if (space > 1 || text[1] == u' ')
                fit = space;
        }
        // A rectangle narrower than one character still takes one, or a loop over *nextLine would
        // never end.
        count = fit ? fit : (count ? 1 : 0);  // always move on
    }
    int ascent = 0, lineHeight = 0;
    OsDialogPlatformMetrics(r, face, &ascent, &lineHeight);
    const int textWidth = int(OsDialogPlatformMeasure(r, face, text, count));
    // Right wins over centre when both flags are set, and bottom wins over vertical centring
    // below.
    const int x = (flags & OS_DRAW_RIGHT) ? rect[2] - textWidth
                  : (flags & OS_DRAW_CENTER) ? rect[0] + (width - textWidth) / 2 : rect[0];
    int y = (flags & OS_DRAW_BOTTOM) ? rect[3] : rect[1] + ascent;
    // Centres the line height, not the glyphs: top 0, height 40, line height 20 and ascent 15 put
    // the baseline at 15 + 10 = 25.
    if (!(flags & OS_DRAW_BOTTOM) && (flags & OS_DRAW_VCENTER))
        y += (height - lineHeight) / 2;
    // Wrapped lines may run over their rectangle's foot; others are clipped.
    OsDialogPlatformDrawText(r, face, x, y, text, count, colour, (flags & OS_DRAW_WRAP) ? nullptr : rect);
    if (nextLine) {
        // Skips the spaces at the break so the next line starts with a word, then at most one line
        // feed, so that empty lines are kept.
        const char16_t *next = text + count;
        while (*next == u' ')
            ++next;
        if (*next == u'\n')
            ++next;
        *nextLine = next;
    }
    return text;
}

// Measures the whole string and does not stop at a line feed as drawing does.
unsigned OsDialogGetTextWidth(COsDialogOwner *owner, unsigned font, const char16_t *text) {
    OsDialogRecord *r = RecordOf(owner);
    if (!TextReady(r, font, text))
        return 0;
    return OsDialogPlatformMeasure(r, r->fonts[font].face, text, std::char_traits<char16_t>::length(text));
}

void OsDialogSetTimer(COsDialogOwner *owner, unsigned ms) {
    OsDialogPlatformSetTimer(RecordOf(owner), ms);
}

void OsDialogKillTimer(COsDialogOwner *owner) {
    OsDialogPlatformKillTimer(RecordOf(owner));
}

void OsDialogRepaint(COsDialogOwner *owner) {
    OsDialogPaint(RecordOf(owner), false);
}

void OsDialogCancelAll() {
    // The flag is set before the wake, so a pump that wakes up already finds it.
    s_cancelled = true;
    OsDialogPlatformWake();
}

bool OsDialogIsCancelled() {
    return s_cancelled;
}

void OsDialogCancelResetForTest() {
    s_cancelled = false;
}

// A waiting event is dispatched without idling first. Otherwise every open window idles once; then
// a non-blocking call returns true, meaning only that the loop may go on, and a blocking call
// waits for the next event.
bool OsPumpMessages(bool block) {
    if (LiveCount() == 0 || s_cancelled)
        return false;
    if (!OsDialogPlatformPeek()) {
        // By index: an owner's idle may open another window.
        for (size_t i = 0; i < s_records.size(); ++i)
            if (s_records[i].owner && s_records[i].window)
                s_records[i].owner->OnIdle();
        if (!block)
            return true;
    }
    return OsDialogPlatformDispatchNext();
}

HOsWindow OsDialogGetMostRecent() {
    return s_mostRecent;
}

// A 400 x 300 window on a 1920 x 1080 screen goes to (760, 390). One larger than the screen is
// placed at 0, which keeps its top left corner visible.
void OsWindowCenter(HOsWindow window) {
    int ww = 0, wh = 0, sw = 0, sh = 0;
    if (!window || !OsDialogPlatformWindowBox(window, &ww, &wh, &sw, &sh))
        return;
    int x = (sw - ww) / 2, y = (sh - wh) / 2;
    x = x < 0 ? 0 : (x + ww > sw ? sw - ww : x);
    y = y < 0 ? 0 : (y + wh > sh ? sh - wh : y);
    OsDialogPlatformMoveWindow(window, x, y);
}

// ---- small services ------------------------------------------------------------------

static std::mutex s_serviceLock;
static char16_t s_appTitle[256] = u"The application";
static uint32_t s_appWord;
// An empty string means that no folder has been set.
static char16_t s_userDataFolder[260];

void OsSetAppTitle(const char16_t *title, uint32_t word) {
    std::lock_guard<std::mutex> hold(s_serviceLock);
    OsShellCopy16(s_appTitle, 256, title);
    s_appWord = word;
}

// Points into the static buffer, so a later OsSetAppTitle changes the text behind it.
const char16_t *OsGetAppTitle() {
    return s_appTitle;
}

uint32_t OsGetAppWord() {
    return s_appWord;
}

// The fallback to the program's folder is not stored, so a folder set later still takes effect.
void OsGetUserDataFolder(char16_t *buffer, unsigned chars) {
    std::lock_guard<std::mutex> hold(s_serviceLock);
    if (s_userDataFolder[0]) {
        OsShellCopy16(buffer, chars, s_userDataFolder);
        return;
    }
    char16_t folder[260];
    OsDialogPlatformProgramFolder(folder, 260);
    OsDialogPlatformMakeDirs(folder);
    OsShellCopy16(buffer, chars, folder);
}

// The first non-empty path wins and later ones are ignored. A null or empty path does not use up
// that one chance.
void OsSetUserDataFolder(const char16_t *path) {
    std::lock_guard<std::mutex> hold(s_serviceLock);
    if (s_userDataFolder[0] || !path || !path[0])
        return;
    OsShellCopy16(s_userDataFolder, 260, path);
    OsDialogPlatformMakeDirs(path);
}

void OsResetUserDataFolderForTest() {
    s_userDataFolder[0] = 0;
}

unsigned OsFpuGetPrecision() {
    uint16_t cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw & 0x300u;
}

// Returns the previous bits so that the caller can restore them. With a control word of 0x37F,
// setting 0x200 loads 0x27F and returns 0x300. If the precision already matches, nothing is
// loaded.
unsigned OsFpuSetPrecision(unsigned bits) {
    uint16_t cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    const unsigned old = cw & 0x300u;
    if (old == (bits & 0x300u))
        return bits;
    // Only the two precision bits change; rounding and exception masks stay as they were.
    cw = uint16_t((cw & ~0x300u) | (bits & 0x300u));
    __asm__ volatile("fldcw %0" : : "m"(cw));
    return old;
}

// On failure the GUID is all zero, not partly filled.
bool OsCreateGuid(uint8_t guid[16]) {
    if (!OsDialogPlatformCreateGuid(guid)) {
        memset(guid, 0, 16);
        return false;
    }
    return true;
}

uint64_t OsFileTimeFromDate(const OsTimeDesc &d) {
    // Checked here: not every system's conversion refuses 29 February of a
    // common year.
    static const uint8_t kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it indexes the table. February passes with 29 days here and is
    // settled by the leap year test below.
    if (d.year < 1601 || d.year > 30827 || d.month < 1 || d.month > 12 || d.day < 1 ||
        d.day > kDays[d.month - 1] || d.hour > 23 || d.minute > 59 || d.second > 59)
        return 0;
    // 1900 is divisible by 100 but not by 400 and has no 29 February; 2000 has one.
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    if (d.month == 2 && d.day == 29 && !leap)
        return 0;
    return OsDialogPlatformFileTime(d);
}
