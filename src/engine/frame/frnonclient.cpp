/*
 * Keeps the titles and hotkey texts of frames and runs the mouse interaction with a frame's
 * border, caption and close element. A text is stored coded and handed to the text decoder, whose
 * callback appends the decoded form and marks the frame's content invalid. The interaction state
 * is one set of statics for the single frame in s_focus: Begin sets it, Press records the start,
 * Move drags or tracks, Release finishes, and End or Forget lets go. Messages sent on the way can
 * destroy the frame, so ids are saved beforehand and checked afterwards. A frame must have left
 * s_focus before its destroy hook runs.
 */
#include "engine/frame/frnonclient.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frint.h"
#include "engine/frame/frmouse.h"
#include "engine/text/textapi.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

// ------------------------------------------------------------------- texts

// Each text holds the coded string and its terminator, followed once decoded
// by the decoded text and its terminator.
struct TextRecord {
    FrameId frame;
    std::u16string hotkey;
    std::u16string title;
};
// Lookups are binary searches, so the order must hold. Inserting or erasing moves records, so a
// TextRecord pointer doesn't outlive such a change.
std::vector<TextRecord> s_texts;  // sorted by frame

TextRecord *Find(FrameId frameId) {
    auto it = std::lower_bound(s_texts.begin(), s_texts.end(), frameId,
                               [](const TextRecord &r, FrameId id) { return r.frame < id; });
    return it != s_texts.end() && it->frame == frameId ? &*it : nullptr;
}

TextRecord *FindOrInsert(FrameId frameId) {
    auto it = std::lower_bound(s_texts.begin(), s_texts.end(), frameId,
                               [](const TextRecord &r, FrameId id) { return r.frame < id; });
    if (it != s_texts.end() && it->frame == frameId)
        return &*it;
    return &*s_texts.insert(it, TextRecord{frameId, {}, {}});
}

// The decoded part, or the empty string while there is none.
const char16_t *Decoded(const std::u16string &text) {
    // With "ab" stored, the string is a, b, 0 and nothing follows index 2, so the result is empty.
    // Once "xy" is delivered it is a, b, 0, x, y, 0 and the result points at index 3.
    const size_t term = text.find(u'\0');
    if (term == std::u16string::npos || term + 1 >= text.size())
        return u"";
    return text.c_str() + term + 1;
}

// Keeps the first terminator, since Deliver appends right behind it. An empty string has none and
// stays empty.
void CutToCoded(std::u16string *text) {
    const size_t term = text->find(u'\0');
    if (term != std::u16string::npos)
        text->resize(term + 1);
}

// Shared end of both decoder callbacks; the param is the frame id given to TextDecode. A result
// whose record or frame is gone is dropped.
void Deliver(uintptr_t param, const char16_t *decoded, std::u16string TextRecord::*which) {
    const FrameId frameId = FrameId(param);
    TextRecord *record = Find(frameId);
    Frame *frame = FrameFind(frameId);
    if (!record || !frame)
        return;
    std::u16string &text = record->*which;
    // An earlier decoded text must go first, or the new one would land behind it and Decoded would
    // still return the old one.
    CutToCoded(&text);
    text.append(decoded);
    text.push_back(u'\0');
    FrameContentMarkInvalid(frame, FRAME_CONTENT_ALL);
}

void OnTitle(uintptr_t param, const char16_t *decoded) {
    Deliver(param, decoded, &TextRecord::title);
}

void OnHotkey(uintptr_t param, const char16_t *decoded) {
    Deliver(param, decoded, &TextRecord::hotkey);
}

void Decode(FrameId frameId, const std::u16string &text, TextResultFunc callback) {
    // Only the latest text's decode may land.
    TextDecodeCancel(callback, frameId);
    // Building from c_str() stops at the first terminator, so just the coded part is copied. The
    // copy also keeps the source apart from the stored string, which Deliver changes.
    const std::u16string coded(text.c_str());
    TextDecode(coded.c_str(), callback, frameId);
}

void SetText(FrameId frameId, const char16_t *text, std::u16string TextRecord::*which, TextResultFunc callback) {
    ASSERTMSG(text, "text");
    FrameLookup(frameId);
    TextRecord *record = FindOrInsert(frameId);
    std::u16string &stored = record->*which;
    stored.assign(text);
    // The terminator is stored even for an empty text, so a title set to "" has size 1 and still
    // counts as set.
    stored.push_back(u'\0');
    Decode(frameId, stored, callback);
}

