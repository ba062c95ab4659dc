/*
 * Tests the loading screen from the outside, through its child frames, its notices, the log and
 * the recorded device commands. The fixture packs the shell's pictures into a temporary archive
 * and installs a scripted file client whose state, progress and clock the cases set by hand. Open
 * creates the screen and waits until its art is placed; Tick then broadcasts frame time, and the
 * cases read back texts, rectangles and quads. The frame clock and the file client's clock are
 * separate, so a case moves each of them as it needs.
 */
#include "ui/loading/ldframe.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "agentview/avmanager.h"
#include "agentview/avselect.h"
#include "agentview/avview.h"
#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlprop.h"
#include "base/os/exe/exelookup.h"
#include "const/constmission.h"
#include "const/constview.h"
#include "download/dlapi.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctleditfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grtex2d.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/text/textapi.h"
#include "ksdata/dataart.h"
#include "ksdata/datapack.h"
#include "ksdata/datashell.h"
#include "main/testsupport/nbrecord.h"
#include "mission/cli/mscliapi.h"
#include "ui/loading/testsupport/ldtestclient.h"
#include "ui/testsupport/uitestdata.h"

namespace {

// A model-less view the player can target.
class TargetView : public CAgentView {
public:
    explicit TargetView(uint32_t id) : CAgentView(0, AV_VIEW_GADGET) { m_agentId = id; }
    // Reports no models, so the view can be managed and targeted without any art being loaded for
    // it.
    bool AddRenderModels(bool, float, TArray<HGrModel> *) override { return false; }
};

// The manual target of each target notice the agent view sent.
std::vector<uint32_t> s_manualTargets;

// Frame procedure of the recorder in the background test: it notes the manual target of each
// notice in order of arrival and passes all messages on.
int32_t TargetNoticeProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == AV_MSG_TARGET_CHANGE)
        s_manualTargets.push_back(static_cast<const AvTargetNotice *>(msg)->manualTarget);
    return FrameDefProc(hdr, msg, out);
}

