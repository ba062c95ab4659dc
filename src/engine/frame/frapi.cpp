/*
 * Keeps the tree of frames: hands out their ids, stacks the class procedures that give a frame its
 * behaviour, and routes messages through them. Creation asks each class for its base, then sends
 * the create message base first; destruction removes the children, then tells the classes in
 * reverse order. A message enters at the topmost class and goes down only when that class calls
 * FrameDefProc. Handlers may destroy frames, so IFrameNotify, IFrameClose and the destroy loops
 * copy the id beforehand and check it before they touch the pointer again.
 */
#include "engine/frame/frapi.h"

#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlmath.h"
#include "engine/frame/frint.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grmaterial.h"

namespace {

// Entry of a frame destroyed since the last FrameIdFlush.
Frame *const RELEASED = reinterpret_cast<Frame *>(~uintptr_t(0));

// Indexed by frame id. An entry is a live frame, RELEASED until the next flush, or null when the
// id is free.
TArray<Frame *> s_idTable{64};
TArray<uint32_t> s_freeIds{64};
TArray<uint32_t> s_releasedIds{64};
uint32_t s_liveCount;
// Every procedure used as a class since the live count was last 0, sorted.
TArray<FrameProc> s_procSet{64};

// Colours FrameBasicProc fills each content layer with.
const uint32_t s_layerColor[] = {
    0xFF000000, 0xFF202020, 0xFF808080, 0xFFFFFFFF, 0xFF808080,
    0xFF808080, 0xFFFFFFFF, 0xFFFFFFFF, 0x20000000, 0x20000000,
};

void IdTableInit() {
    if (!s_idTable.Count())
        s_idTable.Add(nullptr);  // id 0 is never handed out
}

uint32_t IdAlloc(Frame *frame) {
    IdTableInit();
    uint32_t id;
    if (s_freeIds.Count()) {
        id = s_freeIds.Pop();
        s_idTable[id] = frame;
    } else {
        id = s_idTable.Add(frame);
    }
    ++s_liveCount;
    return id;
}

uintptr_t ProcKey(FrameProc proc) {
    return reinterpret_cast<uintptr_t>(proc);
}

void SendClassMsg(FrameProc proc, uint32_t msgId) {
    FrameMsgHdr hdr{0, msgId, nullptr, 0, 0, 0};
    proc(&hdr, nullptr, nullptr);
}

// Inserts proc into the procedure set; a procedure new to it gets
// FRAME_MSG_CLASS_INIT.
void ProcSetUse(FrameProc proc) {
    uint32_t lo = 0, hi = s_procSet.Count();
    // Binary search for the first entry not below proc. With keys 10, 20, 30 and proc 25, lo goes
    // from 0 to 2 and stops there, so proc is inserted before 30 and the order holds.
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (ProcKey(s_procSet[mid]) < ProcKey(proc))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < s_procSet.Count() && s_procSet[lo] == proc)
        return;
    *s_procSet.Insert(lo) = proc;
    // Sent after the insertion, so that creating another frame of this class from the handler
    // doesn't send it again.
    SendClassMsg(proc, FRAME_MSG_CLASS_INIT);
}

// The slot's index travels in the header so that FrameDefProc knows where to go on. The instance
// word is passed by address, which lets the class store its own value in the slot.
int32_t CallSlot(Frame *frame, uint32_t index, uint32_t msgId, uint32_t flags, const void *msg, void *out) {
    FrameClassSlot &slot = frame->msg.m_classes[index];
    FrameMsgHdr hdr{frame->msg.frameId, msgId, &slot.param, frame->styles, flags, index};
    return slot.proc(&hdr, msg, out);
}

