/*
 * Shows one skill as a card: an icon, a scrolling description, a name, an optional tag line and a
 * set of stat children. Messages change the skill, agent or flags in the card's record, and
 * Refresh then rewrites the texts from that record, so the record must be updated first. The icon
 * and stats are handled apart from Refresh, when the skill changes. Broadcasts about attributes,
 * titles and preferences are filtered to those that concern the shown skill. A mouse press can
 * start a drag, provided the parent agrees.
 */
#include "ui/game/controls/gmctlskcard.h"

#include "base/os/exe/errdump/ederror.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclititle.h"
#include "const/constskill.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/controls/gmctlskstat.h"
#include "ui/game/skills/gmskhelpers.h"

namespace {

constexpr uint32_t STYLE_DESC = 0x20000;
constexpr uint32_t STYLE_NAME = 0x80000;
constexpr uint32_t STYLE_TAG = 0x88000;
constexpr int32_t TEXT_STYLE_NAME = 8;
constexpr int32_t TEXT_STYLE_TAG = 2;
constexpr uint32_t DRAG_BUTTON = 0;

// Stat children by slot (cost, activation, recharge, upkeep and the like).
constexpr struct {
    int32_t code;
    const char16_t *name;
} STAT_CHILDREN[GM_SKILL_STAT_SLOTS] = {
    {GM_CTL_SKILL_CARD_CHILD_STAT_A, u"SkillStat2"},
    {GM_CTL_SKILL_CARD_CHILD_STAT_B, u"SkillStat3"},
    {GM_CTL_SKILL_CARD_CHILD_STAT_C, u"SkillStat4"},
    {GM_CTL_SKILL_CARD_CHILD_STAT_D, u"SkillStat1"},
};

// A skill of 0 is an empty card. An agent of 0 means no power level can be looked up, so the
// general description is shown.
struct CardRecord {
    FrameId frameId;
    uint32_t skill;
    uint32_t flags;
    uint32_t agent;
};

CardRecord *Record(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<CardRecord *>(*hdr->param) : nullptr;
}

FrameId Child(FrameId id, int32_t code) {
    return FrameGetChild(id, code);
}

// The value travels in the message pointer itself, not behind it; the receiver must cast it back
// and not dereference it.
void IconMsg(FrameId id, uint32_t msgId, uint32_t value) {
    FrameSendMsg(Child(id, GM_CTL_SKILL_CARD_CHILD_ICON), msgId, reinterpret_cast<const void *>(uintptr_t(value)),
                 nullptr);
}

// Rewrites description, name and tag from the record, and can be run at any time once Create has
// made the children. It leaves the icon, the stats and the scroll position alone.
void Refresh(const CardRecord *card) {
    const FrameId id = card->frameId;
    const uint32_t s = card->skill;
    const char16_t *desc = TextEncodeId(GMSK_TEXT_EMPTY);
    if (s && card->agent)
        desc = GmSkillGetDescriptionAtLevel(s, GmSkillGetPowerLevel(s, card->agent));
    else if (s)
        desc = GmSkillGetDescription(s);
    // The description child is a scrolling view, and the text belongs to the page inside it, not
    // to the view.
    CtlTextMlSetCodedText(CtlViewGetPage(Child(id, GM_CTL_SKILL_CARD_CHILD_DESC)), desc);
    CtlTextSetCodedText(Child(id, GM_CTL_SKILL_CARD_CHILD_NAME),
                        TextEncodeId(s ? ConstSkillGet(s).nameId : GMSK_TEXT_EMPTY));

    // Tag A wins when both flags are set. With neither, the old text stays in the child but is
    // hidden, and the form without a tag is chosen.
    uint32_t tag = 0;
    if (card->flags & GM_CTL_SKILL_CARD_FLAG_TAG_A)
        tag = GM_CTL_SKILL_CARD_TEXT_TAG_A;
    else if (card->flags & GM_CTL_SKILL_CARD_FLAG_TAG_B)
        tag = GM_CTL_SKILL_CARD_TEXT_TAG_B;
    const FrameId tagText = Child(id, GM_CTL_SKILL_CARD_CHILD_TAG);
    if (tag)
        CtlTextSetCodedText(tagText, TextEncodeId(tag));
    FrameShow(tagText, tag ? 1 : 0);
    FrameSetForm(id, tag ? GM_CTL_SKILL_CARD_FORM_TAG : GM_CTL_SKILL_CARD_FORM_NO_TAG);
}

void Create(const FrameMsgHdr *hdr) {
    ASSERTMSG(hdr->param && !*hdr->param, "!obj");
    const FrameId id = hdr->frameId;
    auto *card = new CardRecord{id, 0, 0, 0};
    *hdr->param = reinterpret_cast<uintptr_t>(card);

    const FrameId icon = FrameCreate(id, 0, GM_CTL_SKILL_CARD_CHILD_ICON, GmCtlSkillImageProc, 0, u"ImgIcon");
    // The icon gives up its mouse flags; the press that starts a drag is handled by the card
    // itself in DragStart.
    FrameSetMouseFlags(icon, 0, ~0u);
    const CtlViewChild page{0, CtlTextMlProc, 0};
    FrameCreate(id, STYLE_DESC, GM_CTL_SKILL_CARD_CHILD_DESC, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page),
                u"TxtDesc");
    const FrameId name = FrameCreate(id, STYLE_NAME, GM_CTL_SKILL_CARD_CHILD_NAME, CtlTextProc, 0, u"TxtName");
    FrameSetTextStyle(name, TEXT_STYLE_NAME);
    const FrameId tag = FrameCreate(id, STYLE_TAG, GM_CTL_SKILL_CARD_CHILD_TAG, CtlTextProc, 0, u"TxtTag");
    FrameSetTextStyle(tag, TEXT_STYLE_TAG);
    FrameShow(tag, 0);
    FrameSetForm(id, GM_CTL_SKILL_CARD_FORM_NO_TAG);
    FrameRegisterMsg(id, UI_MSG_ATTRIB_CHANGED);
    FrameRegisterMsg(id, UI_MSG_TITLE_CHANGED);
    FrameRegisterMsg(id, UI_MSG_PREF_FLAG);
    // Comes last because Refresh finds the children by their codes. The record still holds skill
    // 0, so the card starts out with empty texts.
    Refresh(card);
}

