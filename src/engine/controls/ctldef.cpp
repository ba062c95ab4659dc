/*
 * Gives controls and dialogs their base message handling, moves the keyboard focus between Tab
 * stops and keeps the text record of text controls. Tab on a control inside a dialog starts a walk
 * over the frame tree, which tries the style, class, visibility and enabled tests on each frame it
 * reaches; a dialog that gains the focus starts the same walk at its first child. Focus and enable
 * handlers may destroy frames, so the walks fetch the next sibling early and check frames again
 * after each call. Text goes from a coded string through a decode request to an appended result,
 * with decodedStart tracking the stage.
 */
#include "engine/controls/ctldef.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/gr/grmaterial.h"
#include "engine/frame/frtext.h"

namespace {

// Starts at the parent, so a dialog passed in does not find itself, and the nearest of several
// nested dialogs wins.
FrameId FindDialogAncestor(FrameId frameId) {
    for (FrameId at = FrameGetParent(frameId); at; at = FrameGetParent(at)) {
        if (FrameHasClass(at, CtlDefDlgProc))
            return at;
    }
    return 0;
}

void FocusFirstTabStop(FrameId dialogId) {
    const FrameId first = FrameGetRelation(dialogId, FRAME_RELATION_FIRST_CHILD, 0);
    // Flags of 0 let the first child's own subtree be tried before its siblings. Without children
    // there is nothing to search and the focus stays put.
    if (first)
        CtlFocusNext(first, 0);
}

}  // namespace

int32_t CtlDefProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_RECT:
        // Controls have no background of their own unless a kind draws one.
        if (static_cast<const FrameMsgDrawRect *>(msg)->kind == 0)
            return 0;
        break;
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = FrameBasicProc;
        return 0;
    case FRAME_MSG_CREATE:
        ASSERTMSG(FrameHasClass(hdr->frameId, CtlDefProc), "FrameHasClass(frameId, CtlDefProc)");
        break;
    case FRAME_MSG_KEY_DOWN: {
        const auto *key = static_cast<const FrameMsgKey *>(msg);
        // Outside a dialog Tab falls through to FrameDefProc like other keys. Inside one it is
        // consumed even when the modifiers match neither direction, because they are compared for
        // equality: Shift (4) together with bit 2 gives 6 and moves nothing.
        if (key->code == CTL_KEY_TAB && FindDialogAncestor(hdr->frameId)) {
            if (key->modifiers == 0)
                CtlFocusNext(hdr->frameId, CTL_FOCUS_SKIP_START);
            else if (key->modifiers == CTL_MODIFIER_SHIFT)
                CtlFocusNext(hdr->frameId, CTL_FOCUS_SKIP_START | CTL_FOCUS_BACKWARD);
            return 1;
        }
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMsgMouse *>(msg)->button == 0 && (hdr->styles & CTL_STYLE_TAB_STOP))
            FrameSetFocus(hdr->frameId);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t CtlDefDlgProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = FrameBasicProc;
        return 0;
    case FRAME_MSG_ACTIVATE:
    case FRAME_MSG_MOUSE_DOWN:
        // The id is tested first because the payload of a mouse message is a structure, not a
        // plain value. Any button counts here, unlike in CtlDefProc.
        if (hdr->msgId == FRAME_MSG_MOUSE_DOWN || FrameMsgValue(msg) == 1) {
            const FrameId focus = FrameGetFocus();
            // A focus already on a descendant is kept, so clicking the dialog's surface does not
            // throw the user back to the first stop.
            if (!focus || !FrameIsAncestor(hdr->frameId, focus))
                FocusFirstTabStop(hdr->frameId);
            // Moving the focus runs other handlers, which may have destroyed this dialog; a dead
            // frame must not go on to FrameDefProc.
            if (!FrameIsValid(hdr->frameId))
                return 0;
        }
        break;
    case FRAME_MSG_CREATE:
        ASSERTMSG(FrameHasClass(hdr->frameId, CtlDefDlgProc), "FrameHasClass(frameId, CtlDefDlgProc)");
        break;
    case FRAME_MSG_ENABLE:
        // Passes the new state down, so children follow their dialog both when it is disabled and
        // when it is enabled.
        CtlEnableDescendants(hdr->frameId, FrameMsgValue(msg));
        if (!FrameIsValid(hdr->frameId))
            return 0;
        break;
    case FRAME_MSG_FOCUS:
        if (FrameMsgValue(msg) == 1) {
            FocusFirstTabStop(hdr->frameId);
            if (!FrameIsValid(hdr->frameId))
                return 0;
            // A dialog never keeps the focus itself.
            if (FrameGetFocus() == hdr->frameId)
                FrameSetFocus(0);
        }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// The class test keeps out frames not built on CtlDefProc, dialogs among them, even if they carry
