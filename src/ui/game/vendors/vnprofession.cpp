/*
 * Draws a button that shows a profession and runs a list of heroes to unlock, with a detail panel
 * for the selected one. List messages add, read and mark entries, each entry keeping its own copy
 * of its record. An entry's notifications reach the list through the frame list; a selection
 * change makes the list fetch the record, show it in the detail panel and then tell its parent.
 * The entry and list procs try Message first and pass what it refuses to the common instance
 * handling. The button's image lists are shared by the whole class and live from class init to
 * class shutdown.
 */
#include "ui/game/vendors/vnprofession.h"

#include <algorithm>
#include <string>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclistat.h"
#include "composite/cpsapi.h"
#include "const/consthero.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/agents/gmdoll.h"
#include "ui/uiservices.h"
#include "ui/uitip.h"

namespace {

// ---------------------------------------------------------- profession button

constexpr uint32_t PICTURE_FIRST[VN_PROFESSION_NONE + 1] = {20, 0, 2, 10, 8, 4, 6, 12, 14, 18, 16, 20};

// One set for all buttons, not one per button. Painting tests each handle, so a list that could
// not be made only leaves its picture out.
HFrameImageList s_pictures, s_check, s_highlight;

// The profession stays within 0 to VN_PROFESSION_NONE: creation starts it at the upper end and the
// set message refuses anything above.
struct ProfessionButton {
    FrameId frameId;
    uint32_t profession;
};

// Values without a name of their own, VN_PROFESSION_NONE among them, get the tip of profession 0.
void SetProfessionTip(FrameId id, uint32_t profession) {
    const uint32_t shown = profession < CHAR_PROFESSIONS ? profession : 0;
    const std::u16string tip = TextEncodeId(ConstCharGetProfessionNameId(shown));
    // The size is in bytes and includes the terminator: a coded string of 5 units passes 12 bytes.
    FrameSetTooltip(id, 0, UiTipProc, tip.c_str(), uint32_t((tip.size() + 1) * sizeof(char16_t)));
    FrameSetTooltipPlacement(id, VN_PROFESSION_TIP_ANCHOR_FRAME, VN_PROFESSION_TIP_ANCHOR_TIP, {0, 0});
}

// The answer starts at 0, so a state that the button class does not report counts as not set.
uint32_t ButtonWord(FrameId id, uint32_t msgId) {
    uint32_t value = 0;
    FrameSendMsg(id, msgId, nullptr, &value);
    return value;
}

void PaintProfessionButton(FrameId id, const FrameMsgPaint *paint, const ProfessionButton *button) {
    // Everything is added in the box layer, so a paint that does not ask for that layer has
    // nothing to do.
    if (!(paint->layers & (1u << CTL_LAYER_BOX)))
        return;
    ASSERTMSG(button->profession <= VN_PROFESSION_NONE, "profession <= PROFESSION_NONE");
    // The pushed picture directly follows the normal one: profession 4 uses picture 8, or 9 while
    // pushed.
    const uint32_t pushed = ButtonWord(id, CTLBTN_MSG_IS_PUSHED);
    const uint32_t checked = ButtonWord(id, CTLBTN_MSG_IS_CHECKED);
    if (s_pictures)
        FrameContentAddImage(id, &paint->client, s_pictures, VnProfessionPicture(button->profession) + (pushed ? 1 : 0),
                             CTL_LAYER_BOX, nullptr);
    if (checked && s_check)
        FrameContentAddImage(id, &paint->client, s_check, 0, CTL_LAYER_BOX, nullptr);
    if (FrameIsMouseOver(id) && s_highlight)
        FrameContentAddImage(id, &paint->client, s_highlight, 0, CTL_LAYER_BOX, nullptr);
}

// ---------------------------------------------------------- hero entry

// The coded name of a profession, none for 11 or out of range.
std::u16string ProfessionName(uint32_t profession) {
    return TextEncodeId(ConstCharGetProfessionNameId(profession < CHAR_PROFESSIONS ? profession : 0));
}

// Hero indexes come from the server: one past the table names nothing.
uint32_t HeroText(uint32_t hero, bool description) {
    // Keeps the index within the hero table; CHAR_HEROES itself is already one too far.
    if (hero >= CHAR_HEROES)
        return CONST_TEXT_NONE;
    const ConstHero &data = ConstHeroGetClientData(hero);
    return description ? data.textIds[0] : data.nameId;
}

// One row of the list: hero and profession on the left, the cost or the unlocked text on the
// right, and a highlight behind the whole row's area. The row keeps its record and selected flag
// and derives texts and colours from them.
class CVnUnlockHeroEntry : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The message points at the create parameter, which in turn holds the record's address.
        // The record is copied, so the caller's may go away once the entry is made.
        const auto *record = reinterpret_cast<const VnUnlockHeroRecord *>(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(record, "msg.createParam");
        m_record = *record;
        // Only logged: the entry is still made, with HeroText supplying CONST_TEXT_NONE for its
        // name.
        if (m_record.hero >= CHAR_HEROES)
            LogMsgA(2, "Hero unlock list: hero %u past the hero table", m_record.hero);
        const FrameId id = ThisFrame();
        const std::u16string profession = ProfessionName(m_record.profession);
        // The hero's name is itself a coded string and is nested in the row's text as the first
        // coded parameter, with the profession as the second.
        TArray<char16_t> heroName;
        TextEncodeIdTo(&heroName, HeroText(m_record.hero, false));
        const FrameId name = FrameCreate(id, NAME_STYLES, VN_UNLOCK_HERO_ENTRY_CHILD_NAME, CtlTextProc, 0, nullptr);
        CtlTextSetCodedText(name, TextEncode(VN_UNLOCK_HERO_TEXT_NAME, TEXT_PARAM_CODED1, heroName.Ptr(),
                                             TEXT_PARAM_CODED1 + 1, profession.c_str(), TEXT_PARAM_NONE));
        FrameCreate(id, COST_STYLES, VN_UNLOCK_HERO_ENTRY_CHILD_COST, CtlTextProc, 0, nullptr);
        const FrameId highlight =
            FrameCreate(id, 0, VN_UNLOCK_HERO_ENTRY_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr);
        // The highlight spans the full entry, the texts' area included, so it gets a layer of its
        // own.
        FrameSetLayer(highlight, -1);
        for (const int32_t code : {VN_UNLOCK_HERO_ENTRY_CHILD_NAME, VN_UNLOCK_HERO_ENTRY_CHILD_COST}) {
            const FrameId text = FrameGetChild(id, code);
            CtlSendMsg75Arg(text, TEXT_LAYOUT);
            // With their mouse flags cleared the texts, and the highlight below, leave the mouse
            // to the entry, whose OnMouseDown and OnMouseOver handle it.
            FrameSetMouseFlags(text, 0, ~0u);
        }
        FrameSetMouseFlags(highlight, 0, ~0u);
        // The cost's colour depends on the player's points, so the entry must hear when a stat
        // changes.
        FrameRegisterMsg(id, UI_MSG_STAT_CHANGED);
        // Both look the children up by code, so they come after the children are made.
        ShowCost();
        Recolor();
    }

