/*
 * Turns key, mouse, input method and clipboard events into edits of one UTF-16 text with a cursor
 * and a selection end, and draws the result on one line. CtlEditProc keeps the record in the
 * frame's instance parameter and sends both this kind and the multi-line kind through the same
 * dispatch. New characters are limited to the room left, filtered by style, inserted and
 * refiltered, and the parent is then notified. A notice can destroy the frame and the record with
 * it, so methods keep the id in a local and test FrameIsValid before touching members again. One
 * shared id names the focused edit, the only one that exchanges text with the text services.
 */
#include "engine/controls/ctledit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ime/imeinput.h"
#include "base/os/osreg.h"
#include "base/services/charclass.h"
#include "engine/controls/ctleditint.h"
#include "engine/controls/ctlimecand.h"
#include "engine/controls/ctlimereading.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/event/evtgr.h"
#include "engine/event/evtos.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grdev.h"

namespace {

// Only the focus edit talks to the text services.
FrameId s_focusEdit;

// Styles under which Filter can drop a character. The case styles are not among them, as they only
// replace letters.
constexpr uint32_t FILTER_MASK = CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_NO_NEWLINE |
                                 CTL_EDIT_STYLE_NO_WHITESPACE | CTL_EDIT_STYLE_NUMERIC;
// Styles where the result for one character depends on its neighbours, so even a small edit needs
// a new pass over the whole text. With capitalizing, deleting the space in "Ab Cd" must give
// "Abcd".
constexpr uint32_t WHOLE_REFILTER_MASK = CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_CAPITALIZE;
constexpr uint32_t MOD_ALT = 1;
constexpr uint32_t MOD_CTRL = 2;
constexpr uint32_t MOD_SHIFT = 4;
constexpr uint32_t KEY_CAPS_LOCK = 5;
constexpr uint32_t KEY_BACKSPACE = 18;
constexpr uint32_t KEY_DELETE = 19;
constexpr uint32_t KEY_END = 23;
constexpr uint32_t KEY_HOME = 24;
constexpr uint32_t KEY_A = 65;
constexpr uint32_t KEY_C = 67;
constexpr uint32_t KEY_V = 86;
constexpr uint32_t KEY_X = 88;
// The text scrolls in jumps of this width, so it does not shift on each character typed at an
// edge.
constexpr float SCROLL_STEP = 80.0f;
// A measuring limit wide enough not to constrain the text.
constexpr float MEASURE_WIDE = 1.0e6f;

// Colours of the rectangle kinds; 0 draws nothing.
constexpr uint32_t s_rectColours[] = {
    0xFF464646, 0xFFF0F0F0, 0,          0x80FA3232, 0,          0x80C8C832, 0xFF64C864,
    0x8064C864, 0xFF32C8C8, 0x80FA3232, 0x4032C8C8, 0x40C8C832, 0,          0x60A096DC,
};

// Draws a rectangle request in flat colour, which is why a requested model is answered with null.
void DrawRect(FrameId frameId, const FrameMsgDrawRect *req) {
    ASSERTMSG(req->kind != CTL_EDIT_RECT_MARK, "type != 2");
    if (req->model)
        *req->model = nullptr;
    // Highlights computes kinds from caller marks and from input method attributes, so a kind can
    // lie beyond the table's last index, 13; such a rectangle is not drawn.
    if (req->kind < 0 || size_t(req->kind) >= sizeof(s_rectColours) / sizeof(s_rectColours[0]))
        return;
    uint32_t argb = s_rectColours[req->kind];
    FrameRect rect = req->rect;
    if (req->kind == CTL_EDIT_RECT_BACKGROUND) {
        if (FrameHasFocus(frameId) && !CtlEditIsReadOnly(frameId))
            argb = 0xFF555555;
        rect = {rect.x0 + 1, rect.y0 + 1, rect.x1 - 1, rect.y1 - 1};
    }
    // Spans scrolled out of the client, or narrower than their insets.
    if (!argb || !(rect.x0 < rect.x1 && rect.y0 < rect.y1))
        return;
    CtlDrawSolidFor(frameId, req, rect, argb);
}

// Refuses styles that contradict each other: multiword must let whitespace in, and needs alpha or
// numeric to say what its words are made of.
void AssertStyles(uint32_t styles) {
    ASSERTMSG(!((styles & CTL_EDIT_STYLE_ENABLE_IME) && (styles & CTL_EDIT_STYLE_PASSWORD)),
              "!( (*msg.styles & CTL_EDIT_STYLE_ENABLE_IME) && (*msg.styles & CTL_EDIT_STYLE_PASSWORD) )");
    ASSERTMSG(!((styles & CTL_EDIT_STYLE_MULTIWORD) && !(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC))),
              "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && !(*msg.styles & (CTL_EDIT_STYLE_ALPHA | "
              "CTL_EDIT_STYLE_NUMERIC)) )");
    ASSERTMSG(!((styles & CTL_EDIT_STYLE_MULTIWORD) && (styles & CTL_EDIT_STYLE_NO_WHITESPACE)),
              "!( (*msg.styles & CTL_EDIT_STYLE_MULTIWORD) && (*msg.styles & CTL_EDIT_STYLE_NO_WHITESPACE) )");
}

}  // namespace

// Without a graphics device the command is dropped, so callers need not test for one.
void CtlImeWindowOp(uint32_t op, uint32_t a, uint32_t b) {
    if (HGrDevice device = EventGetGrDevice())
        GrDeviceImeCommand(device, op, a, b);
}

// ---------------------------------------------------------------- record
CtlEdit::CtlEdit(FrameId frameId) : m_frameId(frameId) {
    // A negative start means that no decoded text follows the coded hint yet.
    m_hint.decodedStart = -1;
}

CtlEdit::~CtlEdit() {
    // The frame is going: only the input method is told, without notice.
    if (m_imeActive) {
        if (m_composing)
            CtlImeWindowOp(CTL_IME_OP_CANCEL);
        if (FrameGetChild(m_frameId, CTL_EDIT_CHILD_IME_CAND))
            CtlImeWindowOp(CTL_IME_OP_CLOSE_CANDIDATES);
        CtlImeWindowOp(CTL_IME_OP_OFF);
        EventSetImeState(uint32_t(m_imeState), 0);
    }
    // Otherwise the shared id would go on naming a destroyed frame.
    if (s_focusEdit == m_frameId)
        s_focusEdit = 0;
    CtlTextFree(&m_hint);
}

uint32_t CtlEdit::Styles() const {
    return FrameTestStyles(m_frameId, 0xFFFFFFFF);
}

bool CtlEdit::IsFocusEdit() const {
    return s_focusEdit == m_frameId;
}

const char16_t *CtlEdit::HintText() const {
    return CtlTextDisplayed(&m_hint);
}

// A composition hides the hint even while the text is still empty, and a hint without decoded text
// does not count as shown.
bool CtlEdit::HintShown() const {
    return m_text.empty() && !m_composing && HintText();
}

// The view points into the hint, the stars or the text itself, so it holds only until one of those
// changes; take it again after an edit.
std::u16string_view CtlEdit::DisplayText() const {
    if (HintShown())
        return HintText();
    if (HasStyle(CTL_EDIT_STYLE_PASSWORD)) {
        // One star per UTF-16 unit keeps indices into the stars equal to indices into the text; a
        // surrogate pair therefore shows two.
        m_stars.assign(m_text.size(), u'*');
        return m_stars;
    }
    return m_text;
}

