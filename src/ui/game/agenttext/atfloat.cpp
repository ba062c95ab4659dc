/*
 * Runs the rising texts and keeps the linked list that they share with the model floaters. A
 * create message makes the object, attaches it to its frame and calls Create, which lays it out,
 * pushes it clear of the floaters in the list and then appends it. From then on each update
 * message moves it, until Update destroys the frame and the destructor takes the object off the
 * list. The list ends, the count and the side of the last push are shared by all floaters,
 * whichever class they have.
 */
#include "ui/game/agenttext/atfloat.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"

namespace {

constexpr uint32_t TEXT_STYLES = 0x184280;
constexpr uintptr_t TEXT_FONT_FLAGS = 16;
// A shift that keeps meeting floaters is given up after this many.
constexpr uint32_t SEPARATE_MAX_SHIFTS = 1024;

// The list does not own its members: they are linked through their own fields, and the destructor
// unlinks them, so no entry outlives its object.
AtFloat *s_head = nullptr;
AtFloat *s_tail = nullptr;
uint32_t s_count = 0;
bool s_left = false;

// The comparisons are strict, so rectangles that merely touch do not overlap, and one of zero
// width or height overlaps nothing. Separate relies on the first to stop once edges meet.
bool Overlap(const float a[4], const float b[4]) {
    return std::max(a[0], b[0]) < std::min(a[2], b[2]) && std::max(a[1], b[1]) < std::min(a[3], b[3]);
}

}  // namespace

AtFloat::AtFloat(FrameId frame) : AtBase(frame) {}

AtFloat::~AtFloat() {
    Unlink();
}

// Calling it twice is harmless, as m_linked guards against a second entry, which would corrupt the
// links and the count.
void AtFloat::Append() {
    if (m_linked)
        return;
    m_prev = s_tail;
    m_next = nullptr;
    if (s_tail)
        s_tail->m_next = this;
    else
        s_head = this;
    s_tail = this;
    m_linked = true;
    ++s_count;
}

void AtFloat::Unlink() {
    if (!m_linked)
        return;
    (m_prev ? m_prev->m_next : s_head) = m_next;
    (m_next ? m_next->m_prev : s_tail) = m_prev;
    m_prev = m_next = nullptr;
    m_linked = false;
    --s_count;
}

AtFloat *AtFloat::Head() {
    return s_head;
}

uint32_t AtFloatGetCount() {
    return s_count;
}

uint32_t AtFloatAlpha(uint32_t row, float p) {
    const AtFloatRise &r = AT_FLOAT_RISE[row & 1];
    float a = 255;
    if (p < r.fadeIn)
        a = p * 255 / r.fadeIn;
    else if (p > r.fadeOut)
        a = (1 - p) * 255 / (1 - r.fadeOut);
    return uint32_t(std::clamp(std::lround(a), 0l, 255l));
}

void AtFloat::Create(const void *record) {
    const auto *create = static_cast<const AtFloatCreate *>(record);
    m_offset[1] = AT_FLOAT_START_Y;
    m_scale = 1.0f;
    if (create) {
        m_agent = create->agent;
        m_kind = create->kind;
        m_color = create->color;
        // The selector is the reverse of the table index: 0 picks row 1, which takes 50 / 25 = 2
        // s, and other values pick row 0, which takes 50 / 40 = 1.25 s.
        m_row = create->rowSelector == 0 ? 1 : 0;
        const FrameId text = FrameCreate(m_frame, TEXT_STYLES, AT_FLOAT_CHILD_TEXT, CtlTextProc, 0, nullptr);
        if (text) {
            FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &m_color, nullptr);
            if (create->text && *create->text)
                CtlTextSetCodedText(text, create->text);
            FrameSendMsg(text, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(int32_t(TEXT_FONT_FLAGS)), nullptr);
            FrameSetTextStyle(text, int32_t(create->textStyle));
        }
    } else {
        LogMsgA(1, "Floater: rising text without its record");
    }
    m_flags |= AT_FLAG_ABOVE_HEAD;
    Layout();
    ApplyPosition();
    // Needs the rectangle that Layout has just set, and comes before Append, so the floater is
    // compared with the earlier ones.
    Separate(AT_FLOAT_GAP);
    Hide();
    FrameRegisterMsg(m_frame, FRAME_MSG_UPDATE);
    Append();
    FrameEnable(m_frame, 0);
}