    void OnMouseDown(const FrameMsgMouse *mouse) override {
        if (mouse->button != 0)
            return;
        const FrameId id = ThisFrame();
        // The parent may destroy this entry while handling the press. The id is therefore held in
        // a local and tested before the second notification, and no member is touched after this
        // point.
        FrameNotifyParent(id, VN_UNLOCK_HERO_ENTRY_NOTIFY_PRESS, 0, 0);
        if (FrameIsValid(id) && (mouse->flag & 1))
            FrameNotifyParent(id, VN_UNLOCK_HERO_ENTRY_NOTIFY_DOUBLE, 0, 0);
    }

    void OnMouseOver(const void *msg) override {
        FrameSendMsg(Child(VN_UNLOCK_HERO_ENTRY_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_HOVER, msg, nullptr);
    }

    void OnLayout(const FrameMsgSize *size) override {
        if (const FrameId highlight = Child(VN_UNLOCK_HERO_ENTRY_CHILD_HIGHLIGHT))
            FrameSetRect(highlight, {0, 0}, {size->width, size->height});
        // Heights grow upwards, so the single text line sits PAD below the top edge. The cost is
        // measured first because the name gets the rest: at width 200 with a cost 50 wide, the
        // cost starts at 150 and the name runs from 3 to 150.
        const float font = FrameGetFontHeight(ThisFrame());
        const FrameId cost = Child(VN_UNLOCK_HERO_ENTRY_CHILD_COST);
        const float costWidth = cost ? std::min(size->width, FrameGetPreferredSize(cost, size->width, font).w) : 0;
        if (cost)
            FrameSetRect(cost, {size->width - costWidth, size->height - font - PAD}, {costWidth, font});
        if (const FrameId name = Child(VN_UNLOCK_HERO_ENTRY_CHILD_NAME))
            FrameSetRect(name, {PAD, size->height - font - PAD}, {std::max(0.0f, size->width - costWidth - PAD), font});
    }

    void OnMeasure(const FrameMsgMeasure *measure) override {
        measure->size[0] = measure->maxWidth;
        // Two lines of text plus 6: a font height of 12 gives an entry 30 high.
        measure->size[1] = 2 * FrameGetFontHeight(ThisFrame()) + 6;
    }

    // Answers -1 for a message it does not handle, which sends VnUnlockHeroEntryProc on to the
    // common handling; 0 and above is the final result.
    int32_t Message(uint32_t msgId, const void *msg, void *out) {
        switch (msgId) {
        case VN_UNLOCK_HERO_ENTRY_MSG_UNSELECT:
        case VN_UNLOCK_HERO_ENTRY_MSG_SELECT:
            // Both messages share this path and differ only in the flag, so the highlight and the
            // name's colour cannot disagree.
            m_selected = msgId == VN_UNLOCK_HERO_ENTRY_MSG_SELECT;
            FrameSendMsg(Child(VN_UNLOCK_HERO_ENTRY_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_SELECTED,
                         FrameMsgFromValue(m_selected ? 1 : 0), nullptr);
            Recolor();
            return 0;
        case VN_UNLOCK_HERO_ENTRY_MSG_GET:
            ASSERTMSG(out, "out");
            *static_cast<VnUnlockHeroRecord *>(out) = m_record;
            return 1;
        case VN_UNLOCK_HERO_ENTRY_MSG_UNLOCKED:
            // Sets the flag in the entry's own copy, so a later get message reports the hero as
            // unlocked too.
            m_record.flags |= VN_UNLOCK_HERO_FLAG_UNLOCKED;
            ShowCost();
            Recolor();
            return 0;
        case UI_MSG_STAT_CHANGED:
            // The message arrives for other stats as well; only the points affect a colour.
            if (CtlMsgArg(msg) == VN_UNLOCK_HERO_STAT_POINTS)
                Recolor();
            return 1;
        default:
            return -1;
        }
    }

private:
    static constexpr uint32_t NAME_STYLES = 0x20300, COST_STYLES = 0x80300;
    static constexpr uintptr_t TEXT_LAYOUT = 64;
    static constexpr float PAD = 3;

    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    void ShowCost() {
        const FrameId cost = Child(VN_UNLOCK_HERO_ENTRY_CHILD_COST);
        if (!cost)
            return;
        if (m_record.flags & VN_UNLOCK_HERO_FLAG_UNLOCKED)
            CtlTextSetCodedText(cost, TextEncodeId(VN_UNLOCK_HERO_TEXT_UNLOCKED));
        else
            CtlTextSetCodedText(cost, TextEncode(VN_UNLOCK_HERO_TEXT_COST, TEXT_PARAM_NUM1, m_record.cost,
                                                 TEXT_PARAM_NONE));
        // The new text may have another width, and the name's width is whatever the cost leaves,
        // so the entry has to be laid out again.
        FrameInvalidateSize(ThisFrame());
    }

    // The selection colours only the name. The cost follows the points and the unlocked flag, so
    // it looks the same whether or not the row is selected.
    void Recolor() {
        const uint32_t nameColor = m_selected ? VN_UNLOCK_HERO_COLOR_SELECTED : VN_UNLOCK_HERO_COLOR_NORMAL;
        const uint32_t costColor = VnUnlockHeroCostColor(m_record, CharCliStatGet(VN_UNLOCK_HERO_STAT_POINTS));
        FrameSendMsg(Child(VN_UNLOCK_HERO_ENTRY_CHILD_NAME), CTLTEXT_MSG_SET_COLOR, &nameColor, nullptr);
        FrameSendMsg(Child(VN_UNLOCK_HERO_ENTRY_CHILD_COST), CTLTEXT_MSG_SET_COLOR, &costColor, nullptr);
    }

    VnUnlockHeroRecord m_record{};
    bool m_selected = false;
};

// ---------------------------------------------------------- detail panel

class CVnUnlockHeroDetail : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        // The children start hidden and stay so until a record is shown.
        const FrameId doll = FrameCreate(id, FRAME_STYLE_HIDDEN, VN_UNLOCK_HERO_DETAIL_CHILD_DOLL, GmDollProc, 0, nullptr);
        const GmDollControls controls{1, 1, 4};
        FrameSendMsg(doll, DOLL_MSG_SET_CONTROLS, &controls, nullptr);
        const FrameId name = FrameCreate(id, TEXT_STYLES | FRAME_STYLE_HIDDEN, VN_UNLOCK_HERO_DETAIL_CHILD_NAME,
                                         UiCtlTextProc, 0, nullptr);
        FrameSetTextStyle(name, NAME_TEXT_STYLE);
        const FrameId profession = FrameCreate(id, TEXT_STYLES | FRAME_STYLE_HIDDEN,
                                               VN_UNLOCK_HERO_DETAIL_CHILD_PROFESSION, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(profession, PROFESSION_TEXT_STYLE);
        // The description is the page inside a view, so Show has to reach the text through
        // CtlViewGetPage and not through the view's own id.
        const CtlViewChild page{0, CtlTextProc, 0};
        FrameCreate(id, FRAME_STYLE_HIDDEN, VN_UNLOCK_HERO_DETAIL_CHILD_DESCRIPTION, UiCtlViewProc,
                    reinterpret_cast<uintptr_t>(&page), nullptr);
        Show(nullptr);
    }

    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const float w = size->width, h = size->height;
        // The doll is taller than the panel by the extra height, half of it below the panel and
        // half above, which keeps it centred.
        if (const FrameId doll = FrameGetChild(id, VN_UNLOCK_HERO_DETAIL_CHILD_DOLL))
            FrameSetRect(doll, {0, -VN_UNLOCK_HERO_DOLL_EXTRA_HEIGHT / 2},
                         {VN_UNLOCK_HERO_DOLL_WIDTH, h + VN_UNLOCK_HERO_DOLL_EXTRA_HEIGHT});
        // The texts share the column beside the doll; a panel narrower than the doll leaves them
        // width 0, not a negative one.
        const float x = VN_UNLOCK_HERO_DOLL_WIDTH, right = std::max(0.0f, w - x);
        // Stacks downwards from the top edge, each text taking at most what is left. At height 200
        // with a name of 20 and a profession of 15, the name starts at 180, the profession at 165,
        // and the description fills 0 to 165.
        float top = h;
        for (const int32_t code : {VN_UNLOCK_HERO_DETAIL_CHILD_NAME, VN_UNLOCK_HERO_DETAIL_CHILD_PROFESSION}) {
            const FrameId text = FrameGetChild(id, code);
            const float th = text ? std::min(top, FrameGetPreferredSize(text, right, top).h) : 0;
            if (text)
                FrameSetRect(text, {x, top - th}, {right, th});
            top -= th;
        }
        if (const FrameId description = FrameGetChild(id, VN_UNLOCK_HERO_DETAIL_CHILD_DESCRIPTION))
            FrameSetRect(description, {x, 0}, {right, std::max(0.0f, top)});
    }