// Follows the chain from the given class down to its root base. Each procedure names the next
// through FRAME_MSG_GET_BASE_CLASS, and one that leaves baseProc null ends it. The styles are
// passed by address so that a class can add to them.
void BuildClassStack(Frame *frame, FrameId parentId, FrameProc proc, uintptr_t createParam) {
    TArray<FrameClassSlot> &classes = frame->msg.m_classes;
    TArray<uintptr_t> params;
    uint32_t baseFlags = 0;
    while (proc) {
        ProcSetUse(proc);
        classes.Add({proc, 0, baseFlags});
        params.Add(createParam);
        FrameProc baseProc = nullptr;
        uint32_t nextFlags = 0;
        // A base gets the same creation parameter as the class above it unless that class replaces
        // it.
        uintptr_t baseParam = createParam;
        FrameMsgGetBaseClass rec{parentId, &frame->styles, createParam, &baseProc, &nextFlags, &baseParam};
        FrameMsgHdr hdr{0, FRAME_MSG_GET_BASE_CLASS, nullptr, 0, 0, 0};
        proc(&hdr, &rec, nullptr);
        ASSERTMSG(!(nextFlags & CLASS_FLAG_DISPATCHABLE), "!(baseFlags & CLASS_FLAG_DISPATCHABLE)");
        ASSERTMSG(baseProc != proc, "baseProc != proc");
        proc = baseProc;
        createParam = baseParam;
        baseFlags = nextFlags;
    }
    // Root-most base first.
    const uint32_t count = classes.Count();
    // D, M, B becomes B, M, D; the parameters are swapped in step so that each stays with its
    // class.
    for (uint32_t i = 0; i < count / 2; ++i) {
        FrameClassSlot slot = classes[i];
        classes[i] = classes[count - 1 - i];
        classes[count - 1 - i] = slot;
        uintptr_t param = params[i];
        params[i] = params[count - 1 - i];
        params[count - 1 - i] = param;
    }

    // The classes may have extended the styles.
    FrameLayoutCreateHook(frame);
    FrameRelationApplyStyles(frame);
    FrameStateApplyStyles(frame);
    FrameContentApplyStyles(frame);
    FrameMouseCreateHook(frame);
    FrameKeyCreateHook(frame);

    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t flags = classes[i].flags;
        // Each class becomes dispatchable only when its own turn comes. A message sent from a
        // base's create handler thus reaches that base, not a derived class that hasn't been set
        // up yet.
        classes[i].flags = flags | CLASS_FLAG_DISPATCHABLE;
        FrameClassSlot &slot = classes[i];
        FrameMsgHdr hdr{frame->msg.frameId, FRAME_MSG_CREATE, &slot.param, frame->styles, flags, 0};
        slot.proc(&hdr, &params[i], nullptr);
    }
}

Frame *NewFrame(Frame *parent, uint32_t styles, int32_t childCode, const char16_t *name) {
    Frame *frame = new (MemAlloc(sizeof(Frame), 0, __FILE__, __LINE__)) Frame;
    frame->msg.frameId = IdAlloc(frame);
    frame->msg.childCode = childCode;
    FrameRelationConstruct(frame, parent, childCode, name);
    frame->styles = styles;
    frame->textStyle = parent ? parent->textStyle : 0;
    FrameLayoutQueue(frame, false);
    FrCacheFrameCreated(frame);
    FrameContentCreate(frame);
    FrameCursorConstruct(frame);
    return frame;
}

// The message part's teardown: id released, registrations freed, and the
// class-wide shutdown once the last frame is gone.
void MsgTeardown(Frame *frame) {
    const FrameId id = frame->msg.frameId;
    if (id) {
        // From here FrameFind no longer returns the frame, but the id can't be reused until
        // FrameIdFlush, so an id still held before then can't name a new frame.
        s_idTable[id] = RELEASED;
        s_releasedIds.Add(id);
        frame->msg.frameId = 0;
    }
    FrameMsgUnregisterAll(&frame->msg);
    ASSERT(s_liveCount);
    if (--s_liveCount)
        return;
    // The set is emptied, so the next frame to use a class makes ProcSetUse send
    // FRAME_MSG_CLASS_INIT again.
    while (s_procSet.Count()) {
        FrameProc proc = s_procSet.Pop();
        SendClassMsg(proc, FRAME_MSG_CLASS_SHUTDOWN);
    }
}

}  // namespace

Frame::Frame() {
    timers.owner = this;
    relation.owner = this;
}

Frame::~Frame() = default;

// ------------------------------------------------------------------- lookup