// the style bit. A result of 1 means the focus was requested; it is not read back afterwards.
int32_t CtlFocusIfTabStop(FrameId frameId) {
    if (!FrameHasClass(frameId, CtlDefProc) || !FrameIsInputEnabled(frameId) || !FrameIsVisible(frameId) ||
        !FrameTestStyles(frameId, CTL_STYLE_TAB_STOP))
        return 0;
    FrameSetFocus(frameId);
    return 1;
}

// Depth-first search of one subtree. Returns 1 when a stop took the focus or when start was met,
// which tells the caller that the walk has come full circle. A start of 0 matches no frame and so
// searches the whole subtree.
int32_t CtlFindTabStop(FrameId frameId, FrameId start, uint32_t firstRel, uint32_t nextRel) {
    if (frameId == start)
        return 1;
    // Children before their container; a handler may destroy the frame.
    for (FrameId child = FrameGetRelation(frameId, firstRel, 0); child;) {
        // Read before the recursion, since the child may be gone afterwards and could no longer
        // lead to its sibling.
        const FrameId next = CtlGetSibling(child, nextRel);
        if (CtlFindTabStop(child, start, firstRel, nextRel))
            return 1;
        // A next of 0 only means the last child was reached, so it is not treated as a destroyed
        // frame.
        if (!FrameIsValid(frameId) || (next && !FrameIsValid(next)))
            return 0;
        child = next;
    }
    return CtlFocusIfTabStop(frameId);
}

int32_t CtlFocusNext(FrameId start, uint32_t flags) {
    if (!start)
        return 0;
    const bool backward = (flags & CTL_FOCUS_BACKWARD) != 0;
    // Both relations flip together. Only the order among siblings is reversed; children still
    // precede their container, so backward is not the exact mirror of forward.
    const uint32_t nextRel = backward ? FRAME_RELATION_PREV_CHILD : FRAME_RELATION_NEXT_CHILD;
    const uint32_t firstRel = backward ? FRAME_RELATION_LAST_CHILD : FRAME_RELATION_FIRST_CHILD;
    // Start is passed as 0 here, otherwise the search would match its own root at once and end
    // without giving a focus.
    if (!(flags & CTL_FOCUS_SKIP_START) && CtlFindTabStop(start, 0, firstRel, nextRel))
        return 1;
    FrameId p = start;
    for (;;) {
        // The focus attempts of the previous turn may have destroyed either frame. Without start
        // there would be no mark left to end the loop.
        if (!FrameIsValid(p) || !FrameIsValid(start))
            return 0;
        const FrameId parent = FrameGetParent(p);
        if (!parent)
            return 0;
        FrameId q = CtlGetSibling(p, nextRel);
        if (!q) {
            if (!FrameHasClass(parent, CtlDefDlgProc)) {
                // The container comes after its children, so leaving it
                // upward reaches it next.
                if (CtlFocusIfTabStop(parent))
                    return 1;
                p = parent;
                continue;
            }
            // The edge of the dialog wraps round to its other end, so Tab does not leave the
            // nearest dialog. The parent still holds p, so a first child is expected.
            q = FrameGetRelation(parent, firstRel, 0);
            ASSERTMSG(q, "first");
        }
        // Full circle without another stop: the focus stays where it is and the search counts as
        // finished.
        if (q == start)
            return 1;
        // Start may lie inside q. Leaving container c upward from its child c1 and going round the
        // dialog leads back to c, and the search below then meets c1 and stops.
        for (FrameId child = FrameGetRelation(q, firstRel, 0); child;) {
            const FrameId next = CtlGetSibling(child, nextRel);
            if (CtlFindTabStop(child, start, firstRel, nextRel))
                return 1;
            if (!FrameIsValid(q) || (next && !FrameIsValid(next)))
                return 0;
            child = next;
        }
        if (CtlFocusIfTabStop(q))
            return 1;
        p = q;
    }
}

FrameId CtlGetSibling(FrameId frameId, uint32_t relation) {
    const FrameId parent = FrameGetParent(frameId);
    return parent ? FrameGetRelation(parent, relation, frameId) : 0;
}

void CtlEnableDescendants(FrameId frameId, int32_t enable) {
    for (FrameId child = FrameGetRelation(frameId, FRAME_RELATION_FIRST_CHILD, 0); child;) {
        const FrameId next = CtlGetSibling(child, FRAME_RELATION_NEXT_CHILD);
        // A popup is skipped with its whole subtree, so it keeps its own enabled state.
        if (!FrameTestStyles(child, FRAME_STYLE_POPUP)) {
            FrameEnable(child, enable);
            if (FrameIsValid(child))
                CtlEnableDescendants(child, enable);
        }
        if (!FrameIsValid(frameId) || (next && !FrameIsValid(next)))
            return;
        child = next;
    }
}