    void OnMeasure(const FrameMsgMeasure *measure) override {
        measure->size[0] = measure->maxWidth;
        // Caps the wish at the fixed maximum. The list compares the result with half its own
        // height to decide whether the panel is shown.
        measure->size[1] = std::min(measure->maxHeight, VN_UNLOCK_HERO_DETAIL_HEIGHT_MAX);
    }

    // A null record only hides the children; their old contents stay until the next record
    // replaces them.
    void Show(const VnUnlockHeroRecord *record) {
        const FrameId id = ThisFrame();
        const FrameId doll = FrameGetChild(id, VN_UNLOCK_HERO_DETAIL_CHILD_DOLL);
        const FrameId name = FrameGetChild(id, VN_UNLOCK_HERO_DETAIL_CHILD_NAME);
        const FrameId profession = FrameGetChild(id, VN_UNLOCK_HERO_DETAIL_CHILD_PROFESSION);
        const FrameId description = FrameGetChild(id, VN_UNLOCK_HERO_DETAIL_CHILD_DESCRIPTION);
        if (record) {
            const float origin[3] = {0, 0, 0};
            HModel model = nullptr;
            float scale = 1;
            HComposite composite = CompositeCreateMonster(record->modelFileId, record->partFileId, origin, &model, &scale);
            const GmDollComposite use{composite};
            // A composite that could not be made is passed on as null, so the doll is not left
            // with the previous hero's.
            FrameSendMsg(doll, DOLL_MSG_USE_COMPOSITE, composite ? &use : nullptr, nullptr);
            // This method's own handles are closed only after the doll has been given the
            // composite. The model is not used here, but the call hands it out and so it has to be
            // closed as well.
            if (model)
                HandleClose(HandleToRec(model));
            if (composite)
                HandleClose(HandleToRec(composite));
            CtlTextSetCodedText(name, TextEncodeId(HeroText(record->hero, false)));
            CtlTextSetCodedText(profession, ProfessionName(record->profession).c_str());
            if (const FrameId page = description ? CtlViewGetPage(description) : 0)
                CtlTextSetCodedText(page, TextEncodeId(HeroText(record->hero, true)));
        }
        for (const FrameId child : {doll, name, profession, description})
            if (child)
                FrameShow(child, record ? 1 : 0);
    }

private:
    static constexpr uint32_t TEXT_STYLES = 0x24100;
    static constexpr int32_t NAME_TEXT_STYLE = 8, PROFESSION_TEXT_STYLE = 7;
};

