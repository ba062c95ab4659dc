/*
 * Runs the frame system on a hidden OpenGL device with freshly packed shell data and reads
 * finished renders back as pixels. SetUp builds the archive, StartGl opens the device and creates
 * a reader frame, InContext runs test code on the event tick, and Render waits for loading to
 * settle before it captures the picture that At and Screen return. Fixture, tick handler and
 * reader frame talk through the statics below; TearDown clears those of the reader. Two free
 * functions compute what a test should expect: a colour of the art and the place of a card.
 */
#include "ui/testsupport/uipixeltest.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlprop.h"
#include "const/consttext.h"
#include "engine/controls/ctltext.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frform.h"
#include "engine/frame/frrest.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/textapi.h"
#include "ksdata/datashell.h"
#include "ui/uicardselect.h"
#include "param/param.h"
#include "pref/prapi.h"
#include "pref/print.h"
#include "ui/testsupport/uitestdata.h"

namespace {

constexpr uint32_t W = UI_PIXEL_TEST_WIDTH, H = UI_PIXEL_TEST_HEIGHT;

// Holds at most one action: InContext stores it and the next tick consumes it.
std::function<void()> s_action;
void OnTick(const EventInfo *, const void *) {
    if (s_action) {
        // Moved out and cleared before the call, so a tick arriving while the action runs cannot
        // start it again.
        std::function<void()> action = std::move(s_action);
        s_action = nullptr;
        action();
    }
}

// The back buffer as the frame render leaves it, read once when asked.
std::vector<uint32_t> s_screen;
HGrDevice s_readDevice;
// Set by Render and cleared after one read, so later renders leave s_screen alone.
bool s_readNext;
bool s_textOn;
uint32_t s_textPending;
// The context the test's actions run in, where the string files are set up
// and the frames ask for decodes: the frame system's update comes in its own
// context, and texts pumped there would wait for the next decode's poll.
PropContext *s_textContext;
int32_t ReaderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_UPDATE) {
        const float seconds = static_cast<const FrameMsgUpdate *>(msg)->smoothed;
        PropContext *const was = PropContextGet();
        PropContextSet(s_textContext);
        // The update gives seconds and the text library takes milliseconds: 0.016 becomes 16.
        TextUpdate(uint32_t(std::lround(seconds * 1000)));
        TextFlushBuffers();
        s_textPending = TextGetPendingCount();
        // The frame system's own context has to be back before its update goes on.
        PropContextSet(was);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_RENDER_END && s_readNext) {
        const uint32_t size[2] = {W, H};
        // Sized first, so the read has W * H words to fill; Render checks this size to learn that
        // a read took place.
        s_screen.assign(size_t(W) * H, 0);
        GrDeviceReadBack(s_readDevice, GR_FORMAT_ARGB8888, size, s_screen.data());
        s_readNext = false;
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

void UiPixelTestBase::SetUp() {
    FrameSystemTest::SetUp();
    char pattern[] = "/tmp/kspixelsXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    // Points the user data directory at the scratch directory, which TearDown removes.
    setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
    ParamReset();
    ParamSetFlag(PARAM_PREFRESETLOCAL, 1);
    // The shell's data as the build packs it, in an archive of our own that
    // serves as the default one.
    std::string error;
    m_archive = UiTestPackShellData(m_dir, nullptr, &error);
    ASSERT_NE(m_archive, nullptr) << error;
    UiTestSetDefaultArchive(m_archive);
}

void UiPixelTestBase::TearDown() {
    // Frames are destroyed on the tick while the system still runs. The validity check skips those
    // a test has already destroyed.
    if (m_started) {
        InContext([this] {
            for (FrameId f : m_made)
                if (FrameIsValid(f))
                    FrameDestroy(f);
            PrefDestroy();
        });
    }
    m_made.clear();
    ReleaseServices();
    s_readDevice = nullptr;
    s_readNext = false;
    s_textOn = false;
    s_textPending = 0;
    s_textContext = nullptr;
    s_screen.clear();
    FrameSystemTest::TearDown();
    // Drained before the archive closes, so no queued file task is left that could still read from
    // it.
    ExeFileTaskDrain();
    UiTestSetDefaultArchive(nullptr);
    if (m_archive)
        ArchiveClose(m_archive);
    ParamReset();
    unsetenv("XDG_DATA_HOME");
    std::system(("rm -rf " + m_dir).c_str());
}

bool UiPixelTestBase::StartGl(bool text) {
    // On false nothing further is set up, and the test can skip itself.
    if (!Start(W, H, true))
        return false;
    GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_WIDTH, W);
    GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_HEIGHT, H);
    GrDeviceSetMode(m_device, GR_MODE_HIDDEN);
    // InContext depends on this tick handler, so it is registered before the first action below.
    EventContextCreate([](const EventInfo *, const void *) { EventRegister(EVENT_TICK, OnTick, 0); }, 0, nullptr,
                       nullptr);
    Run(20);
    InContext([this, text] {
        PrefInitialize();
        char16_t path[3];
        BuildArchiveFilePath(DATA_FORM_FILE_ID, path);
        FrameLoadFormFile(path);
        FrameShowCursor(0);
        const FrameId reader = FrameCreate(0, 0, 0, ReaderProc, 0, nullptr);
        if (text) {
            // Taken inside the action, so it is the context in which later actions run too.
            s_textContext = PropContextGet();
            // The English string files of the archive; nothing to download.
            TextSetDownloadFunc([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
            // Static, so the path strings outlive this action.
            static char16_t s_paths[TEXT_FILES][3];
            const char16_t *paths[TEXT_FILES];
            const uint32_t *ids = ConstTextGetFileIds(TEXT_LANGUAGE_ENGLISH);
            for (uint32_t i = 0; i < TEXT_FILES; ++i) {
                BuildArchiveFilePath(ids[i], s_paths[i]);
                paths[i] = s_paths[i];
            }
            TextSetFileIds(TEXT_LANGUAGE_ENGLISH, TEXT_FILES, paths);
            TextSetLanguage(TEXT_LANGUAGE_ENGLISH);
            // Without text the reader gets no updates through this registration, and s_textPending
            // stays 0.
            FrameRegisterMsg(reader, FRAME_MSG_UPDATE);
        }
        FrameRegisterMsg(reader, FRAME_MSG_RENDER_END);
        m_made.push_back(reader);
    });
    s_readDevice = m_device;
    s_textOn = text;
    return true;
}

// Gives the tick up to 50 short runs to take the action. On success it has finished before the
// return, which lets callers capture locals by reference.
void UiPixelTestBase::InContext(std::function<void()> fn) {
    s_action = std::move(fn);
    for (int i = 0; i < 50 && s_action; ++i)
        Run(4);
    ASSERT_FALSE(s_action);
}

void UiPixelTestBase::Render() {
    // Requests are made as frames lay out and draw, so nothing pending counts
    // only once it has held for a few passes in a row.
    for (int i = 0, quiet = 0; i < 200 && quiet < 5; ++i) {
        Run(20);
        ExeFileTaskDrain();
        // A frame's decode counts too: its size can wait on the decoded text
        // while the text library has nothing queued yet. A file the archive
        // lacks never arrives: no file server stands behind these tests.
        const bool idle = !s_textPending && !(s_textOn && FrameGetPendingTextDecodes()) &&
                          GrTextureGetPendingFileCount() == GrTextureGetAbsentFileCount() &&
                          !GrMaterialGetPendingFileCount();
        // One busy pass starts the count over; five idle ones in a row end the loop, and 200
        // passes are the limit.
        quiet = idle ? quiet + 1 : 0;
    }
    EXPECT_EQ(s_textPending, 0u) << "texts still decoding";
    // How many passes that took follows the decoding threads: half a second
    // more lets the fades it started end the same on every machine.
    Leap(500);
    Run(20);
    // Emptied first, so the size check below fails if no render was read instead of accepting the
    // previous picture.
    s_screen.clear();
    s_readNext = true;
    FrameRequestRender();
    for (int i = 0; i < 100 && s_readNext; ++i)
        Run(4);
    ASSERT_EQ(s_screen.size(), size_t(W) * H);
}

uint32_t UiPixelTestBase::At(int x, int y) {
    // The size test also catches a call made before a successful Render. The failure is not fatal:
    // the test goes on with 0.
    if (x < 0 || y < 0 || x >= int(W) || y >= int(H) || s_screen.size() != size_t(W) * H) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is outside the read render";
        return 0;
    }
    return s_screen[size_t(y) * W + size_t(x)];
}

