/*
 * Tests the dispatch from frame procedure to handler object, using a recorder whose handlers
 * append their slot number to one shared log. LowerProc, placed below the handler class, appends
 * to the same log, so the order of the entries shows whether the handler ran before the lower
 * classes. Two tests build message headers by hand and call UiCtlInstanceProc directly with a
 * local variable as the instance slot; the last one lets a real frame drive the object through
 * creation, broadcast and closing. The log is global, so each step that checks it must clear it
 * first.
 */
#include "ui/controls/uictlinstance.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"

namespace {

std::vector<std::string> s_log;

void Log(const std::string &line) {
    s_log.push_back(line);
}

// Logs every handler by its slot number and its own end.
class CRecorder : public CUiCtlInstance {
public:
    // The frame procedure runs this destructor through the exact type, so the entry proves that
    // the object's end was reached. It must come after the entry of OnDestroy.
    ~CRecorder() { Log("freed"); }
    void OnPreRender(const FrameMsgUpdate *) override { Slot(0); }
    void OnTick(const FrameMsgTick *) override { Slot(1); }
    void OnDrawContent(const FrameMsgDrawRect *) override { Slot(2); }
    void OnChar(const FrameMsgKey *) override { Slot(3); }
    void OnQueryClose(int32_t *breakClose) override {
        Slot(4);
        // When the recorder is driven by hand, the pointer is whatever the test passed as the out
        // record, so a null one is skipped. Any non-zero veto keeps the frame open.
        if (breakClose)
            *breakClose = m_veto;
    }
    void OnRebuildContent(const FrameMsgPaint *) override { Slot(5); }
    void OnCreate(const void *) override {
        Slot(6);
        // The frame procedure stores the frame id in the object before it dispatches the create
        // message, so ThisFrame() already answers here. A constructor would still see 0.
        m_createdFor = ThisFrame();
    }
    void OnDestroy() override { Slot(8); }
    void OnEnable(const void *) override { Slot(9); }
    void OnGetInsets(FrameRect *) override { Slot(10); }
    void OnKeyDown(const FrameMsgKey *) override { Slot(13); }
    void OnKeyRemap() override { Slot(14); }
    void OnLanguageChange(const FrameMsgLanguage *) override { Slot(15); }
    void OnMouseDown(const FrameMsgMouse *) override { Slot(16); }
    void OnMouseOver(const void *) override { Slot(17); }
    void OnMouseMove(const FrameMsgMouse *) override { Slot(18); }
    void OnMouseUp(const FrameMsgMouse *) override { Slot(19); }
    void OnServerMsg(const FrameMsgClientMsg *) override { Slot(20); }
    void OnNotify(const FrameMsgNotify *) override { Slot(21); }
    void OnNotifySelf(const FrameMsgNotify *, int32_t *) override { Slot(22); }
    void OnPlacementChange(const FrameMsgMoved *) override { Slot(23); }
    void OnRender(const FrameMsgRenderBegin *) override { Slot(24); }
    void OnCustomRender(const FrameMsgRender *) override { Slot(25); }
    void OnShow(const void *) override { Slot(26); }
    void OnLayout(const FrameMsgSize *) override { Slot(27); }
    void OnMeasure(const FrameMsgMeasure *) override { Slot(28); }
    void OnTextDecoded(const FrameMsgText *) override { Slot(29); }
    void OnTimer(const FrameMsgTimer *) override { Slot(30); }

    // Both are static because the frame procedure makes the object itself: a test can then set the
    // veto and read the id without a pointer to it, even after the object is gone.
    static inline FrameId m_createdFor = 0;
    static inline int32_t m_veto = 0;

private:
    void Slot(int n) { Log("slot " + std::to_string(n)); }
};

// The class below the handler object: logs what reaches it.
int32_t LowerProc(const FrameMsgHdr *hdr, const void *, void *) {
    Log("lower " + std::to_string(hdr->msgId));
    return 0;
}

// Adds nothing of its own. It only fills class 1 so that there is a level from which FrameDefProc
// goes down to LowerProc.
int32_t PassProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

class UiCtlInstanceTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // The log and the recorder's statics outlive a test, so each test starts by resetting
        // them.
        s_log.clear();
        CRecorder::m_createdFor = 0;
        CRecorder::m_veto = 0;
    }
    // A frame whose class 0 is LowerProc with a class 1 above it, whose
    // place the handler class takes with `slot` as its instance slot.
    FrameId Lower() {
        const FrameId frame = Make(LowerProc, 0, {0, 0, 10, 10});
        FramePushClass(frame, PassProc, 0);
        // LowerProc has already logged the messages of the frame's own creation; they are dropped
        // here.
        s_log.clear();
        return frame;
    }
    // The slot is the caller's variable, not the frame's own storage, so a test can check it after
    // each call and can also pass null for a frame without a slot.
    FrameMsgHdr Header(FrameId frame, uint32_t msgId, uintptr_t *slot) {
        return {frame, msgId, slot, 0, 0, 1};
    }
};