// ------------------------------------------------------------- interaction

Frame *s_focus;
// The element being pressed and the one being tracked; 0 stands for none.
int32_t s_clickElement;
int32_t s_trackElement;
// Pointer position at the press, as fractions of the root size.
float s_pressX, s_pressY;
// True once the pointer has left the drag radius; it also tells whether an end message is due on
// release.
bool s_started;
// Top-left place at the press; the second value grows downwards, unlike the pointer's y.
float s_startX, s_startDown;
float s_startW, s_startH;
uint32_t s_elementCursor;

// Indexed by hit element, so its order must follow the FRAME_HIT_ values.
constexpr uint32_t ELEMENT_CURSOR[] = {
    FRAME_CURSOR_ARROW,     FRAME_CURSOR_ARROW,   FRAME_CURSOR_ARROW,   FRAME_CURSOR_ARROW,
    FRAME_CURSOR_SIZE_NWSE, FRAME_CURSOR_SIZE_NESW, FRAME_CURSOR_SIZE_NWSE, FRAME_CURSOR_SIZE_NESW,
    FRAME_CURSOR_SIZE_NS,   FRAME_CURSOR_SIZE_WE, FRAME_CURSOR_SIZE_NS, FRAME_CURSOR_SIZE_WE,
    FRAME_CURSOR_ARROW,
};

bool IsSizer(int32_t element) {
    // Relies on the eight sizing elements having consecutive values from top left to left.
    return element >= FRAME_HIT_TOP_LEFT && element <= FRAME_HIT_LEFT;
}

void ElementCursor(int32_t element) {
    const uint32_t cursor =
        element >= 0 && uint32_t(element) < std::size(ELEMENT_CURSOR) ? ELEMENT_CURSOR[element] : FRAME_CURSOR_ARROW;
    if (cursor == s_elementCursor)
        return;
    s_elementCursor = cursor;
    FrameCursorSetDefault(cursor);
}

// Stores the elements and tells the frame which values changed; false when
// the frame died meanwhile.
bool Set(Frame *frame, int32_t click, int32_t track, uint32_t flags) {
    if (click == s_clickElement && track == s_trackElement)
        return true;
    uint32_t changed = 0;
    // Negative elements have no bit. If the tracked element goes from 3 to 5 with the click
    // unchanged, changed is 8 | 32 = 40.
    auto bit = [](int32_t e) { return e >= 0 && e < 32 ? 1u << e : 0u; };
    if (click != s_clickElement) {
        changed |= bit(s_clickElement) | bit(click);
        s_clickElement = click;
    }
    if (track != s_trackElement) {
        changed |= bit(s_trackElement) | bit(track);
        s_trackElement = track;
    }
    // The statics already hold the new values here, so a handler that asks FrameNonClientElements
    // gets them. The id is read first because the frame may be gone after the send.
    const FrameId id = frame->msg.frameId;
    const FrameMsgNonClient msg{flags, changed, click, track};
    IFrameSend(frame, FRAME_MSG_NONCLIENT, &msg, nullptr);
    return FrameIsValid(id);
}

void ClearInteractionState(Frame *frame) {
    // A move or resize cut short leaves no state bit behind.
    if (s_started && (frame->state & (FRAME_STATE_MOVING | FRAME_STATE_RESIZING)))
        FrameStateChange(frame, 0, FRAME_STATE_MOVING | FRAME_STATE_RESIZING, 0);
    s_started = false;
}

// How far the pointer went since the press, in root units; true once a
// drag is on (it starts beyond a radius of 4).
bool Dragged(float x, float y, float *dx, float *dy) {
    // With a root 1000 wide, a move from 0.500 to 0.503 gives dx = 3, and 9 is not above 16; at
    // 0.505 dx is 5 and 25 starts the drag. Once started, coming back inside the radius doesn't
    // stop it.
    const FrameSize root = FrameGetRootSize();
    *dx = (x - s_pressX) * root.w;
    *dy = (y - s_pressY) * root.h;
    return s_started || *dx * *dx + *dy * *dy > 16;
}

