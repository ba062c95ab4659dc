/*
 * Runs the roster rows for henchmen and team agents, and the checkbox button that opens a pet's
 * commander. A row reads its agent id once, at creation, keeps it in a per-frame instance and
 * builds an agent panel as a child; both row kinds share the layout, measuring and enabling
 * helpers. In a henchman row a selection goes up from the panel to the parent as a request and
 * comes back as a message that the row hands down. A team-agent row shows its button only while
 * its agent is a pet, and broadcasts keep the check mark in step with the commander.
 */
#include "base/rtl/rtllog.h"
#include "char/cli/charclihero.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "party/cli/pycliparty.h"
#include "ui/controls/uictlbtn.h"
#include "ui/game/agents/gmpetcmd.h"
#include "ui/game/hud/gmstatus.h"
#include "ui/game/party/ptroster.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t PANEL_STYLES_EXTRA = 0x300;
constexpr uint32_t BUTTON_STYLES = 0x300;
constexpr uint32_t MOUSE_FLAGS = 17;
constexpr uint32_t TEXT_NUMBER = 4;
constexpr uint32_t CAPTION_DISABLED = 0xFFA0A0A0;
constexpr uint32_t CAPTION_HOVER = 0xFFFFFF00;
constexpr uint32_t CAPTION_NORMAL = 0xFFFFFFFF;

constexpr uint32_t ART_BUTTON = 229442;     // 64 x 32: unchecked, checked (20 x 20 each)
constexpr uint32_t ART_HIGHLIGHT = 134700;  // 32 x 32
// Layers are bit positions in the paint message's layer mask, so layer 0 is tested as 1 and layer
// 2 as 4.
constexpr int32_t LAYER_BUTTON = 0;
constexpr int32_t LAYER_HIGHLIGHT = 2;

HFrameImageList s_imageList;
HFrameImageList s_highlightImageList;

struct HenchmanRow {
    FrameId frame;
    uint32_t agentId;
};

// Exists for a team agent whether or not it is a pet; the last two fields only gain meaning once
// Refresh has found a pet.
struct TeamAgentRow {
    FrameId frame;
    uint32_t agentId;
    // Stays 0 until Refresh finds a pet; it is also the answer given to GM_PET_CMD_MSG_ASK_NUMBER.
    uint32_t number;
    // Keeps the pet-command messages from being registered twice, since Refresh runs at creation
    // and again on a matching pet-added message.
    bool registered;
};

// The agent id out of a row's create record; 0 (logged) when it is missing.
uint32_t EntryAgent(const void *msg, bool henchman) {
    // The create parameter is a word that holds a pointer, so msg is dereferenced once to reach
    // the roster record, whose own entry pointer then leads to the member data.
    const auto *param = static_cast<const uintptr_t *>(msg);
    const auto *entry = param ? reinterpret_cast<const PtRosterEntryMsg *>(*param) : nullptr;
    if (!entry || !entry->entry) {
        LogMsgA(2, "Party %s row without its entry", henchman ? "henchman" : "team-agent");
        return 0;
    }
    // Nothing in the record is checked for its kind: the flag alone decides between a
    // PartyHenchman and a bare id, so a row proc must pass the value that fits the entries it is
    // created with.
    return henchman ? static_cast<const PartyHenchman *>(entry->entry)->agentId
                    : *static_cast<const uint32_t *>(entry->entry);
}

// The agent id travels as the create parameter, and the child code PT_ROW_PANEL is how the other
// helpers find the panel again.
FrameId CreatePanel(FrameId row, uint32_t agentId) {
    return FrameCreate(row, PtAgentPanelStyles(row) | PANEL_STYLES_EXTRA, PT_ROW_PANEL, PtAgentPanelProc,
                       agentId, nullptr);
}

void RowEnable(FrameId row, bool enable) {
    // Enabling passes the mouse flags with an empty last mask, disabling passes no flags with a
    // full one. Only the panel is given the same state; the commander button is not touched here.
    FrameSetMouseFlags(row, enable ? MOUSE_FLAGS : 0, enable ? 0 : 0xFFFFFFFF);
    if (const FrameId panel = FrameGetChild(row, PT_ROW_PANEL))
        FrameEnable(panel, enable ? 1 : 0);
}

