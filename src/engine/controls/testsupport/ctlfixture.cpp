/*
 * Sets up a text context, one font, one text style and an 800 by 600 parent frame, then lets tests
 * create controls under that parent, send them messages and read back what they drew or reported.
 * Notifications reach a hook on test class 0, which stores them in notices until one of the Take
 * calls clears the list. Text drawing is found by comparison: TakeTextDraws holds the current text
 * models of the frame tree against the file-wide s_textSeen and then replaces it. Call Update
 * before reading models, since it runs the layout and content passes.
 */
#include "engine/controls/testsupport/ctlfixture.h"

#include "base/os/exe/exefileq.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frkey.h"
#include "engine/text/textapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {
// The text models each frame showed at the last look.
std::map<FrameId, std::vector<HGrModel>> s_textSeen;

void CollectTextDraws(FrameId frameId, std::map<FrameId, std::vector<HGrModel>> *now,
                      std::vector<std::string> *draws) {
    const HGrModel *models = nullptr;
    const uint32_t count = FrameContentGetModels(frameId, CTL_LAYER_TEXT, &models);
    std::vector<HGrModel> &mine = (*now)[frameId];
    mine.assign(models, models + count);
    const std::vector<HGrModel> &before = s_textSeen[frameId];
    for (HGrModel m : mine) {
        // Models are told apart by handle, so a text rebuilt under a new handle is reported even
        // if it looks the same, while one that was kept is not reported again.
        if (std::find(before.begin(), before.end(), m) == before.end()) {
            char line[32];
            std::snprintf(line, sizeof(line), "%u,%06x", frameId, FrameTestTextColor(m));
            draws->push_back(line);
        }
    }
    for (FrameId c = FrameGetRelation(frameId, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelation(frameId, FRAME_RELATION_NEXT_CHILD, c))
        CollectTextDraws(c, now, draws);
}

}  // namespace

std::u16string CtlTestReadText(FrameId frameId, void (*get)(FrameId, TArray<char16_t> *)) {
    TArray<char16_t> out;
    get(frameId, &out);
    // The copy stops at the first zero unit, so the getter has to leave a terminated text, and it
    // is made before the array is freed.
    std::u16string s(out.Ptr());
    out.Free();
    return s;
}

std::string CtlTestNarrow(const char16_t *text) {
    std::string s;
    for (; text && *text; ++text)
        s += char(*text);
    return s;
}