// ------------------------------------------------------------------ text
void CtlTextSetCoded(CtlText *text, FrameId frameId, const char16_t *coded, int32_t param) {
    ASSERTMSG(coded, "text");
    uint32_t length = 0;
    while (coded[length])
        ++length;
    text->chars.Clear();
    // The terminator is stored too, so decoded text can follow it: 5 coded characters fill 6
    // places, and decodedStart later becomes 6.
    text->chars.AddRange(coded, length + 1);
    // Marked as pending before the request, so that a result appended during the call would not be
    // overwritten.
    text->decodedStart = -1;
    FrameDecodeText(frameId, text->chars.Ptr(), param);
}

void CtlTextSetPlain(CtlText *text, const char16_t *plain, uint32_t maxChars) {
    ASSERTMSG(plain, "text");
    uint32_t length = 0;
    // The limit is tested before the character is read, so plain needs no terminator within
    // maxChars.
    while (length < maxChars && plain[length])
        ++length;
    text->chars.Clear();
    text->chars.AddRange(plain, length);
    text->chars.Add(u'\0');
    text->decodedStart = 0;
}

void CtlTextAppendDecoded(CtlText *text, const char16_t *decoded) {
    ASSERTMSG(decoded, "text");
    uint32_t length = 0;
    while (decoded[length])
        ++length;
    // The count before appending is the index of the first decoded character.
    text->decodedStart = int32_t(text->chars.Count());
    text->chars.AddRange(decoded, length + 1);
}

bool CtlTextRedecode(CtlText *text, FrameId frameId, int32_t param) {
    // A start of 0 means plain text or a fresh record; neither has a coded string to decode.
    if (text->decodedStart == 0 || !text->chars.Count())
        return false;
    // When the earlier decoding is still pending (-1) there is no old result to cut, and only the
    // request is repeated.
    if (text->decodedStart > 0)
        text->chars.SetCount(uint32_t(text->decodedStart));
    text->decodedStart = -1;
    FrameDecodeText(frameId, text->chars.Ptr(), param);
    return true;
}

const char16_t *CtlTextDisplayed(const CtlText *text) {
    // The second test covers a fresh record, whose start of 0 would otherwise point into an empty
    // array. The pointer returned leads into the record itself and is not a copy.
    if (text->decodedStart < 0 || uint32_t(text->decodedStart) >= text->chars.Count())
        return nullptr;
    return text->chars.Ptr() + text->decodedStart;
}

void CtlTextCopy(const CtlText *text, bool stored, TArray<char16_t> *out) {
    ASSERTMSG(out, "out");
    out->Clear();
    // Coded and decoded text share one array with a terminator between them, so the stored copy
    // ends after the coded string.
    const char16_t *from = stored ? (text->chars.Count() ? text->chars.Ptr() : nullptr) : CtlTextDisplayed(text);
    if (from) {
        uint32_t length = 0;
        while (from[length])
            ++length;
        out->AddRange(from, length);
    }
    out->Add(u'\0');
}

void CtlInstanceCheckEmpty(const FrameMsgHdr *hdr) {
    ASSERTMSG(!*hdr->param, "!*hdr.param");
}

uintptr_t CtlInstanceWord(const FrameMsgHdr *hdr) {
    ASSERTMSG(hdr->param && *hdr->param, "ptr");
    return *hdr->param;
}

void CtlTextFree(CtlText *text) {
    text->chars.Free();
}

void CtlTextCreate(CtlText *text, FrameId frameId, const void *createMsg) {
    // The message points at a word that holds the string's address; the word may be 0, but
    // createMsg itself must be valid.
    const auto *coded = reinterpret_cast<const char16_t *>(*static_cast<const uintptr_t *>(createMsg));
    if (coded)
        CtlTextSetCoded(text, frameId, coded, 0);
    // Registered even without text, so that a coded string set later is also decoded again on a
    // language change.
    FrameRegisterMsg(frameId, FRAME_MSG_LANGUAGE);
}

// -------------------------------------------------------------- wrappers
void CtlDrawSolid(FrameId frameId, const FrameRect &rect, uint32_t argb, uint32_t layer, HGrModel *model) {
    HGrMaterial material = GrMaterialCreateSolid(&argb, 0x3E0, 0);
    FrameContentAddMaterial(frameId, &rect, material, {1, 1}, {0, 0}, layer, model);
    GrMaterialClose(material);
}

