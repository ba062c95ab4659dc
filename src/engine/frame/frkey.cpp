/*
 * Decides which frame receives keyboard, character and input-method events, and sends them there.
 * FrameKeyHandler maps an event id to a handler; key events go on to FrameKeyDown, where Best and
 * Wins weigh registrations against the focus frame, and the winner is recorded so that FrameKeyUp
 * releases the key to the same frame. A registration or captured press is a heap node in two
 * lists, one for its key or for characters and one in its frame. Sends run frame handlers that may
 * move the focus or destroy frames, so the order of state changes and sends matters throughout.
 */
#include "engine/frame/frkey.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/event/evtapi.h"
#include "engine/event/evtos.h"
#include "engine/frame/frint.h"

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

using KeyList = TList<FrameKeyNode>;

Frame *s_focus;
// Kept in step with s_savedFocus: entry i there is the focus from when modal frame i was created,
// or null if there was none or that frame has since been destroyed. The newest modal frame is at
// the back.
std::vector<Frame *> s_modalStack;
std::vector<Frame *> s_savedFocus;
uint32_t s_imeState;
uint32_t s_remapTable[FRAME_KEYS];
// Fills the table during static initialization, so keys map to themselves until a table is set and
// FrameKeyDown skips its second lookup.
const bool s_remapMade = [] {
    for (uint32_t k = 0; k < FRAME_KEYS; ++k)
        s_remapTable[k] = k;
    return true;
}();
std::map<uint32_t, std::unique_ptr<KeyList>> s_registered;
// A key has an entry from its accepted press until its release, even if no frame took it. The
// entry's presence, not its contents, marks the key as held.
std::map<uint32_t, std::unique_ptr<KeyList>> s_pressed;
KeyList s_chars{LIST_LINK_OFFSET(FrameKeyNode, listLink)};

constexpr uint32_t CHAR_CODE = 0xFFFFFFFF;

// With make false an unknown key gives null and adds nothing. That matters for s_pressed, where a
// new entry would mark the key as held.
KeyList *ListOf(std::map<uint32_t, std::unique_ptr<KeyList>> &table, uint32_t key, bool make) {
    auto it = table.find(key);
    if (it != table.end())
        return it->second.get();
    if (!make)
        return nullptr;
    auto list = std::make_unique<KeyList>(LIST_LINK_OFFSET(FrameKeyNode, listLink));
    KeyList *raw = list.get();
    table.emplace(key, std::move(list));
    return raw;
}

bool CanTakeInput(Frame *frame) {
    if (!frame || !FrameIsVisibleRec(frame) || !FrameIsInputEnabled(frame->msg.frameId))
        return false;
    // The focus frame is exempt from the modal test. Other frames must lie under the newest modal
    // frame, which silences hot keys outside an open dialog.
    if (frame != s_focus && !s_modalStack.empty())
        return FrameIsAncestor(s_modalStack.back()->msg.frameId, frame->msg.frameId);
    return true;
}

uint32_t DrawIndex(const Frame *frame) {
    uint32_t count = 0;
    Frame *const *list = FrCacheGetDrawList(&count);
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i] == frame)
            return i;
    }
    // A frame missing from the draw list ranks as index 0, so as the challenger in Wins it loses
    // the draw-order test.
    return 0;
}

// Tells whether b should replace a, the choice so far. Rules run from strongest to weakest, and a
// full tie keeps a. A null a loses to any b that can take input, which lets FrameKeyDown start
// without a focus.
bool Wins(Frame *a, uint32_t af, Frame *b, uint32_t bf, uint32_t key) {
    if (!CanTakeInput(b))
        return false;
    if (!CanTakeInput(a))
        return true;
    // XOR leaves a bit set only where the two differ. For keys 32 to 43 a registration beats a
    // focus that competes with flags 0: key 35 with af 0 and bf 0x40 makes b win, while key 65
    // goes on to the tests below.
    if (key >= 32 && key <= 43 && ((af ^ bf) & FRAME_KEY_REGISTERED))
        return bf & FRAME_KEY_REGISTERED;
    if ((af ^ bf) & FRAME_KEY_BEATS_FOCUS)
        return bf & FRAME_KEY_BEATS_FOCUS;
    if (a == s_focus)
        return false;
    if (b == s_focus)
        return true;
    // The more exact registration wins: with Shift held, an any-modifier a gives way to a
    // Shift-only b.
    if ((af ^ bf) & FRAME_KEY_ANY_MODIFIERS)
        return af & FRAME_KEY_ANY_MODIFIERS;
    return DrawIndex(a) < DrawIndex(b);
}