void SetSkill(CardRecord *card, uint32_t s) {
    // Sending the same skill again changes nothing, which also keeps the reader's scroll position.
    if (card->skill == s)
        return;
    const FrameId id = card->frameId;
    card->skill = s;
    IconMsg(id, GM_CTL_SKILL_IMAGE_MSG_SKILL, s);
    IconMsg(id, GM_CTL_SKILL_IMAGE_MSG_NOT_ALLOWED, GmSkillIsAllowedOnMap(s) ? 0 : 1);
    // Removes the previous skill's stats, from the last slot down to 0, before new ones reuse the
    // same child codes. A slot that had no stat has no child and is skipped.
    for (int32_t i = GM_SKILL_STAT_SLOTS; i-- > 0;)
        if (const FrameId stat = Child(id, STAT_CHILDREN[i].code))
            FrameDestroy(stat);
    if (s) {
        uint32_t types[GM_SKILL_STAT_SLOTS];
        GmCtlSkillStatChoose(s, types);
        for (uint32_t i = 0; i < GM_SKILL_STAT_SLOTS; ++i) {
            if (types[i] == GM_SKILL_STAT_NONE)
                continue;
            // This struct lives for one loop pass, so the stat procedure has to take what it needs
            // from it while being created.
            const GmCtlSkillStatCreate stat{s, types[i]};
            FrameCreate(id, 0, STAT_CHILDREN[i].code, GmCtlSkillStatProc, reinterpret_cast<uintptr_t>(&stat),
                        STAT_CHILDREN[i].name);
        }
    }
    Refresh(card);
    // A new skill's description starts at the top instead of at the offset left by the previous
    // one.
    CtlViewSetVScrollPos(Child(id, GM_CTL_SKILL_CARD_CHILD_DESC), 0);
}

void SetFlags(CardRecord *card, uint32_t flags) {
    // The exclusive or leaves just the bits that differ. If a desaturated card gains tag A, only
    // the tag bit remains, so the texts are refreshed and the icon gets no message.
    const uint32_t changed = card->flags ^ flags;
    if (!changed)
        return;
    card->flags = flags;
    if (changed & GM_CTL_SKILL_CARD_FLAG_DESATURATED)
        IconMsg(card->frameId, GM_CTL_SKILL_IMAGE_MSG_DESATURATE, flags & GM_CTL_SKILL_CARD_FLAG_DESATURATED);
    if (changed & (GM_CTL_SKILL_CARD_FLAG_TAG_A | GM_CTL_SKILL_CARD_FLAG_TAG_B))
        Refresh(card);
}