// Fixture that gives each case its own archive, property context and file client. What a case puts
// into process-wide state is taken back in TearDown.
class LdFrameTest : public CtlEditTest {
protected:
    void SetUp() override {
        CtlEditTest::SetUp();
        // The archive must be in place before a screen opens, as the screen's art is looked up by
        // file id in the default archive.
        PackArt();
        client = &LdTestFileClientInstall();
        NbReset();
        // The map a case loads lives in a context of the test's own.
        previousProp = PropContextGet();
        prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(prop);
        // Differs from the screen's own limit of 60, so that the cases can tell whether the old
        // limit came back.
        SetMaxFps(30);
    }
    // Takes things down from the user to the used: the screen goes first, while the file client
    // and the archive it draws on still exist.
    void TearDown() override {
        // A case may have destroyed its screen already, which leaves an old id here.
        if (screen && FrameIsValid(screen))
            FrameDestroy(screen);
        // The mission client context outlives the case; an address left in it would show up in the
        // next case's screen.
        std::memset(MissionCliContextGet()->transfer.server, 0, sizeof(MissionCliContextGet()->transfer.server));
        MapTestUnload();
        // The earlier context is made current again before the test's own is destroyed, so that
        // the current one is not a dead one.
        PropContextSet(previousProp);
        PropContextDestroy(prop);
        NbReset();
        LdTestFileClientRemove();
        CtlEditTest::TearDown();
        // Outstanding file reads are finished before the archive that they may be reading from is
        // closed.
        ExeFileTaskDrain();
        UiTestSetDefaultArchive(nullptr);
        if (archive)
            ArchiveClose(archive);
        if (!dir.empty())
            std::system(("rm -rf " + dir).c_str());
    }
    // The shell's data (the screen's pictures among it) as the build packs
    // it, in an archive of our own that serves as the default one.
    // A picture given replaces the shell's file of the same id.
    void PackArt(const DataFile *replace = nullptr) {
        // On a second call the old archive is drained, detached as the default and closed before a
        // new one is packed into the same directory.
        if (archive) {
            ExeFileTaskDrain();
            UiTestSetDefaultArchive(nullptr);
            ArchiveClose(archive);
            archive = nullptr;
        }
        // The directory is made once per case and removed in TearDown; mkdtemp fills in the X
        // characters of the pattern.
        if (dir.empty()) {
            char pattern[] = "/tmp/ksldframeXXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            dir = pattern;
        }
        std::string error;
        archive = UiTestPackShellData(dir, replace, &error);
        ASSERT_NE(archive, nullptr) << error;
        UiTestSetDefaultArchive(archive);
    }
    void SetMaxFps(uint32_t fps) {
        GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_MAX_FPS, fps);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_MAX_FPS, fps);
    }
    // Opens a screen with its pictures in place. The create struct is a local whose address goes
    // through the creation parameter, which works because the screen reads it before FrameCreate
    // returns.
    FrameId Open(uint32_t mission = 10, uint32_t mapLoaded = 0) {
        const LdFrameCreate create{mission, mapLoaded, 0};
        screen = FrameCreate(parent, FRAME_STYLE_FILL_PARENT, 0, LdFrameProc, reinterpret_cast<uintptr_t>(&create),
                             nullptr);
        Update();
        ArtArrives();
        return screen;
    }
    // The art files are read, and the screen places its pictures on its
    // next tick.
    void ArtArrives() {
        // Alternates between finishing file reads and letting the textures take them in, for at
        // most 100 rounds, so a file that never arrives fails the assertion below instead of
        // hanging the test.
        for (int i = 0; i < 100 && GrTextureGetPendingFileCount(); ++i) {
            ExeFileTaskDrain();
            GrTextureUpdateFrame();
        }
        ASSERT_EQ(GrTextureGetPendingFileCount(), 0u);
        // A tick of no length runs PlaceArt without moving the screen's clock, so the timing cases
        // still start from 0 ms.
        Tick(0);
        Update();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(screen, code); }
    // One tick of the frame system's clock.
    void Tick(float seconds) {
        // The screen's clock reads the raw time; both fields get the same value here.
        const FrameMsgTick tick{seconds, seconds};
        FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    }
    // The coded text a text child holds, as words.
    std::vector<char16_t> Coded(int32_t code) const {
        TArray<char16_t> words;
        FrameSendMsg(Child(code), CTLTEXT_MSG_GET_TEXT, nullptr, &words);
        std::vector<char16_t> out(words.Ptr(), words.Ptr() + words.Count());
        words.Free();
        // A missing end mark is added, so that the result can be compared with what TextWords
        // gives.
        if (out.empty() || out.back())
            out.push_back(0);
        return out;
    }
    // A download on the way: files 3 of 10 arriving, bytes received so far.
    void Downloading(uint32_t bytes, uint32_t ms) {
        client->state = FILECLI_STATE_CONNECTED;
        // Sets how far the files have come, but nothing reaches the screen until the next Tick
        // polls the status.
        client->progress = FcProgress{0, 0, 3, 0, 3, 10, bytes, 0};
        client->nowMs = ms;
    }

    LdTestFileClient *client = nullptr;
    FrameId screen = 0;
    std::string dir;
    HArchive archive = nullptr;
    PropContext *prop = nullptr;
    PropContext *previousProp = nullptr;
};

