/*
 * Keeps a floater frame over its agent and gives all floaters their common behaviour. The object
 * hangs in the frame's instance word from AtBaseAttach to AtBaseDestroy, and AtBaseProc looks it
 * up for each message. Layout projects the agent's anchor and computes a rectangle and a position
 * without moving the frame; ApplyPosition moves it afterwards, which leaves room for the stacking
 * pass to raise the result in between. The two plate materials are shared by all floaters and
 * exist between AtBaseInitialize and AtBaseShutdown.
 */
#include "ui/game/agenttext/atbase.h"

#include <string>

#include "agentview/avapi.h"
#include "base/rtl/rtllog.h"
#include "base/os/exe/errdump/ederror.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtrans.h"
#include "engine/text/textapi.h"
#include "ui/game/agenttext/atavoid.h"
#include "ui/game/agenttext/atparty.h"

namespace {

constexpr uint32_t PLATE_COLOURS[2] = {0x40000000, 0x80000000};
constexpr uint32_t PLATE_MATERIAL_FLAGS = 0x3E0;
constexpr float HEAD_CLEARANCE = 12.0f;
constexpr float FEET_DROP = 2.0f;
// Added once to the width and once to the height, so the centred rectangle stands out 1.5 on each
// side of the content.
constexpr float MEASURE_MARGIN = 3.0f;
constexpr float HIT_MARGIN = 10.0f;
constexpr int32_t CHILD_CONTENT = 0;
constexpr int32_t CHILD_SECOND = 1;
constexpr uint32_t TEXT_LITERAL = 8;  // "%str1%"

// Indexed by AT_FLAG_PLATE_DARK: 0 for the normal plate, 1 for the darker. Null outside the
// initialized span, when no plate is drawn.
HGrMaterial s_backgroundMaterial[2];

}  // namespace

AtBase::AtBase(FrameId frame) : m_frame(frame) {}

AtBase::~AtBase() = default;

// On a false answer m_anchor keeps its last on-screen value, so callers must not place anything
// from it.
bool AtBase::ProjectAnchor() {
    if (!AvAgentExists(m_agent)) {
        // Hide and Show are called just when the state changes, so a floater that stays hidden or
        // visible causes no FrameShow call each pass.
        if (!(m_flags & AT_FLAG_HIDDEN))
            Hide();
        return false;
    }
    float p[1][3];
    AvGetPosition(p[0], m_agent);
    // With a height of 80 the anchor lies 92 above the agent's position for the head, or 0.75 * 80
    // + 12 = 72 for the chest. The head flag wins if both are set.
    const float h = AvGetHeight(m_agent);
    // World z grows downward.
    if (m_flags & AT_FLAG_ABOVE_HEAD)
        p[0][2] -= h + HEAD_CLEARANCE;
    else if (m_flags & AT_FLAG_CHEST)
        p[0][2] -= 0.75f * h + HEAD_CLEARANCE;
    else
        p[0][2] += FEET_DROP;
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, p);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, p);
    bool onScreen = false;
    float nx = 0, ny = 0;
    // The divide needs a depth above zero. A point at or behind the eye would divide by zero or
    // come out mirrored, so it counts as off screen.
    if (p[0][2] >= 0 && p[0][2] != 0) {
        nx = p[0][0] / p[0][2];
        ny = p[0][1] / p[0][2];
        onScreen = nx >= -1 && nx <= 1 && ny >= -1 && ny <= 1;
    }
    if (!onScreen) {
        if (!(m_flags & AT_FLAG_HIDDEN))
            Hide();
        return false;
    }
    if (m_flags & AT_FLAG_HIDDEN)
        Show();
    const FramePoint a = FrameNormalizedToClient(FrameGetParent(m_frame), {nx, ny});
    m_anchor[0] = a.x;
    m_anchor[1] = a.y;
    return true;
}

namespace {

// Centres a w x h rectangle on anchor + offset and keeps it inside the
// view's width; there is no vertical clamp.
void Place(AtBase *b, float w, float h) {
    const float cx = b->m_anchor[0] + b->m_offset[0], cy = b->m_anchor[1] + b->m_offset[1];
    b->m_rect[0] = cx - w / 2;
    b->m_rect[2] = cx + w / 2;
    b->m_rect[1] = cy - h / 2;
    b->m_rect[3] = cy + h / 2;
    float viewW, viewH;
    AtGetViewSize(b->m_frame, &viewW, &viewH);
    float shift = 0;
    // One shift is applied to both edges, so the width is kept. In a view 800 wide, a rectangle of
    // 750..810 has its right edge brought to 799 by a shift of -11 and becomes 739..799.
    if (b->m_rect[2] > viewW - 1)
        shift = viewW - 1 - b->m_rect[2];
    else if (b->m_rect[0] < 1)
        shift = 1 - b->m_rect[0];
    b->m_rect[0] += shift;
    b->m_rect[2] += shift;
    b->m_position[0] = b->m_rect[0];
    b->m_position[1] = b->m_rect[1];
}

}  // namespace