// Builds the modifier mask a registration needs: Alt is 1, Ctrl 2, Shift 4, so Ctrl with Shift
// gives 6. Keys 0, 1 and 2 add their own bit, so key 0 registered without flags needs mask 1.
uint32_t Required(uint32_t flags, uint32_t key) {
    uint32_t m = 0;
    if ((flags & FRAME_KEY_ALT) || key == 0)
        m |= 1;
    if ((flags & FRAME_KEY_CTRL) || key == 1)
        m |= 2;
    if ((flags & FRAME_KEY_SHIFT) || key == 2)
        m |= 4;
    return m;
}

// Wins gets pressedKey rather than key, so after a remap the 32 to 43 rule still looks at the key
// actually pressed. The first match is taken unchecked, so callers must still test whether the
// returned frame can take input.
FrameKeyNode *Best(uint32_t key, uint32_t modifiers, uint32_t pressedKey) {
    KeyList *list = ListOf(s_registered, key, false);
    FrameKeyNode *best = nullptr;
    for (FrameKeyNode *n = list ? list->Head() : nullptr; n; n = list->Next(n)) {
        // The match is exact: a registration without modifier flags needs 0 and is skipped while
        // Ctrl makes modifiers 2.
        if (!(n->flags & FRAME_KEY_ANY_MODIFIERS) && Required(n->flags, key) != modifiers)
            continue;
        if (!best || Wins(best->frame, best->flags, n->frame, n->flags, pressedKey))
            best = n;
    }
    return best;
}

// Both links go before the delete, or one of the two lists would keep pointing at freed memory.
// Loops that go on after a free must fetch the next node first.
void FreeNode(FrameKeyNode *node) {
    node->frameLink.Unlink();
    node->listLink.Unlink();
    delete node;
}

void SetFocusBit(Frame *frame, bool on) {
    FrameStateChange(frame, on ? FRAME_STATE_FOCUS : 0, on ? 0 : FRAME_STATE_FOCUS, 0);
    IFrameSend(frame, FRAME_MSG_FOCUS, FrameMsgFromValue(on ? 1 : 0), nullptr);
}

// s_focus is emptied before the message goes out, so a handler that asks for the focus no longer
// finds the old frame.
void ClearFocus() {
    Frame *old = s_focus;
    s_focus = nullptr;
    if (old)
        SetFocusBit(old, false);
}

// Sends a key-up for each captured press. The node is freed before the send, so a handler cannot
// meet it again, and the loop stops if the handler destroyed the frame, whose list must then not
// be read.
void ReleaseKeys(Frame *frame) {
    const FrameId id = frame->msg.frameId;
    while (FrameKeyNode *node = frame->key.dispatch.Head()) {
        const FrameMsgKey msg{node->code, 0, 0};
        FreeNode(node);
        IFrameSend(frame, FRAME_MSG_KEY_UP, &msg, nullptr);
        if (!FrameIsValid(id))
            return;
    }
}

void SendToFocus(uint32_t msgId, const void *msg) {
    if (CanTakeInput(s_focus))
        IFrameSend(s_focus, msgId, msg, nullptr);
}

void OnKeyDown(const EventInfo *, const void *data) {
    uint32_t w[3];
    std::memcpy(w, data, sizeof(w));
    FrameKeyDown(w[0], w[1], w[2]);
}

void OnKeyUp(const EventInfo *, const void *data) {
    uint32_t w[3];
    std::memcpy(w, data, sizeof(w));
    FrameKeyUp(w[0], w[1], w[2]);
}