// Translates the stored state into what Paint draws. The cursor and selection bound the marked
// span, while primary and secondary are the positions that Paint scrolls into view, with primary
// taking precedence.
CtlEditVisual CtlEdit::Visual() const {
    CtlEditVisual v{DisplayText(), m_cursor, m_cursor, m_cursor, m_selection, CTL_EDIT_LAYER_SELECTION, false};
    v.showCaret = !m_readOnly && m_cursor == m_selection;
    if (HintShown()) {
        // A focused hint is marked from end to end like selected text, but the view stays at its
        // start and no caret is drawn.
        if (FrameHasFocus(m_frameId)) {
            v.primary = v.secondary = 0;
            v.cursor = uint32_t(v.text.size());
            v.selection = 0;
            v.showCaret = false;
        } else {
            v.primary = v.secondary = v.cursor = v.selection = 0;
        }
    } else if (m_composing && m_blinkSelection) {
        v.cursor = m_selection;
        v.selection = m_cursor;
        v.primary = v.cursor;
        v.secondary = v.selection;
        v.selectionLayer = CTL_EDIT_LAYER_CARET;
        v.showCaret = false;
    } else if (m_composing) {
        // The marked span runs from the first to the last range with attribute 1 or 3. Ranges 0-2
        // with attribute 2, 2-4 with 1 and 4-5 with 3 give cursor 2 and selection 5. If none
        // qualifies, the ordinary cursor and selection stay.
        const CtlEditRange *first = nullptr, *last = nullptr;
        for (const CtlEditRange &r : m_composition) {
            if (r.attribute == 1 || r.attribute == 3) {
                if (!first)
                    first = &r;
                last = &r;
            }
        }
        if (first) {
            v.cursor = std::min(first->first, Length());
            v.selection = std::min(last->term, Length());
        }
        v.primary = v.cursor;
        v.secondary = v.selection;
    }
    return v;
}

// Units that can be inserted, counting the selection as free because Insert replaces it. With a
// limit of 10, 7 units of text and 2 selected, 10 + 2 - 8 leaves 4, and the result of 9 units
// still has room for the terminator. The 64-bit sum cannot wrap for a very large limit.
uint32_t CtlEdit::RoomLeft() const {
    const uint64_t room = uint64_t(m_maxCount) + (SelMax() - SelMin());
    return room > Count() ? uint32_t(room - Count()) : 0;
}

// Brings an index into the text and off the middle of a surrogate pair. In "a" followed by a pair,
// 2 becomes 1, while 3 is the end and stays.
uint32_t CtlEdit::Snap(uint32_t index) const {
    index = std::min(index, Length());
    if (index > 0 && index < Length() && CtlEditIsLow(m_text[index]) && CtlEditIsHigh(m_text[index - 1]))
        --index;
    return index;
}

// One character back, where a pair counts as one: in "a" followed by a pair, 3 goes to 1.
uint32_t CtlEdit::PrevIndex(uint32_t index) const {
    if (index == 0)
        return 0;
    return Snap(index - 1);
}

uint32_t CtlEdit::NextIndex(uint32_t index) const {
    if (index >= Length())
        return Length();
    if (index + 1 < Length() && CtlEditIsHigh(m_text[index]) && CtlEditIsLow(m_text[index + 1]))
        return index + 2;
    return index + 1;
}

// Skips back over whitespace at the index, then to the start of the word there: in "ab cd", 4
// gives 3, and 2, the space, gives 0. Reading c_str() at the text's length yields the terminator.
uint32_t CtlEdit::WordStart(uint32_t i) const {
    i = std::min(i, Length());
    while (i > 0 && CtlEditIsWhite(m_text.c_str()[i]))
        --i;
    if (i == 0)
        return 0;
    while (i > 0 && !CtlEditIsWhite(m_text[i - 1]))
        --i;
    return i;
}

// The end takes in the whitespace after the word, so in "ab cd" index 0 gives 3, the start of the
// next word.
uint32_t CtlEdit::WordEnd(uint32_t i) const {
    while (i < Length() && !CtlEditIsWhite(m_text[i]))
        ++i;
    while (i < Length() && CtlEditIsWhite(m_text[i]))
        ++i;
    return std::min(i, Length());
}