Frame *FrameFind(FrameId frameId) {
    // Gives null for id 0 and for unknown, free or released ids, so callers can test whether a
    // frame has survived a handler.
    if (!frameId || frameId >= s_idTable.Count())
        return nullptr;
    Frame *frame = s_idTable[frameId];
    return frame == RELEASED ? nullptr : frame;
}

Frame *FrameLookup(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    Frame *frame = FrameFind(frameId);
    ASSERTMSG(frame, "Validate(id)");
    return frame;
}

Frame *FrameLookupParent(FrameId parentId) {
    if (!parentId) {
        Frame *root = FrameRootGet();
        ASSERTMSG(root, "s_codeTable.Head()");
        return root;
    }
    return FrameLookup(parentId);
}

int32_t FrameIsValid(FrameId frameId) {
    return FrameFind(frameId) != nullptr;
}

void FrameAssertValid(FrameId frameId, uint32_t, uint32_t) {
    FrameLookup(frameId);
}

uint32_t FrameLiveCount() {
    return s_liveCount;
}

// If frames 5 and 7 were destroyed in that order, both entries become null and the next IdAlloc
// returns 7, then 5. After this an old id may name a different frame.
void FrameIdFlush() {
    for (uint32_t i = 0; i < s_releasedIds.Count(); ++i) {
        const uint32_t index = s_releasedIds[i];
        ASSERTMSG(s_idTable[index] == RELEASED, "m_refArray[index]");
        s_idTable[index] = nullptr;
        s_freeIds.Add(index);
    }
    s_releasedIds.Clear();
}

void FrameIdReset() {
    ASSERT(!s_liveCount);
    s_idTable.Clear();
    s_freeIds.Clear();
    s_releasedIds.Clear();
    s_procSet.Clear();
    IdTableInit();
}

// ------------------------------------------------------------------ sending

int32_t IFrameSend(Frame *frame, uint32_t msgId, const void *msg, void *out) {
    // These two are sent to each class by the creation and destruction code; from here they would
    // reach just one.
    ASSERTMSG(msgId != FRAME_MSG_CREATE, "msgId != FRAME_MSG_CREATE");
    ASSERTMSG(msgId != FRAME_MSG_DESTROY, "msgId != FRAME_MSG_DESTROY");
    TArray<FrameClassSlot> &classes = frame->msg.m_classes;
    // Only the topmost dispatchable class is called; it decides whether the classes below see the
    // message. A frame without one gives 0.
    for (uint32_t i = classes.Count(); i-- > 0;) {
        const FrameClassSlot &slot = classes[i];
        if (slot.proc && (slot.flags & CLASS_FLAG_DISPATCHABLE))
            return CallSlot(frame, i, msgId, slot.flags, msg, out);
    }
    return 0;
}

int32_t FrameSendMsg(FrameId frameId, uint32_t msgId, const void *msg, void *out) {
    ASSERTMSG(msgId >= FRAME_MSG_EX, "msgId >= FRAME_MSG_EX");
    return IFrameSend(FrameLookup(frameId), msgId, msg, out);
}

int32_t FrameSendTextMsg(FrameId frameId, uint32_t msgId, const char16_t *text, uint32_t length,
                         const FrameRect *rect, uint32_t layoutFlags, uint32_t fontFlags, uint32_t value,
                         void *params, void *modelArray) {
    ASSERTMSG(msgId >= FRAME_MSG_EX, "msgId >= FRAME_MSG_EX");
    ASSERTMSG(text, "text");
    ASSERTMSG(rect, "rect");
    FrameTextMsg record{text, length, *rect, layoutFlags, fontFlags, value, params, modelArray};
    return IFrameSend(FrameLookup(frameId), msgId, &record, nullptr);
}