namespace {

// The frame system lays a floater and its children out at their preferred
// sizes; once it has, those sizes stand for the measurements, as measuring
// every floater's text every frame costs more than the pass may.
FrameSize Measured(FrameId frame) {
    // A frame that has not been laid out yet has an empty rectangle, and its preferred size is
    // measured instead.
    const FrameRect r = FrameGetFrameRect(frame);
    if (r.x1 > r.x0 && r.y1 > r.y0)
        return {r.x1 - r.x0, r.y1 - r.y0};
    return FrameGetPreferredSize(frame, 0, 0);
}

}  // namespace

// When the projection fails, the rectangle and position of the last visible pass remain.
// Otherwise, content of 57 x 17 gives a 60 x 20 rectangle, and if the whole frame is 27 high, its
// position goes 10 below the rectangle's bottom while the rectangle itself, used for stacking,
// stays.
void AtBase::Layout() {
    if (!ProjectAnchor())
        return;
    const FrameId child = FrameGetChild(m_frame, CHILD_CONTENT);
    const FrameSize s = Measured(child ? child : m_frame);
    Place(this, s.w + MEASURE_MARGIN, s.h + MEASURE_MARGIN);
    // Child 0 sits in the rectangle; the rest of the frame hangs below it.
    if (child)
        m_position[1] -= Measured(m_frame).h - s.h;
}

void AtBase::SetRect(float w, float h) {
    if (ProjectAnchor())
        Place(this, w, h);
}

void AtBase::ApplyPosition() {
    // An unmoved floater is not queued for layout again.
    FramePosition now;
    FrameGetPosition(m_frame, &now);
    // The anchor flags are compared too, as equal numbers under another anchoring would mean
    // another place. A NaN position equals nothing, so such a floater is moved on every pass.
    if (now.flags == (FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM) && now.x0 == m_position[0] && now.y0 == m_position[1])
        return;
    FrameMoveTo(m_frame, {m_position[0], m_position[1]});
}

void AtBase::Hide() {
    // The flag and the frame's visibility change together; the stacking pass goes by the flag.
    m_flags |= AT_FLAG_HIDDEN;
    FrameShow(m_frame, 0);
}

void AtBase::Show() {
    m_flags &= ~AT_FLAG_HIDDEN;
    FrameShow(m_frame, 1);
}

void AtBaseAttach(const FrameMsgHdr *hdr, AtBase *obj) {
    // The word must still be empty, because an object already in it would be overwritten and never
    // deleted.
    ASSERTMSG(!*hdr->param, "!obj");
    *hdr->param = reinterpret_cast<uintptr_t>(obj);
}

AtBase *AtBaseFind(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<AtBase *>(*hdr->param) : nullptr;
}

void AtBaseDestroy(const FrameMsgHdr *hdr) {
    if (AtBase *obj = AtBaseFind(hdr)) {
        *hdr->param = 0;
        // The word is cleared first, so a message that reaches the frame during the delete finds
        // no object.
        delete obj;
    }
}

void AtBasePaintPlate(FrameId frame, uint32_t flags, float width, float height) {
    const HGrMaterial material = s_backgroundMaterial[(flags & AT_FLAG_PLATE_DARK) ? 1 : 0];
    if (!material)
        return;
    const FrameRect rect{0, 0, width, height};
    FrameContentAddMaterial(frame, &rect, material, {1, 1}, {0, 0}, 0, nullptr);
}