TEST_F(LdFrameTest, DownloadStateAndFilesLeftTexts) {
    Open();
    // What the screen shows before any progress.
    EXPECT_EQ(Coded(LD_CHILD_STATE), TextWords(TextEncodeId(LD_TEXT_CONNECTING)));
    EXPECT_EQ(Coded(LD_CHILD_FILES_LEFT), TextWords(TextEncodeId(LD_TEXT_CONNECTING)));

    // 1,048,576 bytes, the last 2,000 of them in the last second.
    Downloading(1048576 - 2000, 1000);
    Tick(0.2f);
    // 1,046,576 bytes are 1022 KB, which reads as 1.0 MB. The rate is 0 because there is no
    // earlier sample to measure from.
    EXPECT_EQ(Coded(LD_CHILD_STATE),
              TextWords(TextEncode(LD_TEXT_MB, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_NUM1 + 1, 0u, TEXT_PARAM_NUM1 + 2, 0u,
                                   TEXT_PARAM_NONE)));
    Downloading(1048576, 2000);
    Tick(0.2f);
    // 2000 bytes in the second between the two samples round to (2000 + 512) / 1024 = 2 KB per
    // second.
    EXPECT_EQ(Coded(LD_CHILD_STATE),
              TextWords(TextEncode(LD_TEXT_MB, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_NUM1 + 1, 0u, TEXT_PARAM_NUM1 + 2, 2u,
                                   TEXT_PARAM_NONE)));
    EXPECT_EQ(Coded(LD_CHILD_FILES_LEFT),
              TextWords(TextEncode(LD_TEXT_FILES_LEFT, TEXT_PARAM_NUM1, 7u, TEXT_PARAM_NONE)));

    // The other states, and files left unknown while the client waits.
    struct Case {
        const char *name;
        uint32_t state;
        FcProgress progress;
        std::vector<char16_t> text;
        std::vector<char16_t> files;
    };
    // The first row lies one byte below 1000 KB, the last size still shown in KB. The waiting row
    // differs from a plain download in its last progress field, which makes the files left
    // unknown.
    const Case cases[] = {
        {"kilobytes", FILECLI_STATE_CONNECTED, {0, 0, 3, 0, 3, 10, 999 * 1024 + 1023, 0},
         TextWords(TextEncode(LD_TEXT_KB, TEXT_PARAM_NUM1, 999u, TEXT_PARAM_NUM1 + 1, 0u, TEXT_PARAM_NONE)),
         TextWords(TextEncode(LD_TEXT_FILES_LEFT, TEXT_PARAM_NUM1, 7u, TEXT_PARAM_NONE))},
        {"waiting", FILECLI_STATE_CONNECTED, {0, 0, 3, 0, 3, 10, 5 * 1024, 1},
         TextWords(TextEncode(LD_TEXT_KB, TEXT_PARAM_NUM1, 5u, TEXT_PARAM_NUM1 + 1, 0u, TEXT_PARAM_NONE)),
         TextWords(TextEncodeId(LD_TEXT_NONE))},
        {"expanding", FILECLI_STATE_CONNECTED, {0, 0, 10, 0, 4, 10, 6 * 1024, 0},
         TextWords(TextEncodeId(LD_TEXT_DECOMPRESSING)),
         TextWords(TextEncode(LD_TEXT_FILES_LEFT, TEXT_PARAM_NUM1, 6u, TEXT_PARAM_NONE))},
        {"done", FILECLI_STATE_DONE, {0, 0, 10, 0, 10, 10, 7 * 1024, 0}, TextWords(TextEncodeId(LD_TEXT_DONE)),
         TextWords(TextEncode(LD_TEXT_FILES_LEFT, TEXT_PARAM_NUM1, 0u, TEXT_PARAM_NONE))},
        {"failed", FILECLI_STATE_NO_SERVER, {}, TextWords(TextEncodeId(LD_TEXT_FAILED)),
         TextWords(TextEncodeId(LD_TEXT_NONE))},
        {"looking up", FILECLI_STATE_LOOKUP, {}, TextWords(TextEncodeId(LD_TEXT_CONNECTING)),
         TextWords(TextEncodeId(LD_TEXT_NONE))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh tracking, so that no earlier sample gives a rate.
        FrameDestroy(screen);
        // Each screen opens on an idle, connected client, so the state of the previous row is not
        // the first thing that its tracker sees.
        client->state = FILECLI_STATE_CONNECTED;
        client->progress = FcProgress{};
        Open();
        client->state = c.state;
        client->progress = c.progress;
        client->nowMs += 5000;
        // 200 ms is past the refresh limit of 100 ms, so a single tick is enough to bring the new
        // state into the texts.
        Tick(0.2f);
        EXPECT_EQ(Coded(LD_CHILD_STATE), c.text);
        EXPECT_EQ(Coded(LD_CHILD_FILES_LEFT), c.files);
    }
}

TEST_F(LdFrameTest, TextsChangeAtMostEveryTenthOfASecondAndOnlyOnProgress) {
    Open();
    const FrameId bar = Child(LD_CHILD_PROGRESS);
    Downloading(10 * 1024, 1000);
    Tick(0.09375f);  // too soon
    EXPECT_EQ(Coded(LD_CHILD_STATE), TextWords(TextEncodeId(LD_TEXT_CONNECTING)));
    // The two ticks make 93.75 + 15.625 = 109.375 ms, past the limit of 100. The change passed
    // over by the first tick is shown by the second, although nothing new has arrived.
    Tick(0.015625f);
    const auto shown = Coded(LD_CHILD_STATE);
    EXPECT_EQ(shown, TextWords(TextEncode(LD_TEXT_KB, TEXT_PARAM_NUM1, 10u, TEXT_PARAM_NUM1 + 1, 0u,
                                          TEXT_PARAM_NONE)));
    uint32_t current = 0;
    FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
    DownloadStatus status;
    DownloadGetStatus(&status);
    // The bar holds the tracker's own percentage, set in the same update as the texts.
    EXPECT_EQ(current, status.percent);

    Downloading(20 * 1024, 1050);
    // The last update was at 109 ms. This tick reaches 171, a gap of 62 and too soon; the next one
    // reaches 234, a gap of 125, and the text may change.
    Tick(0.0625f);
    EXPECT_EQ(Coded(LD_CHILD_STATE), shown);
    Tick(0.0625f);
    const auto next = Coded(LD_CHILD_STATE);
    EXPECT_NE(next, shown);
    // No progress: the text stays whatever it is, however long it waits.
    CtlTextSetCodedText(Child(LD_CHILD_STATE), TextEncodeId(9999));
    // Text 9999 is one the screen does not write itself, so any refresh during this second would
    // replace it and be noticed.
    Tick(1.0f);
    EXPECT_EQ(Coded(LD_CHILD_STATE), TextWords(TextEncodeId(9999)));
}

TEST_F(LdFrameTest, MaxFpsIsSixtyExactlyWhileTheScreenExists) {
    Open();
    for (uint32_t mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED})
        EXPECT_EQ(GrDeviceGetModeMetric(device, mode, GR_METRIC_MAX_FPS), 60u);
    // Destroying the screen has to bring back the 30 set in SetUp, for both modes.
    FrameDestroy(screen);
    for (uint32_t mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED})
        EXPECT_EQ(GrDeviceGetModeMetric(device, mode, GR_METRIC_MAX_FPS), 30u);
}