// Returns the character to store, or 0 to drop it. The order matters: control characters become
// spaces first, so a tab is then subject to the whitespace rules, and case is settled before the
// classes are tested. A prev of 0 means the start of the text.
char16_t CtlEdit::Filter(char16_t ch, char16_t prev, char16_t next) const {
    const uint32_t styles = Styles();
    if ((ch < 32 || ch == 127) && !(ch == 10 && (styles & CTL_EDIT_STYLE_MULTILINE)))
        ch = 32;
    // The capitalize style covers the bits of the lowercase and uppercase styles, so the masked
    // value is compared as a whole and not bit by bit.
    const uint32_t caseBits = styles & CTL_EDIT_STYLE_CAPITALIZE;
    if (caseBits == CTL_EDIT_STYLE_LOWERCASE) {
        if (ch >= u'A' && ch <= u'Z')
            ch = char16_t(ch + 32);
    } else if (caseBits == CTL_EDIT_STYLE_UPPERCASE) {
        if (ch >= u'a' && ch <= u'z')
            ch = char16_t(ch - 32);
    } else if (caseBits == CTL_EDIT_STYLE_CAPITALIZE) {
        // Raises the first letter of each word and lowers the others: "hELLO wORLD" becomes "Hello
        // World". Only the letters A to Z change case.
        if (prev == 0 || CtlEditIsWhite(prev)) {
            if (ch >= u'a' && ch <= u'z')
                ch = char16_t(ch - 32);
        } else if (ch >= u'A' && ch <= u'Z') {
            ch = char16_t(ch + 32);
        }
    }
    if (!(styles & FILTER_MASK))
        return ch;
    if ((styles & CTL_EDIT_STYLE_NO_NEWLINE) && ch == 10)
        return 0;
    if ((styles & CTL_EDIT_STYLE_NO_WHITESPACE) && CtlEditIsWhite(ch))
        return 0;
    // Leaves one space between words. In "a  b" the first space is dropped because whitespace
    // follows it, and the second is kept because the character kept before it is "a". A space at
    // the end can stay, so that another word can be typed after it.
    if ((styles & CTL_EDIT_STYLE_MULTIWORD) && CtlEditIsWhite(ch)) {
        if (prev == 0 || CtlEditIsWhite(prev) || CtlEditIsWhite(next))
            return 0;
        return 32;
    }
    // With both classes set, a character of either one passes.
    if (!(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
        return ch;
    if ((styles & CTL_EDIT_STYLE_NUMERIC) && ch >= u'0' && ch <= u'9')
        return ch;
    if ((styles & CTL_EDIT_STYLE_ALPHA) && CharIsLetter(ch))
        return ch;
    return 0;
}

// Clamps both ends, so a range with b before a deletes nothing. The cursor and selection collapse
// to the start either way.
void CtlEdit::DeleteRange(uint32_t a, uint32_t b) {
    a = std::min(a, Length());
    b = std::min(std::max(a, b), Length());
    m_text.erase(a, b - a);
    m_cursor = m_selection = a;
}

// Replaces the selection. Callers check RoomLeft first, and the assertion keeps one unit of the
// limit free for the terminator.
bool CtlEdit::Insert(const char16_t *chars, uint32_t count) {
    DeleteSelection();
    ASSERTMSG(uint64_t(Length()) + count < m_maxCount, "(sourceLen + insertLen) < maxCharCount");
    m_text.insert(m_cursor, chars, count);
    m_cursor += count;
    m_selection = m_cursor;
    return true;
}

// Applies the filter and then the length limit, moving the cursor and selection with the text. An
// incremental call skips the filter unless a style looks at neighbours, and a running composition
// is not filtered at all. With notifyServices the text services are told even if nothing changed
// here, for callers that edited the text themselves. Returns whether this call changed the text.
bool CtlEdit::Refilter(bool incremental, bool notifyServices) {
    bool changed = false;
    if (!m_composing && (!incremental || HasStyle(WHOLE_REFILTER_MASK))) {
        std::u16string kept;
        kept.reserve(m_text.size());
        uint32_t cursor = m_cursor, selection = m_selection;
        const bool pairsPass = !HasStyle(CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC);
        for (uint32_t i = 0; i < Length();) {
            const uint32_t step = NextIndex(i) - i;
            bool keep;
            if (step == 2) {
                // A pair stays or goes whole; it is no digit, and no letter
                // the filter can tell.
                keep = pairsPass;
                if (keep)
                    kept.append(m_text, i, 2);
            } else {
                // The previous character is taken from what was kept, so a dropped one does not
                // affect the next; the following one is still the unfiltered text, ending in the
                // terminator.
                const char16_t prev = kept.empty() ? 0 : kept.back();
                const char16_t next = m_text.c_str()[i + 1];
                const char16_t ch = Filter(m_text[i], prev, next);
                keep = ch != 0;
                if (keep)
                    kept.push_back(ch);
            }
            if (!keep) {
                // Each dropped unit before an index pulls it back by one: if the "1" of "a1b"
                // goes, a cursor at 3 moves to 2.
                for (uint32_t j = i; j < i + step; ++j) {
                    if (j < m_cursor)
                        --cursor;
                    if (j < m_selection)
                        --selection;
                }
            }
            i += step;
        }
        if (kept != m_text) {
            changed = true;
            m_text.swap(kept);
            m_cursor = std::min(cursor, Length());
            m_selection = std::min(selection, Length());
        }
    }
    // While composing, the selected span does not count against the limit.
    const uint32_t counted = Count() - (m_composing ? SelMax() - SelMin() : 0);
    if (counted > m_maxCount) {
        // One unit is left for the terminator: a limit of 5 cuts to 4 units, or to 3 if the fourth
        // is the first half of a pair.
        uint32_t length = m_maxCount - 1;
        // A cut never leaves half a pair behind.
        if (length > 0 && length < Length() && CtlEditIsHigh(m_text[length - 1]) && CtlEditIsLow(m_text[length]))
            --length;
        m_text.resize(length);
        m_cursor = std::min(m_cursor, Length());
        m_selection = std::min(m_selection, Length());
        changed = true;
    }
    ASSERTMSG(m_composing || Count() <= m_maxCount, "m_text.Count() <= m_maxCharCount");
    if ((changed || notifyServices) && IsFocusEdit() && HasStyle(CTL_EDIT_STYLE_ENABLE_IME)) {
        PassText();
        PassSelection();
    }
    return changed;
}

// The size is invalidated as well, because the measured size follows the displayed text.
void CtlEdit::Changed() {
    FrameInvalidate(m_frameId);
    FrameInvalidateSize(m_frameId);
}

// Returns false if the parent destroyed the frame in answer. The record may then be gone, so the
// id is copied first and the caller must return without touching members.
bool CtlEdit::NotifyParent(int32_t code) {
    const FrameId id = m_frameId;
    FrameNotifyParent(id, code, 0, 0);
    return FrameIsValid(id);
}

void CtlEdit::PassText() {
    OsImeSetText(m_text.c_str(), Length());
}

void CtlEdit::PassSelection() {
    if (IsFocusEdit() && HasStyle(CTL_EDIT_STYLE_ENABLE_IME))
        OsImeSetSelection(m_cursor, m_cursor, m_selection);
}

// Only asks the input method to finish; m_composing is left for the next composition message to
// update.
void CtlEdit::CompleteComposition() {
    if (IsFocusEdit() && m_imeActive && m_composing)
        CtlImeWindowOp(CTL_IME_OP_COMPLETE);
}

// Returns true only when text was inserted. A pair arrives as two messages: the first half waits
// in m_pendingHigh and returns false, so no text notice goes out for it.
bool CtlEdit::TypeChar(char16_t ch) {
    char16_t chars[2] = {ch, 0};
    uint32_t count = 1;
    if (CtlEditIsHigh(ch)) {
        m_pendingHigh = ch;
        return false;
    }
    if (CtlEditIsLow(ch)) {
        if (!m_pendingHigh)
            return false;  // half a pair is no character
        chars[0] = m_pendingHigh;
        chars[1] = ch;
        count = 2;
    }
    // An ordinary character also ends the wait, so an abandoned first half cannot join a later
    // second half.
    m_pendingHigh = 0;
    if (RoomLeft() < count)
        return false;
    // Characters are refused here, before Insert, so that a refused one does not delete the
    // selection.
    if (count == 1) {
        const char16_t prev = m_cursor ? m_text[m_cursor - 1] : 0;
        chars[0] = Filter(ch, prev, m_text.c_str()[m_cursor]);
        // Pairs are neither digits nor letters to the filter, so both classes refuse them, just as
        // Refilter drops them.
        if (!chars[0])
            return false;
    } else if (HasStyle(CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)) {
        return false;
    }
    CompleteComposition();
    Insert(chars, count);
    Refilter(true, false);
    Changed();
    return true;
}

// Returns whether anything went to the clipboard. Password text never does, while a shown hint is
// copied whole although nothing is selected.
bool CtlEdit::Copy() {
    if (HasStyle(CTL_EDIT_STYLE_PASSWORD))
        return false;
    if (HintShown()) {
        OsClipboardSetText(HintText());
        return true;
    }
    if (SelMin() == SelMax())
        return false;
    const std::u16string selected = m_text.substr(SelMin(), SelMax() - SelMin());
    OsClipboardSetText(selected.c_str());
    return true;
}

bool CtlEdit::Paste() {
    if (m_readOnly || HasStyle(CTL_EDIT_STYLE_NO_PASTE))
        return false;
    CompleteComposition();
    const uint32_t room = RoomLeft();
    if (!room)
        return false;
    // One unit more than the room, for the terminator.
    std::u16string buffer(room + 1, u'\0');
    uint32_t got = OsClipboardGetText(room + 1, buffer.data());
    // The room may end inside a pair: its first half stays out.
    if (got && CtlEditIsHigh(buffer[got - 1]))
        --got;
    if (!got)
        return false;
    Insert(buffer.data(), got);
    // Pasted text has not been through Filter, so the whole text is filtered now.
    Refilter(false, false);
    Changed();
    return true;
}

// Ends input method use: the composition is cancelled, its windows are destroyed, the method is
// switched off, and the parent is then told if asked. It does nothing when the method is not
// active, so a second call is harmless.
void CtlEdit::CloseIme(bool notify) {
    if (!m_imeActive)
        return;
    const FrameId id = m_frameId;
    if (m_composing) {
        // Cleared before the cancel command, so that whatever the command sets off finds the edit
        // no longer composing.
        m_composing = 0;
        m_composition.clear();
        CtlImeWindowOp(CTL_IME_OP_CANCEL);
    }
    if (FrameId cand = FrameGetChild(id, CTL_EDIT_CHILD_IME_CAND)) {
        FrameDestroy(cand);
        CtlImeWindowOp(CTL_IME_OP_CLOSE_CANDIDATES);
    }
    if (FrameId reading = FrameGetChild(id, CTL_EDIT_CHILD_IME_READING))
        FrameDestroy(reading);
    // Destroying the child frames may have taken this frame along, so members are not touched
    // until this is checked.
    if (!FrameIsValid(id))
        return;
    m_imeActive = false;
    CtlImeWindowOp(CTL_IME_OP_OFF);
    EventSetImeState(uint32_t(m_imeState), 0);
    m_imeOpen = 0;
    Changed();
    if (notify)
        NotifyParent(CTL_EDIT_NOTIFY_TEXT);
}

// Space kept at the left for the input method indicator: a font height of 20 reserves 24.
float CtlEdit::IndicatorWidth() const {
    return m_imeOpen ? 1.2f * FrameGetFontHeight(m_frameId) : 0.0f;
}

// Puts the reading window and then the candidate window side by side under the caret, each moved
// left if it would pass the right edge. With the caret at 200 in a client 300 wide, a window 150
// wide goes to 150.
void CtlEdit::PlaceImeWindows(const FrameRect *frame) {
    const FrameId id = m_frameId;
    const FrameRect client = FrameGetClientRect(id);
    const float clientW = client.x1 - client.x0;
    float x = m_caretX;
    for (int32_t code : {CTL_EDIT_CHILD_IME_READING, CTL_EDIT_CHILD_IME_CAND}) {
        const FrameId child = FrameGetChild(id, code);
        if (!child)
            continue;
        const FrameSize size = FrameGetPreferredSize(child, MEASURE_WIDE, MEASURE_WIDE);
        x = std::max(0.0f, std::min(x, clientW - size.w));
        FrameSetRect(child, {x, m_caretY - size.h}, size);
        x += size.w;
    }
    // The text services are given whole pixels with y counted down from the root's top, so each y
    // is subtracted from the root height. Without a frame rectangle, the client's width and y 0
    // stand for the far corner.
    if (IsFocusEdit() && HasStyle(CTL_EDIT_STYLE_ENABLE_IME)) {
        const float pixel = FrameGetPixelSize();
        const float rootH = FrameGetRootSize().h;
        const FramePoint caret = FrameMapPoint(id, {m_caretX, m_caretY}, 0);
        const FramePoint far = FrameMapPoint(id, {frame ? frame->x1 : clientW, frame ? frame->y1 : 0}, 0);
        OsImeSetTextRect(int32_t(caret.x / pixel), int32_t((rootH - far.y) / pixel), int32_t(far.x / pixel),
                       int32_t((rootH - caret.y) / pixel));
    }
}

// Applies only to password fields. Hiding fades the warning out and destroys it at the end of the
// fade; showing one that still exists just fades it in again.
void CtlEdit::ShowCapsWarning(bool show) {
    if (!HasStyle(CTL_EDIT_STYLE_PASSWORD))
        return;
    const FrameId id = m_frameId;
    FrameId warning = FrameGetChild(id, CTL_EDIT_CHILD_CAPS_WARNING);
    if (!show) {
        if (warning)
            FrameFade(warning, 1, 0, 0.15f, FRAME_FADE_DESTROY);
        return;
    }
    if (warning) {
        FrameFade(warning, 0, 1, 0.15f, 0);
        return;
    }
    // The edit asks its own frame what to show, so a class pushed on top can answer. If the
    // creation parameter stays 0, no warning is made.
    CtlEditWarning answer{0, nullptr};
    FrameSendMsg(id, CTL_EDIT_MSG_GET_WARNING, nullptr, &answer);
    if (!FrameIsValid(id) || !answer.createParam)
        return;
    warning = FrameCreate(id, 0x120, CTL_EDIT_CHILD_CAPS_WARNING, CtlTextProc, answer.createParam, nullptr);
    if (!FrameIsValid(warning))
        return;
    if (answer.proc)
        FramePushClass(warning, answer.proc, 0);
    // Made transparent before the fade starts, so it does not flash at full strength.
    FrameSetOpacity(warning, 0);
    FrameFade(warning, 0, 1, 0.15f, 0);
}

// Width of the first count units on one line. The count is capped at the text's size, so an index
// beyond it measures the whole text.
float CtlEdit::MeasureWidth(std::u16string_view text, uint32_t count, float height) const {
    if (!count || text.empty())
        return 0;
    const FrameRect rect{0, 0, MEASURE_WIDE, height};
    return FrameMeasureText(m_frameId, text.data(), std::min<uint32_t>(count, uint32_t(text.size())), &rect,
                            FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
        .w;
}

// Merges runs of equal marks into spans: marks 0, 1, 1, 2 give units 1-3 as kind 3 and unit 3 as
// kind 4, since a mark's kind is its value plus 2 and 0 draws nothing. Composition ranges become
// attribute plus 5, inset by 1 on each side so that neighbours stay apart, and are cut to the
// displayed length.
std::vector<CtlEditSpan> CtlEdit::Highlights(uint32_t displayLength) const {
    std::vector<CtlEditSpan> spans;
    const uint32_t marked = std::min<uint32_t>(displayLength, uint32_t(m_marks.size()));
    for (uint32_t i = 0; i < marked;) {
        uint32_t j = i + 1;
        while (j < marked && m_marks[j] == m_marks[i])
            ++j;
        if (m_marks[i])
            spans.push_back({i, j, int32_t(m_marks[i] + 2), 0});
        i = j;
    }
    for (const CtlEditRange &r : m_composition) {
        const uint32_t first = std::min(r.first, displayLength);
        const uint32_t term = std::min(std::max(r.first, r.term), displayLength);
        if (first < term)
            spans.push_back({first, term, int32_t(r.attribute + 5), 1});
    }
    return spans;
}

// ---------------------------------------------------------- one-line kind
int32_t CtlEdit::HitTest(FramePoint point) {
    const FrameRect client = FrameGetClientRect(m_frameId);
    const float clientW = client.x1 - client.x0;
    // Removes the scroll offset, since prefix widths are measured from the start of the text.
    const float x = point.x - m_scrollX;
    if (HintShown()) {
        m_cursor = 0;
    } else if (x <= 0) {
        m_cursor = 0;
    } else if (point.x > clientW) {
        m_cursor = Length();
    } else {
        const std::u16string_view text = DisplayText();
        const float h = client.y1 - client.y0;
        // The widest prefix that fits, then the nearer edge of the next one.
        uint32_t lo = 0, hi = Length();
        while (lo < hi) {
            // Rounded up so that the search always advances: with lo 3 and hi 4, rounding down
            // would try 3 again without end.
            const uint32_t mid = (lo + hi + 1) / 2;
            if (MeasureWidth(text, mid, h) <= x)
                lo = mid;
            else
                hi = mid - 1;
        }
        // The search counts single units and may stop inside a pair.
        uint32_t n = Snap(lo);
        if (n < Length()) {
            const uint32_t next = NextIndex(n);
            // If the prefixes are 10 and 20 wide, x 16 lies 6 past the first and 4 before the
            // second, so the second wins. A tie stays with the first.
            if (x - MeasureWidth(text, n, h) > MeasureWidth(text, next, h) - x)
                n = next;
        }
        m_cursor = n;
    }
    return 1;
}

// Filters and shortens the text to the limit, and sends the parent no text notice.
void CtlEdit::SetText(const char16_t *text) {
    m_text.assign(text);
    m_cursor = m_selection = Length();
    // Otherwise a half typed before the change could join a half typed after it.
    m_pendingHigh = 0;
    CompleteComposition();
    Refilter(false, true);
    Changed();
}

// Returns false if drawing destroyed the frame.
bool CtlEdit::PaintBackground(const FrameMsgPaint *paint) {
    if (paint->layers & 1u)
        FrameDrawRect(m_frameId, CTL_EDIT_RECT_BACKGROUND, 0, &paint->frame, 0, nullptr);
    return FrameIsValid(m_frameId) != 0;
}

// Settles the scroll offset first, because everything drawn after it is placed relative to it.
// m_scrollX is where the text begins in the client: the indicator's width when the text fits, and
// less as it moves left.
void CtlEdit::Paint(const FrameMsgPaint *paint) {
    const FrameId id = m_frameId;
    const uint32_t layers = paint->layers;
    const float cw = paint->width, ch = paint->height;
    if (!PaintBackground(paint))
        return;
    const CtlEditVisual vis = Visual();
    const uint32_t length = uint32_t(vis.text.size());
    const float indicator = IndicatorWidth();
    auto xOf = [&](uint32_t n) { return MeasureWidth(vis.text, n, ch); };
    const float textW = xOf(length);
    // The secondary position is brought into view first and the primary second, so the primary
    // wins when both do not fit. In a client 200 wide, a position at 230 is 30 too far, which
    // rounds up to one step of 80 and puts it at 150.
    if (textW >= cw - indicator) {
        const float xs = m_scrollX + xOf(vis.secondary);
        if (xs - cw > 0)
            m_scrollX -= std::ceil((xs - cw) / SCROLL_STEP) * SCROLL_STEP;
        else if (indicator - xs > 0)
            m_scrollX += std::floor((indicator - xs) / SCROLL_STEP) * SCROLL_STEP;
        const float xp = m_scrollX + xOf(vis.primary);
        if (xp - cw > 0)
            m_scrollX -= std::ceil((xp - cw) / SCROLL_STEP) * SCROLL_STEP;
        else if (indicator - xp > 0)
            m_scrollX += std::ceil((indicator - xp) / SCROLL_STEP) * SCROLL_STEP;
        // Leaves no gap after the end of the text: at 400 wide in a client of 200, the offset
        // stays between -200 and the indicator's width. The test above ensures that the lower
        // bound does not pass the upper one.
        m_scrollX = std::min(std::max(m_scrollX, cw - textW), indicator);
    } else {
        m_scrollX = indicator;
    }
    const float sx = m_scrollX;
    if (layers & (1u << CTL_LAYER_TEXT)) {
        const FrameRect rect{sx, 0, cw, ch};
        // Drawn through a message to its own frame, so a class on top can draw the text
        // differently.
        FrameSendTextMsg(id, CTL_EDIT_MSG_DRAW_TEXT, length ? vis.text.data() : u"", length, &rect,
                         FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER, 0, 0, nullptr, nullptr);
        if (!FrameIsValid(id))
            return;
    }
    if (vis.cursor != vis.selection && (layers & (1u << vis.selectionLayer))) {
        const float a = xOf(vis.cursor), b = xOf(vis.selection);
        // Cut to the client, as either end may be scrolled out of it.
        const FrameRect rect{std::max(0.0f, sx + std::min(a, b)), 0, std::min(cw, sx + std::max(a, b)), ch};
        FrameDrawRect(id, CTL_EDIT_RECT_SELECTION, 0, &rect, int32_t(vis.selectionLayer), nullptr);
        if (!FrameIsValid(id))
            return;
    }
    if (vis.showCaret && (layers & (1u << CTL_EDIT_LAYER_CARET))) {
        const float p = FrameGetPixelSize();
        const float x = sx + xOf(vis.cursor);
        // Two pixels wide around the position, moved inward by one pixel at an edge. At x 0 it
        // covers 0 to 2p instead of losing half its width.
        FrameRect rect{x - p, 0, x + p, ch};
        if (rect.x0 < 0) {
            rect.x0 += p;
            rect.x1 += p;
        } else if (rect.x1 > cw) {
            rect.x0 -= p;
            rect.x1 -= p;
        }
        FrameDrawRect(id, CTL_EDIT_RECT_CARET, 0, &rect, CTL_EDIT_LAYER_CARET, nullptr);
        if (!FrameIsValid(id))
            return;
    }
    if (m_imeOpen) {
        if (layers & (1u << CTL_EDIT_LAYER_INDICATOR)) {
            const float side = std::max(16 * FrameGetPixelSize(), FrameGetFontHeight(id));
            const float left = paint->frame.x0 + 1;
            const FrameRect rect{left, ch / 2 - side / 2, left + side, ch / 2 + side / 2};
            FrameDrawRect(id, CTL_EDIT_RECT_IME_INDICATOR, 0, &rect, CTL_EDIT_LAYER_INDICATOR, nullptr);
            if (!FrameIsValid(id))
                return;
        }
        // Remembered for PlaceImeWindows, which also runs between paints when a window opens.
        m_caretX = sx + xOf(vis.cursor);
        m_caretY = 0;
        PlaceImeWindows(&paint->frame);
    }
    if (layers & (1u << CTL_EDIT_LAYER_HIGHLIGHT)) {
        for (const CtlEditSpan &span : Highlights(length)) {
            const FrameRect rect{sx + xOf(span.first) + span.inset, -1, sx + xOf(span.term) - span.inset, ch + 1};
            FrameDrawRect(id, span.kind, 0, &rect, CTL_EDIT_LAYER_HIGHLIGHT, nullptr);
            if (!FrameIsValid(id))
                return;
        }
    }
}

void CtlEdit::Created() {
    FrameSetChildOffset(m_frameId, {0, 0});
}

// Handles the keys common to editing and sets flags, then acts on them in a fixed order:
// selection, text notice, redraw, text services. Returns false once the frame is gone. On return,
// moved tells whether a key moved the cursor.
bool CtlEdit::KeyDownCommon(const FrameMsgKey *key, bool *moved) {
    const FrameId id = m_frameId;
    const bool ctrl = key->modifiers & MOD_CTRL;
    const bool shift = key->modifiers & MOD_SHIFT;
    bool textChanged = false, invalidate = false, passSelection = false;
    *moved = false;
    switch (key->code) {
    case KEY_CAPS_LOCK:
        ShowCapsWarning(FrameIsKeyToggled(KEY_CAPS_LOCK) != 0);
        invalidate = true;
        break;
    case CTL_KEY_ESCAPE:
        if (!NotifyParent(CTL_EDIT_NOTIFY_ESCAPE))
            return false;
        break;
    case KEY_BACKSPACE:
    case KEY_DELETE:
        if (m_readOnly)
            break;
        // A selection is deleted whole by either key; without one, PrevIndex and NextIndex make a
        // pair go in one stroke.
        if (SelMin() != SelMax())
            DeleteSelection();
        else if (key->code == KEY_BACKSPACE && m_cursor > 0)
            DeleteRange(PrevIndex(m_cursor), m_cursor);
        else if (key->code == KEY_DELETE && m_cursor < Length())
            DeleteRange(m_cursor, NextIndex(m_cursor));
        Refilter(true, true);
        textChanged = invalidate = true;
        break;
    case CTL_KEY_ENTER:
    case CTL_KEY_NUMPAD_ENTER:
        if (!NotifyParent(CTL_EDIT_NOTIFY_ENTER))
            return false;
        break;
    case CTL_KEY_TAB:
        if (!NotifyParent(CTL_EDIT_NOTIFY_TAB))
            return false;
        break;
    case KEY_END:
        m_cursor = Length();
        *moved = invalidate = passSelection = true;
        break;
    case KEY_HOME:
        m_cursor = 0;
        *moved = invalidate = passSelection = true;
        break;
    case CTL_KEY_LEFT:
        if (ctrl) {
            // Starting one unit earlier makes a cursor already at a word's start go to the word
            // before: in "ab cd", 3 goes to 0.
            if (m_cursor > 0)
                m_cursor = WordStart(m_cursor - 1);
        } else if (SelMin() == SelMax() || shift) {
            m_cursor = PrevIndex(m_cursor);
        } else {
            m_cursor = SelMin();
        }
        *moved = invalidate = passSelection = true;
        break;
    case CTL_KEY_RIGHT:
        if (ctrl) {
            if (m_cursor < Length())
                m_cursor = WordEnd(m_cursor + 1);
        } else if (SelMin() == SelMax() || shift) {
            m_cursor = NextIndex(m_cursor);
        } else {
            m_cursor = SelMax();
        }
        *moved = invalidate = passSelection = true;
        break;
    case KEY_A:
        invalidate = true;
        if (ctrl) {
            m_cursor = Length();
            m_selection = 0;
            passSelection = true;
        }
        break;
    case KEY_C:
        if (ctrl)
            Copy();
        break;
    case KEY_V:
        if (!ctrl)
            invalidate = true;
        else if (Paste())
            textChanged = invalidate = true;
        break;
    case KEY_X:
        if (!ctrl) {
            invalidate = true;
        } else if (!m_readOnly && Copy() && SelMin() != SelMax()) {
            DeleteSelection();
            Refilter(true, true);
            textChanged = invalidate = true;
        }
        break;
    default:
        break;
    }
    // Without Shift the selection end follows the cursor; with Shift it stays behind and the
    // selection grows.
    if (*moved && !shift)
        m_selection = m_cursor;
    // Sent before the redraw, since the parent may destroy the frame and nothing may be touched
    // after that.
    if (textChanged && !NotifyParent(CTL_EDIT_NOTIFY_TEXT))
        return false;
    if (invalidate)
        Changed();
    if (passSelection)
        PassSelection();
    return FrameIsValid(id);
}

bool CtlEdit::KeyDown(const FrameMsgKey *key) {
    bool moved = false;
    return KeyDownCommon(key, &moved);
}

void CtlEdit::MouseDown(const FrameMsgMouse *mouse) {
    // A press during a composition only completes it and does not move the cursor.
    if (m_composing) {
        CompleteComposition();
        return;
    }
    if (mouse->button != 0)
        return;
    m_press = {mouse->x, mouse->y};
    // Selects the word around the cursor placed by an earlier press, not around the mouse. The
    // start is taken before the cursor moves to the word's end: in "ab cd", a cursor at 4 gives
    // selection 3 and cursor 5.
    if (mouse->flag & 0x1) {
        m_selection = WordStart(m_cursor);
        m_cursor = WordEnd(m_cursor);
    } else {
        HitTest({mouse->x, mouse->y});
        if (!(mouse->modifiers & MOD_SHIFT))
            m_selection = m_cursor;
    }
    Changed();
    PassSelection();
}

void CtlEdit::MouseMove(const FrameMsgMouse *mouse) {
    if (!(mouse->buttonState & 0x1) || m_composing)
        return;
    const float dx = mouse->x - m_press.x, dy = mouse->y - m_press.y;
    // A move that stays on the pressed point is ignored; otherwise it would place the cursor again
    // and undo a word selection.
    if (dx * dx + dy * dy > 1.1920929e-7f && HitTest({mouse->x, mouse->y})) {
        Changed();
        PassSelection();
    }
}

// Gaining the focus selects the whole text, except for a read-only edit or one that keeps its
// selection, and then turns the input method on. Losing it undoes these in turn. Each notice may
// destroy the frame, so the frame is tested before going on.
void CtlEdit::Focus(bool gained) {
    const FrameId id = m_frameId;
    if (gained) {
        s_focusEdit = id;
        ShowCapsWarning(FrameIsKeyToggled(KEY_CAPS_LOCK) != 0);
        if (!FrameIsValid(id))
            return;
        if (!m_readOnly && !HasStyle(CTL_EDIT_STYLE_KEEP_SELECTION)) {
            m_selection = 0;
            m_cursor = Length();
        }
        Changed();
        if (!NotifyParent(CTL_EDIT_NOTIFY_FOCUS))
            return;
        if (HasStyle(CTL_EDIT_STYLE_ENABLE_IME)) {
            // Guards against switching the method on twice while it is already active.
            if (!m_imeActive) {
                m_imeActive = true;
                CtlImeWindowOp(CTL_IME_OP_ON);
                EventSetImeState(uint32_t(m_imeState), 5);
            }
            PassText();
            PassSelection();
        }
        return;
    }
    // Cleared before the input method is closed, so nothing more is passed to the text services
    // for this edit.
    if (s_focusEdit == id)
        s_focusEdit = 0;
    ShowCapsWarning(false);
    CloseIme(true);
    if (!FrameIsValid(id))
        return;
    if (!HasStyle(CTL_EDIT_STYLE_KEEP_SELECTION))
        m_selection = m_cursor;
    Changed();
    NotifyParent(CTL_EDIT_NOTIFY_BLUR);
}

// Applies one input method message. The candidate and reading windows are children made on demand
// and destroyed by their close messages.
void CtlEdit::ImeMessage(uint32_t msgId, const void *msg) {
    const FrameId id = m_frameId;
    switch (msgId) {
    case FRAME_MSG_IME_STATE: {
        const auto *s = static_cast<const FrameMsgImeState *>(msg);
        if (int32_t(s->value) != m_imeState || int32_t(s->state) != m_imeOpen) {
            m_imeState = int32_t(s->value);
            m_imeOpen = int32_t(s->state);
            Changed();
        }
        break;
    }
    case FRAME_MSG_IME_COMPOSITION: {
        const auto *c = static_cast<const FrameMsgImeComposition *>(msg);
        if (m_readOnly || !m_imeOpen)
            break;
        uint32_t length = 0;
        // Stops at the given length or at a terminator, whichever comes first, and takes missing
        // text as empty.
        while (c->text && length < c->length && c->text[length])
            ++length;
        // The message replaces the whole text, not just the composed part of it.
        m_text.assign(c->text ? c->text : u"", length);
        // The indices come from outside: they are kept within the text and
        // off the middle of a pair.
        m_cursor = Snap(c->words[0]);
        m_selection = Snap(c->words[1]);
        m_composing = int32_t(c->words[3]);
        m_blinkSelection = int32_t(c->words[4]);
        m_composition.clear();
        if (c->attributes) {
            for (uint32_t i = 0; i < c->word6; ++i) {
                CtlEditRange r;
                // Copied bytewise because the ranges arrive as raw bytes that need not be aligned
                // for the struct.
                std::memcpy(&r, c->attributes + i * sizeof(CtlEditRange), sizeof(r));
                m_composition.push_back(r);
            }
        }
        // While composing, this applies only the length limit; on the message that ends the
        // composition, the styles that depend on neighbours are applied too.
        Refilter(true, false);
        Changed();
        NotifyParent(CTL_EDIT_NOTIFY_TEXT);
        break;
    }
    case FRAME_MSG_IME_CURSOR: {
        const auto *c = static_cast<const FrameMsgImeCursor *>(msg);
        m_cursor = Snap(c->words[0]);
        // The selection is whichever of the last two words differs from the cursor, the third
        // taken first: 3, 5, 3 selects from 3 to 5, and 3, 3, 1 from 3 to 1.
        m_selection = Snap(c->words[2] == c->words[0] ? c->words[1] : c->words[2]);
        Changed();
        break;
    }
    case FRAME_MSG_IME_CAND_OPEN:
    case FRAME_MSG_IME_CAND_UPDATE:
    case FRAME_MSG_IME_READING: {
        const bool reading = msgId == FRAME_MSG_IME_READING;
        const int32_t code = reading ? CTL_EDIT_CHILD_IME_READING : CTL_EDIT_CHILD_IME_CAND;
        FrameId child = FrameGetChild(id, code);
        // An update alone does not create a window; only opening the candidates or a reading does.
        if (!child && msgId != FRAME_MSG_IME_CAND_UPDATE) {
            // Filled with the default procedures first, so a class on top need change only those
            // it replaces.
            CtlEditChildProcs procs{CtlImeCandProc, CtlImeReadingProc, CtlScrollProc};
            FrameSendMsg(id, CTL_EDIT_MSG_GET_CHILD_PROCS, nullptr, &procs);
            if (!FrameIsValid(id))
                return;
            child = FrameCreate(id, 0x120, code, reading ? procs.reading : procs.candidate, 0, nullptr);
        }
        if (child && FrameIsValid(child)) {
            FrameSendMsg(child, 70, msg, nullptr);
            if (FrameIsValid(id))
                PlaceImeWindows(nullptr);
        }
        break;
    }
    case FRAME_MSG_IME_CAND_CLOSE:
    case FRAME_MSG_IME_READING_CLOSE:
        if (FrameId child = FrameGetChild(
                id, msgId == FRAME_MSG_IME_CAND_CLOSE ? CTL_EDIT_CHILD_IME_CAND : CTL_EDIT_CHILD_IME_READING))
            FrameDestroy(child);
        break;
    default:
        break;
    }
}

// ----------------------------------------------------------------- proc
int32_t CtlEditProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        AssertStyles(*base->styles);
        *base->baseProc = CtlDefProc;
        *base->styles |= CTL_STYLE_TAB_STOP;
        return 0;
    }
    case FRAME_MSG_CREATE:
        CtlInstanceCheckEmpty(hdr);
        // Both kinds are later read as a CtlEdit, so CtlEditMultiLineCreate must return an object
        // usable through that type.
        if (hdr->styles & CTL_EDIT_STYLE_MULTILINE) {
            *hdr->param = reinterpret_cast<uintptr_t>(CtlEditMultiLineCreate(id));
        } else {
            auto *edit = new (MEMALLOC(sizeof(CtlEdit))) CtlEdit(id);
            *hdr->param = reinterpret_cast<uintptr_t>(edit);
        }
        return FrameDefProc(hdr, msg, out);
    case FRAME_MSG_DESTROY:
        if (auto *edit = reinterpret_cast<CtlEdit *>(*hdr->param))
            CtlInstanceFree(hdr, edit);
        return FrameDefProc(hdr, msg, out);
    default:
        break;
    }
    // Messages can arrive while no record is stored; they get the default handling.
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);
    CtlEdit *edit = CtlInstanceGet<CtlEdit>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_RECT:
        DrawRect(id, static_cast<const FrameMsgDrawRect *>(msg));
        return 0;
    case FRAME_MSG_CHAR: {
        if (edit->m_readOnly)
            break;
        edit->ShowCapsWarning(false);
        if (!FrameIsValid(id))
            return 0;
        // The parent hears of a character only if it changed the text.
        if (edit->TypeChar(char16_t(static_cast<const FrameMsgKey *>(msg)->code)) &&
            !edit->NotifyParent(CTL_EDIT_NOTIFY_TEXT))
            return 0;
        break;
    }
    case FRAME_MSG_PAINT:
        edit->Paint(static_cast<const FrameMsgPaint *>(msg));
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_CREATED:
        edit->Created();
        break;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {4, 4, 4, 4};
        return 0;
    case FRAME_MSG_IME_CAND_UPDATE:
    case FRAME_MSG_IME_CAND_CLOSE:
    case FRAME_MSG_IME_CAND_OPEN:
    case FRAME_MSG_IME_STATE:
    case FRAME_MSG_IME_READING_CLOSE:
    case FRAME_MSG_IME_READING:
    case FRAME_MSG_IME_CURSOR:
    case FRAME_MSG_IME_COMPOSITION:
        edit->ImeMessage(hdr->msgId, msg);
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_KEY_DOWN: {
        const auto *key = static_cast<const FrameMsgKey *>(msg);
        // Keys pressed with Alt are not edited with; they go to the default handling.
        if (!(key->modifiers & MOD_ALT) && !edit->KeyDown(key))
            return 0;
        break;
    }
    case FRAME_MSG_FOCUS:
        edit->Focus(FrameMsgValue(msg) == 1);
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_MOUSE_DOWN:
        edit->MouseDown(static_cast<const FrameMsgMouse *>(msg));
        break;
    case FRAME_MSG_MOUSE_MOVE:
        edit->MouseMove(static_cast<const FrameMsgMouse *>(msg));
        break;
    case FRAME_MSG_MOUSE_WHEEL:
        edit->MouseWheel(static_cast<const FrameMsgMouse *>(msg));
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        edit->ChildNotify(static_cast<const FrameMsgNotify *>(msg));
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        // Keeps the warning left of and below the edit, 16 away from its left side and wrapped at
        // a width of 200.
        if (FrameId warning = FrameGetChild(id, CTL_EDIT_CHILD_CAPS_WARNING)) {
            const FrameSize pref = FrameGetPreferredSize(warning, 200, MEASURE_WIDE);
            FrameSetRect(warning, {size->rect.x0 - pref.w - 16, size->rect.y0 - pref.h}, pref);
        }
        edit->PlaceImeWindows(&size->rect);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        const std::u16string_view text = edit->DisplayText();
        // An empty edit measures as a square of the font height, so it does not shrink to nothing.
        if (text.empty()) {
            m->size[0] = m->size[1] = FrameGetFontHeight(id);
        } else {
            const FrameRect rect{0, 0, m->maxWidth, m->maxHeight};
            const FrameSize s = FrameMeasureText(id, text.data(), uint32_t(text.size()), &rect,
                                                 FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
            m->size[0] = s.w;
            m->size[1] = s.h;
        }
        return 0;
    }
    case FRAME_MSG_TEXT_STYLE:
        edit->Changed();
        break;
    case FRAME_MSG_TEXT: {
        const auto *text = static_cast<const FrameMsgText *>(msg);
        // The hint is coded with parameter 0, so other answers are not for it, and without a coded
        // hint there is nothing to fill.
        if (text->param != 0 || !edit->m_hint.chars.Count())
            break;
        // The decoded text follows the coded one in the same array. Cutting back to its start
        // makes a new answer replace the old one instead of adding to it.
        if (edit->m_hint.decodedStart >= 0)
            edit->m_hint.chars.SetCount(uint32_t(edit->m_hint.decodedStart));
        CtlTextAppendDecoded(&edit->m_hint, text->text);
        if (edit->m_text.empty())
            edit->Changed();
        break;
    }
    case FRAME_MSG_LANGUAGE:
        if (edit->m_hint.chars.Count())
            CtlTextRedecode(&edit->m_hint, id, 0);
        break;
    case CTL_EDIT_MSG_IS_READ_ONLY:
        ASSERTMSG(out, "readOnly");
        *static_cast<int32_t *>(out) = edit->m_readOnly;
        return 0;
    case CTL_EDIT_MSG_GET_TEXT: {
        ASSERTMSG(out, "text");
        // The size counts the terminator, so 8 holds at most 7 units of text; a size of 0 writes
        // nothing at all.
        const uint32_t size = uint32_t(CtlMsgArg(msg));
        auto *buffer = static_cast<char16_t *>(out);
        if (!size)
            return 0;
        uint32_t n = std::min(size - 1, edit->Length());
        // A short buffer takes no half of a pair.
        if (n < edit->Length() && n > 0 && CtlEditIsHigh(edit->m_text[n - 1]))
            --n;
        std::memcpy(buffer, edit->m_text.data(), n * sizeof(char16_t));
        buffer[n] = 0;
        // Leaves out the trailing space that the filter tolerates during typing. The length query
        // below does the same, so the two agree.
        if ((hdr->styles & CTL_EDIT_STYLE_MULTIWORD) && n && CtlEditIsWhite(buffer[n - 1]))
            buffer[n - 1] = 0;
        return 0;
    }
    case CTL_EDIT_MSG_GET_TEXT_LENGTH: {
        ASSERTMSG(out, "textLen");
        uint32_t length = edit->Length();
        if ((hdr->styles & CTL_EDIT_STYLE_MULTIWORD) && length && CtlEditIsWhite(edit->m_text[length - 1]))
            --length;
        *static_cast<uint32_t *>(out) = length;
        return 0;
    }
    case CTL_EDIT_MSG_SET_MARKS: {
        const auto *marks = static_cast<const CtlEditMarks *>(msg);
        const uint32_t count = marks ? marks->count : 0;
        // Unchanged marks return early and cost no repaint. A null message counts as no marks.
        if (count == edit->m_marks.size() &&
            (!count || std::equal(marks->values, marks->values + count, edit->m_marks.begin())))
            return 0;
        if (count)
            edit->m_marks.assign(marks->values, marks->values + count);
        else
            edit->m_marks.clear();
        FrameInvalidate(id);
        return 0;
    }
    case CTL_EDIT_MSG_SET_MAX_COUNT: {
        const uint32_t count = uint32_t(CtlMsgArg(msg));
        ASSERTMSG(count >= 1, "charCount >= 1");
        edit->m_maxCount = count;
        // Only a text now over the limit is cut; raising the limit changes nothing.
        if (edit->Count() > count) {
            edit->Refilter(true, false);
            edit->Changed();
        }
        return 0;
    }
    case CTL_EDIT_MSG_SET_READ_ONLY:
        edit->m_readOnly = int32_t(CtlMsgArg(msg));
        edit->CompleteComposition();
        edit->Changed();
        return 0;
    case CTL_EDIT_MSG_SET_HINT: {
        const auto *coded = static_cast<const char16_t *>(msg);
        edit->m_hint.decodedStart = -1;
        if (coded && *coded) {
            // Registered once, when a hint is first set, so that a language change reaches this
            // edit and the hint is decoded again.
            if (!edit->m_hintRegistered) {
                FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
                edit->m_hintRegistered = true;
            }
            CtlTextSetCoded(&edit->m_hint, id, coded, 0);
        } else {
            // Repainted here because no decoded text will arrive to do it, as happens with a new
            // hint.
            edit->m_hint.chars.Free();
            edit->Changed();
        }
        return 0;
    }
    case CTL_EDIT_MSG_SET_SELECTION: {
        const auto *sel = static_cast<const CtlEditSelection *>(msg);
        // The count includes the terminator, so an index equal to the text's length, its end, is
        // accepted.
        ASSERTMSG(sel->cursorIndex < edit->Count(), "selection.cursorIndex < m_text.Count()");
        ASSERTMSG(sel->selectionTermIndex < edit->Count(), "selection.selectionTermIndex < m_text.Count()");
        edit->m_cursor = edit->Snap(sel->cursorIndex);
        edit->m_selection = edit->Snap(sel->selectionTermIndex);
        edit->Changed();
        edit->PassSelection();
        return 0;
    }
    case CTL_EDIT_MSG_SET_TEXT:
        ASSERTMSG(msg, "text");
        edit->SetText(static_cast<const char16_t *>(msg));
        return 0;
    case CTL_EDIT_MSG_DRAW_TEXT:
        FrameContentAddTextMsg(id, static_cast<const FrameTextMsg *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// -------------------------------------------------------------- wrappers
int32_t CtlEditIsReadOnly(FrameId frameId) {
    return int32_t(CtlSendMsgGetWord(frameId, CTL_EDIT_MSG_IS_READ_ONLY));
}

// The size counts char16_t units with the terminator and travels in the message pointer itself, so
// no struct is needed.
void CtlEditGetText(FrameId frameId, char16_t *text, uint32_t size) {
    ASSERTMSG(text, "text");
    FrameSendMsg(frameId, CTL_EDIT_MSG_GET_TEXT, reinterpret_cast<const void *>(uintptr_t(size)), text);
}

uint32_t CtlEditGetTextLength(FrameId frameId) {
    return CtlSendMsgGetWord(frameId, CTL_EDIT_MSG_GET_TEXT_LENGTH);
}

// The handler copies the values, so the array has to live only for this call. A count of 0 removes
// the marks.
void CtlEditSetMarks(FrameId frameId, uint32_t count, const uint32_t *values) {
    const CtlEditMarks marks{count, values};
    FrameSendMsg(frameId, CTL_EDIT_MSG_SET_MARKS, &marks, nullptr);
}

void CtlEditSetMaxCount(FrameId frameId, uint32_t maxCount) {
    CtlSendMsg74Arg(frameId, maxCount);
}

void CtlEditSetReadOnly(FrameId frameId, int32_t readOnly) {
    CtlSendMsg75Arg(frameId, uintptr_t(uint32_t(readOnly)));
}

// A null or empty string removes the hint.
void CtlEditSetHint(FrameId frameId, const char16_t *coded) {
    CtlSendMsg76Arg(frameId, coded);
}

// Both indices may go up to the text's length; beyond it the handler asserts. One inside a pair is
// moved back to the pair's start.
void CtlEditSetSelection(FrameId frameId, uint32_t cursor, uint32_t selection) {
    const CtlEditSelection sel{cursor, selection};
    FrameSendMsg(frameId, CTL_EDIT_MSG_SET_SELECTION, &sel, nullptr);
}

void CtlEditSetText(FrameId frameId, const char16_t *text) {
    ASSERTMSG(text, "text");
    FrameSendMsg(frameId, CTL_EDIT_MSG_SET_TEXT, text, nullptr);
}
