/*
 * Shows a party invitation as one row with the leader's name, the party size and a tooltip that
 * lists the members. The row stores just its frame and party id and asks the party data again on
 * every refresh, so nothing cached can go stale. Creation builds the children, fills them and then
 * registers for messages; party notifications later repeat the same refresh. A click, or a target
 * who belongs to the party, sends a selection request to the parent, and the row is only
 * highlighted when the parent's selection message comes back.
 */
#include "ui/game/party/ptrowinvite.h"

#include <memory>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charcliplayer.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "party/cli/pycliparty.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/agents/gmagentname.h"
#include "ui/game/view/gmviewselect.h"
#include "ui/game/party/ptroster.h"
#include "ui/game/party/ptwindow.h"
#include "ui/uitip.h"

namespace {

constexpr uint32_t MSG_TARGET_CHANGED = 0x10000020;
constexpr uint32_t NAME_STYLES = 0x8000;
constexpr uint32_t COUNT_STYLES = 0x88000;
constexpr int32_t SELECTION_LAYER = -1;
constexpr uint32_t COLOR_NORMAL = 0xFFF0F0F0;
constexpr uint32_t COLOR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t TEXT_EMPTY = 1;
constexpr uint32_t TEXT_SEPARATOR = 2;
constexpr uint32_t TEXT_UNKNOWN = 704;
constexpr uint32_t TEXT_MEMBER = 1222;  // {profession, name}
constexpr uint32_t TEXT_HERO = 50540;   // {profession, name}
constexpr uint32_t TEXT_COUNT = 1221;   // {size}
constexpr uint32_t ANCHOR_LEFT = 10;
constexpr uint32_t ANCHOR_RIGHT = 12;
constexpr const char16_t *FORM_COUNT = u"PartyEntry";
constexpr const char16_t *FORM_NO_COUNT = u"PartyEntry-NoCount";

// The notifications a tooltip rebuilds on (the value change does not alter
// its lines).
constexpr uint32_t TIP_NOTICES[] = {PT_NOTIFY_HENCHMAN_ADD, PT_NOTIFY_HENCHMAN_REMOVE, PT_NOTIFY_HENCHMEN_CLEAR,
                                    PT_NOTIFY_HERO_ADD,     PT_NOTIFY_HERO_REMOVE,     PT_NOTIFY_PLAYER_ADD,
                                    PT_NOTIFY_PLAYER_REMOVE};

// Covers both a null name and an empty one, so a line in the tooltip never lacks its name part.
const CodedString *NameOr704(const CodedString *name) {
    return name && name[0] ? name : TextEncodeId(TEXT_UNKNOWN);
}

// The caller has to track the first line itself: the buffer already holds the encoded empty text,
// so its length does not tell whether a line was written.
void AppendLine(TArray<char16_t> *text, bool first, uint32_t id, const CodedString *profession,
                const CodedString *name) {
    if (!first)
        TextAppendIdTo(text, TEXT_SEPARATOR);
    TextAppendTo(text, id, TEXT_PARAM_CODED1, profession, TEXT_PARAM_CODED1 + 1, name, TEXT_PARAM_NONE);
}

// ------------------------------------------------------------------ tooltip

class PtPartyEntryTip : public CUiTipContent {
public:
    explicit PtPartyEntryTip(uint32_t partyId) : m_partyId(partyId) {}
    const CodedString *GetText() override { return PtPartyEntryTipText(m_partyId); }
    // Returns 1, asking for a rebuild, only when the notification's leading party id is this tip's
    // party; other parties' changes give 0.
    int32_t OnMessage(const FrameMsgHdr *hdr, const void *msg, void *) override {
        for (uint32_t notice : TIP_NOTICES)
            if (hdr->msgId == notice)
                return msg && *static_cast<const uint32_t *>(msg) == m_partyId ? 1 : 0;
        return 0;
    }
    void GetMessages(TArray<uint32_t> *msgIds) override {
        for (uint32_t notice : TIP_NOTICES)
            msgIds->Add(notice);
    }

private:
    uint32_t m_partyId;
};

// The factory must stay the first member: TipMake receives a pointer to it and casts that back to
// the whole record to reach the party id.
struct TipCreate {
    UiTipFactory factory;
    uint32_t partyId;
};

CUiTipContent *TipMake(const UiTipFactory *record) {
    return new PtPartyEntryTip(reinterpret_cast<const TipCreate *>(record)->partyId);
}

// -------------------------------------------------------------------- row

struct Entry {
    FrameId frame;
    uint32_t partyId;
};

// The direction of the invitation is kept only as a frame style, so one proc serves both incoming
// and outgoing rows.
uint32_t MemberType(FrameId row) {
    return FrameTestStyles(row, PT_PARTY_ENTRY_STYLE_INCOMING) ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT;
}

void RequestSelect(const Entry &e) {
    // Passed by address from the stack, so the parent must read or copy it during the call.
    const PtSelection request{MemberType(e.frame), 1, e.partyId};
    FrameNotifyParent(e.frame, PT_ROW_NOTIFY_SELECT, reinterpret_cast<intptr_t>(&request), 0);
}

void RefreshCount(const Entry &e) {
    const uint32_t size = PtPartyGetSize(e.partyId);
    const FrameId count = FrameGetChild(e.frame, PT_PARTY_ENTRY_COUNT);
    // A party of one, or one that reports 0, has nobody to list beside the leader, so count and
    // tooltip go and the form without a count is used. A size of 3 takes the other path and shows
    // text 1221 with 3.
    if (size < 2) {
        FrameClearTooltip(e.frame);
        FrameShow(count, 0);
        FrameSetForm(e.frame, FORM_NO_COUNT);
        return;
    }
    // Set only when missing, as this runs on each party notification; an existing tip rebuilds
    // itself through the messages it listens to.
    if (!FrameHasTooltip(e.frame)) {
        const TipCreate create{{TipMake}, e.partyId};
        FrameSetTooltip(e.frame, 0, UiTipFactoryProc, &create, sizeof create);
    }
    CtlTextSetCodedText(count, TextEncode(TEXT_COUNT, TEXT_PARAM_NUM1, size, TEXT_PARAM_NONE));
    FrameShow(count, 1);
    FrameSetForm(e.frame, FORM_COUNT);
}

void SetLeader(const Entry &e) {
    // The player at index 0 is taken as the leader. If there is none, the label keeps the name it
    // had.
    const PartyPlayer *leader = PartyCliPartyGetPlayer(e.partyId, 0);
    if (leader)
        FrameSendMsg(FrameGetChild(e.frame, PT_PARTY_ENTRY_NAME), GM_AGENT_NAME_MSG_SET_PLAYER,
                     FrameMsgFromValue(int32_t(leader->playerId)), nullptr);
}

// Requests selection when the targeted agent is a player of this party. Agent 0 means no target,
// and an agent without a player id is ignored.
void TargetCheck(const Entry &e, uint32_t agent) {
    const uint32_t player = agent ? AvCharGetPlayerId(agent) : 0;
    if (player && PartyCliPartyFindPlayer(e.partyId, player, nullptr))
        RequestSelect(e);
}

void Create(const FrameMsgHdr *hdr, const void *msg) {
    const uint32_t partyId = msg ? uint32_t(*static_cast<const uintptr_t *>(msg)) : 0;
    // Without a party no instance is made, so later messages find none and go straight to
    // FrameDefProc.
    if (!partyId) {
        LogMsgA(2, "Invitation row without a party");
        return;
    }
    const FrameId id = hdr->frameId;
    const Entry *e = CtlInstanceCreate<Entry>(hdr, Entry{id, partyId});
    const FrameId selection = FrameCreate(id, 0, PT_PARTY_ENTRY_SELECTION, GmCtlSelectionProc, 0, u"Selection");
    FrameSetLayer(selection, SELECTION_LAYER);
    FrameCreate(id, NAME_STYLES, PT_PARTY_ENTRY_NAME, GmAgentNameLabelProc, 0, u"NameProf");
    FrameCreate(id, COUNT_STYLES, PT_PARTY_ENTRY_COUNT, CtlTextProc, 0, u"TxtCount");
    // Both calls look the children up by code, so they have to come after the three creations
    // above.
    RefreshCount(*e);
    SetLeader(*e);
    // The target may have been chosen before this row existed, and no change message would arrive
    // for it, so it is checked once here.
    if (const uint32_t target = AvSelectGetTarget())
        TargetCheck(*e, target);
    FrameRegisterMsg(id, MSG_TARGET_CHANGED);
    PtRegisterPartyNotifications(id);
}

void ShowSelected(const Entry &e, const PtSelection &s) {
    // Id and direction must both match. Deselection takes the same path, with selected at 0
    // restoring the normal colour.
    if (s.id != e.partyId || s.memberType != MemberType(e.frame))
        return;
    FrameSendMsg(FrameGetChild(e.frame, PT_PARTY_ENTRY_SELECTION), GM_CTL_SELECTION_MSG_SELECTED,
                 FrameMsgFromValue(int32_t(s.selected)), nullptr);
    const uint32_t color = s.selected ? COLOR_SELECTED : COLOR_NORMAL;
    FrameSendMsg(FrameGetChild(e.frame, PT_PARTY_ENTRY_NAME), GM_AGENT_NAME_MSG_SET_COLOR, &color, nullptr);
    FrameSendMsg(FrameGetChild(e.frame, PT_PARTY_ENTRY_COUNT), CTLTEXT_MSG_SET_COLOR, &color, nullptr);
}

void Clicked(const Entry &e, const FrameMsgMouse &m) {
    if (m.button != 0)
        return;
    if (const PartyPlayer *leader = PartyCliPartyGetPlayer(e.partyId, 0)) {
        // Bit 0 of the flag marks a double click, which leaves out GM_SELECT_NO_INTERACT; a single
        // click includes it.
        const UiMsgGameSelect select{(m.flag & 1) ? GM_SELECT_DBL_CLICK | GM_SELECT_DUE_TO_CLICK
                                                  : GM_SELECT_DUE_TO_CLICK | GM_SELECT_NO_INTERACT,
                                     leader->playerId};
        FrameBroadcastMsg(GM_UI_MSG_SELECT_PLAYER, &select, nullptr);
    }
    // Sent even when no leader was found, so the row can still be selected.
    RequestSelect(e);
}

void Placed(const Entry &e) {
    const FrameRect rect = FrameGetFrameRect(e.frame);
    // The centre is mapped to root coordinates before comparing. With a root 1024 wide, a centre
    // at x 700 lies past 512 and takes the first anchor pair; exactly 512 takes the second. It
    // runs again on each move because the row may have crossed the middle.
    const FramePoint centre =
        FrameMapPoint(e.frame, {(rect.x1 - rect.x0) / 2, (rect.y1 - rect.y0) / 2}, FrameGetRoot());
    if (centre.x > FrameGetRootSize().w / 2)
        FrameSetTooltipPlacement(e.frame, ANCHOR_LEFT, ANCHOR_RIGHT, {0, 0});
    else
        FrameSetTooltipPlacement(e.frame, ANCHOR_RIGHT, ANCHOR_LEFT, {0, 0});
}

void Notice(const Entry &e, uint32_t msgId, const void *msg) {
    if (!msg)
        return;
    // Both message kinds begin with a 32-bit id, but it is an agent for a target change and a
    // party for the rest, so msgId must be tested before the value is compared.
    const uint32_t first = *static_cast<const uint32_t *>(msg);
    if (msgId == MSG_TARGET_CHANGED) {
        TargetCheck(e, first);
        return;
    }
    if (!PtIsPartyNotification(msgId) || first != e.partyId)
        return;
    RefreshCount(e);
    // Removing a player can put someone else at index 0, so the name is read again.
    if (msgId == PT_NOTIFY_PLAYER_REMOVE)
        SetLeader(e);
}

}  // namespace