const std::vector<uint32_t> &UiPixelTestBase::Screen() {
    return s_screen;
}

uint32_t UiPixelArtOverBlack(uint32_t fileId, float u, float v) {
    DataImage art;
    EXPECT_TRUE(DataShellArtImage(fileId, &art)) << fileId;
    if (art.pixels.empty())
        return 0;
    // u and v run from 0 up to but not including 1; 0.5 on an image 256 wide picks column 128.
    const uint32_t texel = art.pixels[size_t(v * float(art.height)) * art.width + size_t(u * float(art.width))];
    // Over black only the art's own share remains: a channel of 200 at alpha 128 gives 200 * 128 /
    // 255, rounded to 100. The result is opaque.
    const float a = float((texel >> 24) & 0xFF) / 255;
    uint32_t out = 0xFF000000;
    for (int shift : {0, 8, 16})
        out |= uint32_t(std::lround(float((texel >> shift) & 0xFF) * a)) << shift;
    return out;
}

UiPixelCardSpot UiPixelCardCentre(const CardSelectParams &p, const FrameRect &r, uint32_t n, uint32_t i) {
    constexpr float PI = 3.1415927f;
    const float w = r.x1 - r.x0, h = r.y1 - r.y0, a = w / h, b = 1.2f * p.cardHeight;
    // The two cases meet without a jump: at a * b = 2 both give a path aspect of 2 and a field of
    // view of 1.308997.
    const float pathAspect = 2 / a > b ? 2 : a * b;
    const float fov = 2 / a > b ? 1.308997f : 2 * std::atan(a * b * 0.3836635f);
    const int k = int(p.visibleCards) - 1;
    const float e = p.cardWidth * 0.5f + pathAspect * 0.5f, f = e * (p.farDepth - p.nearDepth);
    // Control points lie on a half ellipse from x = -e to x = e, at nearDepth on both ends and
    // deepest in the middle. Clamping c repeats the end points, which the spline needs as outer
    // neighbours. visibleCards must be at least 3, or k - 1 is no valid divisor.
    auto control = [&](int c, float out[2]) {
        c = std::min(std::max(c, 0), k - 1);
        const float theta = float(c) / float(k - 1) * PI;
        out[0] = -e * std::cos(theta);
        out[1] = f * std::sin(theta) + p.nearDepth;
    };
    // Centres the n cards on the path, 1 / k apart. With 7 visible cards and n = 3, k is 6 and t
    // is 0.333, 0.5 and 0.667; the middle card gets u = 2.5, so segment 2 and s = 0.5.
    const float t = 0.5f - float(n - 1) * 0.5f / float(k) + float(i) / float(k);
    const float u = t * float(p.visibleCards - 2);
    // At the path's end, t = 1, the cap keeps the last segment with s = 1 instead of stepping past
    // it.
    const int seg = std::min(int(std::floor(u)), int(p.visibleCards) - 3);
    const float s = u - float(seg);
    float c[4][2];
    for (int j = 0; j < 4; ++j)
        control(seg - 1 + j, c[j]);
    // A Catmull-Rom blend: s = 0 yields p1 and s = 1 yields p2, so the path passes through its
    // control points.
    auto blend = [s](float p0, float p1, float p2, float p3) {
        return 0.5f * ((2 * p1) + (-p0 + p2) * s + (2 * p0 - 5 * p1 + 4 * p2 - p3) * s * s +
                       (-p0 + 3 * p1 - 3 * p2 + p3) * s * s * s);
    };
    const float x = blend(c[0][0], c[1][0], c[2][0], c[3][0]), z = blend(c[0][1], c[1][1], c[2][1], c[3][1]);
    // Dividing by depth and tx maps the view's width to -1..1, so fov is the horizontal angle and
    // ty follows from the aspect.
    const float depth = z - CARD_SELECT_EYE_Z, tx = std::tan(fov * 0.5f), ty = tx / a;
    const float inner = std::min(p.cardWidth, p.cardHeight) * 0.5f * 0.875f;
    UiPixelCardSpot spot;
    spot.x = int(r.x0 + (x / depth / tx * 0.5f + 0.5f) * w);
    // Frame rectangles count y from the bottom and pixels from the top, hence the flip.
    spot.y = int(float(UI_PIXEL_TEST_HEIGHT) - r.y1 + 0.5f * h);
    // The reach is 0.21875 of the card's shorter side, projected to pixels, so it stays well
    // inside the card.
    spot.reach = int(inner * 0.5f / depth / ty * 0.5f * h);
    return spot;
}

void UiPixelTestBase::WaitForStrings(const char16_t *coded) {
    FrameId probe = 0;
    InContext([&] { probe = FrameCreate(FrameGetRoot(), 0, 99, CtlTextProc, 0, nullptr); });
    bool loaded = false;
    for (int i = 0; i < 50 && !loaded; ++i) {
        // Set anew each round, since a decode made before the string files arrive may come back
        // empty.
        InContext([&] { CtlTextSetCodedText(probe, coded); });
        Render();
        TArray<char16_t> decoded;
        InContext([&] { CtlTextGetDecodedText(probe, &decoded); });
        // A single element can be no more than a terminator, so real text needs at least two.
        loaded = decoded.Count() > 1;
    }
    // The probe is not in m_made, so it is destroyed here, before a failure is reported.
    InContext([&] { FrameDestroy(probe); });
    if (!loaded)
        FAIL() << "the string files never loaded";
}