TEST_F(LdFrameTest, CreationQueuesThePregameFilesAndTracksUntilDestroyed) {
    Open();
    uint32_t count = 0;
    const uint32_t *ids = ConstManifestGet(1, &count);
    ASSERT_FALSE(client->requests.empty());
    // The manifest must be the last request made, coming after the cancelling of older ones.
    EXPECT_EQ(client->requests.back(), std::vector<uint32_t>(ids, ids + count));
    EXPECT_TRUE(DownloadIsLoadingScreenActive());
    ASSERT_FALSE(client->autoCommits.empty());
    // While the screen tracks the downloads, automatic commits are switched off; its destruction
    // has to switch them on again.
    EXPECT_FALSE(client->autoCommits.back());
    FrameDestroy(screen);
    EXPECT_FALSE(DownloadIsLoadingScreenActive());
    EXPECT_TRUE(client->autoCommits.back());
    // A second screen may follow the first.
    Open();
    EXPECT_TRUE(DownloadIsLoadingScreenActive());
}

TEST_F(LdFrameTest, BackgroundIsTheMapViewOnlyWhenItCanBeRendered) {
    struct Case {
        uint32_t mission;
        uint32_t mapLoaded;
        uint32_t caps;
        bool rendered;
    };
    // The first row meets all the conditions for a rendered view. The others take away one each:
    // the mission, the loaded map, the read-back capability.
    const Case cases[] = {
        {10, 1, LD_CAPS_READ_BACK, true},
        {LD_MISSION_REGION_ART_ONLY, 1, LD_CAPS_READ_BACK, false},
        {10, 0, LD_CAPS_READ_BACK, false},
        {10, 1, 0, false},
    };
    // A small back buffer keeps the read-back cheap. Its 48 rows are no power of two, so the view
    // also has to be scaled, to 64 x 64.
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 64);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 48);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    // The player's target, which the picture must not lose.
    constexpr uint32_t TARGET = 9;
    ManagerStartupRect(MapRect{0, 0, 30000, 30000});
    ManagerAddView(new TargetView(TARGET));
    const FrameId recorder = FrameCreate(0, 0, 0, TargetNoticeProc, 0, nullptr);
    FrameRegisterMsg(recorder, AV_MSG_TARGET_CHANGE);
    // As a destructor this also runs when an assertion leaves the test early, so the recorder and
    // the managers do not outlive the case.
    struct Cleanup {
        FrameId recorder;
        ~Cleanup() {
            FrameDestroy(recorder);
            s_manualTargets.clear();
            SelectShutdown();
            ManagerShutdown();
        }
    } cleanup{recorder};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mission * 10 + c.mapLoaded);
        // The capability is written for all modes, so the result does not depend on which one is
        // active.
        for (uint32_t mode = 0; mode < GR_MODES; ++mode)
            GrDeviceSetModeMetric(device, mode, GR_METRIC_CAPS, c.caps);
        // The map's real state follows the flag handed to the screen, since rendering asserts that
        // a map is loaded.
        if (c.mapLoaded)
            MapTestLoadDefault();
        else
            MapTestUnload();
        NbRecordsClear();
        AvSelectSetManualTarget(TARGET);
        // Setting the target may itself send a notice; clearing the list afterwards leaves only
        // those that opening the screen causes.
        s_manualTargets.clear();
        // The recorded commands are cleared for the same reason: the read-back counted below must
        // come from this screen.
        DdiRecClearLog();
        Open(c.mission, c.mapLoaded);
        const auto &log = DdiRecGetLog();
        const auto readBacks = std::count_if(log.begin(), log.end(),
                                             [](const DdiRecRequest &r) { return r.type == DDI_CMD_READ_BACK; });
        EXPECT_EQ(readBacks, c.rendered ? 1 : 0);
        // The agent view hid the interface for the picture, which cleared
        // the target, and showed it again, which restored it.
        const std::vector<uint32_t> clearedAndRestored{0, TARGET};
        // With region art the interface is left alone, so no target notice at all is expected.
        EXPECT_EQ(s_manualTargets, c.rendered ? clearedAndRestored : std::vector<uint32_t>{});
        EXPECT_TRUE(ManagerIsInterfaceShown());
        EXPECT_EQ(AvSelectGetManualTarget(), TARGET);
        EXPECT_TRUE(ManagerFindAgent(TARGET)->m_viewFlags & AV_VIEW_FLAG_TARGET);
        // The background fills the screen behind everything, also with the
        // interface hidden.
        const FrameId image = Child(LD_CHILD_BACKGROUND);
        ASSERT_TRUE(image);
        EXPECT_FALSE(FrameGetState(image) & FRAME_STATE_UI_HIDEABLE);
        EXPECT_EQ(FrameGetFrameRect(image).x1, 800);
        // One quad in either case. For region art this also shows that the picture was placed,
        // since Open has waited for its file.
        EXPECT_EQ(Quads(image, CTL_LAYER_IMAGE).size(), 1u);
        FrameDestroy(screen);
    }
}