int32_t FrameDefProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE || hdr->msgId == FRAME_MSG_DESTROY)
        return 0;
    // A handler may have destroyed the frame before passing the message on, so a missing frame
    // gives 0 and isn't an error.
    Frame *frame = FrameFind(hdr->frameId);
    if (!frame)
        return 0;
    TArray<FrameClassSlot> &classes = frame->msg.m_classes;
    ASSERTMSG(hdr->reserved < classes.Count(), "hdr.reserved < frame->msg.m_classes.Count()");
    // Starts just below the calling class. With three classes, the one at index 2 passes to 1,
    // which gets reserved = 1 and passes to 0; from 0 the loop doesn't run and the result is 0.
    for (uint32_t i = hdr->reserved; i-- > 0;) {
        FrameClassSlot &slot = classes[i];
        if (!slot.proc)
            continue;
        FrameMsgHdr next{hdr->frameId, hdr->msgId, &slot.param, hdr->styles, slot.flags, i};
        return slot.proc(&next, msg, out);
    }
    return 0;
}

// Offers the event to the frame's own classes first, which can set stop to keep it from the
// parent. For the root, which has no parent, nothing is sent at all.
int32_t IFrameNotify(Frame *frame, int32_t code, intptr_t param1, intptr_t param2) {
    if (!FrameRelationGetParent(frame))
        return 0;
    const FrameId id = frame->msg.frameId;
    FrameMsgNotify record{id, frame->msg.childCode, code, param1, param2};
    int32_t stop = 0;
    IFrameSend(frame, FRAME_MSG_NOTIFY, &record, &stop);
    if (!FrameIsValid(id) || stop)
        return 0;
    return IFrameSend(FrameRelationGetParent(frame), FRAME_MSG_CHILD_NOTIFY, &record, nullptr);
}

int32_t FrameNotifyParent(FrameId childId, int32_t notifyId, intptr_t param1, intptr_t param2) {
    ASSERTMSG(childId, "childId");
    ASSERTMSG(notifyId >= FRAME_NOTIFY_EX, "notifyId >= FRAME_NOTIFY_EX");
    return IFrameNotify(FrameLookup(childId), notifyId, param1, param2);
}

// ------------------------------------------------------ creation, destruction

FrameId IFrameCreate(Frame *parent, uint32_t styles, int32_t childCode, FrameProc proc, uintptr_t createParam,
                     const char16_t *name) {
    Frame *frame = NewFrame(parent, styles, childCode, name);
    // Copied now because the handlers of the created messages may destroy the frame; the id
    // returned may then already be dead.
    const FrameId id = frame->msg.frameId;
    BuildClassStack(frame, parent->msg.frameId, proc, createParam);
    // IFrameDestroy asserts this bit, so the frame mustn't be destroyed from a FRAME_MSG_CREATE
    // handler, which runs before it is set.
    frame->state |= FRAME_STATE_CREATED;
    IFrameNotify(frame, FRAME_NOTIFY_CREATED, 0, 0);
    if (FrameIsValid(id))
        IFrameSend(frame, FRAME_MSG_CREATED, nullptr, nullptr);
    return id;
}

FrameId FrameCreate(FrameId parentId, uint32_t styles, int32_t childCode, FrameProc proc, uintptr_t createParam,
                    const char16_t *name) {
    return IFrameCreate(FrameLookupParent(parentId), styles, childCode, proc, createParam, name);
}

FrameId FrameCreateRoot() {
    ASSERTMSG(!FrameRootGet(), "m_keyCode.m_parent || !s_codeTable.Head()");
    Frame *root = NewFrame(nullptr, 0, 0, nullptr);
    root->state |= FRAME_STATE_CREATED;
    return root->msg.frameId;
}

void FrameDestroyRoot() {
    if (Frame *root = FrameRootGet())
        IFrameDestroy(root);
}