constexpr uint32_t DETAIL_MSG_SHOW = 70;  // const VnUnlockHeroRecord * or null

// A show message that arrives before the instance exists is dropped with 0. The record is read
// during the call and its pointer is not kept.
int32_t DetailProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == DETAIL_MSG_SHOW) {
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CVnUnlockHeroDetail>(hdr)->Show(static_cast<const VnUnlockHeroRecord *>(msg));
        return 0;
    }
    return UiCtlInstanceProc<CVnUnlockHeroDetail>(hdr, msg, out);
}

// ---------------------------------------------------------- hero list

class CVnUnlockHeroList : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        FrameCreate(id, 0, VN_UNLOCK_HERO_LIST_CHILD_DETAIL, DetailProc, 0, nullptr);
        const CtlViewChild page{PAGE_STYLES, CtlFrameListSelectProc, 0};
        // The view holds the selectable frame list as its page; List returns that page, and
        // entries are added to it, not to the view.
        const FrameId view = FrameCreate(id, VIEW_STYLES, VN_UNLOCK_HERO_LIST_CHILD_VIEW, UiCtlViewProc,
                                         reinterpret_cast<uintptr_t>(&page), nullptr);
        FramePushClass(view, UiCtlPanelProc, 0);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode != VN_UNLOCK_HERO_LIST_CHILD_VIEW)
            return;
        switch (n->notifyCode) {
        // Both cases end in the same method, which asks the list for its current selection and so
        // needs no data from the notification.
        case CTL_FRAMELIST_NOTIFY_CLEARED:
        case CTL_FRAMELIST_NOTIFY_SELECTED:
            SelectionChanged();
            return;
        case CTL_FRAMELIST_NOTIFY_ITEM: {
            // The entry's own notification comes wrapped in param1. Its childCode is the hero
            // index, because entries are added under that code, and it becomes the parameter of
            // the confirm. Single presses go no further here.
            const auto *item = reinterpret_cast<const FrameMsgNotify *>(n->param1);
            if (item && item->notifyCode == VN_UNLOCK_HERO_ENTRY_NOTIFY_DOUBLE)
                FrameNotifyParent(ThisFrame(), VN_UNLOCK_HERO_LIST_NOTIFY_CONFIRM, item->childCode, 0);
            return;
        }
        default:
            return;
        }
    }

    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        float listHeight = size->height;
        if (const FrameId detail = FrameGetChild(id, VN_UNLOCK_HERO_LIST_CHILD_DETAIL)) {
            const float h = FrameGetPreferredSize(detail, size->width, size->height).h;
            // The detail panel gives way when it would take more than half the height. With a
            // panel of 180, a height of 400 puts it at 220 to 400 and leaves the view 0 to 220; a
            // height of 300 hides it and the view takes all 300.
            const bool fits = h <= size->height / 2;
            FrameShow(detail, fits ? 1 : 0);
            if (fits) {
                FrameSetRect(detail, {0, size->height - h}, {size->width, h});
                listHeight -= h;
            }
        }
        if (const FrameId view = FrameGetChild(id, VN_UNLOCK_HERO_LIST_CHILD_VIEW))
            FrameSetRect(view, {0, 0}, {size->width, std::max(0.0f, listHeight)});
    }

    // Like the entry's Message, answers -1 for what it does not handle. The list is looked up on
    // each call and may be 0, which each case tests before use.
    int32_t Message(uint32_t msgId, const void *msg, void *out) {
        const FrameId list = List();
        switch (msgId) {
        case VN_UNLOCK_HERO_LIST_MSG_ADD: {
            const auto *record = static_cast<const VnUnlockHeroRecord *>(msg);
            ASSERTMSG(record, "record");
            if (!list)
                return 0;
            // The hero index doubles as the item code. The get and unlocked messages and
            // SelectionChanged find entries by it, so two entries for one hero could not be told
            // apart.
            const auto code = int32_t(record->hero);
            if (CtlFrameListGetItemFrameId(list, code)) {
                LogMsgA(2, "Hero unlock list: hero %u listed twice, the new entry replaces the old", record->hero);
                FrameSendMsg(list, 72, FrameMsgFromValue(code), nullptr);
            }
            // Passes the record by address; the entry copies it in its OnCreate.
            CtlFrameListAddItem(list, 0, code, VnUnlockHeroEntryProc, reinterpret_cast<uintptr_t>(record));
            return 0;
        }
        case VN_UNLOCK_HERO_LIST_MSG_GET: {
            ASSERTMSG(out, "out");
            // An unknown hero yields a zeroed record and the result 0, so the caller never reads
            // leftover data.
            const FrameId entry = list ? CtlFrameListGetItemFrameId(list, int32_t(CtlMsgArg(msg))) : 0;
            *static_cast<VnUnlockHeroRecord *>(out) = {};
            if (entry)
                FrameSendMsg(entry, VN_UNLOCK_HERO_ENTRY_MSG_GET, nullptr, out);
            return entry ? 1 : 0;
        }
        case VN_UNLOCK_HERO_LIST_MSG_UNLOCKED: {
            const FrameId entry = list ? CtlFrameListGetItemFrameId(list, int32_t(CtlMsgArg(msg))) : 0;
            // Word of an unlock for a hero that is not listed is ignored.
            if (!entry)
                return 0;
            FrameSendMsg(entry, VN_UNLOCK_HERO_ENTRY_MSG_UNLOCKED, nullptr, nullptr);
            return 0;
        }
        default:
            return -1;
        }
    }

