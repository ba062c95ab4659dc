/*
 * Runs an agent's name tag as a frame with two text children, a name and an optional description.
 * AtNameProc creates the AtName object on the create message and routes later messages to it;
 * whatever it does not finish goes on to AtBaseProc. Create and Update turn a record into child
 * texts, a layer and bits in m_flags, and Paint reads those bits to choose the plate, panel and
 * status marker. Measure and the size message share one layout and have to change together.
 * Opacity follows the camera on each tick unless a preference switches that off.
 */
#include "ui/game/agenttext/atname.h"

#include <algorithm>

#include "agentview/avapi.h"
#include "agentview/avview.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "pref/prapi.h"
#include "ui/game/camera/gmcam.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t TEXT_CHILD_STYLE = 0x300;
constexpr uint32_t LAYOUT_ALWAYS = 0x10;
// Layers from this one up get the dark plate: -2 and 0 are dark, -3 is light.
constexpr int32_t DARK_LAYER_FROM = -2;
constexpr float WIDTH_LIMIT = 400;
constexpr float LINE_GAP = 5;
// Squared distances, which spare a square root: the fade starts at 1000 units and ends at 3000,
// since 1000000 + 8000000 is 3000 squared.
constexpr float FADE_NEAR2 = 1000000;
constexpr float FADE_RANGE2 = 8000000;
constexpr float FADE_FLOOR = 0.55f;
constexpr uint32_t LAYER_PLATE = 0x1;
constexpr uint32_t LAYER_STATUS = 0x20;
constexpr uint32_t STATUS_BIT = 0x80000000u;

bool HasAlpha(uint32_t argb) {
    return (argb >> 24) != 0;
}

bool NotEmpty(const char16_t *text) {
    return text && *text;
}

// A colour with zero alpha means that none was given, so the child keeps the colour it has. A null
// layout likewise leaves the font flags alone; the description is set that way.
void SetText(FrameId child, const char16_t *coded, uint32_t colour, uint32_t style, const uint32_t *layout) {
    FrameSendMsg(child, CTLTEXTML_MSG_SET_CODED_TEXT, AtCodedText(coded), nullptr);
    if (HasAlpha(colour))
        FrameSendMsg(child, CTLTEXTML_MSG_SET_COLOR, &colour, nullptr);
    if (layout)
        FrameSendMsg(child, CTLTEXTML_MSG_SET_FONT_FLAGS, FrameMsgFromValue(int32_t(*layout | LAYOUT_ALWAYS)), nullptr);
    FrameSetTextStyle(child, int32_t(style));
}

void SetFlag(AtBase *b, uint32_t flag, bool on) {
    b->m_flags = on ? b->m_flags | flag : b->m_flags & ~flag;
}

}  // namespace

// Linear in the squared distance, not in the distance. At 2000 units f is (4000000 - 1000000) /
// 8000000 = 0.375, and the opacity 0.625 * 0.45 + 0.55 = 0.83125. The clamp gives 1 up to 1000
// units and 0.55 from 3000 on.
float AtNameOpacityAt(float d2) {
    const float f = std::clamp((d2 - FADE_NEAR2) / FADE_RANGE2, 0.0f, 1.0f);
    return (1 - f) * (1 - FADE_FLOOR) + FADE_FLOOR;
}

void AtName::Create(const AvTagNotice &record) {
    m_agent = record.agentId;
    const FrameId name = FrameCreate(m_frame, TEXT_CHILD_STYLE, AT_NAME_CHILD_NAME, CtlTextMlProc, 0, nullptr);
    const FrameId desc = FrameCreate(m_frame, TEXT_CHILD_STYLE, AT_NAME_CHILD_DESC, CtlTextMlProc, 0, nullptr);
    FrameSetMouseFlags(name, 0, ~0u);
    FrameSetMouseFlags(desc, 0, ~0u);
    ASSERTMSG(record.text, "create.name");
    SetText(name, record.text, record.colour, record.extra, &record.hovered);
    const bool described = NotEmpty(record.tipText);
    if (described)
        SetText(desc, record.tipText, record.tipColour, record.tipExtra, nullptr);
    FrameShow(desc, described);
    FrameSetLayer(m_frame, record.style);
    SetFlag(this, AT_FLAG_PLATE_DARK, record.style >= DARK_LAYER_FROM);
    SetFlag(this, AT_FLAG_PLATE, record.strong != 0);
    SetFlag(this, AT_FLAG_STATUS, (AvCharGetStatus(m_agent) & STATUS_BIT) != 0);
    // A new tag starts hidden, whatever its record says.
    Hide();
    SetFlag(this, AT_FLAG_INTERACTIVE, record.strongAgain != 0);
    if (PrefGetFlag(AT_NAME_PREF_NO_FADE)) {
        FrameSetOpacity(m_frame, 1);
    } else {
        // Ticks are only registered while fading is wanted. The direct call gives the tag its
        // right opacity before the first tick comes.
        FrameRegisterMsg(m_frame, FRAME_MSG_TICK);
        FadeByDistance();
    }
    FrameRegisterMsg(m_frame, AT_NAME_MSG_UPDATE);
    // Needed in both cases, so that a later change of the preference can start or stop the ticks.
    FrameRegisterMsg(m_frame, UI_MSG_PREF_FLAG);
}