// The panel fills the row; a shown commander button takes the top left.
void RowLayout(FrameId row, const FrameMsgSize &size) {
    float x = 0;
    const FrameId button = FrameGetChild(row, PT_ROW_COMMANDER);
    if (button && FrameIsShown(button)) {
        // Heights count upwards from the bottom edge, so the top is reached by subtracting: if the
        // button measured 20, a row 50 high would place it at y 30.
        FrameSetRect(button, {0, size.height - PT_COMMANDER_BUTTON_SIZE},
                     {PT_COMMANDER_BUTTON_SIZE, PT_COMMANDER_BUTTON_SIZE});
        x = PT_COMMANDER_BUTTON_SIZE;
    }
    // In a row narrower than the button the difference would be negative, so the panel width stops
    // at 0.
    if (const FrameId panel = FrameGetChild(row, PT_ROW_PANEL))
        FrameSetRect(panel, {x, 0}, {size.width > x ? size.width - x : 0, size.height});
}

// Must reserve the same button space as RowLayout, or the panel would be measured for a width it
// does not get. The row claims the whole offered width and the larger of the two heights: a button
// of 20 beside a panel of 34 gives 34.
void RowMeasure(FrameId row, const FrameMsgMeasure &m) {
    float w = 0, h = 0;
    const FrameId button = FrameGetChild(row, PT_ROW_COMMANDER);
    if (button && FrameIsShown(button)) {
        w = PT_COMMANDER_BUTTON_SIZE;
        h = PT_COMMANDER_BUTTON_SIZE;
    }
    if (const FrameId panel = FrameGetChild(row, PT_ROW_PANEL)) {
        const FrameSize s = FrameGetPreferredSize(panel, m.maxWidth > w ? m.maxWidth - w : 0, 0);
        h = s.h > h ? s.h : h;
    }
    m.size[0] = m.maxWidth;
    m.size[1] = h;
}

// ----------------------------------------------------------- team agents
uint32_t PetNumber(uint32_t agentId) {
    // Pets are numbered after the heroes: with 3 heroes, the second pet enumerated gets 3 + 2 = 5.
    // The enumeration moves the cursor itself and ends the loop by returning 0.
    uint32_t cursor = 0;
    uint32_t position = 0;
    for (uint32_t pet = CharCliPetEnum(&cursor); pet; pet = CharCliPetEnum(&cursor)) {
        ++position;
        if (pet == agentId)
            return CharCliHeroGetCount() + position;
    }
    LogMsgA(2, "Party roster: pet %u is not in the pet list", agentId);
    // A pet that is found gets at least 1, so 0 cannot be mistaken for a real number.
    return 0;
}

// Brings the button in line with the agent's current pet state. Creation passes notify as false;
// the pet-added path passes true, so the parent hears that the row may belong elsewhere. For an
// agent that is not a pet it stops after hiding the button, leaving number and registration as
// they were.
void Refresh(TeamAgentRow &row, bool notify) {
    CharCliPet pet{};
    const bool isPet = CharCliPetGet(row.agentId, &pet);
    const FrameId button = FrameGetChild(row.frame, PT_ROW_COMMANDER);
    FrameShow(button, isPet ? 1 : 0);
    if (!isPet)
        return;
    row.number = PetNumber(row.agentId);
    CtlBtnSetCodedText(button, TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM1, row.number, TEXT_PARAM_NONE));
    // The broadcast is a question whose answer is written into this variable; it starts at 0 so
    // that no answer counts as closed.
    uint32_t open = 0;
    const uint32_t agent = row.agentId;
    FrameBroadcastMsg(GM_PET_CMD_MSG_IS_OPEN, &agent, &open);
    FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(open ? 1 : 0), nullptr);
    if (!row.registered) {
        for (uint32_t code : {GM_PET_CMD_MSG_CLOSED, GM_PET_CMD_MSG_BUILT, GM_PET_CMD_MSG_ASK_NUMBER})
            FrameRegisterMsg(row.frame, code);
        row.registered = true;
    }
    if (notify)
        FrameNotifyParent(row.frame, PT_ROW_NOTIFY_REFILE, intptr_t(row.agentId), 0);
}