const CodedString *PtPartyEntryTipText(uint32_t partyId) {
    // The returned pointer refers to this per-thread buffer, so the text is only valid until the
    // next call on the same thread, for whichever party that is.
    static thread_local TArray<char16_t> s_text;
    s_text.Clear();
    TextEncodeIdTo(&s_text, TEXT_EMPTY);
    bool first = true;
    const uint32_t heroes = PartyCliPartyGetHeroCount(partyId);
    for (uint32_t i = 0; i < PartyCliPartyGetPlayerCount(partyId); ++i) {
        const PartyPlayer *player = PartyCliPartyGetPlayer(partyId, i);
        if (!player)
            continue;
        const uint32_t agent = CharCliPlayerGetAgent(player->playerId);
        AppendLine(&s_text, first, TEXT_MEMBER, GmAgentGetLevelProfessionText(agent, true),
                   NameOr704(CharCliPlayerGetName(player->playerId)));
        first = false;
        // Heroes follow their owner rather than party order: players A and B, a hero of B and one
        // henchman give A, B, hero, henchman. A hero whose owner is not among the listed players
        // is left out.
        for (uint32_t h = 0; h < heroes; ++h) {
            const PartyHero *hero = PartyCliPartyGetHero(partyId, h);
            if (!hero || hero->ownerPlayerId != player->playerId)
                continue;
            AppendLine(&s_text, first, TEXT_HERO, GmAgentGetLevelProfessionText(hero->agentId, true),
                       NameOr704(CharCliAgentGetName(hero->agentId)));
        }
    }
    for (uint32_t i = 0; i < PartyCliPartyGetHenchmanCount(partyId); ++i) {
        const PartyHenchman *henchman = PartyCliPartyGetHenchman(partyId, i);
        if (!henchman) {
            LogMsgA(2, "Party %u: henchman entry %u missing", partyId, i);
            continue;
        }
        AppendLine(&s_text, first, TEXT_MEMBER, GmAgentGetLevelProfessionText(henchman->agentId, true),
                   NameOr704(CharCliAgentGetName(henchman->agentId)));
        first = false;
    }
    return s_text.Ptr();
}