void OnChar(const EventInfo *info, const void *data) {
    uint32_t w[3];
    std::memcpy(w, data, sizeof(w));
    // Only the low 16 bits are the character: 0x10041 arrives as 0x41, decimal 65.
    const FrameMsgKey msg{w[0] & 0xFFFF, w[1], w[2]};
    // Input-method characters skip the registrations and need no captured key press.
    if (info->id == EVENT_IME_CHAR) {
        SendToFocus(FRAME_MSG_CHAR, &msg);
        return;
    }
    FrameKeyNode *best = nullptr;
    for (FrameKeyNode *n = s_chars.Head(); n; n = s_chars.Next(n)) {
        if (!best || Wins(best->frame, best->flags, n->frame, n->flags, CHAR_CODE))
            best = n;
    }
    if (best && CanTakeInput(best->frame)) {
        // A repeat the winner did not ask for is swallowed; the return below keeps it from falling
        // through to the focus frame.
        if (!w[1] || (best->flags & FRAME_KEY_REPEAT))
            IFrameSend(best->frame, FRAME_MSG_CHAR, &msg, nullptr);
        return;
    }
    // The focus frame gets characters only while it holds a captured press. If the focus moves
    // while a key is down, the new frame gets none until it receives a press of its own.
    if (s_focus && CanTakeInput(s_focus) && s_focus->key.dispatch.Head())
        IFrameSend(s_focus, FRAME_MSG_CHAR, &msg, nullptr);
}

// Text and data pointers in these messages point into the event's data, not at a copy, so they
// last only as long as that data does.
void OnIme(const EventInfo *info, const void *data) {
    const auto *w = static_cast<const uint32_t *>(data);
    const auto *bytes = static_cast<const uint8_t *>(data);
    switch (info->id) {
    case 15:
    case 17: {
        FrameMsgImeCand msg{};
        std::memcpy(msg.words, w, sizeof(msg.words));
        msg.data = bytes + sizeof(msg.words);
        SendToFocus(info->id == 15 ? FRAME_MSG_IME_CAND_UPDATE : FRAME_MSG_IME_CAND_OPEN, &msg);
        break;
    }
    case 16:
        SendToFocus(FRAME_MSG_IME_CAND_CLOSE, nullptr);
        break;
    case 20:
    case 21:
        // Event 20 with a zero second word closes the reading window, just as event 21 does.
        if (info->id == 20 && w[1]) {
            FrameMsgImeReading msg{};
            std::memcpy(msg.words, w, sizeof(msg.words));
            msg.text = reinterpret_cast<const char16_t *>(bytes + sizeof(msg.words));
            SendToFocus(FRAME_MSG_IME_READING, &msg);
        } else {
            SendToFocus(FRAME_MSG_IME_READING_CLOSE, nullptr);
        }
        break;
    case 22: {
        FrameMsgImeCursor msg{};
        std::memcpy(msg.words, w, sizeof(msg.words));
        SendToFocus(FRAME_MSG_IME_CURSOR, &msg);
        break;
    }
    case 23: {
        FrameMsgImeComposition msg{};
        std::memcpy(msg.words, w, sizeof(msg.words));
        msg.text = reinterpret_cast<const char16_t *>(bytes + 9 * 4);
        // w[6] is the text size in bytes, and the text starts after nine words, at byte 36. With
        // w[6] = 6 the length is 3 characters and the attributes start at byte 42; with w[5] = 0
        // there are none and the pointer is null.
        msg.length = w[6] / 2;
        msg.word6 = w[5];
        msg.attributes = w[5] ? bytes + 9 * 4 + w[6] : nullptr;
        SendToFocus(FRAME_MSG_IME_COMPOSITION, &msg);
        break;
    }
    default:
        break;
    }
}

}  // namespace

// ------------------------------------------------------------ module hooks