void TeamAgentNotice(TeamAgentRow &row, uint32_t msgId, const void *msg, void *out) {
    // These messages are broadcast and begin with an agent id, so a row has to drop those meant
    // for another agent.
    if (!msg || *static_cast<const uint32_t *>(msg) != row.agentId)
        return;
    const FrameId button = FrameGetChild(row.frame, PT_ROW_COMMANDER);
    switch (msgId) {
    case UI_MSG_PET_ADDED:
        Refresh(row, true);
        return;
    case GM_PET_CMD_MSG_ASK_NUMBER:
        if (out)
            *static_cast<uint32_t *>(out) = row.number;
        return;
    case GM_PET_CMD_MSG_CLOSED:
    case GM_PET_CMD_MSG_BUILT:
        // The other cases do not use the button directly, so its absence only matters here.
        if (!button) {
            LogMsgA(2, "Party roster: pet %u without its commander button", row.agentId);
            return;
        }
        FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(msgId == GM_PET_CMD_MSG_BUILT ? 1 : 0),
                     nullptr);
        return;
    default:
        return;
    }
}

}  // namespace

int32_t PtHenchmanRowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Creation and destruction come before the instance lookup: at creation there is no instance
    // yet, and after release the row must not be used again.
    if (hdr->msgId == FRAME_MSG_CREATE) {
        HenchmanRow *row = CtlInstanceCreate<HenchmanRow>(hdr, hdr->frameId, EntryAgent(msg, true));
        CreatePanel(hdr->frameId, row->agentId);
        return FrameDefProc(hdr, msg, out);
    }
    if (hdr->msgId == FRAME_MSG_DESTROY) {
        CtlInstanceRelease<HenchmanRow>(hdr);
        return FrameDefProc(hdr, msg, out);
    }
    HenchmanRow *row = CtlInstanceFind<HenchmanRow>(hdr);
    if (!row)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case PT_ROW_MSG_SELECT: {
        const auto *s = static_cast<const PtSelection *>(msg);
        // Ids are compared together with the member type, so an equal id of another member kind
        // does not select this row.
        if (s && s->memberType == MEMBER_TYPE_HENCHMAN && s->id == row->agentId)
            FrameSendMsg(FrameGetChild(row->frame, PT_ROW_PANEL), GM_AGENT_STATUS_MSG_SELECT,
                         FrameMsgFromValue(int32_t(s->selected)), nullptr);
        return 0;
    }
    case FRAME_MSG_ENABLE:
        RowEnable(row->frame, FrameMsgValue(msg) != 0);
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n && n->childCode == PT_ROW_PANEL && n->notifyCode == GM_AGENT_STATUS_NOTIFY_SELECT) {
            // The request lives on the stack and is passed by address, so the parent must read or
            // copy it before the notification returns. The row marks nothing itself; the panel
            // changes when PT_ROW_MSG_SELECT arrives.
            const PtSelection request{MEMBER_TYPE_HENCHMAN, n->param1 ? 1u : 0u, row->agentId};
            FrameNotifyParent(row->frame, PT_ROW_NOTIFY_SELECT, reinterpret_cast<intptr_t>(&request), 0);
        }
        return 0;
    }
    case FRAME_MSG_SIZE:
        if (msg)
            RowLayout(row->frame, *static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE:
        if (msg)
            RowMeasure(row->frame, *static_cast<const FrameMsgMeasure *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t PtTeamAgentRowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        TeamAgentRow *row = CtlInstanceCreate<TeamAgentRow>(hdr, hdr->frameId, EntryAgent(msg, false), 0u, false);
        CreatePanel(hdr->frameId, row->agentId);
        // Created hidden and before Refresh, which looks the button up by its child code and
        // decides whether to show it.
        FrameCreate(hdr->frameId, BUTTON_STYLES | FRAME_STYLE_HIDDEN, PT_ROW_COMMANDER, PtCommanderButtonProc, 0,
                    nullptr);
        // Registered for every team agent, pet or not, because this message is what lets a row
        // created too early turn into a pet row later. The other pet messages wait until Refresh
        // has found a pet.
        FrameRegisterMsg(hdr->frameId, UI_MSG_PET_ADDED);
        Refresh(*row, false);
        return FrameDefProc(hdr, msg, out);
    }
    if (hdr->msgId == FRAME_MSG_DESTROY) {
        CtlInstanceRelease<TeamAgentRow>(hdr);
        return FrameDefProc(hdr, msg, out);
    }
    TeamAgentRow *row = CtlInstanceFind<TeamAgentRow>(hdr);
    if (!row)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case UI_MSG_PET_ADDED:
    case GM_PET_CMD_MSG_ASK_NUMBER:
    case GM_PET_CMD_MSG_CLOSED:
    case GM_PET_CMD_MSG_BUILT:
        TeamAgentNotice(*row, hdr->msgId, msg, out);
        return 0;
    case FRAME_MSG_ENABLE:
        RowEnable(row->frame, FrameMsgValue(msg) != 0);
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // Notifications from the agent panel end here as well; unlike the henchman row, this one
        // passes no selection request to its parent.
        if (!n || n->childCode != PT_ROW_COMMANDER)
            return 0;
        const uint32_t agent = row->agentId;
        // The click is only announced by broadcast. The check mark is corrected later, when the
        // BUILT or CLOSED message for this agent reaches TeamAgentNotice.
        if (n->notifyCode == CTLBTN_NOTIFY_CHECKED)
            FrameBroadcastMsg(UI_MSG_PET_COMMANDER_OPEN, &agent, nullptr);
        else if (n->notifyCode == CTLBTN_NOTIFY_UNCHECKED)
            FrameBroadcastMsg(UI_MSG_PET_COMMANDER_CLOSE_ALL, &agent, nullptr);
        return 0;
    }
    case FRAME_MSG_SIZE:
        if (msg)
            RowLayout(row->frame, *static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE:
        if (msg)
            RowMeasure(row->frame, *static_cast<const FrameMsgMeasure *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t PtCommanderButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        // The lists are shared by all buttons of the class, and the null test keeps a repeated
        // init from replacing a list that is still open.
        if (!s_imageList)
            s_imageList = UiArtImageList(17, 7, 18, {20, 20}, {64, 32}, ART_BUTTON, 2);
        if (!s_highlightImageList)
            s_highlightImageList = UiArtImageList(21, 14, 0x100000, {32, 32}, {32, 32}, ART_HIGHLIGHT, 1);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        for (HFrameImageList *list : {&s_imageList, &s_highlightImageList})
            UiImageListClose(list);
        return 0;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (!paint || !hdr->frameId)
            break;
        const FrameRect rect{0, 0, paint->width, paint->height};
        // The checked state doubles as the image index: 0 is the unchecked picture, 1 the checked
        // one.
        uint32_t checked = 0;
        FrameSendMsg(hdr->frameId, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        if (s_imageList && (paint->layers & (1u << LAYER_BUTTON)))
            FrameContentAddImage(hdr->frameId, &rect, s_imageList, checked ? 1 : 0, LAYER_BUTTON, nullptr);
        if (s_highlightImageList && (paint->layers & (1u << LAYER_HIGHLIGHT)) && FrameIsMouseOver(hdr->frameId))
            FrameContentAddImage(hdr->frameId, &rect, s_highlightImageList, 0, LAYER_HIGHLIGHT, nullptr);
        break;  // the base draws the caption
    }
    case FRAME_MSG_GET_BASE_CLASS: {
        // Building on the checkbox button supplies the checked and unchecked notifications the
        // team-agent row listens for. The style is OR-ed in so that bits already set survive.
        const auto *base = static_cast<const FrameMsgGetBaseClass *>(msg);
        *base->baseProc = CtlBtnProc;
        *base->styles |= CTLBTN_STYLE_CHECKBOX;
        return 0;
    }
    case FRAME_MSG_MEASURE:
        if (msg) {
            const auto *m = static_cast<const FrameMsgMeasure *>(msg);
            m->size[0] = PT_COMMANDER_BUTTON_SIZE;
            m->size[1] = PT_COMMANDER_BUTTON_SIZE;
        }
        return 0;
    case CTLBTN_MSG_DRAW_TEXT: {
        if (!hdr->frameId || !msg)
            return 0;
        // Disabled is tested first, so a disabled button keeps its grey caption even under the
        // mouse.
        const uint32_t colour = !FrameIsEnabled(hdr->frameId)     ? CAPTION_DISABLED
                                : FrameIsMouseOver(hdr->frameId) ? CAPTION_HOVER
                                                                  : CAPTION_NORMAL;
        // The incoming message is const, so a copy is shifted. Both edges drop by 1, which moves
        // the caption down without changing its height.
        FrameTextMsg lowered = *static_cast<const FrameTextMsg *>(msg);
        lowered.rect.y0 -= 1;
        lowered.rect.y1 -= 1;
        UiCtlDrawText(hdr->frameId, &lowered, 0, 0, colour);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
