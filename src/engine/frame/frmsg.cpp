#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "engine/frame/frint.h"

// One node per message id ever registered; lives until the program ends.
struct FrameMsgNode : THashKeyVal {
    THashLink hashLink;
    TList<FrameRegistration> registrations;
};

// One frame's registration for one id.
struct FrameRegistration {
    Frame *frame;
    uint32_t msgId;
    TLink msgLink;    // in the message node's list, oldest first
    TLink frameLink;  // in the frame's registration list
};

namespace {

// Message nodes live until the program ends; the table frees them then.
struct FrameMsgTable : THashTable<FrameMsgNode, THashKeyVal> {
    FrameMsgTable() : THashTable(LIST_LINK_OFFSET(FrameMsgNode, hashLink)) {}
    ~FrameMsgTable() {
        while (FrameMsgNode *node = Head()) {
            Remove(node);
            node->~FrameMsgNode();  // leaves live frames' registrations unlinked
            MemFree(node);
        }
    }
};
FrameMsgTable s_msgTable;

FrameMsgNode *FindNode(uint32_t msgId) {
    THashKeyVal key;
    key.m_value = msgId;
    return s_msgTable.Find(key);
}

void FreeRegistration(FrameRegistration *reg) {
    reg->~FrameRegistration();  // unlinks both links
    MemFree(reg);
}

void Deliver(uint32_t msgId, const void *msg, void *out) {
    FrameMsgNode *node = FindNode(msgId);
    if (!node)
        return;
    // Registrations served so far go back to the node's list; those added
    // meanwhile land behind them and wait for the next broadcast.
    TList<FrameRegistration> pending(LIST_LINK_OFFSET(FrameRegistration, msgLink));
    pending.Splice(&node->registrations, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    while (FrameRegistration *reg = pending.Head()) {
        node->registrations.LinkTail(reg);
        ASSERTMSG(reg->msgId == msgId, "node->id == GetValue()");
        ASSERT(msgId != FRAME_MSG_CREATE && msgId != FRAME_MSG_DESTROY);
        IFrameSend(reg->frame, msgId, msg, out);
    }
}

}  // namespace

CMsg::CMsg() : registrations(LIST_LINK_OFFSET(FrameRegistration, frameLink)) {}

void FrameRegisterMsg(FrameId frameId, uint32_t msgId) {
    Frame *frame = FrameLookup(frameId);
    TList<FrameRegistration> &list = frame->msg.registrations;
    for (FrameRegistration *reg = list.Head(); reg; reg = list.Next(reg)) {
        if (reg->msgId == msgId)
            return;
    }
    FrameMsgNode *node = FindNode(msgId);
    if (!node) {
        node = new (MemAlloc(sizeof(FrameMsgNode), 0, __FILE__, __LINE__)) FrameMsgNode;
        node->m_value = msgId;
        node->registrations.SetLinkOffset(LIST_LINK_OFFSET(FrameRegistration, msgLink));
        s_msgTable.Add(node);
    }
    auto *reg = new (MemAlloc(sizeof(FrameRegistration), 0, __FILE__, __LINE__)) FrameRegistration;
    reg->frame = frame;
    reg->msgId = msgId;
    node->registrations.LinkTail(reg);
    list.LinkTail(reg);
}

void FrameUnregisterMsg(FrameId frameId, uint32_t msgId) {
    TList<FrameRegistration> &list = FrameLookup(frameId)->msg.registrations;
    for (FrameRegistration *reg = list.Head(); reg; reg = list.Next(reg)) {
        if (reg->msgId == msgId) {
            FreeRegistration(reg);
            return;
        }
    }
}

void FrameBroadcastMsg(uint32_t msgId, const void *msg, void *out) {
    ASSERTMSG(msgId >= FRAME_MSG_EX, "msgId >= FRAME_MSG_EX");
    Deliver(msgId, msg, out);
}

void FrameBroadcastSystemMsg(uint32_t msgId, const void *msg, void *out) {
    Deliver(msgId, msg, out);
}

void FrameMsgUnregisterAll(CMsg *msg) {
    while (FrameRegistration *reg = msg->registrations.Head())
        FreeRegistration(reg);
}

void FrameMsgReset() {
    while (FrameMsgNode *node = s_msgTable.Head()) {
        s_msgTable.Remove(node);
        while (FrameRegistration *reg = node->registrations.Head())
            FreeRegistration(reg);
        node->~FrameMsgNode();
        MemFree(node);
    }
}