// Refills an existing tag and leaves the agent, the status bit and the fade as they are. A missing
// description only hides its child, whose old text stays in place unseen.
void AtName::Update(const AvTagNotice &record) {
    const FrameId name = FrameGetChild(m_frame, AT_NAME_CHILD_NAME);
    const FrameId desc = FrameGetChild(m_frame, AT_NAME_CHILD_DESC);
    ASSERTMSG(name, "name");
    ASSERTMSG(desc, "description");
    ASSERTMSG(record.text, "msg.name");
    SetText(name, record.text, record.colour, record.extra, &record.hovered);
    const bool described = NotEmpty(record.tipText);
    if (described)
        SetText(desc, record.tipText, record.tipColour, record.tipExtra, nullptr);
    FrameShow(desc, described);
    FrameSetLayer(m_frame, record.style);
    SetFlag(this, AT_FLAG_PLATE_DARK, record.style >= DARK_LAYER_FROM);
    SetFlag(this, AT_FLAG_PLATE, record.strong != 0);
    SetFlag(this, AT_FLAG_INTERACTIVE, record.strongAgain != 0);
    // The plate bits may have changed, so the plate layer is always redrawn; the status layer only
    // when there is a marker on it.
    FrameInvalidateLayers(m_frame, (m_flags & AT_FLAG_STATUS) ? LAYER_PLATE | LAYER_STATUS : LAYER_PLATE);
}

// The limit of 400 applies to the texts, before 2 is added to the width. The gap counts only with
// a description: heights 14 and 12 give 14 + 12 + 5 + 1 = 32, a name alone 15.
void AtName::Measure(float maxW, float maxH, float *out) const {
    const float limit = std::min(maxW, WIDTH_LIMIT);
    const FrameId name = FrameGetChild(m_frame, AT_NAME_CHILD_NAME);
    const FrameId desc = FrameGetChild(m_frame, AT_NAME_CHILD_DESC);
    if (!name || !desc) {
        // Logs which child is still there before the assertions report the missing one.
        LogMsgA(2, "AtName with no name or desc; child codes:");
        for (FrameId c : {name, desc})
            if (c)
                LogMsgA(2, "%u", unsigned(FrameGetChildCode(c)));
        ASSERTMSG(name, "name");
        ASSERTMSG(desc, "desc");
    }
    const FrameSize n = FrameGetPreferredSize(name, limit, maxH);
    const FrameSize d = FrameIsShown(desc) ? FrameGetPreferredSize(desc, limit, maxH) : FrameSize{0, 0};
    out[0] = std::max(n.w, d.w) + 2;
    out[1] = n.h + d.h + (d.h != 0 ? LINE_GAP : 0) + 1;
}

void AtName::FadeByDistance() const {
    float eye[3], target[3], fov;
    GmCamGetView(eye, target, &fov);
    // An agent that does not exist is taken to be at the origin.
    float p[3] = {};
    if (AvAgentExists(m_agent))
        AvGetPosition(p, m_agent);
    const float dx = eye[0] - p[0], dy = eye[1] - p[1], dz = eye[2] - p[2];
    FrameSetOpacity(m_frame, AtNameOpacityAt(dx * dx + dy * dy + dz * dz));
}

