/*
 * Checks that the HUD panel starts from the stored preferences and that toggling its boxes reaches
 * the server, the camera mode and the preferences. Each test makes a panel, reads a box's state by
 * message or sends the panel a child notification, then inspects the test peer and the stored
 * values.
 */
#include "ui/game/observe/obobserveauto.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "pref/prapi.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/testsupport/gmtestobserve.h"

namespace {

class ObserveAutoTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        peer = std::make_unique<GmTestObserve>();
        PrefInitialize();
    }
    // The preferences and the camera mode outlive the panel, so they are put back to 0 for the
    // next test.
    void TearDown() override {
        if (panel && FrameIsValid(panel))
            FrameDestroy(panel);
        for (uint32_t pref : {OB_PREF_CAMERA, OB_PREF_HIDE_UI})
            PrefSetFlag(pref, 0);
        GmCamSetMode(OB_CAMERA_MODE, 0);
        peer.reset();
        CtlTest::TearDown();
    }
    // The value starts at 0, so a missing child or an unanswered message counts as unchecked.
    bool Checked(int32_t code) {
        uint32_t on = 0;
        FrameSendMsg(FrameGetChild(panel, code), CTLBTN_MSG_IS_CHECKED, nullptr, &on);
        return on != 0;
    }
    // Keeps the messages with id 35 that are long enough to hold a value after the first four
    // bytes. Reading the peer empties it, so each call sees just what was sent since the last
    // read.
    std::vector<CharTestWords> Sent35() {
        std::vector<CharTestWords> out;
        for (const CharTestWire::Message &m : peer->Sent()) {
            if (m.id != 35 || m.record.size() < 8)
                continue;
            uint32_t value = 0;
            // Little-endian, read from the highest byte down: 01 00 00 00 becomes 1.
            for (int i = 3; i >= 0; --i)
                value = value << 8 | m.record[4 + size_t(i)];
            out.push_back({35, value});
        }
        return out;
    }

    std::unique_ptr<GmTestObserve> peer;
    FrameId panel = 0;
};

TEST_F(ObserveAutoTest, TheCameraOptionStartsCheckedOnlyWithItsRequestActive) {
    struct Case {
        // The flag goes into both preferences, the mode just to the camera; the hide box must
        // follow the flag alone.
        uint32_t flag, mode;
        bool checked;
    } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}};
    for (const Case &c : cases) {
        PrefSetFlag(OB_PREF_CAMERA, c.flag);
        PrefSetFlag(OB_PREF_HIDE_UI, c.flag);
        GmCamSetMode(OB_CAMERA_MODE, c.mode);
        panel = Make(ObserveAutoProc, 0, {0, 0, 200, 100});
        EXPECT_EQ(Checked(OB_HUD_CHILD_CAMERA), c.checked) << c.flag << c.mode;
        EXPECT_EQ(Checked(OB_HUD_CHILD_HIDE_UI), c.flag != 0);
        // The next round reuses the variable, and TearDown destroys just the panel it holds at the
        // end.
        FrameDestroy(panel);
    }
    panel = Make(ObserveAutoProc, 0, {0, 0, 200, 100});
    float size[2] = {0, 0};
    // The panel writes its answer through the size pointer, so the array must outlive the send.
    const FrameMsgMeasure measure{400, 400, size};
    Send(panel, FRAME_MSG_MEASURE, &measure);
    EXPECT_EQ(size[0], OB_HUD_WIDTH);
    EXPECT_GT(size[1], 0);
}

TEST_F(ObserveAutoTest, UncheckingTellsTheServerTheCameraAndThePreference) {
    panel = Make(ObserveAutoProc, 0, {0, 0, 200, 100});
    // Drops whatever creating the panel sent, so the checks below see just the toggles.
    peer->Sent();
    // Checked comes first: the mode and preference start at 0, so both steps have to change them.
    for (const uint32_t on : {1u, 0u}) {
        const FrameMsgNotify n{FrameGetChild(panel, OB_HUD_CHILD_CAMERA), OB_HUD_CHILD_CAMERA,
                               on ? CTLBTN_NOTIFY_CHECKED : CTLBTN_NOTIFY_UNCHECKED, 0, 0};
        Send(panel, FRAME_MSG_CHILD_NOTIFY, &n);
        EXPECT_EQ(Sent35(), (std::vector<CharTestWords>{{35, on}}));
        EXPECT_EQ(GmCamGetMode(OB_CAMERA_MODE), on);
        EXPECT_EQ(PrefGetFlag(OB_PREF_CAMERA), on);
    }
    const FrameMsgNotify hide{FrameGetChild(panel, OB_HUD_CHILD_HIDE_UI), OB_HUD_CHILD_HIDE_UI, CTLBTN_NOTIFY_CHECKED,
                              0, 0};
    Send(panel, FRAME_MSG_CHILD_NOTIFY, &hide);
    EXPECT_EQ(PrefGetFlag(OB_PREF_HIDE_UI), 1u);
}

}  // namespace