private:
    static constexpr uint32_t VIEW_STYLES = 0x20100;
    static constexpr uint32_t PAGE_STYLES = 0x18000;

    FrameId List() const {
        const FrameId view = FrameGetChild(ThisFrame(), VN_UNLOCK_HERO_LIST_CHILD_VIEW);
        return view ? CtlViewGetPage(view) : 0;
    }

    void SelectionChanged() {
        const FrameId id = ThisFrame();
        const FrameId list = List();
        int32_t selected = 0;
        // Lives only for this call: the detail panel and the parent get its address, so a parent
        // that needs the record later must copy it. Both get null when nothing is selected.
        VnUnlockHeroRecord record{};
        // The comma-free order matters: the list must exist and report a selection before the code
        // in selected means anything.
        const FrameId entry =
            list && CtlFrameListGetSelection(list, &selected) ? CtlFrameListGetItemFrameId(list, selected) : 0;
        if (entry)
            FrameSendMsg(entry, VN_UNLOCK_HERO_ENTRY_MSG_GET, nullptr, &record);
        FrameSendMsg(FrameGetChild(id, VN_UNLOCK_HERO_LIST_CHILD_DETAIL), DETAIL_MSG_SHOW, entry ? &record : nullptr,
                     nullptr);
        FrameNotifyParent(id, VN_UNLOCK_HERO_LIST_NOTIFY_SELECTION, entry ? reinterpret_cast<intptr_t>(&record) : 0, 0);
    }
};

}  // namespace