TEST_F(LdFrameTest, LayoutPlacesBandBarAndTexts) {
    Open();
    // Fixed decoded strings give the two texts a width to be laid out by, independent of any text
    // file.
    Decoded(Child(LD_CHILD_STATE), 0, u"Downloading");
    Decoded(Child(LD_CHILD_FILES_LEFT), 0, u"Files left");
    Update();
    const float w = 800, h = 600;
    const FrameRect band = FrameGetFrameRect(Child(LD_CHILD_BAND_IMAGE));
    EXPECT_FLOAT_EQ(band.x0, 0);
    EXPECT_FLOAT_EQ(band.y0, 0);
    EXPECT_FLOAT_EQ(band.x1, w);
    // For a height of 600 this is 78.125, the band image's share of the frame.
    EXPECT_FLOAT_EQ(band.y1, 0.13020833f * h);
    const FrameRect bar = FrameGetFrameRect(Child(LD_CHILD_PROGRESS));
    EXPECT_FLOAT_EQ(bar.y0, h / 48);
    EXPECT_FLOAT_EQ(bar.x1 - bar.x0, 0.8f * w);
    // Centring puts the bar of 640 at x 80, with its lower y at 600 / 48 = 12.5.
    EXPECT_FLOAT_EQ(bar.x0, (w - (bar.x1 - bar.x0)) / 2);
    const FrameRect state = FrameGetFrameRect(Child(LD_CHILD_STATE));
    const FrameRect files = FrameGetFrameRect(Child(LD_CHILD_FILES_LEFT));
    EXPECT_FLOAT_EQ(state.x0, bar.x0);
    EXPECT_FLOAT_EQ(state.y0, bar.y1 + 4);
    EXPECT_FLOAT_EQ(files.x1, bar.x1);
    EXPECT_FLOAT_EQ(files.y0, bar.y1 + 4);
    EXPECT_TRUE(FrameIsShown(Child(LD_CHILD_FILES_LEFT)));

    // The band frame's model: ends of 384 around a stretched middle, 128
    // high along its top edge; half the width each on a narrow screen.
    auto bandQuads = [&] {
        std::vector<FrameRect> quads = Quads(Child(LD_CHILD_BAND), CTL_LAYER_IMAGE);
        // Sorting by the left edge lets the checks below name the left, middle and right pieces
        // whatever order the models are kept in.
        std::sort(quads.begin(), quads.end(), [](const FrameRect &a, const FrameRect &b) { return a.x0 < b.x0; });
        return quads;
    };
    std::vector<FrameRect> quads = bandQuads();
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_FLOAT_EQ(quads[0].x1 - quads[0].x0, 384);
    // The two ends take 768 of the 800, which leaves a middle of 32.
    EXPECT_FLOAT_EQ(quads[1].x1 - quads[1].x0, w - 768);
    EXPECT_FLOAT_EQ(quads[2].x1, w);
    EXPECT_FLOAT_EQ(quads[0].y1, h);
    EXPECT_FLOAT_EQ(quads[0].y1 - quads[0].y0, 128);

    // A state text as wide as the bar leaves no room for the files left.
    FrameSetRect(parent, {0, 0}, {700, 600});
    Decoded(Child(LD_CHILD_STATE), 0, std::u16string(200, u'W').c_str());
    Update();
    EXPECT_FALSE(FrameIsShown(Child(LD_CHILD_FILES_LEFT)));
    quads = bandQuads();
    // At a width of 700 each end takes 350 and the middle has no width, so it is not added and the
    // second quad is the right end.
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[0].x1 - quads[0].x0, 350);
    EXPECT_FLOAT_EQ(quads[1].x0, 350);
}

