/*
 * Builds the text of an attribute tooltip and runs the tip frame that shows it. Creation stores
 * the agent and attribute in a record held through the frame's param, and the text is built from
 * that record at once. Attribute messages for the same agent rebuild it, while the frame's style
 * bits choose which parts appear. The tip takes its size from the text control inside it.
 */
#include "ui/game/agents/gmtipcharattrib.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliattrib.h"
#include "const/constattrib.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictltip.h"

namespace {

constexpr uint32_t TEXT_STYLES = 0x280;

// One per tip frame, allocated on create and deleted on destroy.
struct TipRecord {
    FrameId frame;
    uint32_t agent;
    uint32_t attrib;
};

// Gives null when the frame has no record, so handlers must test the result.
TipRecord *Record(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<TipRecord *>(*hdr->param) : nullptr;
}

// Adds the gap only when something stands before it, so the first part of a tip never starts with
// blank lines.
void BlankLine(TArray<char16_t> *text) {
    if (text->Count()) {
        TextAppendIdTo(text, GM_TIP_CHAR_ATTRIB_TEXT_LINE);
        TextAppendIdTo(text, GM_TIP_CHAR_ATTRIB_TEXT_LINE);
    }
}

void GmTipCharAttribUpdate(FrameId frame, const TipRecord &r, uint32_t styles) {
    CtlTextMlSetCodedText(FrameGetChild(frame, GM_TIP_CHAR_ATTRIB_CHILD_TEXT),
                          GmTipCharAttribText(styles, r.agent, r.attrib));
}

}  // namespace

// The result may point into a buffer that the next call on the same thread clears and refills, so
// use or copy it before calling again.
const char16_t *GmTipCharAttribText(uint32_t styles, uint32_t agent, uint32_t attrib) {
    static thread_local TArray<char16_t> s_text;
    s_text.Clear();
    // Must come before the lookup below, whose result is dereferenced without a further check.
    if (attrib >= CHAR_ATTRIBS || !CharCliAttribHasState(agent))
        return TextEncodeId(0);
    const CharCliAttribEntry &e = *CharCliAttribGet(agent, attrib);
    const char16_t *name = TextEncodeId(ConstAttribGetNameId(attrib));
    // With none of the part styles set, the tip is just the name and the description.
    if (!(styles & GM_TIP_CHAR_ATTRIB_STYLES)) {
        TextAppendCodedTo(&s_text, name);
        TextAppendIdTo(&s_text, GM_TIP_CHAR_ATTRIB_TEXT_LINE);
        TextAppendIdTo(&s_text, ConstAttribGetDescId(attrib));
        return s_text.Ptr();
    }
    const uint32_t v = e.value;
    // A base of 9 with a value of 12 takes the wording that shows both numbers; 9 and 9 takes the
    // plain one.
    if (styles & GM_TIP_CHAR_ATTRIB_STYLE_RANK)
        TextAppendTo(&s_text, e.baseValue == v ? GM_TIP_CHAR_ATTRIB_TEXT_RANK : GM_TIP_CHAR_ATTRIB_TEXT_RANK_DIFF,
                     TEXT_PARAM_NUM1, e.baseValue, TEXT_PARAM_NUM1 + 1, v, TEXT_PARAM_CODED1, name, TEXT_PARAM_NONE);
    if (styles & GM_TIP_CHAR_ATTRIB_STYLE_REFUND) {
        BlankLine(&s_text);
        // Describes one step down: a base of 9 gives the numbers 9 and 8 along with the refund.
        TextAppendTo(&s_text, GM_TIP_CHAR_ATTRIB_TEXT_REFUND, TEXT_PARAM_NUM1, e.refund, TEXT_PARAM_NUM1 + 1,
                     e.baseValue, TEXT_PARAM_NUM1 + 2, e.baseValue - 1, TEXT_PARAM_CODED1, name, TEXT_PARAM_NONE);
        if (MissionCliGetMap() != MISSION_MAP_OUTPOST && !MissionCliHasGameFlag1())
            TextAppendIdTo(&s_text, GM_TIP_CHAR_ATTRIB_TEXT_OUTPOST);
    }
    if (styles & GM_TIP_CHAR_ATTRIB_STYLE_COST) {
        BlankLine(&s_text);
        const uint32_t points = CharCliAttribGetPointsAvail(agent);
        TextAppendTo(&s_text, GM_TIP_CHAR_ATTRIB_TEXT_COST, TEXT_PARAM_NUM1, e.cost, TEXT_PARAM_NUM1 + 1,
                     e.baseValue, TEXT_PARAM_NUM1 + 2, e.baseValue + 1, TEXT_PARAM_CODED1, name, TEXT_PARAM_NONE);
        // With a cost of 4 and 1 point available, the line reports 3 missing. The comparison also
        // keeps the unsigned subtraction from wrapping.
        if (points < e.cost)
            TextAppendTo(&s_text, GM_TIP_CHAR_ATTRIB_TEXT_MISSING, TEXT_PARAM_CODED1, name, TEXT_PARAM_NUM1,
                         e.cost - points, TEXT_PARAM_NONE);
    }
    return s_text.Count() ? s_text.Ptr() : TextEncodeId(0);
}