// A move or resize begins or ends: its state bit goes on or off and the
// frame hears of it. False when that destroyed the frame.
bool DragState(Frame *frame, uint32_t set, uint32_t clear, uint32_t msgId) {
    const FrameId id = frame->msg.frameId;
    FrameStateChange(frame, set, clear, 0);
    IFrameSend(frame, msgId, nullptr, nullptr);
    return FrameIsValid(id);
}

void StoreStartPlace(Frame *frame) {
    const FramePoint place = FrameGetPlaceTopLeft(frame->msg.frameId);
    s_startX = place.x;
    s_startDown = place.y;
}

// Works from the size and place at the press, not from the last move, so clamping and rounding
// don't add up over a drag.
void Resize(Frame *frame, float x, float y) {
    float dx = 0, dy = 0;
    if (!Dragged(x, y, &dx, &dy))
        return;
    const int32_t c = s_clickElement;
    const bool left = c == FRAME_HIT_TOP_LEFT || c == FRAME_HIT_BOTTOM_LEFT || c == FRAME_HIT_LEFT;
    const bool right = c == FRAME_HIT_TOP_RIGHT || c == FRAME_HIT_BOTTOM_RIGHT || c == FRAME_HIT_RIGHT;
    const bool bottom = c == FRAME_HIT_BOTTOM_RIGHT || c == FRAME_HIT_BOTTOM_LEFT || c == FRAME_HIT_BOTTOM;
    const bool top = c == FRAME_HIT_TOP_LEFT || c == FRAME_HIT_TOP_RIGHT || c == FRAME_HIT_TOP;
    float w = s_startW, h = s_startH;
    if (left)
        w = std::max(s_startW - dx, 10.0f);
    if (right)
        w = std::max(s_startW + dx, 10.0f);
    if (bottom)
        h = std::max(s_startH - dy, 10.0f);
    if (top)
        h = std::max(s_startH + dy, 10.0f);
    // The limits are applied in turn: 10 units, the default size, then the maximum, which wins if
    // they conflict. A zero limit is skipped.
    uint32_t minW = 0, minH = 0;
    FrameGetDefaultSize(frame->msg.frameId, &minW, &minH);
    if (minW)
        w = std::max(w, float(minW));
    if (minH)
        h = std::max(h, float(minH));
    if (frame->rect.maxW > 0)
        w = std::min(w, float(frame->rect.maxW));
    if (frame->rect.maxH > 0)
        h = std::min(h, float(frame->rect.maxH));
    // Dragging the left or top edge shifts the place by the size change, so the opposite edge
    // stays put. From x = 50 and width 200, dx = -30 gives width 230 and x = 20; the right edge
    // remains at 250. The clamped size is used, so the edge also holds at a limit.
    const float placeX = left ? s_startX - (w - s_startW) : s_startX;
    const float placeDown = top ? s_startDown - (h - s_startH) : s_startDown;
    const FrameId id = frame->msg.frameId;
    if (!s_started) {
        // Set before the message goes out, so that a handler ending the interaction lets
        // ClearInteractionState remove the resizing bit.
        s_started = true;
        if (!DragState(frame, FRAME_STATE_RESIZING, 0, FRAME_MSG_RESIZE_BEGIN))
            return;
    }
    FrameMoveToTopLeft(id, placeX, placeDown);
    FrameSetSize(id, {w, h});
}

}  // namespace

// ------------------------------------------------------------ module hooks

void FrameNonClientBegin(Frame *frame) {
    s_focus = frame;
    s_clickElement = s_trackElement = 0;
    s_started = false;
}

void FrameNonClientEnd(Frame *frame) {
    if (frame != s_focus)
        return;
    ClearInteractionState(frame);
    Set(frame, 0, 0, 0);
    // A handler of the message sent by Set may have moved the focus to another frame, which must
    // not be overwritten.
    if (s_focus == frame)
        s_focus = nullptr;
    s_clickElement = s_trackElement = 0;
    // With no frame left under the mouse the arrow shows, not the cursor of
    // the last element.
    ElementCursor(FRAME_HIT_MISS);
}