int32_t PtPartyEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr, msg);
        return 0;
    case FRAME_MSG_DESTROY:
        // Breaking instead of returning lets the destroy message still reach FrameDefProc below.
        CtlInstanceRelease<Entry>(hdr);
        break;
    default:
        break;
    }
    const Entry *e = CtlInstanceFind<Entry>(hdr);
    if (!e)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case PT_ROW_MSG_SELECT:
        if (msg)
            ShowSelected(*e, *static_cast<const PtSelection *>(msg));
        return 0;
    case FRAME_MSG_MOUSE_DOWN:
        if (msg)
            Clicked(*e, *static_cast<const FrameMsgMouse *>(msg));
        break;
    case FRAME_MSG_MOUSE_OVER:
        FrameSendMsg(FrameGetChild(e->frame, PT_PARTY_ENTRY_SELECTION), GM_CTL_SELECTION_MSG_HOVER, msg, nullptr);
        break;
    case FRAME_MSG_MOVED:
        Placed(*e);
        break;
    default:
        // Party notifications are recognised by a function rather than by constants, so they
        // cannot be case labels and are sorted out here.
        if (hdr->msgId == MSG_TARGET_CHANGED || PtIsPartyNotification(hdr->msgId)) {
            Notice(*e, hdr->msgId, msg);
            return 0;
        }
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