int32_t GmTipCharAttribProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiCtlTipProc;
        return 0;
    case FRAME_MSG_CREATE: {
        // The param must still be empty, or storing the new record would lose an older one.
        ASSERTMSG(hdr->param && !*hdr->param, "!*hdr.param");
        // The message points to a word that holds the address of the create data, hence the two
        // steps.
        const auto *create = reinterpret_cast<const GmTipCharAttribCreate *>(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(create, "data.createParam");
        ASSERTMSG(create->attrib < CHAR_ATTRIBS, "m_attrib < (unsigned)CHAR_ATTRIBS");
        // Copies both values, so the caller's create data is not needed afterwards.
        auto *r = new TipRecord{id, create->agent, create->attrib};
        *hdr->param = reinterpret_cast<uintptr_t>(r);
        const FrameId text = FrameCreate(id, TEXT_STYLES, GM_TIP_CHAR_ATTRIB_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        FrameSetMouseFlags(text, 0, ~0u);
        GmTipCharAttribUpdate(id, *r, hdr->styles);
        // The two cases at the end of the switch rely on these registrations to keep an open tip
        // current.
        FrameRegisterMsg(id, UI_MSG_ATTRIB_POINTS);
        FrameRegisterMsg(id, UI_MSG_ATTRIB_CHANGED);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (TipRecord *r = Record(hdr)) {
            delete r;
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        FrameRect m{0, 0, size->width, size->height};
        FrameMarginsPlace(FrameGetChild(id, GM_TIP_CHAR_ATTRIB_CHILD_TEXT), 0x20 | 0x40, &m, nullptr);
        break;
    }
    case FRAME_MSG_MEASURE: {
        // The default handling runs first, so that the size written below is the one that stands.
        const int32_t result = FrameDefProc(hdr, msg, out);
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // A maximum of 0 or less counts as no limit from the caller, and the tip's own maximum
        // applies.
        const float maxW = m->maxWidth > 0 ? std::min(m->maxWidth, GM_TIP_CHAR_ATTRIB_MAX_WIDTH)
                                           : GM_TIP_CHAR_ATTRIB_MAX_WIDTH;
        const FrameSize s = FrameGetPreferredSize(FrameGetChild(id, GM_TIP_CHAR_ATTRIB_CHILD_TEXT), maxW, 0);
        m->size[0] = s.w;
        m->size[1] = s.h;
        return result;
    }
    case UI_MSG_ATTRIB_POINTS:
    case UI_MSG_ATTRIB_CHANGED: {
        const TipRecord *r = Record(hdr);
        const auto *words = static_cast<const uint32_t *>(msg);
        // Both messages are read as starting with the agent id, so one test filters them both.
        if (!r || !words || words[0] != r->agent)
            return 0;
        // Only this message names an attribute. A change in points refreshes the tip whatever its
        // attribute, since the missing points may differ.
        if (hdr->msgId == UI_MSG_ATTRIB_CHANGED) {
            const auto *c = static_cast<const CharCliAttribChanged *>(msg);
            if (!c->entry || c->entry->id != r->attrib)
                return 0;
        }
        GmTipCharAttribUpdate(id, *r, hdr->styles);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