// Lets go of the frame without sending it a message, unlike FrameNonClientEnd.
void FrameNonClientForget(Frame *frame) {
    if (frame != s_focus)
        return;
    s_focus = nullptr;
    s_clickElement = s_trackElement = 0;
    s_started = false;
    ElementCursor(FRAME_HIT_MISS);
}

void FrameNonClientPress(Frame *frame, const FrameMouseEvent &e, int32_t element) {
    if (frame != s_focus || e.buttonState != 1)
        return;
    // Recorded for all elements, but the ones without an interaction return below before becoming
    // the click element.
    s_pressX = e.x;
    s_pressY = e.y;
    s_started = false;
    if (IsSizer(element)) {
        StoreStartPlace(frame);
        const FrameRect &r = frame->rect.frame;
        s_startW = r.x1 - r.x0;
        s_startH = r.y1 - r.y0;
        const FramePosition &p = frame->rect.position;
        // A dimension the parent decides keeps being decided there.
        if ((element == FRAME_HIT_TOP || element == FRAME_HIT_BOTTOM) && p.x0 == p.x1)
            s_startW = 0;
        // The corners are left out because they drag both dimensions.
        if ((element == FRAME_HIT_RIGHT || element == FRAME_HIT_LEFT) && p.y0 == p.y1)
            s_startH = 0;
    } else if (element == FRAME_HIT_CAPTION) {
        StoreStartPlace(frame);
    } else if (element != FRAME_HIT_CLOSE) {
        return;
    }
    // The cursor is set before the message: if a handler makes the frame go away, the arrow chosen
    // then isn't overwritten.
    ElementCursor(element);
    Set(frame, element, element, e.flags);
}

void FrameNonClientMove(Frame *frame, const FrameMouseEvent &e, int32_t element) {
    if (frame != s_focus)
        return;
    // Clamping to the root keeps a drag from following the pointer beyond the root's edges.
    const float x = std::clamp(e.x, 0.0f, 1.0f), y = std::clamp(e.y, 0.0f, 1.0f);
    const FrameId id = frame->msg.frameId;
    if (IsSizer(s_clickElement)) {
        // Resize sends messages whose handlers can change the static, so the element is kept in a
        // local.
        const int32_t click = s_clickElement;
        Resize(frame, x, y);
        if (FrameIsValid(id))
            Set(frame, click, click, e.flags);
        return;
    }
    if (s_clickElement == FRAME_HIT_CLOSE) {
        // The click stays on the close element while the track follows the pointer, so the frame
        // can tell whether a release would close it.
        Set(frame, FRAME_HIT_CLOSE, element, e.flags);
        return;
    }
    if (s_clickElement == FRAME_HIT_CAPTION) {
        float dx = 0, dy = 0;
        if (!Dragged(x, y, &dx, &dy)) {
            Set(frame, FRAME_HIT_CAPTION, FRAME_HIT_CAPTION, e.flags);
            return;
        }
        if (!s_started) {
            s_started = true;
            if (!DragState(frame, FRAME_STATE_MOVING, 0, FRAME_MSG_MOVE_BEGIN))
                return;
        }
        // dy grows upwards and the stored place downwards, hence the minus sign. With dx = 20 and
        // dy = 15 the place goes from (100, 80) to (120, 65).
        FrameMoveToTopLeft(id, s_startX + dx, s_startDown - dy);
        Set(frame, FRAME_HIT_CAPTION, FRAME_HIT_CAPTION, e.flags);
        return;
    }
    ElementCursor(element);
    Set(frame, 0, element, e.flags);
}

void FrameNonClientRelease(Frame *frame, const FrameMouseEvent &e, int32_t element) {
    if (frame != s_focus)
        return;
    const FrameId id = frame->msg.frameId;
    const int32_t click = s_clickElement;
    const bool started = s_started;
    // Cleared before any message, with the old value in a local: an end hook called by a handler
    // then leaves the state bit to DragState. The local also pairs the end message with a begin,
    // so a press without a drag sends neither.
    s_started = false;
    if (IsSizer(click) && started && !DragState(frame, 0, FRAME_STATE_RESIZING, FRAME_MSG_RESIZE_END))
        return;
    // Closing takes both press and release on the element; sliding off before the release cancels
    // it.
    if (click == FRAME_HIT_CLOSE && element == FRAME_HIT_CLOSE) {
        if (IFrameClose(frame) || !FrameIsValid(id))
            return;
    }
    if (click == FRAME_HIT_CAPTION && started && !DragState(frame, 0, FRAME_STATE_MOVING, FRAME_MSG_MOVE_END))
        return;
    // The handlers above may have ended the interaction or passed it to another frame.
    if (frame != s_focus)
        return;
    ElementCursor(element);
    Set(frame, 0, element, e.flags);
}