// The band is cut from the art by its own size: ends of three eighths of
// its width; art higher than wide is logged and leaves the band undrawn.
TEST_F(LdFrameTest, BandArtIsCutByItsLoadedSize) {
    struct Case {
        uint32_t width, height;
        size_t quads;
    };
    // The wide art yields the ends and the middle; the 16 x 64 art fails the test for width
    // against height and yields nothing.
    for (const Case &c : {Case{512, 64, 3}, Case{16, 64, 0}}) {
        SCOPED_TRACE(c.width);
        DataFile art{LD_ART_BAND_FRAME, {}};
        ASSERT_TRUE(DataArtBuild(DataImageCreate(c.width, c.height, 0x80FFFFFF), &art.bytes));
        PackArt(&art);
        // Both rows use the same file id, so art cached from an earlier screen has to go before
        // the newly packed picture can be seen.
        FrameFlushArtCache();
        Open();
        const std::vector<FrameRect> quads = Quads(Child(LD_CHILD_BAND), CTL_LAYER_IMAGE);
        EXPECT_EQ(quads.size(), c.quads);
        EXPECT_EQ(text->LogHas("band art of 16 x 64 is higher than wide"), c.quads == 0);
        const HGrModel *models = nullptr;
        // The quads tell where the pieces lie on the screen; the models are fetched as well for
        // the part of the art that each one shows.
        const uint32_t count = FrameContentGetModels(Child(LD_CHILD_BAND), CTL_LAYER_IMAGE, &models);
        std::vector<FrameRect> tex;
        for (uint32_t i = 0; i < count; ++i)
            tex.push_back(TexBounds(models[i]));
        std::sort(tex.begin(), tex.end(), [](const FrameRect &a, const FrameRect &b) { return a.x0 < b.x0; });
        if (c.quads) {
            // Texels 0-191, 192-319 and 320-511 of 512, from the first
            // texel's centre to the last one's; rows 0-63 of 64.
            ASSERT_EQ(tex.size(), 3u);
            // With 512 texels the cut is 512 * 3 / 8 = 192 for an end and 512 - 2 * 192 = 128 for
            // the middle, so the pieces start at texels 0, 192 and 320.
            const float ends[3][2] = {{0.5f, 191.5f}, {192.5f, 319.5f}, {320.5f, 511.5f}};
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_FLOAT_EQ(tex[i].x0, ends[i][0] / 512);
                EXPECT_FLOAT_EQ(tex[i].x1, ends[i][1] / 512);
                // The smaller and larger values are compared, so the check holds whichever way up
                // the art is mapped.
                EXPECT_FLOAT_EQ(std::min(tex[i].y0, tex[i].y1), 0.5f / 64);
                EXPECT_FLOAT_EQ(std::max(tex[i].y0, tex[i].y1), 63.5f / 64);
            }
        }
        FrameDestroy(screen);
        screen = 0;
    }
}