// Gives the first of a pair of pictures, normal then pushed. The minimum keeps the table index in
// range even where the assertion does not stop the program: a larger value gets the picture of
// VN_PROFESSION_NONE.
uint32_t VnProfessionPicture(uint32_t profession) {
    ASSERTMSG(profession <= VN_PROFESSION_NONE, "profession <= PROFESSION_NONE");
    return PICTURE_FIRST[std::min(profession, VN_PROFESSION_NONE)];
}

// Cases that return end the message here; those that break still go to FrameDefProc afterwards.
int32_t VnProfessionButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    // Building on CtlBtnProc supplies the button behaviour, including the pushed and checked
    // states that painting asks for.
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlBtnProc;
        return 0;
    case FRAME_MSG_CLASS_INIT: {
        // Reused for all three paths, each list being created before the next path is written.
        char16_t path[3];
        // Cells of 32 by 32 in a 256 by 128 image make 8 columns and 4 rows, room for 32 pictures;
        // the highest one used is 21, the pushed partner of 20.
        s_pictures = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 18, {32, 32}, {256, 128},
                                          UiArtPath(VN_PROFESSION_ART_PICTURES, path), VN_PROFESSION_PICTURES);
        s_check = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 18, {32, 32}, {32, 32},
                                       UiArtPath(VN_PROFESSION_ART_CHECK, path), 1);
        s_highlight = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 18, {32, 32}, {32, 32},
                                           UiArtPath(VN_PROFESSION_ART_HIGHLIGHT, path), 1);
        break;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        for (HFrameImageList *list : {&s_pictures, &s_check, &s_highlight})
            UiImageListClose(list);
        break;
    case FRAME_MSG_CREATE:
        // Without a create parameter the button starts with no profession, and the owner sets one
        // by message.
        CtlInstanceCreate<ProfessionButton>(hdr, id, VN_PROFESSION_NONE);
        SetProfessionTip(id, VN_PROFESSION_NONE);
        break;
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<ProfessionButton>(hdr);
        break;
    case FRAME_MSG_DRAW_RECT:
        return 0;  // the pictures stand in for the button's box and face
    case FRAME_MSG_PAINT:
        // Paints nothing while the button has no instance, as there is no profession to choose a
        // picture by.
        if (const auto *button = CtlInstanceFind<ProfessionButton>(hdr))
            PaintProfessionButton(id, static_cast<const FrameMsgPaint *>(msg), button);
        break;
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        m->size[0] = VN_PROFESSION_BUTTON_SIZE;
        m->size[1] = VN_PROFESSION_BUTTON_SIZE;
        return 0;
    }
    // With no insets the client rect, into which the pictures are drawn, loses nothing to a
    // border.
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {0, 0, 0, 0};
        return 0;
    case VN_PROFESSION_BUTTON_MSG_GET:
        ASSERTMSG(out, "out");
        *static_cast<uint32_t *>(out) = CtlInstanceFind<ProfessionButton>(hdr)
                                             ? CtlInstanceFind<ProfessionButton>(hdr)->profession
                                             : VN_PROFESSION_NONE;
        return 0;
    case VN_PROFESSION_BUTTON_MSG_SET: {
        auto *button = CtlInstanceFind<ProfessionButton>(hdr);
        const auto profession = uint32_t(CtlMsgArg(msg));
        ASSERTMSG(profession <= VN_PROFESSION_NONE, "profession <= PROFESSION_NONE");
        // The assertion reports a bad value and this test then drops it, so the stored profession
        // stays a valid index for painting.
        if (!button || profession > VN_PROFESSION_NONE)
            return 0;
        // Tip and picture both derive from the profession, so both are refreshed along with it.
        button->profession = profession;
        SetProfessionTip(id, profession);
        FrameInvalidate(id);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

uint32_t VnUnlockHeroCostColor(const VnUnlockHeroRecord &record, int32_t points) {
    if (record.flags & VN_UNLOCK_HERO_FLAG_UNLOCKED)
        return VN_UNLOCK_HERO_COLOR_UNLOCKED;
    // Negative points are tested before the cast, which would turn -1 into 4294967295 and make
    // every cost look affordable. Having exactly the cost is enough: 5 points against a cost of 5
    // give the normal colour.
    return points < 0 || uint32_t(points) < record.cost ? VN_UNLOCK_HERO_COLOR_TOO_DEAR : VN_UNLOCK_HERO_COLOR_NORMAL;
}

// Only messages from FRAME_MSG_EX up go to Message, and only once the instance exists; creation
// itself therefore reaches UiCtlInstanceProc.
int32_t VnUnlockHeroEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        const int32_t result = UiCtlInstancePtr<CVnUnlockHeroEntry>(hdr)->Message(hdr->msgId, msg, out);
        if (result >= 0)
            return result;
    }
    return UiCtlInstanceProc<CVnUnlockHeroEntry>(hdr, msg, out);
}

int32_t VnUnlockHeroListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        // A result of 0 or 1 is an answer and is returned as it is, so 0 from a get means that the
        // hero was not found, not that the message was unhandled.
        const int32_t result = UiCtlInstancePtr<CVnUnlockHeroList>(hdr)->Message(hdr->msgId, msg, out);
        if (result >= 0)
            return result;
    }
    return UiCtlInstanceProc<CVnUnlockHeroList>(hdr, msg, out);
}