TEST_F(UiCtlInstanceTest, EachMessageReachesOnlyItsSlotBeforeTheLowerClasses) {
    // The slot table as the handler object promises it.
    const std::map<uint32_t, int> slots = {
        {60, 0},  {61, 1},  {1, 2},   {3, 3},   {7, 4},   {8, 5},   {9, 6},   {11, 8},  {12, 9},  {19, 10},
        {30, 13}, {63, 14}, {64, 15}, {34, 16}, {35, 17}, {42, 18}, {44, 19}, {66, 20}, {46, 21}, {47, 22},
        {48, 23}, {67, 24}, {49, 25}, {50, 26}, {51, 27}, {52, 28}, {54, 29}, {55, 30}};
    const FrameId frame = Lower();
    uintptr_t slot = 0;
    FrameMsgHdr create = Header(frame, FRAME_MSG_CREATE, &slot);
    // The create message's record begins with the create parameter, so msg must point at a value
    // even though this one is 0.
    const uintptr_t param = 0;
    UiCtlInstanceProc<CRecorder>(&create, &param, nullptr);
    // All later calls need the object. With an empty slot the loop below would log nothing at all.
    ASSERT_NE(slot, 0u);
    s_log.clear();
    // A zeroed record stands for every message's record: the recorder
    // reads none.
    alignas(16) uint8_t record[256] = {};
    alignas(16) uint8_t outRecord[256] = {};
    // The range also covers ids without a handler, to prove that these still reach the lower
    // class. Id 60 must log "slot 0" then "lower 60", while id 2, which is not in the table, must
    // log "lower 2" alone. Create and destroy are left out because they would make a second object
    // or free this one.
    for (uint32_t id = 1; id <= 80; ++id) {
        if (id == FRAME_MSG_CREATE || id == FRAME_MSG_DESTROY)
            continue;
        s_log.clear();
        FrameMsgHdr hdr = Header(frame, id, &slot);
        UiCtlInstanceProc<CRecorder>(&hdr, record, outRecord);
        std::vector<std::string> expected;
        if (const auto it = slots.find(id); it != slots.end())
            expected.push_back("slot " + std::to_string(it->second));
        expected.push_back("lower " + std::to_string(id));
        EXPECT_EQ(s_log, expected) << "message " << id;
    }
    s_log.clear();
    FrameMsgHdr destroy = Header(frame, FRAME_MSG_DESTROY, &slot);
    UiCtlInstanceProc<CRecorder>(&destroy, nullptr, nullptr);
    // OnDestroy runs while the object is still whole, then the destructor, and the slot is zeroed
    // last so that a later message finds no object.
    EXPECT_EQ(s_log, (std::vector<std::string>{"slot 8", "freed"}));
    EXPECT_EQ(slot, 0u);
}

TEST_F(UiCtlInstanceTest, AnEmptySlotGetsNeitherAHandlerNorDefaultProcessing) {
    const FrameId frame = Lower();
    uintptr_t slot = 0;
    // None of these ids is create or destroy, so the procedure neither makes an object nor asserts
    // that one exists; it returns its initial 0.
    for (uint32_t id : {FRAME_MSG_PAINT, FRAME_MSG_TICK, FRAME_MSG_EX}) {
        FrameMsgHdr hdr = Header(frame, id, &slot);
        EXPECT_EQ(UiCtlInstanceProc<CRecorder>(&hdr, nullptr, nullptr), 0);
    }
    // A header with no slot at all is a separate case: the pointer must be tested before the value
    // behind it.
    FrameMsgHdr noSlot = Header(frame, FRAME_MSG_PAINT, nullptr);
    EXPECT_EQ(UiCtlInstanceProc<CRecorder>(&noSlot, nullptr, nullptr), 0);
    EXPECT_TRUE(s_log.empty());
}

TEST_F(UiCtlInstanceTest, TheObjectLivesFromCreationToDestructionOfItsFrame) {
    const FrameId frame = Make(UiCtlInstanceProc<CRecorder>, 0, {0, 0, 10, 10});
    EXPECT_EQ(CRecorder::m_createdFor, frame);  // OnCreate saw ThisFrame()

    // Broadcasts reach only a frame registered for them.
    const FrameMsgTick tick{};
    s_log.clear();
    FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    EXPECT_TRUE(s_log.empty());
    FrameRegisterMsg(frame, FRAME_MSG_TICK);
    FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    EXPECT_EQ(s_log, (std::vector<std::string>{"slot 1"}));

    // A veto keeps the frame; without one it goes, its object after it.
    CRecorder::m_veto = 1;
    s_log.clear();
    FrameClose(frame);
    ASSERT_TRUE(FrameIsValid(frame));
    // The exact log shows that a vetoed close stops after the query: no OnDestroy and no
    // destructor follow.
    EXPECT_EQ(s_log, (std::vector<std::string>{"slot 4"}));
    CRecorder::m_veto = 0;
    s_log.clear();
    FrameClose(frame);
    EXPECT_FALSE(FrameIsValid(frame));
    // Closing may log other handlers before the end, so just the last two entries are compared.
    // The size check keeps the index below from wrapping around.
    ASSERT_GE(s_log.size(), 2u);
    EXPECT_EQ(s_log[s_log.size() - 2], "slot 8");
    EXPECT_EQ(s_log.back(), "freed");
}

}  // namespace