int32_t AtBaseProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // There is no object before attach and after destroy; such messages get the default handling.
    AtBase *b = AtBaseFind(hdr);
    if (!b)
        return FrameDefProc(hdr, msg, out);
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if ((b->m_flags & AT_FLAG_PLATE) && (paint->layers & 1))
            AtBasePaintPlate(id, b->m_flags, paint->width, paint->height);
        break;
    }
    case FRAME_MSG_CLIENT_HIT_TEST: {
        const auto *hit = static_cast<const FrameMsgHitTest *>(msg);
        if (!hit->result)
            break;
        int32_t result = 0;
        if (b->m_flags & AT_FLAG_INTERACTIVE) {
            const FrameId second = FrameGetChild(id, CHILD_SECOND);
            // Without a visible second child the whole frame can be hit.
            if (!second || !FrameIsShown(second)) {
                result = 1;
            } else {
                const FrameId first = FrameGetChild(id, CHILD_CONTENT);
                const FrameSize s = first ? FrameGetPreferredSize(first, 0, 0) : FrameSize{0, 0};
                // The content sits at the top and y grows upward. In a frame 60 high with content
                // of 57 x 17, hits count above y = 60 - 27 = 33 and left of x = 67, so the area
                // below, beside the second child, lets the pointer through.
                result = hit->y > hit->h - (s.h + HIT_MARGIN) && hit->x < s.w + HIT_MARGIN;
            }
        }
        *hit->result = result;
        // Returning here keeps the default procedure from replacing the answer.
        return 1;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        if ((b->m_flags & AT_FLAG_INTERACTIVE) && AvAgentExists(b->m_agent) && mouse->over && mouse->button == 0) {
            // The flags are 2 for a plain click and 3 when the mouse message has its flag set.
            const uint32_t select[2] = {AT_SELECT_CLICK | (mouse->flag ? AT_SELECT_DBL_CLICK : 0u), b->m_agent};
            FrameBroadcastMsg(AT_MSG_SELECT, select, nullptr);
        }
        break;
    }
    case FRAME_MSG_MOUSE_OVER:
        if ((b->m_flags & AT_FLAG_INTERACTIVE) && AvAgentExists(b->m_agent)) {
            const uint32_t agent = FrameMsgValue(msg) ? b->m_agent : 0;
            FrameBroadcastMsg(AT_MSG_HOVER, &agent, nullptr);
        }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

void AtBaseInitialize() {
    ASSERTMSG(!s_backgroundMaterial[0], "!s_backgroundMaterial[0]");
    ASSERTMSG(!s_backgroundMaterial[1], "!s_backgroundMaterial[1]");
    for (uint32_t i = 0; i < 2; ++i)
        s_backgroundMaterial[i] = GrMaterialCreateSolid(&PLATE_COLOURS[i], PLATE_MATERIAL_FLAGS, 0);
}

void AtBaseShutdown() {
    ASSERTMSG(s_backgroundMaterial[0], "s_backgroundMaterial[0]");
    ASSERTMSG(s_backgroundMaterial[1], "s_backgroundMaterial[1]");
    for (HGrMaterial &material : s_backgroundMaterial) {
        GrMaterialClose(material);
        // Nulled so that the assertions in AtBaseInitialize hold when the view comes up again, and
        // so that a late paint draws no plate.
        material = nullptr;
    }
}

void AtInitialize() {
    AtBaseInitialize();
    // Asserts that no floater is alive, so this has to run before the first one is created.
    AtAvoidInitialize();
    AtFloatInitialize();
    AtModelNumberInitialize();
    AtModelFloatInitialize();
    AtPartyIconsCreate();
}

void AtShutdown() {
    AtBaseShutdown();
    // Floaters still alive here have already lost their plate materials, which AtBasePaintPlate
    // tolerates. They must be gone before AtAvoidInitialize can run again.
    AtAvoidDestroyAll();
    AtModelNumberShutdown();
    AtPartyIconsRelease();
}

const char16_t *AtCodedText(const char16_t *text) {
    if (!text)
        text = u"";
    // A coded text starts with a string id's digit word. The server's may
    // only look like one: decoding it would stop the client, so it is refused.
    if ((text[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE) {
        if (TextValidateCoded(text))
            return text;
        LOG_THROTTLED_A(2, "Floater text refused: a coded string that does not decode");
        // Refused text goes on as an empty literal, and being empty it is not logged a second time
        // below.
        text = u"";
    }
    if (*text)
        LOG_THROTTLED_A(2, "Floater text is not coded; shown as it stands");
    // Cleaning edits the text in place, so it works on a copy. It may also move the terminator
    // forward, and the resize brings the string's length back in line with it.
    std::u16string literal(text);
    TextCleanLiteral(literal.data());
    literal.resize(std::char_traits<char16_t>::length(literal.c_str()));
    return TextEncode(TEXT_LITERAL, TEXT_PARAM_STR1, literal.c_str(), TEXT_PARAM_NONE);
}

void AtGetViewSize(FrameId floater, float *w, float *h) {
    // The parent's client units are those of m_anchor and m_rect, so Place can compare them
    // directly.
    const FrameRect client = FrameGetClientRect(FrameGetParent(floater));
    *w = client.x1 - client.x0;
    *h = client.y1 - client.y0;
}