// Half a second in row 0 moves the offset from -15 to 5: 20 of 50 units risen, progress 0.4, still
// fully opaque.
void AtFloat::Update(float seconds) {
    const AtFloatRise &rise = AT_FLOAT_RISE[m_row & 1];
    m_offset[1] += rise.speed * seconds;
    const float risen = m_offset[1] - AT_FLOAT_START_Y;
    if (rise.distance < risen) {
        FrameDestroy(m_frame);
        // The object went with its frame, so no member may be touched from here on.
        return;
    }
    m_color = (m_color & 0x00FFFFFF) | AtFloatAlpha(m_row, risen / rise.distance) << 24;
    if (const FrameId text = FrameGetChild(m_frame, AT_FLOAT_CHILD_TEXT))
        FrameSendMsg(text, CTLTEXT_MSG_SET_MODEL_COLOR, &m_color, nullptr);
    Layout();
    ApplyPosition();
}

void AtFloat::Measure(const FrameMsgMeasure *measure) {
    const FrameId text = FrameGetChild(m_frame, AT_FLOAT_CHILD_TEXT);
    const FrameSize s = text ? FrameGetPreferredSize(text, measure->maxWidth, measure->maxHeight) : FrameSize{0, 0};
    measure->size[0] = s.w;
    measure->size[1] = s.h;
}

void AtFloat::Separate(float gap) {
    // The side changes on each call, even when nothing has to move.
    s_left = !s_left;
    bool shifted = false;
    for (uint32_t shifts = 0; shifts < SEPARATE_MAX_SHIFTS; ++shifts) {
        const AtFloat *hit = nullptr;
        for (const AtFloat *g = s_head; g && !hit; g = g->m_next)
            if (g != this && Overlap(m_rect, g->m_rect))
                hit = g;
        if (!hit)
            break;
        // For two floaters with a common centre this brings the edges together on either side:
        // [375, 425] over [385, 415] gives 40, so [415, 465] or [335, 385]. After each shift the
        // search restarts at the head, because the new place may meet another floater.
        const float d = s_left ? -(m_rect[2] - hit->m_rect[0]) : m_rect[2] - hit->m_rect[0];
        m_offset[0] += d;
        m_rect[0] += d;
        m_rect[2] += d;
        m_position[0] += d;
        shifted = true;
    }
    // The gap goes into the offset alone; m_rect and m_position stay as the last shift left them.
    if (shifted)
        m_offset[0] += s_left ? -gap : gap;
}

int32_t AtFloatProcWith(const FrameMsgHdr *hdr, const void *msg, void *out, AtFloat *(*make)(FrameId)) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        AtFloat *f = make(hdr->frameId);
        // Attached before Create runs, so that messages reaching the frame meanwhile find the
        // object.
        AtBaseAttach(hdr, f);
        // The create parameter is itself the address of the record, hence the second level of
        // pointer; it may be null.
        f->Create(reinterpret_cast<const void *>(*static_cast<const uintptr_t *>(msg)));
        return AtBaseProc(hdr, msg, out);
    }
    case FRAME_MSG_DESTROY:
        if (!AtBaseFind(hdr))
            LogMsgA(1, "Floater: destroyed without its object");
        AtBaseDestroy(hdr);
        return AtBaseProc(hdr, msg, out);
    case FRAME_MSG_MEASURE:
        if (AtFloat *f = AtBaseGet<AtFloat>(hdr))
            f->Measure(static_cast<const FrameMsgMeasure *>(msg));
        return 0;
    case FRAME_MSG_UPDATE:
        if (AtFloat *f = AtBaseGet<AtFloat>(hdr))
            f->Update(static_cast<const FrameMsgUpdate *>(msg)->smoothed);
        return 0;
    default:
        return AtBaseProc(hdr, msg, out);
    }
}

void AtFloatInitialize() {
    ASSERTMSG(!AtFloat::Head(), "!Head()");
    s_left = false;
}

int32_t AtFloatProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return AtFloatProcWith(hdr, msg, out, [](FrameId frame) -> AtFloat * { return new AtFloat(frame); });
}
