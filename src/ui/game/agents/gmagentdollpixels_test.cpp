// The agent doll on the OpenGL device: with or without its framed panel the
// posed head shows at the doll's centre.
#include <cstdint>

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "char/chardata.h"
#include "composite/cpsapi.h"
#include "composite/data/cpsdata.h"
#include "composite/testsupport/cpstestparts.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/model/mdlapi.h"
#include "ui/game/agents/gmagentdoll.h"
#include "ui/game/agents/gmdoll.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestdata.h"

namespace {

constexpr uint32_t SCREEN = 0xFF000000;
constexpr float DOLL_W = 160, DOLL_H = 200, DOLL_Y = 300;
constexpr float PLAIN_X = 200, PANELLED_X = 600;

class GmAgentDollPixelTest : public UiPixelTestBase {
protected:
    // The packed shell data opened again for writing: the test world is
    // written beside it.
    void SetUp() override {
        UiPixelTestBase::SetUp();
        ASSERT_TRUE(m_archive);
        UiTestSetDefaultArchive(nullptr);
        ArchiveClose(m_archive);
        char16_t path[600];
        ASSERT_TRUE(OsPathFromNative(path, (m_dir + "/Ks.dat").c_str(), 600));
        uint32_t code = 0;
        m_archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &code, nullptr, nullptr);
        ASSERT_TRUE(m_archive) << code;
        UiTestSetDefaultArchive(m_archive);
    }
    void ReleaseServices() override {
        CompositeDataFree();
        ModelShutdown();
        CpsTestSettleTextures();
        ExeFileTaskDrain();
    }
    // An agent doll at x whose inner doll shows the test figure's head.
    FrameId Make(uint32_t styles, float x) {
        const FrameId doll = FrameCreate(FrameGetRoot(), styles, int32_t(m_made.size()) + 1, GmAgentDollProc, 0,
                                         nullptr);
        m_made.push_back(doll);
        FrameSetRect(doll, {x, DOLL_Y}, {DOLL_W, DOLL_H});
        const FrameId inner = FrameGetChild(doll, GM_AGENT_DOLL_CHILD_DOLL);
        FrameShow(inner, 1);
        const GmDollCamera camera{GM_DOLL_CAMERA_FIT_HEAD, 1};
        FrameSendMsg(inner, DOLL_MSG_SET_CAMERA, &camera, nullptr);
        const uint32_t appearance = CharCliAppearanceSlotEncode(CHAR_APPEARANCE_PROFESSION, 1);
        FrameSendMsg(inner, DOLL_MSG_SET_APPEARANCE, reinterpret_cast<const void *>(uintptr_t(appearance)), nullptr);
        return doll;
    }
    static uint32_t Centre(float x) {
        return At(int(x + DOLL_W / 2), int(UI_PIXEL_TEST_HEIGHT - (DOLL_Y + DOLL_H / 2))) & 0xFFFFFF;
    }
};

TEST_F(GmAgentDollPixelTest, BothDollsShowTheHead) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId plain = 0, panelled = 0;
    InContext([&] {
        FrameSetClearColor(SCREEN);
        ModelSetKeepUnusedFiles(0);
        GrTextureLimitModifications(false);
        CpsTestWorldOptions options;
        options.figure = true;
        const CpsTestWorld world = CpsTestPutWorld(options);
        ASSERT_TRUE(CompositeDataLoad(world.dataFileId));
        panelled = Make(GM_AGENT_DOLL_STYLE_PANEL, PANELLED_X);
        plain = Make(0, PLAIN_X);
    });
    ASSERT_TRUE(plain && panelled);
    // Frames run while the composites build and their files arrive. The
    // model clock runs as the screen that owns the models would run it: a
    // model whose materials arrive late fades in on it.
    for (int pass = 0; pass < 40; ++pass) {
        InContext([] {
            ModelTick(0.05f);
            CompositeUpdateAll();
            ExeFileTaskDrain();
        });
        Leap(50);
    }
    Render();
    for (FrameId doll : {plain, panelled}) {
        const GmDoll *d = GmDollGet(FrameGetChild(doll, GM_AGENT_DOLL_CHILD_DOLL));
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(d->modelReady);
    }
    const uint32_t face = Centre(PLAIN_X), framed = Centre(PANELLED_X);
    EXPECT_NE(face, SCREEN & 0xFFFFFF) << "the plain doll shows the head at its centre";
    EXPECT_NE(framed, SCREEN & 0xFFFFFF) << "the panelled doll shows the head at its centre";
}

}  // namespace