void FrameNonClientElements(const Frame *frame, int32_t *clickElement, int32_t *trackElement) {
    ASSERTMSG(clickElement, "clickElement");
    ASSERTMSG(trackElement, "trackElement");
    // A null frame and frames other than the current one report 0 for both.
    const bool current = frame && frame == s_focus;
    *clickElement = current ? s_clickElement : 0;
    *trackElement = current ? s_trackElement : 0;
}

void FrameNonClientDecodeTitles() {
    for (size_t i = 0; i < s_texts.size(); ++i) {
        if (s_texts[i].title.empty())
            continue;
        // Drops the old decoded text at once, so FrameGetTitle returns an empty string until the
        // new decode arrives. Hotkeys are not decoded again here.
        CutToCoded(&s_texts[i].title);
        // A copy, because the callback rewrites the stored title.
        const std::u16string coded = s_texts[i].title;
        Decode(s_texts[i].frame, coded, OnTitle);
    }
}

void FrameNonClientDestroyHook(Frame *frame) {
    ASSERTMSG(frame != s_focus, "this != s_focus");
    const FrameId id = frame->msg.frameId;
    // Titles and hotkeys are decoded only for frames with a record, and a
    // record leaves only with its decodes: most frames have nothing to cancel.
    auto it = std::lower_bound(s_texts.begin(), s_texts.end(), id,
                               [](const TextRecord &r, FrameId key) { return r.frame < key; });
    if (it == s_texts.end() || it->frame != id)
        return;
    // Both decodes are cancelled before the record they would write to is erased.
    TextDecodeCancel(OnTitle, id);
    TextDecodeCancel(OnHotkey, id);
    s_texts.erase(it);
}

void FrameNonClientReset() {
    s_texts.clear();
    s_texts.shrink_to_fit();
    s_focus = nullptr;
    s_clickElement = s_trackElement = 0;
    s_started = false;
    // Resets the remembered value alone; the cursor itself isn't set here.
    s_elementCursor = 0;
}

// ------------------------------------------------------------ public entries

void FrameSetTitle(FrameId frameId, const char16_t *encodedTitle) {
    ASSERTMSG(encodedTitle, "encodedTitle");
    SetText(frameId, encodedTitle, &TextRecord::title, OnTitle);
}

void FrameSetTitleHotkey(FrameId frameId, const char16_t *encodedHotkey) {
    ASSERTMSG(encodedHotkey, "encodedHotkey");
    SetText(frameId, encodedHotkey, &TextRecord::hotkey, OnHotkey);
}

const char16_t *FrameGetTitle(FrameId frameId) {
    FrameLookup(frameId);
    const TextRecord *record = Find(frameId);
    // A title must have been set, though it may still be waiting for its decode, which gives an
    // empty string.
    ASSERTMSG(record && !record->title.empty(), "ptr->title.Count()");
    // The pointer leads into the stored string, so it holds until the title changes or the records
    // move.
    return Decoded(record->title);
}

bool FrameHasTitle(FrameId frameId) {
    FrameLookup(frameId);
    const TextRecord *record = Find(frameId);
    return record && !record->title.empty();
}

const char16_t *FrameGetTitleCoded(FrameId frameId) {
    FrameLookup(frameId);
    const TextRecord *record = Find(frameId);
    // The coded part ends at the first terminator, so a caller reading up to it doesn't see the
    // decoded text behind it.
    return record ? record->title.c_str() : u"";
}

const char16_t *FrameGetTitleHotkey(FrameId frameId) {
    FrameLookup(frameId);
    const TextRecord *record = Find(frameId);
    // Unlike FrameGetTitle, this accepts a frame without a text and returns an empty string.
    return record ? Decoded(record->hotkey) : u"";
}
