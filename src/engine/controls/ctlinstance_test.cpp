/*
 * Sends one control class the messages of a whole life, from the class query through creation to
 * destruction, and checks who hears each. The control and the class below it write to one log, so
 * an entry's place shows the order of calls. The cases run in sequence on one instance word,
 * because creation needs it empty, later messages need it filled and destruction empties it.
 */
#include "engine/controls/ctlinstance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/testsupport/ctlfixture.h"

namespace {

std::vector<std::string> s_log;

class CHooked : public CUiEngineCtl {
public:
    explicit CHooked(FrameId frameId) : CUiEngineCtl(frameId) {}
    ~CHooked() override { s_log.push_back("freed"); }
    void OnLayoutReady(Ui::CLayout *layout) override {
        s_log.push_back(layout == &m_layout ? "hook" : "hook with a foreign layout");
    }
};

// A class on the shared pieces: creation, one message of its own, the rest
// to the default.
int32_t HookedProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        CHooked *obj = UiCtlInstanceCreate<CHooked>(hdr);
        s_log.push_back(obj->m_frameId == hdr->frameId ? "class create" : "class create without its frame");
        UiCtlInstanceCreated(obj);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CHooked>(hdr, msg, out);
    case FRAME_MSG_TIMER:
        // Logged before the break hands the message to the default, so the class's entry comes
        // ahead of the lower one's.
        s_log.push_back("class " + std::to_string(hdr->msgId));
        break;
    default:
        break;
    }
    return UiCtlInstanceDefProc(hdr, msg, out);
}

// The class below: logs what reaches it and answers a measure.
int32_t LowerProc(const FrameMsgHdr *hdr, const void *msg, void *) {
    s_log.push_back("lower " + std::to_string(hdr->msgId));
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        static_cast<const FrameMsgMeasure *>(msg)->size[0] = 7;
        static_cast<const FrameMsgMeasure *>(msg)->size[1] = 9;
    }
    return 0;
}

// Takes the control's place in the frame while the test calls HookedProc by hand; it logs nothing
// and passes everything down.
int32_t PassProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

using CtlInstanceTest = CtlTest;

TEST_F(CtlInstanceTest, EveryMessageOfALifeEndsInTheLowerClass) {
    const FrameId frame = Make(LowerProc, 0, {0, 0, 10, 10});
    FramePushClass(frame, PassProc, 0);
    uintptr_t slot = 0;
    const uintptr_t createParam = 0;
    float measured[2] = {};
    const FrameMsgSize size{10, 10, {0, 0, 10, 10}};
    const FrameMsgMeasure measure{100, 100, measured};
    const FrameMsgTimer timer{};
    alignas(16) uint8_t record[64] = {};
    struct Case {
        uint32_t msgId;
        uintptr_t *slot;
        const void *msg;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {FRAME_MSG_GET_BASE_CLASS, nullptr, record, {"lower 4"}},
        // Creation and destruction reach every class from the frame system
        // itself, so the lower class hears neither through this one.
        {FRAME_MSG_CREATE, &slot, &createParam, {"class create", "hook"}},
        {FRAME_MSG_SIZE, &slot, &size, {"lower 51"}},
        {FRAME_MSG_MEASURE, &slot, &measure, {"lower 52"}},
        {FRAME_MSG_TIMER, &slot, &timer, {"class 55", "lower 55"}},
        {FRAME_MSG_PAINT, &slot, record, {"lower 8"}},
        {FRAME_MSG_EX, &slot, record, {"lower 70"}},
        {FRAME_MSG_DESTROY, &slot, nullptr, {"freed"}},
    };
    for (const Case &c : cases) {
        // Drops what earlier cases, and the making of the frame, have logged.
        s_log.clear();
        // The header is built by hand so that a case can choose its instance word: none for the
        // class query, the shared one for the rest.
        const FrameMsgHdr hdr{frame, c.msgId, c.slot, 0, 0, 1};
        HookedProc(&hdr, c.msg, record);
        EXPECT_EQ(s_log, c.expected) << "message " << c.msgId;
    }
    // Destruction must clear the word, or a later message would find the freed object.
    EXPECT_EQ(slot, 0u);
    // An empty layout leaves the lower class's measure standing.
    EXPECT_EQ(measured[0], 7);
    EXPECT_EQ(measured[1], 9);
}

}  // namespace