void CtlDrawSolidFor(FrameId frameId, const FrameMsgDrawRect *req, const FrameRect &rect, uint32_t argb) {
    HGrModel model = nullptr;
    // The model is asked for only when the request has a slot to receive it.
    CtlDrawSolid(frameId, rect, argb, uint32_t(req->layer), req->model ? &model : nullptr);
    if (req->model)
        *req->model = model;
}

int32_t CtlSendMsgValue(FrameId frameId, uint32_t msgId, uintptr_t value) {
    // The value travels in the pointer itself and is not an address; CtlMsgArg turns it back at
    // the receiver.
    return FrameSendMsg(frameId, msgId, reinterpret_cast<const void *>(value), nullptr);
}
uint32_t CtlSendMsgGetWord(FrameId frameId, uint32_t msgId) {
    // Preset to 0, which is what the caller gets if no handler writes an answer.
    uint32_t word = 0;
    FrameSendMsg(frameId, msgId, nullptr, &word);
    return word;
}

int32_t CtlSendMsg70(FrameId frameId) {
    return FrameSendMsg(frameId, 70, nullptr, nullptr);
}
int32_t CtlSendMsg70Get(FrameId frameId, void *out) {
    ASSERTMSG(out, "out");
    return FrameSendMsg(frameId, 70, nullptr, out);
}
int32_t CtlSendMsg71Arg(FrameId frameId, uintptr_t value) {
    return CtlSendMsgValue(frameId, 71, value);
}
uint32_t CtlSendMsg71Get(FrameId frameId) {
    return CtlSendMsgGetWord(frameId, 71);
}
int32_t CtlSendMsg72(FrameId frameId) {
    return FrameSendMsg(frameId, 72, nullptr, nullptr);
}
// A value of 0 becomes a null payload, so the receiver sees the same message as from CtlSendMsg72.
int32_t CtlSendMsg72Arg(FrameId frameId, uintptr_t value) {
    return CtlSendMsgValue(frameId, 72, value);
}
uint32_t CtlSendMsg72Get(FrameId frameId) {
    return CtlSendMsgGetWord(frameId, 72);
}
int32_t CtlSendMsg73Arg(FrameId frameId, uintptr_t value) {
    return CtlSendMsgValue(frameId, 73, value);
}
uint32_t CtlSendMsg73Get(FrameId frameId) {
    return CtlSendMsgGetWord(frameId, 73);
}
uint32_t CtlSendMsg73GetOr0(FrameId frameId) {
    return CtlSendMsgGetWord(frameId, 73);
}
int32_t CtlSendMsg74Arg(FrameId frameId, uintptr_t value) {
    return CtlSendMsgValue(frameId, 74, value);
}
uint32_t CtlSendMsg74GetOr0(FrameId frameId) {
    return CtlSendMsgGetWord(frameId, 74);
}
uint32_t CtlSendMsg74Get(FrameId frameId) {
    return CtlSendMsgGetWord(frameId, 74);
}
// Returns the handler's result and leaves the answer in out, whose type the caller and the target
// must agree on.
int32_t CtlSendMsg73Out(FrameId frameId, void *out) {
    return FrameSendMsg(frameId, 73, nullptr, out);
}
int32_t CtlSendMsg75Arg(FrameId frameId, uintptr_t value) {
    return CtlSendMsgValue(frameId, 75, value);
}
int32_t CtlSendMsg76Arg(FrameId frameId, const void *pointer) {
    return FrameSendMsg(frameId, 76, pointer, nullptr);
}
int32_t CtlSendMsg77Arg(FrameId frameId, uintptr_t value) {
    return CtlSendMsgValue(frameId, 77, value);
}
int32_t CtlSendMsg78Arg(FrameId frameId, const void *pointer) {
    return FrameSendMsg(frameId, 78, pointer, nullptr);
}
int32_t CtlSendMsg79Arg(FrameId frameId, const void *pointer) {
    return FrameSendMsg(frameId, 79, pointer, nullptr);
}
int32_t CtlSendMsg80Arg(FrameId frameId, uintptr_t value) {
    return CtlSendMsgValue(frameId, 80, value);
}
int32_t CtlSendMsg81Arg(FrameId frameId, uintptr_t value) {
    return CtlSendMsgValue(frameId, 81, value);
}
int32_t CtlSendMsg82Arg(FrameId frameId, uintptr_t value) {
    return CtlSendMsgValue(frameId, 82, value);
}
CtlPair CtlSendMsg82GetPair(FrameId frameId) {
    // Both halves start at 0, so a half the target does not write reads as 0.
    CtlPair pair{0, 0};
    FrameSendMsg(frameId, 82, nullptr, &pair);
    return pair;
}
