// The creation pages headless: the running frame system on the recording
// device, a recording parent in the place of the creation frame, a creation
// context, and the game connection's far end keeping what the client sends.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlrand.h"
#include "base/rtl/rtltime.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/testsupport/frsystest.h"
#include "engine/text/textapi.h"
#include "item/cli/itclimsg.h"
#include "pref/prapi.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/uicardselect.h"

class CrPageTest : public FrameSystemTest {
public:
    // A sent message as {id, words after the id}.
    struct Sent {
        uint32_t id;
        std::vector<uint32_t> words;
        bool operator==(const Sent &) const = default;
    };

protected:
    void SetUp() override {
        FrameSystemTest::SetUp();
        ASSERT_TRUE(Start(1024, 768));
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(0x01DC000000000000ull, 100000);
        PrefInitialize();
        RandomSeed(1, 2);
        ItemCliMsgRegister();
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        s_notified.clear();
        parent = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 3, ParentProc, 0, nullptr);
        context = std::make_unique<CrContext>(FrameId(0));
        context->SetRoleplay();
    }
    void TearDown() override {
        if (page && FrameIsValid(page))
            FrameDestroy(page);
        FrameDestroy(parent);
        context.reset();
        wire.reset();
        TextFlushBuffers();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        FrameSystemTest::TearDown();
    }
    FrameId Open(FrameProc proc, int32_t code) {
        page = FrameCreate(parent, FRAME_STYLE_FILL_PARENT, code, proc, reinterpret_cast<uintptr_t>(context.get()),
                           nullptr);
        return page;
    }
    // The page's handler object.
    template <class T>
    T *Object() const {
        Frame *frame = FrameFind(page);
        for (uint32_t i = 0; frame && i < frame->msg.m_classes.Count(); ++i) {
            const FrameClassSlot &slot = frame->msg.m_classes[i];
            if (slot.proc == &T::Proc && slot.param)
                return static_cast<T *>(reinterpret_cast<CUiCtlInstance *>(slot.param));
        }
        return nullptr;
    }
    FrameId Carousel() const { return FrameGetChild(page, 0); }
    CUiCardSelect *Cards() const {
        Frame *frame = FrameFind(Carousel());
        for (uint32_t i = 0; frame && i < frame->msg.m_classes.Count(); ++i) {
            const FrameClassSlot &slot = frame->msg.m_classes[i];
            if (slot.proc == UiCardSelectProc && slot.param)
                return static_cast<CUiCardSelect *>(reinterpret_cast<CUiCtlInstance *>(slot.param));
        }
        return nullptr;
    }
    // The carousel's choice as it reports it: activated for a double click.
    void Choose(uint32_t index, bool activated) const {
        FrameNotifyParent(Carousel(), CARD_SELECT_NOTIFY_SELECT, activated ? 1 : 0, intptr_t(index));
    }
    // Notification codes the page gave the parent since the last call.
    static std::vector<int32_t> TakeNotified() {
        std::vector<int32_t> out;
        out.swap(s_notified);
        return out;
    }
    // What the client sent on the game connection since the last call.
    std::vector<Sent> TakeSent() {
        std::vector<Sent> out;
        for (const CharTestWire::Message &m : wire->Received()) {
            Sent s{m.id, {}};
            for (size_t at = 4; at + 4 <= m.record.size(); at += 4) {
                uint32_t w;
                std::memcpy(&w, m.record.data() + at, 4);
                s.words.push_back(w);
            }
            out.push_back(s);
        }
        std::vector<Sent> fresh(out.begin() + std::min(out.size(), m_seen), out.end());
        m_seen = out.size();
        return fresh;
    }

    std::unique_ptr<CharTestWire> wire;
    std::unique_ptr<CrContext> context;
    FrameId parent = 0, page = 0;

private:
    static int32_t ParentProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
        // The frame system's own notices (created, resized...) are not the page's.
        if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
            return FrameDefProc(hdr, msg, out);
        const int32_t code = static_cast<const FrameMsgNotify *>(msg)->notifyCode;
        if (code >= FRAME_NOTIFY_EX)
            s_notified.push_back(code);
        return FrameDefProc(hdr, msg, out);
    }
    static inline std::vector<int32_t> s_notified;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
    size_t m_seen = 0;
};

inline std::ostream &operator<<(std::ostream &os, const CrPageTest::Sent &s) {
    os << s.id << " {";
    for (uint32_t w : s.words)
        os << ' ' << w;
    return os << " }";
}
