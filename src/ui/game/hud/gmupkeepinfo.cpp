/*
 * Runs a tooltip frame on top of UiCtlTipProc. Creation reads a GmUpkeepInfoCreate record once and
 * turns it into three child text frames; nothing else is kept, so the texts do not follow later
 * changes. Size and measure messages walk the same LINES table with the same margins, which keeps
 * the measured size in step with the stacked layout.
 */
#include "ui/game/hud/gmupkeepinfo.h"

#include "agentview/avapi.h"
#include "agentview/avview.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "const/constids.h"
#include "const/constskill.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictltip.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t CLASS_FLAGS = 0x20;
constexpr uint32_t LINE_STYLES = 0x300;
constexpr int32_t LINE_TEXT_STYLE = 0;
// The lines stack from the top, each on its own row.
constexpr uint32_t LINE_MARGINS = P::TOP | P::LEFT | P::CONSUME_V;
constexpr int32_t LINES[] = {GM_UPKEEP_INFO_CHILD_SKILL, GM_UPKEEP_INFO_CHILD_TARGET, GM_UPKEEP_INFO_CHILD_CAPTION};

// A null text still yields a line: the child exists with its colour and style, but no text is set
// on it.
FrameId Line(FrameId tip, int32_t code, uint32_t argb, const char16_t *coded) {
    const FrameId line = FrameCreate(tip, LINE_STYLES, code, CtlTextProc, 0, nullptr);
    FrameSendMsg(line, CTLTEXT_MSG_SET_COLOR, &argb, nullptr);
    FrameSetTextStyle(line, LINE_TEXT_STYLE);
    if (coded)
        CtlTextSetCodedText(line, coded);
    return line;
}

// The skill's name; a skill outside the table (server data) shows no name.
const char16_t *SkillName(uint32_t skill) {
    if (skill >= SKILLS) {
        LogMsgA(2, "Upkeep tip: skill %u has no record", skill);
        return nullptr;
    }
    return TextEncodeId(ConstSkillGet(skill).nameId);
}

// The name is looked up only when the agent's view is a character. Another kind of agent, or a
// character whose name comes back null, gets text 704.
const char16_t *TargetName(uint32_t agent) {
    if (AvGetAgentDef(agent) == AV_VIEW_CHAR)
        if (const char16_t *name = CharCliAgentGetName(agent))
            return name;
    return TextEncodeId(GM_UPKEEP_INFO_TEXT_NO_NAME);
}

void Create(const FrameMsgHdr *hdr, const void *msg) {
    // The message holds the record's address as an integer, so it is read out first and then cast
    // to the record.
    const auto *create = reinterpret_cast<const GmUpkeepInfoCreate *>(*static_cast<const uintptr_t *>(msg));
    ASSERTMSG(create, "msg.createParam");
    const FrameId id = hdr->frameId;
    Line(id, GM_UPKEEP_INFO_CHILD_SKILL, GM_UPKEEP_INFO_SKILL_COLOR, SkillName(create->skillId));
    Line(id, GM_UPKEEP_INFO_CHILD_TARGET, GM_UPKEEP_INFO_TEXT_COLOR, TargetName(create->targetAgent));
    Line(id, GM_UPKEEP_INFO_CHILD_CAPTION, GM_UPKEEP_INFO_TEXT_COLOR, TextEncodeId(GM_UPKEEP_INFO_TEXT_CAPTION));
    FrameSetMouseFlags(id, 0, ~0u);
}

void Layout(FrameId id, const FrameMsgSize *size) {
    // The negated comparisons reject a NaN size as well as a negative one.
    if (!(size->width >= 0) || !(size->height >= 0))
        return;
    // Each placed line takes its height out of m, so the next one lands below it.
    FrameRect m{0, 0, size->width, size->height};
    for (int32_t code : LINES)
        if (const FrameId line = FrameGetChild(id, code))
            FrameMarginsPlace(line, LINE_MARGINS, &m, nullptr);
}

void Measure(FrameId id, const FrameMsgMeasure *measure) {
    FrameRect m{0, 0, measure->maxWidth, measure->maxHeight};
    FrameSize occupied{0, 0};
    for (int32_t code : LINES)
        if (const FrameId line = FrameGetChild(id, code))
            FrameMarginsMeasure(line, LINE_MARGINS, &m, &occupied, nullptr);
    measure->size[0] = occupied.w;
    measure->size[1] = occupied.h;
}

}  // namespace

int32_t GmUpkeepInfoProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = UiCtlTipProc;
        *base->baseFlags |= CLASS_FLAGS;
        return 0;
    }
    case FRAME_MSG_CREATE:
        Create(hdr, msg);
        break;
    case FRAME_MSG_SIZE:
        Layout(hdr->frameId, static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE: {
        // The base handler goes first because Measure writes the same size fields, and the lines'
        // extent has to be the value that remains.
        const int32_t result = FrameDefProc(hdr, msg, out);
        Measure(hdr->frameId, static_cast<const FrameMsgMeasure *>(msg));
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
