/*
 * Builds and lays out the marker for a party: a name label when the count is below 2, otherwise a
 * count text with an icon to its right. AtPartyProc makes the AtParty object on the create
 * message, and Create adds the child frames that the size and measure messages later look up by
 * child code. Markers with an icon share one image list, so AtPartyIconsCreate has to run before
 * the first of them is created.
 */
#include "ui/game/agenttext/atparty.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "char/cli/charcliplayer.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/game/agents/gmagentname.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t LABEL_STYLE = 0xA300;
constexpr uint32_t ICON_STYLE = 0x300;
constexpr uint32_t TEXT_STYLE = 0xA4000;
constexpr uint32_t LABEL_LAYOUT = 0x10;
constexpr uint32_t COUNT_FONT_FLAGS = 16;
constexpr uint32_t TEXT_COUNT = 4;
constexpr float ICON_SIDE = 16;

HFrameImageList s_iconList;

// A marker has either the count text or the name label, never both, so the layout code can treat
// whichever exists as the one text child. The result is 0 when neither exists.
FrameId Text(FrameId frame) {
    const FrameId text = FrameGetChild(frame, AT_PARTY_CHILD_TEXT);
    return text ? text : FrameGetChild(frame, AT_PARTY_CHILD_LABEL);
}

}  // namespace

void AtPartyIconsCreate() {
    // A second call without a release in between would overwrite the only handle to the first
    // list.
    ASSERTMSG(!s_iconList, "!s_iconList");
    char16_t path[3];
    s_iconList = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, {16, 16}, {16, 16},
                                      UiArtPath(AT_PARTY_ART_ICON, path), 1);
}

void AtPartyIconsRelease() {
    if (s_iconList)
        FrameImageListClose(s_iconList);
    // Clearing the handle lets AtPartyIconsCreate pass its assertion again and makes a repeated
    // release do nothing.
    s_iconList = nullptr;
}

void AtParty::Create(const AtPartyCreate &record) {
    m_agent = CharCliPlayerGetAgent(record.player);
    // A count of 0 takes the label branch too.
    if (record.count < 2) {
        const FrameId label = FrameCreate(m_frame, LABEL_STYLE, AT_PARTY_CHILD_LABEL, GmAgentNameLabelProc, 0, nullptr);
        FrameSendMsg(label, GM_AGENT_NAME_MSG_SET_PLAYER, FrameMsgFromValue(int32_t(record.player)), nullptr);
        // The colour goes by address, while the player and layout values travel inside the message
        // pointer itself.
        FrameSendMsg(label, GM_AGENT_NAME_MSG_SET_COLOR, &record.colour, nullptr);
        FrameSendMsg(label, GM_AGENT_NAME_MSG_SET_LAYOUT, FrameMsgFromValue(int32_t(LABEL_LAYOUT)), nullptr);
    } else {
        const FrameId icon = FrameCreate(m_frame, ICON_STYLE, AT_PARTY_CHILD_ICON, CtlImageListProc, 0, nullptr);
        CtlImageListSetImage(icon, s_iconList, 0);
        const FrameId text = FrameCreate(m_frame, TEXT_STYLE, AT_PARTY_CHILD_TEXT, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(text, TextEncode(TEXT_COUNT, TEXT_PARAM_NUM1, record.count, TEXT_PARAM_NONE));
        FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, &record.colour, nullptr);
        FrameSendMsg(text, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgFromValue(int32_t(COUNT_FONT_FLAGS)), nullptr);
    }
    FrameSetTextStyle(m_frame, 0);
    Hide();
    m_flags |= AT_FLAG_PLATE | AT_FLAG_INTERACTIVE | AT_FLAG_ABOVE_HEAD;
}

int32_t AtPartyProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    AtParty *marker = AtBaseGet<AtParty>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The create message points at a word that holds the address of the caller's
        // AtPartyCreate.
        const auto *record = reinterpret_cast<const AtPartyCreate *>(*static_cast<const uintptr_t *>(msg));
        marker = new AtParty(id);
        AtBaseAttach(hdr, marker);
        ASSERTMSG(record, "msg.createParam");
        marker->Create(*record);
        return FrameDefProc(hdr, msg, out);
    }
    case FRAME_MSG_DESTROY:
        AtBaseDestroy(hdr);
        return FrameDefProc(hdr, msg, out);
    case FRAME_MSG_PAINT:
        return 1;
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        float tw = 0;
        if (const FrameId text = Text(id)) {
            const FrameSize t = FrameGetPreferredSize(text, size->width, size->height);
            tw = t.w;
            // With a 20 x 12 text in a marker 20 high, the text sits at (2, 4) and the icon at
            // (23, 2), one unit past the text's right edge.
            FrameSetRect(text, {2, (size->height - t.h) / 2}, {t.w, t.h});
        }
        if (const FrameId icon = FrameGetChild(id, AT_PARTY_CHILD_ICON))
            FrameSetRect(icon, {tw ? tw + 3 : 2, (size->height - ICON_SIDE) / 2}, {ICON_SIDE, ICON_SIDE});
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        const FrameId text = Text(id);
        FrameSize s = text ? FrameGetPreferredSize(text, m->maxWidth, m->maxHeight) : FrameSize{0, 0};
        if (FrameGetChild(id, AT_PARTY_CHILD_ICON)) {
            s.w += ICON_SIDE + 1;
            s.h = std::max(s.h, ICON_SIDE);
        }
        // Two units of margin on each side, matching the offsets used by the size message. A 20 x
        // 12 text with the icon gives 20 + 17 + 4 = 41 wide and 16 + 4 = 20 high.
        m->size[0] = s.w + 4;
        m->size[1] = s.h + 4;
        return 1;
    }
    default:
        break;
    }
    return AtBaseProc(hdr, msg, out);
}
