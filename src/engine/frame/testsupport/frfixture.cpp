/*
 * Supplies the frame procedures, logs and model probes that frame tests are written with. A
 * message to a recording or box class is logged first, then offered to the hook the test
 * installed, and goes on to FrameDefProc when the hook passes. Classes, boxes and the log are
 * shared by the whole process, so FrameTest resets them before and after each test. The model
 * functions read geometry, colour and texels back from the graphics layer, so that tests can check
 * what would be drawn.
 */
#include "engine/frame/testsupport/frfixture.h"

#include <map>

#include "engine/event/testsupport/evtfake.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frint.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/grmodel.h"

#include <algorithm>

namespace {

FrameTestClass s_classes[FRAME_TEST_CLASSES];
std::map<FrameId, FrameTestBox> s_boxes;
std::vector<std::string> s_log;

// A frame procedure is a plain function pointer with no room for a class number, so each number
// gets its own instantiation with N built in.
template <int N>
int32_t TestProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    FrameTestClass &c = s_classes[N];
    // Class 2, frame 5 and message 9 give "2:5:9"; a notification with code 4 adds ":4". The line
    // is written before the hook runs, so messages the hook consumes are logged too.
    std::string line = std::to_string(N) + ":" + std::to_string(hdr->frameId) + ":" + std::to_string(hdr->msgId);
    if (hdr->msgId == FRAME_MSG_NOTIFY || hdr->msgId == FRAME_MSG_CHILD_NOTIFY)
        line += ":" + std::to_string(static_cast<const FrameMsgNotify *>(msg)->notifyCode);
    s_log.push_back(line);
    // Filled in before the hook is called, so a hook can still replace the answer.
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        const auto *rec = static_cast<const FrameMsgGetBaseClass *>(msg);
        *rec->baseProc = c.base;
        *rec->baseFlags = c.baseFlags;
    }
    if (c.hook) {
        const int32_t result = c.hook(hdr, msg, out);
        if (result != FRAME_TEST_PASS)
            return result;
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

int32_t FrameTestBoxProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    s_log.push_back("B:" + std::to_string(hdr->frameId) + ":" + std::to_string(hdr->msgId));
    // Creates a box with zero size and insets when the frame has none yet.
    FrameTestBox &box = s_boxes[hdr->frameId];
    switch (hdr->msgId) {
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // The copy keeps the message's size pointer, not the numbers behind it.
        box.lastMeasure = *m;
        m->size[0] = box.preferred.w;
        m->size[1] = box.preferred.h;
        break;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = box.insets;
        break;
    case FRAME_MSG_SIZE:
        box.lastSize = *static_cast<const FrameMsgSize *>(msg);
        break;
    case FRAME_MSG_MOVED:
        box.lastMoved = *static_cast<const FrameMsgMoved *>(msg);
        break;
    default:
        break;
    }
    // Runs after the table answers are written, so a hook can override them.
    if (box.hook) {
        const int32_t result = box.hook(hdr, msg, out);
        if (result != FRAME_TEST_PASS)
            return result;
    }
    return FrameDefProc(hdr, msg, out);
}

// The reference stays good while other boxes are added, since map nodes do not move;
// FrameTestResetAll ends it.
FrameTestBox &FrameTestGetBox(FrameId frameId) {
    return s_boxes[frameId];
}

const FrameProc g_frameTestProcs[FRAME_TEST_CLASSES] = {TestProc<0>, TestProc<1>, TestProc<2>, TestProc<3>,
                                                        TestProc<4>, TestProc<5>, TestProc<6>, TestProc<7>};

FrameTestClass &FrameTestGetClass(int n) {
    return s_classes[n];
}

std::vector<std::string> &FrameTestLog() {
    return s_log;
}

// A plain text match: "1:2" also finds frame 25 of class 1, while "1:2:" finds frame 2 alone.
std::vector<std::string> FrameTestLogFor(const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &line : s_log) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    }
    return out;
}