void DragStart(const CardRecord *card, const FrameMsgMouse *press) {
    const FrameId id = card->frameId;
    if (press->button != DRAG_BUTTON || !card->skill)
        return;
    // Copied before the parent is asked: its handler may destroy the card or give it another
    // skill, and the drag must carry what was pressed.
    const uint32_t skill = card->skill, agent = card->agent;
    // The parent answers by writing through this pointer. If it doesn't, the 0 stands and no drag
    // starts.
    uint32_t allowed = 0;
    FrameNotifyParent(id, GM_CTL_SKILL_CARD_NOTIFY_DRAG_QUERY, reinterpret_cast<intptr_t>(&allowed), 0);
    if (!allowed || !FrameIsValid(id))
        return;
    // A default the parent may overwrite. The drag image is square, and half the size is passed as
    // its offset in both directions.
    float size = GM_CTL_SKILL_CARD_DRAG_SIZE;
    FrameNotifyParent(id, GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE, reinterpret_cast<intptr_t>(&size), 0);
    if (!FrameIsValid(id))
        return;
    const FrameId drag = FrameCreateDragFrame(0, GmCtlSkillImageProc, 0, {size, size}, {size / 2, size / 2});
    FrameSendMsg(drag, GM_CTL_SKILL_IMAGE_MSG_SKILL, reinterpret_cast<const void *>(uintptr_t(skill)), nullptr);
    const GmSkillDrag payload{skill, agent, GM_SKILL_DRAG_NOT_FROM_BAR};
    FrameDragBegin(id, DRAG_BUTTON, 0, MOUSE_OP_DRAG_SKILL, &payload, sizeof(payload));
}

bool NeedsRefresh(const CardRecord *card, uint32_t msgId, const void *msg) {
    // An empty card has no skill to look up in the constants, so attribute and title changes are
    // dropped here. The preference message goes on, as its test doesn't use the skill.
    if (!card->skill && msgId != UI_MSG_PREF_FLAG)
        return false;
    switch (msgId) {
    case UI_MSG_ATTRIB_CHANGED: {
        const auto *change = static_cast<const CharCliAttribChanged *>(msg);
        // Both the agent and the attribute must match: another agent's change, or a change to an
        // attribute this skill doesn't use, leaves the texts as they are.
        return change && change->agent == card->agent && change->entry &&
               change->entry->id == ConstSkillGet(card->skill).attribute;
    }
    case UI_MSG_TITLE_CHANGED:
        // Here the pointer's value is itself the title id, whereas the attribute and preference
        // messages point to data.
        return uint32_t(reinterpret_cast<uintptr_t>(msg)) == ConstSkillGet(card->skill).title;
    case UI_MSG_PREF_FLAG: {
        const auto *pref = static_cast<const uint32_t *>(msg);
        return pref && pref[0] == GMSK_PREF_FLAG_CONCISE;
    }
    default:
        return false;
    }
}

}  // namespace

int32_t GmCtlSkillCardProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr);
        return 0;
    case FRAME_MSG_DESTROY:
        if (CardRecord *card = Record(hdr)) {
            delete card;
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (const CardRecord *card = Record(hdr))
            DragStart(card, static_cast<const FrameMsgMouse *>(msg));
        break;
    case FRAME_MSG_DRAG_END:
        FrameCloseDragFrame();
        break;
    case GM_CTL_SKILL_CARD_MSG_AGENT:
        if (CardRecord *card = Record(hdr)) {
            const auto agent = uint32_t(reinterpret_cast<uintptr_t>(msg));
            // Only a different agent triggers a refresh, since looking up the level and
            // description again would give the card nothing new.
            if (agent != card->agent) {
                card->agent = agent;
                Refresh(card);
            }
        }
        return 0;
    case GM_CTL_SKILL_CARD_MSG_FLAGS:
        if (CardRecord *card = Record(hdr))
            SetFlags(card, uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case GM_CTL_SKILL_CARD_MSG_SKILL:
        if (CardRecord *card = Record(hdr))
            SetSkill(card, uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case UI_MSG_ATTRIB_CHANGED:
    case UI_MSG_TITLE_CHANGED:
    case UI_MSG_PREF_FLAG:
        // The broadcast goes on to FrameDefProc whether or not the card refreshes.
        if (const CardRecord *card = Record(hdr); card && NeedsRefresh(card, hdr->msgId, msg))
            Refresh(card);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