TEST_F(LdFrameTest, ServerAddressShowsOnceTheMissionClientKnowsIt) {
    Open();
    const FrameId ip = Child(LD_CHILD_SERVER_IP);
    Tick(0.2f);
    // SetUp starts without a server address, and a family of 0 keeps the child hidden.
    EXPECT_FALSE(FrameIsShown(ip));
    ExeAddr address{};
    ASSERT_TRUE(ExeAddrFromString(&address, u"10.1.2.3:6112", 0));
    std::memcpy(MissionCliContextGet()->transfer.server, &address, sizeof(address));
    Tick(0.2f);
    EXPECT_TRUE(FrameIsShown(ip));
    // The port belongs to the stored address but is not part of the text shown.
    EXPECT_EQ(CtlTestReadText(ip, CtlTextGetDecodedText), u"10.1.2.3");
    uint32_t colour = 0;
    FrameSendMsg(ip, CTLTEXT_MSG_GET_COLOR, nullptr, &colour);
    EXPECT_EQ(colour, 0xFF7F7F7Fu);
}

TEST_F(LdFrameTest, FadeOutTakesOneAndAHalfSecondsAndStopsTheUpdates) {
    Open();
    FrameSendMsg(screen, LD_MSG_FADE_OUT, nullptr, nullptr);
    FrameContentUpdate(0.75f);
    // Half of the 1.5 seconds has passed, so an even fade stands at half opacity.
    EXPECT_NEAR(FrameGetOpacity(screen), 0.5f, 1e-4f);
    FrameContentUpdate(0.75f);
    EXPECT_NEAR(FrameGetOpacity(screen), 0.0f, 1e-4f);
    // A fully faded screen still exists; its end is left to whoever created it.
    EXPECT_TRUE(FrameIsValid(screen));
    Downloading(10 * 1024, 1000);
    // Half a second is well past the refresh limit and the progress has changed, so it is the fade
    // alone that keeps the old text.
    Tick(0.5f);
    EXPECT_EQ(Coded(LD_CHILD_STATE), TextWords(TextEncodeId(LD_TEXT_CONNECTING)));
}