std::vector<std::string> FrameTestLogOf(uint32_t msgId) {
    std::vector<std::string> out;
    const std::string tail = ":" + std::to_string(msgId);
    for (const std::string &line : s_log) {
        // Position of the colon before the message id. For id 7, "3:12:7" and "3:12:7:5" both
        // match and yield "3:12", while "3:12:70" fails both comparisons.
        const size_t second = line.find(':', line.find(':') + 1);
        if (line.compare(second, std::string::npos, tail) == 0 ||
            line.compare(second, tail.size() + 1, tail + ":") == 0)
            out.push_back(line.substr(0, second));
    }
    return out;
}

namespace {

// Keeps the recorder's address in the frame's param slot at creation and finds it there for later
// messages.
int32_t RecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        *hdr->param = *static_cast<const uintptr_t *>(msg);
        return 0;
    }
    // The slot may be missing or still empty, in which case nothing is recorded.
    auto *recorder = reinterpret_cast<FrameTestRecorder *>(hdr->param ? *hdr->param : 0);
    // Ids below FRAME_MSG_UPDATE are not recorded, which keeps creation and similar traffic out of
    // the notices.
    if (recorder && hdr->msgId >= FRAME_MSG_UPDATE) {
        FrameTestNotice notice{hdr->msgId, {}};
        if (msg) {
            const auto *bytes = static_cast<const uint8_t *>(msg);
            // The message does not tell its length here, so a sender's payload must hold at least
            // payloadBytes bytes.
            notice.bytes.assign(bytes, bytes + recorder->payloadBytes);
        }
        recorder->notices.push_back(std::move(notice));
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

// Borrows a root that already exists and remembers whether it made one itself, so the destructor
// leaves a borrowed root alone. The frame holds this object's address, which is why copying is
// disabled.
FrameTestRecorder::FrameTestRecorder(std::initializer_list<uint32_t> msgIds, size_t bytes) : payloadBytes(bytes) {
    if (!FrameRootGet()) {
        FrameCreateRoot();
        m_ownsRoot = true;
    }
    frame = FrameCreate(0, 0, 0, RecorderProc, reinterpret_cast<uintptr_t>(this), nullptr);
    for (uint32_t msgId : msgIds)
        FrameRegisterMsg(frame, msgId);
}

FrameTestRecorder::~FrameTestRecorder() {
    // The frame goes before the root, while the recorder it points to is still alive.
    FrameDestroy(frame);
    if (m_ownsRoot) {
        FrameDestroyRoot();
        FrameIdFlush();
    }
}

std::vector<uint32_t> FrameTestRecorder::Ids() const {
    std::vector<uint32_t> ids;
    for (const FrameTestNotice &notice : notices)
        ids.push_back(notice.msgId);
    return ids;
}

// Finds the text's rectangle in the texture through its vertices, reads the whole top level back
// as ARGB and scans that rectangle row by row. It looks at the first submodel, the first texture
// layer and one rectangle, so further glyph rectangles are not searched.
uint32_t FrameTestTextColor(HGrModel model) {
    CIGrModel *m = IGrModelFromHandle(model);
    uint32_t count, fvf;
    const void *data;
    GrGeosetGetVertexData(uint32_t(m->m_submodel[0].geosetId), &count, &data, &fvf);
    const float *v = static_cast<const float *>(data);
    GrMaterialDrawInfo info;
    GrMaterialGetDrawInfo(m->m_submodel[0].material, &info);
    uint32_t layers;
    const uint32_t *ids;
    GrTextureSetGetLayers(info.textureSetId, &layers, &ids);
    uint32_t dims[2], levels, flags;
    DdiTextureGetInfo(ids[0], dims, &levels, &flags);
    std::vector<uint32_t> texels(size_t(dims[0]) * dims[1]);
    DdiTextureBlt(ids[0], texels.data(), GR_FORMAT_ARGB8888, dims[0] * 4, 0);
    // Vertex 0 holds the rectangle's top-left (u, v), vertex 3 its bottom-right.
    const uint32_t x0 = uint32_t(v[3] * float(dims[0])), y0 = uint32_t(v[4] * float(dims[1]));
    // Each vertex takes five floats with u and v at 3 and 4, so vertex 3 starts at float 15. On a
    // sheet 256 texels wide, u = 0.25 becomes column 64.
    const uint32_t x1 = uint32_t(v[15 + 3] * float(dims[0])), y1 = uint32_t(v[15 + 4] * float(dims[1]));
    // Skips texels with partial alpha, such as soft glyph edges. An empty rectangle falls through
    // to 0.
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            if ((texels[y * dims[0] + x] >> 24) == 0xFF)
                return texels[y * dims[0] + x] & 0xFFFFFF;
    return 0;
}

// Converts down to four bits a channel and back, so the expected colour carries the same loss as a
// texel read from the sheet.
uint32_t FrameTestSheetColor(uint32_t argb) {
    const uint32_t narrow = ImgFmtConvertColor(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, argb);
    return ImgFmtConvertColor(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, narrow) & 0xFFFFFF;
}

FrameRect FrameTestModelBounds(HGrModel model) {
    GrIdObject *geometry = IGrModelGetSubmodelGeometry(IGrModelFromHandle(model), 0);
    // Geometry rebuilt every frame (a dynaset) keeps only its bounds.
    if (geometry->m_type == DDI_ID_DYNASET) {
        GrBound b;
        GrDynasetGetGroupBounds(static_cast<const CIGrDynaset *>(geometry), &b);
        // Centre minus and plus the half extent: centre 50 with extent 20 gives 30 to 70.
        return {b.m_center.x - b.m_boxExtent.x, b.m_center.y - b.m_boxExtent.y, b.m_center.x + b.m_boxExtent.x,
                b.m_center.y + b.m_boxExtent.y};
    }
    uint32_t count = 0, fvf = 0;
    const void *data = nullptr;
    GrGeosetGetVertexData(IGrIdObjectGetId(geometry), &count, &data, &fvf);
    const auto *v = static_cast<const float *>(data);
    // The stride comes in bytes and is divided by 4 to step through floats.
    const uint32_t stride = GrGeosetGetStride(fvf) / 4;
    // Starts from the first vertex rather than zero, which would pull the origin into the bounds.
    // The geometry must therefore have at least one vertex.
    FrameRect r{v[0], v[1], v[0], v[1]};
    for (uint32_t i = 1; i < count; ++i) {
        r.x0 = std::min(r.x0, v[i * stride]);
        r.x1 = std::max(r.x1, v[i * stride]);
        r.y0 = std::min(r.y0, v[i * stride + 1]);
        r.y1 = std::max(r.y1, v[i * stride + 1]);
    }
    return r;
}

// The top byte of the first submodel's colour: 0x80FFFFFF gives 0x80.
uint32_t FrameTestModelAlpha(HGrModel model) {
    return IGrModelFromHandle(model)->m_submodel[0].color >> 24;
}

bool FrameTestModelVisible(HGrModel model) {
    return IGrModelFromHandle(model)->m_submodel[0].visible;
}

void FrameTestResetAll() {
    FrameLayoutReset();
    FrameIdReset();
    FrameMsgReset();
    FrameTimersReset();
    FrameStateReset();
    FrameRectReset();
    EvtFakeResetInput();
    FrameFontResetAll();
    FrameContentReset();
    FrCacheReset();
    FrameFlushArtCache();
    FrameFormReset();
    FrameMouseReset();
    FrameKeyReset();
    FrameTipReset();
    FrameCursorReset();
    FrameNonClientReset();
    // Hooks may capture a test's local variables, so they must not outlive the test.
    s_boxes.clear();
    for (FrameTestClass &c : s_classes)
        c = FrameTestClass();
    // Cleared last, so nothing logged during the resets is left for the next test.
    s_log.clear();
}

void FrameTest::SetUp() {
    // Also clears what a test without this fixture may have left behind.
    FrameTestResetAll();
    root = FrameCreateRoot();
}

void FrameTest::TearDown() {
    FrameDestroyRoot();
    // Flushed before the count below, which fails the test if a frame outlived the root.
    FrameIdFlush();
    EXPECT_EQ(FrameLiveCount(), 0u);
    FrameTestResetAll();
}