void IFrameDestroy(Frame *frame) {
    ASSERTMSG(frame->state & FRAME_STATE_CREATED, "frame->state.Test(FRAME_STATE_CREATED)");
    const FrameId id = frame->msg.frameId;
    // A handler of the destroying notification may destroy the frame again. The inner call skips
    // the notification and does the whole job, and the outer one then finds the id dead and
    // returns.
    const bool wasDestroying = frame->state & FRAME_STATE_DESTROYING;
    frame->state |= FRAME_STATE_DESTROYING;
    if (!wasDestroying)
        IFrameNotify(frame, FRAME_NOTIFY_DESTROYING, 0, 0);
    if (!FrameIsValid(id))
        return;
    while (Frame *child = FrameRelationQuery(frame, FRAME_RELATION_LAST_CHILD, nullptr, nullptr)) {
        IFrameDestroy(child);
        if (!FrameIsValid(id))
            return;
    }
    FrameRelationLeaveTables(frame);

    // Most-derived class first; from here on handlers must not destroy
    // this frame again.
    TArray<FrameClassSlot> &classes = frame->msg.m_classes;
    // Each class gets the message directly, since FrameDefProc doesn't forward it, and loses its
    // dispatchable flag afterwards. A message sent meanwhile goes to the topmost class that hasn't
    // finished its teardown.
    for (uint32_t i = classes.Count(); i-- > 0;) {
        if (!classes[i].proc)
            continue;
        CallSlot(frame, i, FRAME_MSG_DESTROY, classes[i].flags, nullptr, nullptr);
        classes[i].flags &= ~CLASS_FLAG_DISPATCHABLE;
    }
    classes.Free();
    FrameCancelTextDecodes(id);

    FrameMouseDestroyHook(frame);
    FrameKeyDestroyHook(frame);
    FrameTipTeardown(frame);
    // Read before the relation teardown, as the layout hook below still needs it.
    Frame *parent = FrameRelationGetParent(frame);
    FrameTimersTeardown(frame);
    FrameRelationTeardown(frame);
    FrameLayoutDestroyHook(frame, parent);
    FrameNonClientDestroyHook(frame);
    MsgTeardown(frame);
    FrameLayoutItemsTeardown(frame);
    FrameCursorTeardown(frame);
    FrameContentDestroy(frame);
    FrCacheFrameDestroyed(frame);
    frame->~Frame();
    MemFree(frame);
}

void FrameDestroy(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    if (Frame *frame = FrameFind(frameId))
        IFrameDestroy(frame);
}

void FrameDestroyChildren(FrameId frameId) {
    Frame *frame = FrameLookup(frameId);
    while (Frame *child = FrameRelationQuery(frame, FRAME_RELATION_LAST_CHILD, nullptr, nullptr)) {
        IFrameDestroy(child);
        if (!FrameIsValid(frameId))
            return;
    }
}

// Returns 1 when the frame is gone and 0 when the close was refused. The frame's own classes can
// refuse through the out value; then the notification carries the address of veto in param2 so
// that the parent can refuse too.
int32_t IFrameClose(Frame *frame) {
    const FrameId id = frame->msg.frameId;
    int32_t veto = 0;
    IFrameSend(frame, FRAME_MSG_QUERY_CLOSE, nullptr, &veto);
    if (!FrameIsValid(id))
        return 1;
    if (veto)
        return 0;
    IFrameNotify(frame, FRAME_NOTIFY_CLOSE, 0, reinterpret_cast<intptr_t>(&veto));
    if (!FrameIsValid(id))
        return 1;
    if (veto)
        return 0;
    IFrameDestroy(frame);
    return 1;
}

void FrameClose(FrameId frameId) {
    IFrameClose(FrameLookup(frameId));
}

// ------------------------------------------------------------------ classes

void FrameSetClass(FrameId frameId, uint32_t index, FrameProc proc, uint32_t flags) {
    Frame *frame = FrameLookup(frameId);
    TArray<FrameClassSlot> &classes = frame->msg.m_classes;
    ASSERTMSG(index < classes.Count(), "index < m_classes.Count()");
    ASSERTMSG(!classes[index].param, "!m_classes[index].param");
    if (classes[index].proc)
        CallSlot(frame, index, FRAME_MSG_DESTROY, classes[index].flags, nullptr, nullptr);
    classes[index].proc = proc;
    classes[index].flags = flags | CLASS_FLAG_DISPATCHABLE;
    // A null procedure leaves an empty slot, which message routing skips.
    if (!proc)
        return;
    ProcSetUse(proc);
    const uintptr_t createParam = 0;
    CallSlot(frame, index, FRAME_MSG_CREATE, flags | CLASS_FLAG_DISPATCHABLE, &createParam, nullptr);
}

uint32_t FramePushClass(FrameId frameId, FrameProc proc, uint32_t flags) {
    Frame *frame = FrameLookup(frameId);
    // The new slot has the highest index, so its class is the first to receive messages.
    const uint32_t index = frame->msg.m_classes.Add({nullptr, 0, 0});
    FrameSetClass(frameId, index, proc, flags);
    return index;
}