// Each wait of the screen ends: a download whose files stop coming in (even
// while the bytes of files the file client refuses keep coming), or a game
// server that sends nothing once the files are in.
TEST_F(LdFrameTest, AStateUnchangedForTheStallLimitIsLoggedAndNoticedOnce) {
    struct Case {
        const char *name;
        uint32_t state;
        FcProgress progress;
        bool filesArrive;
        intptr_t stalled;
        const char *log;
    } cases[] = {
        {"files stop coming in", FILECLI_STATE_CONNECTED, {0, 0, 3, 0, 3, 100, 5000, 0}, true, LD_STALLED_DOWNLOAD,
         "Loading: the map's files made no progress for 60 s (download phase 2"},
        {"no map from the game server", FILECLI_STATE_DONE, {0, 0, 10, 0, 10, 10, 7000, 0}, false,
         LD_STALLED_GAME_SERVER, "Loading: the game server sent no map or player within 60 s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (screen && FrameIsValid(screen))
            FrameDestroy(screen);
        client->state = FILECLI_STATE_CONNECTED;
        client->progress = FcProgress{};
        Open();
        // Drops the notices sent while the screen was being opened, so that those counted later
        // belong to the wait.
        TakeNotices();
        client->state = c.state;
        client->progress = c.progress;
        // Five seconds of the frame system's and the file client's clocks.
        const uint32_t STEP_MS = 5000;
        const auto step = [&] {
            // More bytes arrive on each step of the download row. They must not restart the wait,
            // as the screen looks at files taken in and not at bytes.
            if (c.state == FILECLI_STATE_CONNECTED)
                client->progress.totalBytes += 5000;
            client->nowMs += STEP_MS;
            Tick(STEP_MS / 1000.0f);
        };
        // Files taken in keep the screen waiting, however long it takes.
        for (uint32_t s = 0; s < 20 && c.filesArrive; ++s) {
            // The index climbs from 3 to 22 of 100, one file per step. These 20 steps last 100
            // seconds, longer than the stall limit, and must not end the wait.
            client->progress.downloadIndex = client->progress.bloatIndex = c.progress.downloadIndex + s;
            step();
        }
        // Then no file is taken in: nothing for most of the limit...
        for (uint32_t ms = STEP_MS; ms + STEP_MS < LD_STALL_MS; ms += STEP_MS)
            step();
        // Ten steps, or 50 seconds, have gone by without a file. In the second row the first of
        // them still changes the phase, so just 45 seconds count there.
        EXPECT_TRUE(TakeNotices().empty());
        // ... and one notice once the progress has stood still that long.
        Notices notices;
        // The notice should come after two more steps in the first row and three in the second,
        // when 60 seconds are full. The bound of 30 keeps a missing notice from looping for good.
        for (uint32_t s = 0; s < 30 && notices.empty(); ++s) {
            step();
            notices = TakeNotices();
        }
        for (uint32_t s = 0; s < 20; ++s)
            step();
        // Another 100 seconds in the same state bring no second notice, because the screen
        // remembers that it has given up.
        EXPECT_TRUE(TakeNotices().empty());
        ASSERT_EQ(notices.size(), 1u);
        // The value sent with the notice tells the parent which of the two servers kept the screen
        // waiting.
        EXPECT_EQ(notices[0], std::make_pair(LD_NOTIFY_STALLED, c.stalled));
        EXPECT_TRUE(text->LogHas(c.log)) << c.log;
    }
}

TEST_F(LdFrameTest, OutOfRangeMissionShowsTheFirstRegionAndIsLogged) {
    Open(MISSIONS + 5);
    EXPECT_TRUE(text->LogHas("mission 882 out of range"));
    EXPECT_TRUE(Child(LD_CHILD_BACKGROUND));
    // A second screen while the first is alive must trip the counter in Create. The death test
    // runs this in a child process, so the first screen stays intact for TearDown.
    EXPECT_DEATH(Open(), "!count\\+\\+");
}

}  // namespace