FrameEventHandler FrameKeyHandler(uint32_t eventId) {
    switch (eventId) {
    case EVENT_CHAR:
    case EVENT_IME_CHAR:
        return OnChar;
    case EVENT_KEY_DOWN:
        return OnKeyDown;
    case EVENT_KEY_UP:
        return OnKeyUp;
    case 15:
    case 16:
    case 17:
    case 20:
    case 21:
    case 22:
    case 23:
        return OnIme;
    default:
        return nullptr;
    }
}

void FrameKeyDown(uint32_t key, uint32_t repeat, uint32_t modifiers) {
    if (FrameMouseCancelKey(key))
        return;
    // A second press without a release is ignored. The entry is made before a target is sought, so
    // the key counts as held even when no frame takes it.
    if (!repeat) {
        if (ListOf(s_pressed, key, false))
            return;
        ListOf(s_pressed, key, true);
    }
    Frame *target = s_focus;
    uint32_t flags = 0, code = key;
    // The focus frame competes with flags 0 and is replaced only if the best registration beats
    // it.
    if (FrameKeyNode *r1 = Best(key, modifiers, key); r1 && Wins(target, 0, r1->frame, r1->flags, key)) {
        target = r1->frame;
        flags = r1->flags;
    }
    // Keys at or above FRAME_KEYS have no table entry and stay as they are.
    const uint32_t key2 = key >= FRAME_KEYS ? key : s_remapTable[key];
    if (key2 != key) {
        // The remapped registration must beat the winner so far, not just the focus. Only then
        // does the frame see the remapped code; the focus frame otherwise gets the original key.
        if (FrameKeyNode *r2 = Best(key2, modifiers, key); r2 && Wins(target, flags, r2->frame, r2->flags, key)) {
            target = r2->frame;
            flags = r2->flags;
            code = key2;
        }
    }
    if (!target || !CanTakeInput(target))
        return;
    // Repeats are routed afresh, not to the captured frame. The focus frame gets them without
    // asking; another frame needs FRAME_KEY_REPEAT.
    if (repeat && !(flags & FRAME_KEY_REPEAT) && target != s_focus)
        return;
    if (!repeat) {
        // The press is recorded before the send, so a handler that disables or destroys the frame
        // finds it to release. It stores the code as sent, so the key-up carries the same one.
        auto *node = new FrameKeyNode;
        node->code = code;
        node->flags = flags;
        node->frame = target;
        ListOf(s_pressed, key, true)->LinkTail(node);
        target->key.dispatch.LinkTail(node);
    }
    const FrameMsgKey msg{code, repeat, modifiers};
    IFrameSend(target, FRAME_MSG_KEY_DOWN, &msg, nullptr);
}

void FrameKeyUp(uint32_t key, uint32_t word, uint32_t modifiers) {
    auto it = s_pressed.find(key);
    if (it == s_pressed.end())
        return;
    // The entry leaves the map before any send, so handlers already see the key as released.
    std::unique_ptr<KeyList> list = std::move(it->second);
    s_pressed.erase(it);
    // Frame ids are kept instead of pointers because a handler may destroy a frame that is still
    // to be told; FrameFind then returns null and it is skipped.
    std::vector<std::pair<FrameId, uint32_t>> released;
    while (FrameKeyNode *node = list->Head()) {
        released.push_back({node->frame->msg.frameId, node->code});
        FreeNode(node);
    }
    for (const auto &[id, code] : released) {
        if (Frame *frame = FrameFind(id)) {
            const FrameMsgKey msg{code, word, modifiers};
            IFrameSend(frame, FRAME_MSG_KEY_UP, &msg, nullptr);
        }
    }
}

// The state is stored even when no frame can receive the message; value is only passed on.
void FrameKeyImeState(uint32_t value, uint32_t state) {
    s_imeState = state;
    const FrameMsgImeState msg{value, state};
    SendToFocus(FRAME_MSG_IME_STATE, &msg);
}

void FrameKeyStateChanged(Frame *frame, uint32_t oldState, uint32_t newState) {
    // Any visibility change prompts the check, because hiding an ancestor hides the focus frame
    // too.
    if (!(oldState & FRAME_STATE_INVISIBLE) != !(newState & FRAME_STATE_INVISIBLE) && s_focus &&
        !FrameIsVisibleRec(s_focus))
        ClearFocus();
    // Only the change to disabled releases held keys. The focus itself stays, though CanTakeInput
    // refuses the frame until it is enabled.
    if ((newState & FRAME_STATE_DISABLED) && !(oldState & FRAME_STATE_DISABLED) && FrameIsValid(frame->msg.frameId))
        ReleaseKeys(frame);
}