void CtlTest::SetUp() {
    FrameTest::SetUp();
    text = std::make_unique<CTextTestContext>();
    // String files that never arrive: coded texts wait until a test
    // delivers their decoded text itself.
    static const char16_t *const s_paths[1] = {u"/nonexistent/ks-control-strings"};
    TextSetDownloadFunc([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    TextSetFileIds(TEXT_LANGUAGE_KOREAN, 1, s_paths);
    TextSetLanguage(TEXT_LANGUAGE_KOREAN);
    FrameFontResetAll();
    FrameDefineFont(0, 0, 0, 0, {18, 21}, 0, nullptr, nullptr);
    FrameDefineTextStyle(0, 0, 0, 0xFF80C0FF, u"Body");
    s_textSeen.clear();
    // Only notifications addressed to the parent with codes from FRAME_NOTIFY_EX up are kept; the
    // hook returns FRAME_TEST_PASS either way. It is installed before the parent is created.
    FrameTestGetClass(0).hook = [this](const FrameMsgHdr *hdr, const void *msg, void *) {
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && hdr->frameId == parent &&
            static_cast<const FrameMsgNotify *>(msg)->notifyCode >= FRAME_NOTIFY_EX) {
            const auto *n = static_cast<const FrameMsgNotify *>(msg);
            notices.push_back({n->childId, n->notifyCode, n->param1, n->param2});
        }
        return FRAME_TEST_PASS;
    };
    parent = FrameCreate(root, 0, 0, g_frameTestProcs[0], 0, nullptr);
    FrameSetRect(parent, {0, 0}, {800, 600});
}

void CtlTest::TearDown() {
    if (FrameIsValid(parent))
        FrameDestroy(parent);
    ExeFileTaskDrain();
    // The hook captures this, so it has to go before the fixture does; the parent was destroyed
    // first, with the hook still in place.
    FrameTestGetClass(0).hook = nullptr;
    s_textSeen.clear();
    FrameFontResetAll();
    FrameTest::TearDown();
    text.reset();
}

FrameId CtlTest::Make(FrameProc proc, uint32_t styles, FrameRect rect, uintptr_t createParam, int32_t code,
                      FrameId in) {
    const FrameId f = FrameCreate(in ? in : parent, styles, code, proc, createParam, nullptr);
    // Rectangles are corners but the frame takes position and size: {10, 10, 210, 40} becomes 200
    // by 30 at (10, 10).
    FrameSetRect(f, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
    return f;
}

void CtlTest::Update() {
    FrameLayoutUpdate();
    FrameContentUpdate(0);
}

std::vector<int32_t> CtlTest::Codes() const {
    std::vector<int32_t> out;
    for (const CtlTestNotice &n : notices)
        out.push_back(n.code);
    return out;
}

std::vector<int32_t> CtlTest::TakeCodes() {
    std::vector<int32_t> out = Codes();
    // The same list feeds TakeNotices, so whichever is called first leaves nothing for the other.
    notices.clear();
    return out;
}

CtlTest::Notices CtlTest::TakeNotices() {
    Notices out;
    for (const CtlTestNotice &n : notices)
        out.emplace_back(n.code, n.param1);
    notices.clear();
    return out;
}

void CtlTest::Mouse(FrameId frameId, uint32_t msgId, uint32_t button, FramePoint at, FrameId over, uint32_t held,
                    uint32_t flag) {
    FrameMsgMouse m{button, flag, at.x, at.y, over, held, 0};
    Send(frameId, msgId, &m);
}

void CtlTest::Key(FrameId frameId, uint32_t msgId, uint32_t code, uint32_t modifiers) {
    FrameMsgKey k{code, 0, modifiers};
    Send(frameId, msgId, &k);
}

void CtlTest::SetMouseOver(FrameId frameId, bool over) {
    // The state bit changes first, so the control already has the new state when the message
    // arrives.
    FrameStateChange(FrameLookup(frameId), over ? FRAME_STATE_MOUSE_OVER : 0, over ? 0 : FRAME_STATE_MOUSE_OVER, 0);
    Send(frameId, FRAME_MSG_MOUSE_OVER, FrameMsgFromValue(over ? 1 : 0), nullptr);
}

std::vector<FrameRect> CtlTest::Quads(FrameId frameId, uint32_t layer) {
    const HGrModel *models = nullptr;
    const uint32_t count = FrameContentGetModels(frameId, layer, &models);
    std::vector<FrameRect> out;
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(FrameTestModelBounds(models[i]));
    return out;
}

std::vector<std::string> CtlTest::Keys(FrameId frameId) {
    std::vector<std::string> out;
    const TList<FrameKeyNode> &regs = FrameLookup(frameId)->key.registrations;
    for (const FrameKeyNode *n = regs.Head(); n; n = regs.Next(n)) {
        if (n->code == ~0u)
            continue;  // character input
        // The registered bit is masked out, so frame 5 with key 32 and no other flag reads
        // "5:32:0".
        out.push_back(std::to_string(frameId) + ":" + std::to_string(n->code) + ":" +
                      std::to_string(n->flags & ~FRAME_KEY_REGISTERED));
    }
    return out;
}

std::vector<std::string> CtlTest::TakeTextDraws() {
    std::vector<std::string> out;
    std::map<FrameId, std::vector<HGrModel>> now;
    if (FrameIsValid(parent))
        CollectTextDraws(parent, &now, &out);
    // Replacing the whole map also forgets frames that are gone; with the parent destroyed it ends
    // up empty.
    s_textSeen = std::move(now);
    return out;
}

std::string CtlTest::TextDraw(FrameId frameId, uint32_t argb) {
    char line[32];
    std::snprintf(line, sizeof(line), "%u,%06x", frameId, FrameTestSheetColor(argb));
    return line;
}

void CtlTest::Decoded(FrameId frameId, int32_t param, const char16_t *decoded) {
    FrameMsgText m{param, decoded};
    Send(frameId, FRAME_MSG_TEXT, &m);
}

FrameRect CtlTest::TexBounds(HGrModel model) {
    GrIdObject *geometry = IGrModelGetSubmodelGeometry(IGrModelFromHandle(model), 0);
    uint32_t count = 0, fvf = 0;
    const void *data = nullptr;
    GrGeosetGetVertexData(IGrIdObjectGetId(geometry), &count, &data, &fvf);
    const auto *v = static_cast<const float *>(data);
    // The stride comes in bytes and is turned into floats: 20 bytes is 5 floats, so vertex 2 has
    // its u at v[13] and its v at v[14]. Texture coordinates are read right after three position
    // floats, and at least one vertex is required to seed the rectangle.
    const uint32_t stride = GrGeosetGetStride(fvf) / 4;
    FrameRect r{v[3], v[4], v[3], v[4]};
    for (uint32_t i = 1; i < count; ++i) {
        r.x0 = std::min(r.x0, v[i * stride + 3]);
        r.x1 = std::max(r.x1, v[i * stride + 3]);
        r.y0 = std::min(r.y0, v[i * stride + 4]);
        r.y1 = std::max(r.y1, v[i * stride + 4]);
    }
    return r;
}

int32_t CtlTest::Send(FrameId frameId, uint32_t msgId, const void *msg, void *out) {
    return IFrameSend(FrameLookup(frameId), msgId, msg, out);
}