void FramePopClass(FrameId frameId, uint32_t index) {
    TArray<FrameClassSlot> &classes = FrameLookup(frameId)->msg.m_classes;
    // Slots are known by index, so only the top one can go without moving others. No
    // FRAME_MSG_DESTROY is sent here.
    ASSERTMSG(classes.Count() && index == classes.Count() - 1, "index == m_classes.Count() - 1");
    classes.Reduce(index);
}

void FrameSetClassFlags(FrameId frameId, FrameProc subclassFrameProc, uint32_t set, uint32_t clear) {
    ASSERTMSG(subclassFrameProc, "subclassFrameProc");
    ASSERTMSG(!(set & CLASS_FLAG_DISPATCHABLE), "!(set & CLASS_FLAG_DISPATCHABLE)");
    ASSERTMSG(!(clear & CLASS_FLAG_DISPATCHABLE), "!(clear & CLASS_FLAG_DISPATCHABLE)");
    TArray<FrameClassSlot> &classes = FrameLookup(frameId)->msg.m_classes;
    // A bit in both masks ends up set: flags 6 with clear 3 and set 1 give 5.
    for (uint32_t i = 0; i < classes.Count(); ++i) {
        if (classes[i].proc == subclassFrameProc)
            classes[i].flags = set | (classes[i].flags & ~clear);
    }
}

int32_t FrameHasClass(FrameId frameId, FrameProc proc) {
    const TArray<FrameClassSlot> &classes = FrameLookup(frameId)->msg.m_classes;
    for (uint32_t i = 0; i < classes.Count(); ++i) {
        if (classes[i].proc == proc)
            return 1;
    }
    return 0;
}

int32_t FrameGetChildCode(FrameId frameId) {
    return FrameLookup(frameId)->msg.childCode;
}

// ------------------------------------------------------------------ drawing

int32_t FrameBasicProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId != FRAME_MSG_DRAW_RECT)
        return FrameDefProc(hdr, msg, out);
    const auto *add = static_cast<const FrameMsgDrawRect *>(msg);
    ASSERTMSG(add->layer >= 0 && uint32_t(add->layer) < sizeof(s_layerColor) / sizeof(s_layerColor[0]),
              "add.layer < arrsize(s_layerColor)");
    // Each edge moves up to the pixel grid.
    const float pixel = FrameGetPixelSize();
    // With a pixel of 0.5, an edge at 1.2 is 2.4 pixels and becomes 3, or 1.5. The 0.01 keeps an
    // edge that rounding put just past the grid, such as 2.005 pixels, at 2.
    auto snap = [pixel](float edge) { return MathCeilFloat(edge / pixel - 0.01f) * pixel; };
    const FrameRect rect{snap(add->rect.x0), snap(add->rect.y0), snap(add->rect.x1), snap(add->rect.y1)};
    HGrMaterial material = GrMaterialCreateSolid(&s_layerColor[add->layer], 0x3E0, 0);
    HGrModel model = FrameModelQuad(rect, {0, 0}, {1, 1}, material);
    GrMaterialClose(material);
    Frame *frame = FrameLookup(hdr->frameId);
    // A caller that asked for the model gets its handle through add->model, and FrameContentAdd is
    // then passed false instead of true.
    if (add->model) {
        FrameContentAdd(frame, 1, &model, uint32_t(add->layer), false);
        *add->model = model;
    } else {
        FrameContentAdd(frame, 1, &model, uint32_t(add->layer), true);
    }
    return 0;
}

// FrameBasicProc doesn't read kind and param, so they matter only to a class above it. outModel
// may be null.
int32_t FrameDrawRect(FrameId frameId, int32_t kind, int32_t param, const FrameRect *rect, int32_t layer,
                      void **outModel) {
    ASSERTMSG(rect, "rect");
    FrameMsgDrawRect record{kind, param, *rect, layer, outModel};
    return IFrameSend(FrameLookup(frameId), FRAME_MSG_DRAW_RECT, &record, nullptr);
}