void FrameKeyCreateHook(Frame *frame) {
    if (!(frame->styles & FRAME_STYLE_MODAL))
        return;
    s_modalStack.push_back(frame);
    // The focus must be saved before ClearFocus empties it. The modal frame therefore starts with
    // no focus anywhere.
    s_savedFocus.push_back(s_focus);
    ClearFocus();
}

void FrameKeyDestroyHook(Frame *frame) {
    if (frame->styles & FRAME_STYLE_MODAL) {
        ASSERTMSG(!s_modalStack.empty(), "s_modalStack.Count()");
        size_t index = s_modalStack.size();
        while (index-- > 0 && s_modalStack[index] != frame) {
        }
        // A failed search wraps index past zero to the largest size_t, which this check catches.
        ASSERTMSG(index < s_modalStack.size(), "index != (unsigned)-1");
        Frame *saved = s_savedFocus[index];
        // Both entries go before the focus is restored, so handlers run by FrameSetFocus no longer
        // see this frame as modal.
        s_modalStack.erase(s_modalStack.begin() + long(index));
        s_savedFocus.erase(s_savedFocus.begin() + long(index));
        if (saved)
            FrameSetFocus(saved->msg.frameId);
        else if (s_focus == frame)
            ClearFocus();
    }
    if (s_focus == frame)
        ClearFocus();
    // Other modal frames may have saved this frame; nulling those entries keeps them from
    // restoring a dead pointer later.
    for (Frame *&saved : s_savedFocus) {
        if (saved == frame)
            saved = nullptr;
    }
    while (FrameKeyNode *node = frame->key.registrations.Head())
        FreeNode(node);
    ReleaseKeys(frame);
    // Whatever a handler left now goes without messages.
    while (FrameKeyNode *node = frame->key.dispatch.Head())
        FreeNode(node);
    // A key-up handler may have given the focus back to this frame, so it is dropped once more,
    // now without a message.
    if (s_focus == frame)
        s_focus = nullptr;
}

void FrameKeyReset() {
    s_focus = nullptr;
    s_modalStack.clear();
    s_savedFocus.clear();
    s_imeState = 0;
    for (auto &entry : s_registered)
        entry.second->UnlinkAll();
    for (auto &entry : s_pressed)
        entry.second->UnlinkAll();
    s_registered.clear();
    s_pressed.clear();
    s_chars.UnlinkAll();
    for (uint32_t k = 0; k < FRAME_KEYS; ++k)
        s_remapTable[k] = k;
}

// ------------------------------------------------------------ public entries

int32_t FrameSetFocus(FrameId frameId) {
    Frame *next = frameId ? FrameLookup(frameId) : nullptr;
    if (next == s_focus)
        return 0;
    if (next && !FrameIsVisibleRec(next))
        return 0;
    Frame *old = s_focus;
    s_focus = nullptr;
    if (old) {
        SetFocusBit(old, false);
        if (next) {
            // The old frame's handler may have set another focus, which then stands, or destroyed
            // the next frame, which leaves the focus empty.
            if (s_focus)
                return 0;
            if (!FrameIsValid(frameId))
                return 0;
        }
    }
    s_focus = next;
    if (next)
        SetFocusBit(next, true);
    return 1;
}

FrameId FrameGetFocus() {
    return s_focus ? s_focus->msg.frameId : 0;
}

