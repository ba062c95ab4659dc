// The pre-game frame drawn by the running frame system into the OpenGL
// device and read back: the stage of our model writer's scenery behind the
// login page, the character-select page (a dressed character of the
// composite test world on the stage, its portrait card, the info panel, the
// store's button) and
// the kind page. The shell's data, the test world and the scenery share the
// test's default archive; where each part shows is taken from the layout.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlstr.h"
#include "composite/cpsapi.h"
#include "composite/data/cpsdata.h"
#include "composite/testsupport/cpstestparts.h"
#include "const/constmission.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlwriteexp.h"
#include "engine/services/postproc/postproc.h"
#include "ksdata/datastage.h"
#include "ksdata/datashell.h"
#include "net/cli/gcint.h"
#include "pref/prapi.h"
#include "ui/char/charsummary.h"
#include "ui/char/testsupport/uicharstagetest.h"
#include "ui/char/uicharinfo.h"
#include "ui/char/uicharkind.h"
#include "ui/char/uicharselect.h"
#include "ui/char/uicharselector.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictleditbox.h"
#include "ui/testsupport/uiroadtest.h"
#include "ui/testsupport/uitestdata.h"
#include "ui/uicardselect.h"
#include "ui/uipregame.h"

namespace {

constexpr uint32_t H = UI_PIXEL_TEST_HEIGHT;

[[maybe_unused]] uint32_t Channel(uint32_t argb, int shift) {
    return (argb >> shift) & 0xFF;
}

// A plane from corner o along u and v, both faces drawn.
MdlExpGeometry Plane(const float o[3], const float u[3], const float v[3]) {
    MdlExpGeometry g = MdlTestQuadGeometry();
    MdlExpGeoset &s = g.geosets[0];
    const size_t stride = s.vertices.size() / s.vertexCount;
    for (uint32_t k = 0; k < 4; ++k) {
        const float a = float(k & 1), b = float(k >> 1);
        const float pos[3] = {o[0] + a * u[0] + b * v[0], o[1] + a * u[1] + b * v[1], o[2] + a * u[2] + b * v[2]};
        std::memcpy(s.vertices.data() + k * stride, pos, sizeof(pos));
    }
    s.indexes[0] = {0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1};
    return g;
}

// The corners of the skins' test art of a field and of a focused one.
const uint32_t EDIT = UiTestCtlArtColor(UI_CTL_EDIT_ART_FIELD, UI_TEST_ART_CORNER);
const uint32_t EDIT_FOCUSED = UiTestCtlArtColor(UI_CTL_EDIT_ART_FIELD_FOCUS, UI_TEST_ART_CORNER);

// A skinned button's face: the corner of its art for its style and state.
uint32_t ButtonFace(FrameId button) {
    return UiTestCtlArtColor(
        UiCtlBtnBackgroundArt(FrameTestStyles(button, ~0u), 0, FrameIsEnabled(button) != 0, false),
        UI_TEST_ART_CORNER);
}

// A frame found by name anywhere below the parent.
FrameId FindNamed(FrameId parent, const char16_t *name) {
    if (const FrameId f = FrameGetChildByName(parent, name))
        return f;
    for (FrameId c = FrameGetRelation(parent, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelation(parent, FRAME_RELATION_NEXT_CHILD, c))
        if (const FrameId f = FindNamed(c, name))
            return f;
    return 0;
}

bool Near(uint32_t got, uint32_t want, int tolerance = 2) {
    for (int shift : {0, 8, 16})
        if (std::abs(int(Channel(got, shift)) - int(Channel(want, shift))) > tolerance)
            return false;
    return true;
}

// A pixel (from the top left) a few units inside a frame's top-left corner.
void Inside(FrameId frame, int *x, int *y) {
    const FrameRect r = FrameGetFrameRect(frame);
    *x = int(std::ceil(r.x0)) + 3;
    *y = int(H) - int(std::ceil(r.y1)) + 3;
}

// Where the middle of card i of n shows in a carousel frame: its path and
// field of view follow the frame's aspect; n <= visible - 2 cards are centred.
class PregamePixelTest : public UiPixelTestBase {
protected:
    // The packed shell data opened again for writing: the test world and
    // the scenery are written beside it.
    void SetUp() override {
        UiPixelTestBase::SetUp();
        UiRoadTestInstallServices();
        // No characters but those a test lists (earlier tests may leave some).
        GcAcctClearCharacters();
        GcApiClearAccount();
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
    // The frame system, the test world's composite data and the scenery (a
    // back wall carrying the stage point, a floor, the rest small planes
    // out of sight; heights grow towards negative z).
    bool Start() {
        if (!StartGl(true))
            return false;
        InContext([&] {
            // As the client's interface starts it.
            PostProcReset();
            PostProcInit();
            ModelSetKeepUnusedFiles(0);
            // The bodies' textures are blitted at once, not a few per frame.
            GrTextureLimitModifications(false);
            const CpsTestWorld world = CpsTestPutWorld();
            m_composite = CompositeDataLoad(world.dataFileId);
            for (uint32_t n = 0; n < PREGAME_STAGE_MODELS; ++n) {
                MdlExpSkeleton s;
                float o[3] = {-1, -1, 4000}, u[3] = {2, 0, 0}, v[3] = {0, 2, 0};
                if (n == PREGAME_MODEL_SET) {
                    s.actionPoints = {{PREGAME_KEY_STAGE_POINT, {0, 0, 0}}};
                    s.bones[0].flags = 1 << 8;  // the root bone holds one point
                    const float wo[3] = {-2000, -250, 200}, wu[3] = {4000, 0, 0}, wv[3] = {0, 0, -2000};
                    std::memcpy(o, wo, sizeof(o)), std::memcpy(u, wu, sizeof(u)), std::memcpy(v, wv, sizeof(v));
                } else if (n == PREGAME_MODEL_FLOOR_PLAIN || n == PREGAME_MODEL_FLOOR_SHADED) {
                    const float fo[3] = {-2000, -2000, 0}, fu[3] = {4000, 0, 0}, fv[3] = {0, 4000, 0};
                    std::memcpy(o, fo, sizeof(o)), std::memcpy(u, fu, sizeof(u)), std::memcpy(v, fv, sizeof(v));
                }
                MdlTestPutModel(PREGAME_STAGE_MODEL_DEFS[n].fileId, MdlTestModelFile(Plane(o, u, v), s, {u"t0"}));
            }
        });
        EXPECT_TRUE(m_composite);
        return true;
    }
    void ReleaseServices() override {
        UiRoadTestRemoveServices();
        GcAcctClearCharacters();
        GcApiClearAccount();
        if (m_composite)
            CompositeDataFree();
        PostProcShutdown();
        ModelShutdown();
        CpsTestSettleTextures();
        ExeFileTaskDrain();
    }
    // The pre-game frame as the Game frame makes it (child 5).
    FrameId Open(uintptr_t param) {
        FrameId pregame = 0;
        InContext([&] {
            pregame = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 5, UiPregameProc, param, nullptr);
            m_made.push_back(pregame);
        });
        return pregame;
    }
    // Frames run while the composites build and their files arrive: until
    // no composite waits for work for a few passes in a row (a part's file
    // can start another build). Render then waits for the art and the fades.
    void Settle() {
        for (int pass = 0, quiet = 0; pass < 40 && quiet < 3; ++pass) {
            bool idle = false;
            InContext([&] {
                CompositeUpdateAll();
                ExeFileTaskDrain();
                idle = CompositeIsIdle();
            });
            quiet = idle ? quiet + 1 : 0;
            Leap(50);
        }
        Render();
    }

    bool m_composite = false;
};

// The login page as the pre-game frame opens it with an e-mail: the logo
// and the credentials where the page's forms put them; the stage is drawn
// under the page (seen once the page is hidden).
TEST_F(PregamePixelTest, LoginPageOverTheStage) {
    if (!Start())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    static const char16_t s_email[] = u"mira@kestrune.example";
    const FrameId pregame = Open(reinterpret_cast<uintptr_t>(s_email));
    ASSERT_TRUE(pregame);
    Settle();
    const FrameId login = FrameGetChild(pregame, PREGAME_CHILD_LOGIN);
    ASSERT_TRUE(login);
    // The 512 x 128 logo centred, its bottom 18 units below the 128th row:
    // its disc at the logo's (256, 52). The login dialog at (312, 240), its
    // credentials' password edit in the game's field art.
    const uint32_t disc = UiPixelArtOverBlack(134737, 0.5f, 52.5f / 128);
    const int logoTop = 146 - 128;
    EXPECT_TRUE(Near(At(512, logoTop + 52), disc)) << std::hex << At(512, logoTop + 52) << " " << disc;
    const FrameId passwordEdit = FindNamed(login, u"EditPassword");
    ASSERT_TRUE(passwordEdit);
    int px = 0, py = 0;
    Inside(passwordEdit, &px, &py);
    const uint32_t password = At(px, py);
    EXPECT_TRUE(Near(password, EDIT) || Near(password, EDIT_FOCUSED)) << std::hex << password;
    EXPECT_NE(At(100, 300) & 0xFFFFFF, 0u) << "the stage around the page";
    InContext([&] { FrameShow(login, 0); });
    Render();
    EXPECT_NE(At(100, 300) & 0xFFFFFF, 0u) << "the stage under the page";
    EXPECT_FALSE(Near(At(px, py), password)) << "no edit without the page";
}

// Character select with one character of the test world (the current one)
// and a free slot: the stage behind, the character's card selected and
// showing its portrait on the backdrop of the region it was last in, the
// info panel's name and level lines.
TEST_F(PregamePixelTest, CharacterSelectShowsStageCardsAndPanel) {
    if (!Start())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    uint32_t mission = 0;
    while (mission < MISSIONS && ConstMissionGetClientData(mission).loadingArt != 1)
        ++mission;
    ASSERT_LT(mission, MISSIONS);
    CharSummary summary;
    summary.appearance = CharStageTestAppearance(0);
    summary.level = 12;
    summary.map = mission;
    std::vector<uint8_t> bytes;
    CharSummaryWrite(summary, &bytes);
    GcCharacter *c = GcAcctFindCharacter(u"Tamsin Vale", true);
    c->summaryBytes = uint32_t(bytes.size());
    memcpy(c->summary, bytes.data(), bytes.size());
    c->id[0] = 1;
    StrCopy(GcAcct().characterName, u"Tamsin Vale", GC_NAME_CHARS);
    const FrameId pregame = Open(0);
    ASSERT_TRUE(pregame);
    Settle();
    const FrameId page = FrameGetChild(pregame, PREGAME_CHILD_SELECT);
    ASSERT_TRUE(page);
    // The character stands on the stage, selected.
    const PregameScene *scene = PregameGetScene();
    ASSERT_EQ(scene->selected, 0);
    float heights[2] = {}, height = 0;
    CharStageModelMeasure(scene->m_charSlots[0].model, heights, &height);
    EXPECT_GT(height, 0.0f);
    // The stage behind the page above the card row.
    EXPECT_NE(At(512, 200) & 0xFFFFFF, 0u);
    // The store's button beside the account's along the bottom: its face,
    // and its caption over the face.
    const FrameId store = FrameGetChild(page, CHAR_SELECT_CHILD_STORE);
    ASSERT_TRUE(store);
    const FrameRect storeRect = FrameGetFrameRect(store);
    const FrameRect accountRect = FrameGetFrameRect(FrameGetChild(page, CHAR_SELECT_CHILD_EDIT_ACCOUNT));
    EXPECT_GE(storeRect.x0, accountRect.x1);
    EXPECT_NEAR(storeRect.y0, accountRect.y0, 1.0f);
    int sx, sy;
    Inside(store, &sx, &sy);
    const uint32_t face = ButtonFace(store);
    EXPECT_TRUE(Near(At(sx, sy), face)) << std::hex << At(sx, sy) << ", face " << face;
    uint32_t caption = 0;
    for (int y = int(H) - int(storeRect.y1) + 6; y < int(H) - int(storeRect.y0) - 6; ++y)
        for (int x = int(storeRect.x0) + 6; x < int(storeRect.x1) - 6; ++x)
            caption += Near(At(x, y), face, 24) ? 0 : 1;
    EXPECT_GT(caption, 10u) << "the store button's caption";

    // Two cards (the character, the free slot) centred on the selector's path.
    const FrameId selector = FrameGetChild(page, CHAR_SELECT_CHILD_SELECTOR);
    const FrameRect row = FrameGetFrameRect(FrameGetChild(selector, CHAR_SELECTOR_CHILD_CAROUSEL));
    const UiPixelCardSpot card = UiPixelCardCentre({0.4f, 0.4f, 0.0f, 1.0f, 1.0f, 8}, row, 2, 0);
    ASSERT_GT(card.reach, 8);
    const uint32_t backdrop = DataShellCardBackdropColour(1);
    for (const auto &[dx, dy] : {std::pair{-1, 1}, {1, 1}, {-1, -1}, {1, -1}}) {
        const int x = card.x + dx * card.reach, y = card.y + dy * card.reach;
        EXPECT_TRUE(Near(At(x, y), backdrop, 4)) << "portrait at (" << x << ", " << y << "): " << std::hex << At(x, y)
                                                 << ", backdrop " << backdrop;
    }
    // The info panel: the name and level lines hold text, the hidden
    // lines take no room.
    const FrameId info = FrameGetChild(page, CHAR_SELECT_CHILD_INFO);
    // Its texts decode on worker threads: wait for both lines (slow under a
    // thread checker).
    auto shown = [&] {
        return FrameIsVisible(FrameGetChild(info, UI_CHAR_INFO_CHILD_NAME)) &&
               FrameIsVisible(FrameGetChild(info, UI_CHAR_INFO_CHILD_LEVEL));
    };
    // Waits on the decoding threads, not on a number of frames: a loaded
    // machine can starve them for minutes while short frames go on.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!shown() && std::chrono::steady_clock::now() < giveUp) {
        InContext([] { ExeFileTaskDrain(); });
        Run(8);
    }
    Render();
    for (int line : {UI_CHAR_INFO_CHILD_NAME, UI_CHAR_INFO_CHILD_LEVEL}) {
        const FrameId label = FrameGetChild(info, line);
        ASSERT_TRUE(FrameIsVisible(label)) << line;
        const FrameRect r = FrameGetFrameRect(label);
        const uint32_t stage = At(int(r.x0) - 4, int(H) - int(r.y1));
        uint32_t lit = 0;
        for (int y = int(H) - int(r.y1); y < int(H) - int(r.y0); ++y)
            for (int x = int(r.x0); x < int(r.x1); ++x)
                lit += Near(At(x, y), stage, 24) ? 0 : 1;
        EXPECT_GT(lit, 10u) << "text of line " << line;
    }
    EXPECT_FALSE(FrameIsVisible(FrameGetChild(info, UI_CHAR_INFO_CHILD_INVALID)));
}

// No characters: the select page hands over to the kind page, whose two
// cards stand centred on its path with the buttons along the bottom.
TEST_F(PregamePixelTest, KindPageShowsItsCardsAndButtons) {
    if (!Start())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const FrameId pregame = Open(0);
    ASSERT_TRUE(pregame);
    Settle();
    const FrameId kind = FrameGetChild(pregame, PREGAME_CHILD_KIND);
    ASSERT_TRUE(kind);
    // The stage seen beside the title's banner, which the header skin draws
    // across the top.
    const uint32_t stage = At(20, 60);
    EXPECT_NE(stage & 0xFFFFFF, 0u);
    for (int button : {CHAR_KIND_CHILD_BACK, CHAR_KIND_CHILD_NEXT}) {
        int x, y;
        Inside(FrameGetChild(kind, button), &x, &y);
        EXPECT_TRUE(Near(At(x, y), ButtonFace(FrameGetChild(kind, button)))) << button << ": " << std::hex << At(x, y);
    }
    // Each card shows its picture where the path puts it: at its centre the
    // middle of the picture, the stage between the cards.
    const FrameRect row = FrameGetFrameRect(FrameGetChild(kind, CHAR_KIND_CHILD_CARDS));
    const CardSelectParams params{0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 4};
    const UiPixelCardSpot left = UiPixelCardCentre(params, row, 2, 0), right = UiPixelCardCentre(params, row, 2, 1);
    for (uint32_t k = 0; k < 2; ++k) {
        const UiPixelCardSpot &card = k ? right : left;
        ASSERT_GT(card.reach, 8);
        const DataImage picture = DataStageCardPicture(k);
        const uint32_t middle = picture.pixels[size_t(picture.height / 2) * picture.width + picture.width / 2];
        EXPECT_TRUE(Near(At(card.x, card.y), middle, 8)) << "card " << k << ": " << std::hex << At(card.x, card.y);
    }
    EXPECT_NEAR(left.x + right.x, int(row.x0 + row.x1), 2);  // mirror images about the row's middle
    EXPECT_TRUE(Near(At(512, left.y), stage)) << std::hex << At(512, left.y);
}

}  // namespace