void AtName::Paint(const FrameMsgPaint &paint) const {
    const FrameRect &r = paint.frame;
    // The marker does not depend on the plate, so it is drawn before the early return below.
    if ((paint.layers & LAYER_STATUS) && (m_flags & AT_FLAG_STATUS)) {
        // A square for any tag height: with a height h both sides come to h + 10, so the 32 x 32
        // art keeps its proportions.
        const FrameRect marker{r.x1 - 2, r.y0 - 3, r.x1 + (r.y1 - r.y0) + 8, r.y1 + 7};
        char16_t path[3];
        FrameContentAddArt(m_frame, &marker, UiArtPath(AT_NAME_ART_STATUS, path), {32, 32}, {0, 0}, {32, 32}, 0, 0,
                           5, nullptr);
    }
    if (!(m_flags & AT_FLAG_PLATE) || !(paint.layers & LAYER_PLATE))
        return;
    const FrameId desc = FrameGetChild(m_frame, AT_NAME_CHILD_DESC);
    // Without a visible description the shared plate is enough; a described tag gets a panel that
    // reaches 7 units past the sides and 9 past the top and bottom.
    if (!desc || !FrameIsShown(desc)) {
        AtBasePaintPlate(m_frame, m_flags, paint.width, paint.height);
        return;
    }
    const FrameRect panel{r.x0 - 7, r.y0 - 9, r.x1 + 7, r.y1 + 9};
    char16_t path[3];
    FrameContentAddNineGridThirds(m_frame, &panel, UiArtPath(AT_NAME_ART_PANEL, path), {32, 32}, 0, 0, 0, nullptr);
}

// The first switch deals with the messages that make and end the object, the second with those
// that need it. Messages that come while there is no object get the default handling.
int32_t AtNameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    AtName *tag = AtBaseGet<AtName>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The message points at a word that holds the record's address, not at the record itself.
        const auto *record = reinterpret_cast<const AvTagNotice *>(*static_cast<const uintptr_t *>(msg));
        tag = new AtName(id);
        AtBaseAttach(hdr, tag);
        ASSERTMSG(record, "msg.createParam");
        tag->Create(*record);
        break;
    }
    case FRAME_MSG_DESTROY:
        AtBaseDestroy(hdr);
        return FrameDefProc(hdr, msg, out);
    default:
        break;
    }
    if (!tag)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        tag->Paint(*static_cast<const FrameMsgPaint *>(msg));
        return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->notifyCode == 3)
            ASSERTMSG(FrameIsDestroying(id), "FrameIsDestroying(hdr.frameId)");
        break;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        const FrameId name = FrameGetChild(id, AT_NAME_CHILD_NAME);
        const FrameId desc = FrameGetChild(id, AT_NAME_CHILD_DESC);
        // The name sits at the top and the description fills what is left below. With a height of
        // 32 and a name 14 high, the name starts at y = 17 and the description gets 32 - 14 - 1 -
        // 5 = 12 from y = 1.
        const FrameSize n = FrameGetPreferredSize(name, std::min(size->width - 2, WIDTH_LIMIT), size->height - 1);
        FrameSetRect(name, {1, size->height - n.h - 1}, {n.w, n.h});
        if (desc && FrameIsShown(desc))
            FrameSetRect(desc, {1, 1}, {size->width - 2, size->height - n.h - 1 - LINE_GAP});
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        tag->Measure(m->maxWidth, m->maxHeight, m->size);
        return 1;
    }
    case FRAME_MSG_TICK:
        tag->FadeByDistance();
        return 1;
    case AT_NAME_MSG_STATUS: {
        const auto *words = static_cast<const uint32_t *>(msg);
        // The status has to be addressed to this tag's own agent; another id is a caller's error
        // and not a message to ignore.
        ASSERTMSG(words[0] == tag->m_agent, "msg.agentId == m_agent");
        SetFlag(tag, AT_FLAG_STATUS, (words[1] & STATUS_BIT) != 0);
        FrameInvalidateLayers(id, LAYER_STATUS);
        return 1;
    }
    case AT_NAME_MSG_UPDATE:
        tag->Update(*static_cast<const AvTagNotice *>(msg));
        return 1;
    case UI_MSG_PREF_FLAG: {
        const auto *pref = static_cast<const uint32_t *>(msg);
        if (pref[0] != AT_NAME_PREF_NO_FADE)
            break;
        // The stored preference decides, not the value in the message, so it must be set before
        // the message is sent.
        if (PrefGetFlag(AT_NAME_PREF_NO_FADE)) {
            FrameUnregisterMsg(id, FRAME_MSG_TICK);
            FrameSetOpacity(id, 1);
        } else {
            FrameRegisterMsg(id, FRAME_MSG_TICK);
            tag->FadeByDistance();
        }
        return 1;
    }
    default:
        break;
    }
    return AtBaseProc(hdr, msg, out);
}