void FrameRegisterKey(FrameId frameId, uint32_t key, uint32_t flags) {
    Frame *frame = FrameLookup(frameId);
    KeyList *list = ListOf(s_registered, key, true);
    for (FrameKeyNode *n = list->Head(); n;) {
        FrameKeyNode *next = list->Next(n);
        if (n->frame == frame) {
            // An identical registration is not added twice, and an existing any-modifier one
            // already covers the key, so the new flags are dropped, even if they differ.
            if (n->flags == (flags | FRAME_KEY_REGISTERED) || (n->flags & FRAME_KEY_ANY_MODIFIERS))
                return;
            // A new any-modifier registration replaces this frame's narrower ones for the key.
            if (flags & FRAME_KEY_ANY_MODIFIERS)
                FreeNode(n);
        }
        n = next;
    }
    auto *node = new FrameKeyNode;
    node->code = key;
    node->flags = flags | FRAME_KEY_REGISTERED;
    node->frame = frame;
    list->LinkTail(node);
    frame->key.registrations.LinkTail(node);
}

void FrameUnregisterKey(FrameId frameId, uint32_t key, uint32_t flags) {
    Frame *frame = FrameLookup(frameId);
    for (FrameKeyNode *n = frame->key.registrations.Head(); n;) {
        FrameKeyNode *next = frame->key.registrations.Next(n);
        // Flags must match those given at registration exactly; the internal FRAME_KEY_REGISTERED
        // bit is masked out first.
        if (n->code == key && (n->flags & ~FRAME_KEY_REGISTERED) == flags)
            FreeNode(n);
        n = next;
    }
}

// Character registrations sit in the same frame list, so this removes them as well.
void FrameUnregisterKeys(FrameId frameId) {
    Frame *frame = FrameLookup(frameId);
    while (FrameKeyNode *node = frame->key.registrations.Head())
        FreeNode(node);
}

void FrameRegisterCharInput(FrameId frameId, uint32_t flags) {
    // Dropping the earlier registration first keeps at most one per frame, which lets
    // FrameUnregisterCharInput stop at its first match.
    FrameUnregisterCharInput(frameId);
    Frame *frame = FrameLookup(frameId);
    auto *node = new FrameKeyNode;
    node->code = CHAR_CODE;
    node->flags = flags;
    node->frame = frame;
    s_chars.LinkTail(node);
    frame->key.registrations.LinkTail(node);
}

void FrameUnregisterCharInput(FrameId frameId) {
    Frame *frame = FrameLookup(frameId);
    for (FrameKeyNode *n = s_chars.Head(); n; n = s_chars.Next(n)) {
        if (n->frame == frame) {
            FreeNode(n);
            return;
        }
    }
}

void FrameKeySetRemapTable(uint32_t count, const uint32_t *table) {
    ASSERTMSG(count == FRAME_KEYS, "count == arrsize(s_remapTable)");
    std::memcpy(s_remapTable, table, sizeof(s_remapTable));
    // Sent after the copy, so handlers that read the table get the new one.
    FrameBroadcastSystemMsg(FRAME_MSG_KEY_REMAP, nullptr, nullptr);
}

void FrameKeyGetRemapTable(uint32_t count, uint32_t *table) {
    ASSERTMSG(count == FRAME_KEYS, "count == arrsize(s_remapTable)");
    std::memcpy(table, s_remapTable, sizeof(s_remapTable));
}

// Lists the keys that map to a code, one per call. Start with *enumIndex at 0 and repeat until it
// returns 0, which leaves both outputs untouched. If 10, 20 and 50 are remapped to 60, successive
// calls give 10, 20, 50 and 60.
int32_t FrameKeyFindOsKey(uint32_t key, uint32_t *enumIndex, uint32_t *osKey) {
    ASSERTMSG(enumIndex, "enumIndex");
    ASSERTMSG(osKey, "osKey");
    for (uint32_t k = *enumIndex; k < FRAME_KEYS; ++k) {
        if (s_remapTable[k] == key) {
            *osKey = k;
            *enumIndex = k + 1;
            return 1;
        }
    }
    return 0;
}

// Asks the event layer rather than s_pressed, and applies no remapping.
int32_t FrameIsKeyDown(uint32_t key) {
    ASSERTMSG(key < FRAME_KEYS, "key < KEYS");
    return EventIsKeyDown(key);
}

uint32_t FrameKeyGetImeState() {
    return s_imeState;
}
