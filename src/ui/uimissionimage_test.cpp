/*
 * Tests the mission picture control against a download client that only records which file ids are
 * requested. The fixture connects the recorder to its own vector in SetUp and disconnects it in
 * TearDown, and each test then creates controls and looks at the requests, the child frames and
 * the drawn quads. Missions with the default picture, with no picture and with no id yet are
 * covered, by pointer and partly by value.
 */
#include "ui/uimissionimage.h"

#include <vector>

#include "const/constids.h"
#include "const/constmission.h"
#include "download/dlapi.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictlbtn.h"

namespace {

// The client's lambdas capture nothing, so they reach the running fixture's vector through this
// pointer.
std::vector<uint32_t> *s_requested;

// Reports a connected client and accepts each request, but hands over no file data.
const DownloadFileClient s_client = {
    [](const uint32_t *ids, uint32_t count, uint32_t) -> uint32_t {
        s_requested->insert(s_requested->end(), ids, ids + count);
        return 1;
    },
    [](uint32_t) {},
    [](uint32_t) -> uint32_t { return FILECLI_STATE_CONNECTED; },
    [](FcProgress *) -> uint32_t { return FILECLI_STATE_CONNECTED; },
    [](uint32_t) {},
    []() { return true; },
    []() {},
    [](bool) {},
    []() -> uint32_t { return 0; },
    [](HArchive, uint32_t) {},
};

// Starts at 1 because mission 0 uses the default picture. Returns MISSIONS if every mission has a
// picture, which the caller must rule out.
uint32_t MissionWithoutPicture() {
    uint32_t m = 1;
    while (m < MISSIONS && ConstMissionGetClientData(m).previewFileId)
        ++m;
    return m;
}

class UiMissionImageTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // Set before the client is installed, since the request callback dereferences the pointer
        // unchecked; TearDown undoes this in the opposite order.
        s_requested = &requested;
        DownloadTestSetFileClient(&s_client);
    }
    void TearDown() override {
        DownloadTestSetFileClient(nullptr);
        s_requested = nullptr;
        CtlTest::TearDown();
    }
    FrameId Control(uint32_t mission, uint32_t styles) {
        // The create parameter is a pointer to the id, so the id is kept in a member that outlives
        // the call.
        m_mission = mission;
        return Make(UiMissionImageProc, styles, {0, 0, 128, 128}, reinterpret_cast<uintptr_t>(&m_mission));
    }
    // Whether the picture child draws a quad.
    bool Drawn(FrameId control) {
        Update();
        Update();
        return !Quads(FrameGetChild(control, UI_MISSION_IMAGE_CHILD_IMAGE), CTL_LAYER_IMAGE).empty();
    }

    std::vector<uint32_t> requested;
    uint32_t m_mission = 0;
};

TEST_F(UiMissionImageTest, ThePictureFileIsAskedForAndTheStylesDropCaptionOrPanel) {
    const uint32_t plain = MissionWithoutPicture();
    ASSERT_LT(plain, MISSIONS);
    struct Case {
        uint32_t mission;
        uint32_t styles;
        std::vector<uint32_t> requested;
        bool caption, panel;
    } cases[] = {
        {0, 0, {UI_MISSION_IMAGE_DEFAULT_FILE}, true, true},
        {plain, UI_MISSION_IMAGE_STYLE_NO_CAPTION, {}, false, true},
        {UI_MISSION_IMAGE_NONE, UI_MISSION_IMAGE_STYLE_NO_PANEL, {}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mission);
        // Creating the control already makes the request, so the record shared by the cases is
        // emptied first.
        requested.clear();
        const FrameId control = Control(c.mission, c.styles);
        // Mission 0 requests the default file, while a mission without a picture requests nothing
        // and still draws, as its solid colour needs no file.
        EXPECT_EQ(requested, c.requested);
        EXPECT_EQ(FrameGetChild(control, UI_MISSION_IMAGE_CHILD_CAPTION) != 0, c.caption);
        const FrameId image = FrameGetChild(control, UI_MISSION_IMAGE_CHILD_IMAGE);
        EXPECT_EQ(FrameHasClass(image, UiCtlPanelProc) != 0, c.panel);
        EXPECT_TRUE(FrameTestStyles(image, 0x80));
        // With no mission yet the square stays empty.
        EXPECT_EQ(Drawn(control), c.mission != UI_MISSION_IMAGE_NONE);
        FrameDestroy(control);
    }
}

TEST_F(UiMissionImageTest, MessageSeventySetsTheMissionLaterAndTheControlIsSquare) {
    const FrameId control = Control(UI_MISSION_IMAGE_NONE, 0);
    FrameSendMsg(control, UI_MISSION_IMAGE_MSG_SET, FrameMsgFromValue(0), nullptr);
    EXPECT_EQ(requested, std::vector<uint32_t>{UI_MISSION_IMAGE_DEFAULT_FILE});
    EXPECT_TRUE(Drawn(control));
    // An id from outside the table is logged and changes nothing.
    FrameSendMsg(control, UI_MISSION_IMAGE_MSG_SET, FrameMsgFromValue(int32_t(MISSIONS + 5)), nullptr);
    // The one request is the earlier one for mission 0; the range check returns before anything is
    // downloaded.
    EXPECT_EQ(requested.size(), 1u);
    const FrameSize size = FrameGetPreferredSize(control, 200, 120);
    EXPECT_FLOAT_EQ(size.w, 120);
    EXPECT_FLOAT_EQ(size.h, 120);
    FrameDestroy(control);
}

// The thumbnail form takes the mission itself as its create parameter.
TEST_F(UiMissionImageTest, TheMapThumbnailTakesTheMissionByValue) {
    const struct {
        uint32_t mission;
        std::vector<uint32_t> requested;
    } cases[] = {{0, {UI_MISSION_IMAGE_DEFAULT_FILE}}, {UI_MISSION_IMAGE_NONE, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mission);
        requested.clear();
        // The id itself is the parameter here, where Control passes its address.
        const FrameId thumb = Make(UiMapThumbProc, UI_MISSION_IMAGE_STYLE_NO_CAPTION, {0, 0, 64, 64}, c.mission);
        EXPECT_EQ(requested, c.requested);
        EXPECT_EQ(Drawn(thumb), c.mission != UI_MISSION_IMAGE_NONE);
        // Only the create message is adapted for thumbnails, so message 70 carries the id just as
        // it does for the full control.
        FrameSendMsg(thumb, UI_MISSION_IMAGE_MSG_SET, FrameMsgFromValue(0), nullptr);
        EXPECT_TRUE(Drawn(thumb));
        FrameDestroy(thumb);
    }
}

}  // namespace
