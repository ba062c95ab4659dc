/*
 * Builds the mission selection dialog from three cooperating frame classes: the list entries, a
 * foe-option panel and the dialog that holds both. A press on an entry goes up through the frame
 * list, which marks the entry selected and tells the dialog; the dialog then sends the mission to
 * the panel so that its name is shown there. Confirming reads the selected mission from the list
 * and the foe value from the panel, replaces a random choice by a drawn one, notifies the parent
 * and destroys the dialog. The lists passed at creation are borrowed, so the dialog and the panel
 * each copy the part they use later.
 */
#include "ui/game/missions/gmselmission.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrand.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/uimissionimage.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t BUTTON_STYLES = 0x20100;
constexpr uint32_t VIEW_STYLES = 0x20000;
constexpr uint32_t LIST_STYLES = CTL_FRAMELIST_STYLE_SELECTION_MOVES | CTL_FRAMELIST_STYLE_SELECT_FIRST;
constexpr uint32_t FOES_STYLES = 0x100;
constexpr uint32_t DESCRIPTION_STYLES = 0x20100;
constexpr uint32_t LABEL_STYLES = 0x80100;
constexpr uint32_t PICTURE_STYLES = 0x100;
constexpr uint32_t DROP_STYLES = 0x100;
constexpr int32_t HIGHLIGHT_LAYER = -1;
// The dialog does not look for this code itself. It learns of a new selection through
// CTL_FRAMELIST_NOTIFY_SELECTED, while the confirm code below reaches it wrapped in
// CTL_FRAMELIST_NOTIFY_ITEM.
constexpr int32_t NOTIFY_SELECT = 7;
constexpr int32_t NOTIFY_CONFIRM = 8;
// The foe panel's own messages also use 70 and 71. The two pairs do not clash because EntryProc
// and FoesProc each interpret them for their own frames.
constexpr uint32_t MSG_DESELECT = 70;
constexpr uint32_t MSG_SELECT = 71;

// Rounded up, so that the gaps made from it are whole numbers.
float HalfFont(FrameId id) {
    return std::ceil(FrameGetFontHeight(id) / 2);
}

// A scroll view whose page is a mark-up text.
FrameId CreateTextView(FrameId parent, uint32_t styles, int32_t code, const char16_t *coded) {
    // The page description is a local and just its address is passed on, so the view has to read
    // it before FrameCreate returns.
    const CtlViewChild page{0, CtlTextMlProc, reinterpret_cast<uintptr_t>(coded)};
    return FrameCreate(parent, styles, code, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page), nullptr);
}

// A missing view or a view without a page is skipped, so callers can pass the result of
// FrameGetChild unchecked.
void SetViewText(FrameId view, const char16_t *coded) {
    if (const FrameId page = view ? CtlViewGetPage(view) : 0)
        CtlTextMlSetCodedText(page, coded);
}

FrameId CreateLabel(FrameId parent, int32_t code, const char16_t *coded) {
    return FrameCreate(parent, LABEL_STYLES, code, CtlTextProc, reinterpret_cast<uintptr_t>(coded), nullptr);
}

// Makes no range check. Callers pass the random id or test against MISSIONS first, because any
// other id goes straight to the client data lookup.
uint32_t MissionName(uint32_t mission) {
    return mission == GM_SEL_MISSION_RANDOM ? GM_SEL_MISSION_TEXT_RANDOM_NAME
                                            : ConstMissionGetClientData(mission).nameId;
}

// ----------------------------------------------------------- mission entry

class CGmSelMissionEntry : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const FrameId id = ThisFrame();
        // The create message points to the parameter word. For an entry that word is the mission
        // id itself, not an address as it is for the panel and the dialog.
        const uint32_t mission = uint32_t(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(mission < MISSIONS, "mission < MISSIONS");
        const bool random = mission == GM_SEL_MISSION_RANDOM;
        const uint32_t description =
            random ? GM_SEL_MISSION_TEXT_RANDOM_DESCRIPTION : ConstMissionGetClientData(mission).descId;

        const FrameId highlight =
            FrameCreate(id, 0, GM_SEL_MISSION_ENTRY_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr);
        FrameSetLayer(highlight, HIGHLIGHT_LAYER);
        const FrameId view = CreateTextView(id, DESCRIPTION_STYLES, GM_SEL_MISSION_ENTRY_CHILD_DESCRIPTION,
                                            TextEncodeId(description));
        const FrameId name = CreateLabel(id, GM_SEL_MISSION_ENTRY_CHILD_NAME, TextEncodeId(MissionName(mission)));
        FrameSetTextStyle(name, GM_SEL_MISSION_NAME_TEXT_STYLE);
        // The image frame gets the address of a local, so the id has to be taken during creation.
        const FrameId picture = FrameCreate(id, PICTURE_STYLES, GM_SEL_MISSION_ENTRY_CHILD_PICTURE,
                                            UiMissionImageProc, reinterpret_cast<uintptr_t>(&mission), nullptr);
        // Clicks anywhere on the entry reach the entry itself.
        for (const FrameId child : {highlight, view, view ? CtlViewGetPage(view) : 0, name, picture})
            if (child)
                FrameSetMouseFlags(child, 0, ~0u);
    }

    // Reports the press and changes nothing here. The selected look comes back later as
    // MSG_SELECT, which EntryProc handles.
    void OnMouseDown(const FrameMsgMouse *mouse) override {
        if (mouse->button != 0)
            return;
        const FrameId id = ThisFrame();
        FrameNotifyParent(id, NOTIFY_SELECT, 0, 0);
        // Select is sent first so that the dialog finds this entry selected when the confirm
        // arrives. A handler of the first notification may destroy the entry, hence the validity
        // test before the second. Bit 0 of the flag marks a double click.
        if (FrameIsValid(id) && (mouse->flag & 1))
            FrameNotifyParent(id, NOTIFY_CONFIRM, 0, 0);
    }

    // The message is handed on unchanged, since the highlight child keeps the hover state.
    void OnMouseOver(const void *msg) override {
        FrameSendMsg(FrameGetChild(ThisFrame(), GM_SEL_MISSION_ENTRY_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_HOVER, msg,
                     nullptr);
    }

    // Cuts the entry down step by step, so the order of the calls matters. In an entry 400 by 100
    // with a font height of 14 (half is 7), the picture takes x 0 to 100, the left gap starts the
    // texts at 107, the top gap lowers their upper edge to 93 and the bottom gap raises their
    // lower edge to 14.
    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const float font = FrameGetFontHeight(id), half = HalfFont(id);
        FrameRect m{0, 0, size->width, size->height};
        if (const FrameId highlight = FrameGetChild(id, GM_SEL_MISSION_ENTRY_CHILD_HIGHLIGHT)) {
            // Placed from a copy, so that the highlight lies under the whole entry and takes no
            // room from the other children.
            FrameRect all = m;
            FrameMarginsPlace(highlight, P::FILL_H | P::FILL_V, &all, nullptr);
        }
        if (const FrameId picture = FrameGetChild(id, GM_SEL_MISSION_ENTRY_CHILD_PICTURE)) {
            // Both sides come from the entry's height, which makes the picture square. CONSUME_H
            // then removes its width from the space left for the texts.
            P params{P::INPUT_WIDTH | P::INPUT_HEIGHT, size->height, size->height, 0, 0, 0, 0};
            FrameMarginsPlace(picture, P::LEFT | P::TOP | P::CONSUME_H, &m, &params);
        }
        FrameMarginsShrink(half, P::LEFT, &m);
        FrameMarginsShrink(half, P::TOP, &m);
        FrameMarginsShrink(font, P::BOTTOM, &m);
        if (const FrameId name = FrameGetChild(id, GM_SEL_MISSION_ENTRY_CHILD_NAME))
            FrameMarginsPlace(name, P::TOP | P::LEFT | P::CONSUME_V, &m, nullptr);
        // The name's height is already consumed, so this adds one full line between the name and
        // the description.
        FrameMarginsShrink(font, P::TOP, &m);
        if (const FrameId description = FrameGetChild(id, GM_SEL_MISSION_ENTRY_CHILD_DESCRIPTION))
            FrameMarginsPlace(description, P::FILL_H | P::FILL_V, &m, nullptr);
    }

    // The height is fixed whatever the description's length; a long text has to scroll inside its
    // view.
    void OnMeasure(const FrameMsgMeasure *measure) override {
        measure->size[0] = measure->maxWidth;
        measure->size[1] = GM_SEL_MISSION_ENTRY_HEIGHT;
    }
};

// The selection messages are caught before the class dispatch and turned into a 1 or 0 for the
// highlight child. The entry class holds no selected flag of its own, so the highlight is the
// place to ask.
int32_t EntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == MSG_DESELECT || hdr->msgId == MSG_SELECT) {
        FrameSendMsg(FrameGetChild(hdr->frameId, GM_SEL_MISSION_ENTRY_CHILD_HIGHLIGHT), GM_CTL_SELECTION_MSG_SELECTED,
                     FrameMsgFromValue(hdr->msgId == MSG_SELECT ? 1 : 0), nullptr);
        return 0;
    }
    return UiCtlInstanceProc<CGmSelMissionEntry>(hdr, msg, out);
}

// -------------------------------------------------------- foe-option panel

class CGmSelMissionFoes : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const auto *create = reinterpret_cast<const GmSelMissionCreate *>(*static_cast<const uintptr_t *>(msg));
        // Value() divides by the number of options when it draws one, so an empty list must not
        // get past this point.
        ASSERTMSG(create && create->foeOptionCount, "createParam.Count()");
        // Copied because the opener's array need not outlive the creation call.
        m_options.assign(create->foeOptions, create->foeOptions + create->foeOptionCount);
        const FrameId id = ThisFrame();
        const FrameId drop = FrameCreate(id, DROP_STYLES, GM_SEL_MISSION_FOES_CHILD_DROP, UiCtlDropListProc, 0, nullptr);
        // Item 0 is the random choice and option i gets i + 1. Three options therefore use 1 to 3,
        // and OnNotify and Value() undo the shift.
        CtlDropListAddItem(drop, TextEncodeId(GM_SEL_MISSION_TEXT_RANDOM_FOE), 0);
        for (uint32_t i = 0; i < m_options.size(); ++i)
            CtlDropListAddItem(drop, TextEncodeId(m_options[i].nameText), i + 1);
        FrameSendMsg(drop, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(0), nullptr);
        // Starts with the text that belongs to item 0, so the description matches the drop list
        // before any notification arrives.
        CreateTextView(id, DESCRIPTION_STYLES, GM_SEL_MISSION_FOES_CHILD_DESCRIPTION,
                       TextEncodeId(GM_SEL_MISSION_TEXT_RANDOM_FOE_DESCRIPTION));
        CreateLabel(id, GM_SEL_MISSION_FOES_CHILD_LABEL, TextEncodeId(GM_SEL_MISSION_TEXT_FOES_LABEL));
        FrameSetTextStyle(CreateLabel(id, GM_SEL_MISSION_FOES_CHILD_MISSION, TextEncodeId(MissionName(GM_SEL_MISSION_RANDOM))),
                          GM_SEL_MISSION_NAME_TEXT_STYLE);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        if (n->childCode != GM_SEL_MISSION_FOES_CHILD_DROP || n->notifyCode != CTL_DROPLIST_NOTIFY_SELECTED)
            return;
        const auto index = uint32_t(n->param1);
        // The bound is inclusive because of the shift by one: with three options, 0 to 3 are
        // valid.
        ASSERTMSG(index <= m_options.size(), "foeOptionIndex < m_foeOptions.Count()");
        // Item 2 shows m_options[1]; item 0 has no option behind it and gets the random text.
        SetViewText(FrameGetChild(ThisFrame(), GM_SEL_MISSION_FOES_CHILD_DESCRIPTION),
                    TextEncodeId(index ? m_options[index - 1].descriptionText
                                       : GM_SEL_MISSION_TEXT_RANDOM_FOE_DESCRIPTION));
    }

    void OnLayout(const FrameMsgSize *size) override {
        const FrameId id = ThisFrame();
        const float half = HalfFont(id);
        FrameRect m{0, 0, size->width, size->height};
        // The label and the drop list beside it, the mission's name below,
        // the chosen option's description under them.
        FrameRect row = m;
        // Zeroed so that a missing child counts as height 0 in the maximum below; the place call
        // fills in the height it used.
        P label{};
        if (const FrameId child = FrameGetChild(id, GM_SEL_MISSION_FOES_CHILD_LABEL))
            FrameMarginsPlace(child, P::TOP | P::LEFT | P::CONSUME_H, &row, &label);
        FrameMarginsShrink(half, P::LEFT, &row);
        P drop{};
        if (const FrameId child = FrameGetChild(id, GM_SEL_MISSION_FOES_CHILD_DROP))
            FrameMarginsPlace(child, P::TOP | P::FILL_H, &row, &drop);
        // The row was cut from a copy, so its height must be taken from the main area here. A
        // label 14 high beside a drop list 22 high with a half line of 7 takes 29 off the top.
        FrameMarginsShrink(std::max(label.h, drop.h) + half, P::TOP, &m);
        if (const FrameId child = FrameGetChild(id, GM_SEL_MISSION_FOES_CHILD_MISSION))
            FrameMarginsPlace(child, P::TOP | P::LEFT | P::CONSUME_V, &m, nullptr);
        FrameMarginsShrink(half, P::TOP, &m);
        if (const FrameId child = FrameGetChild(id, GM_SEL_MISSION_FOES_CHILD_DESCRIPTION))
            FrameMarginsPlace(child, P::FILL_H | P::FILL_V, &m, nullptr);
    }

    void OnMeasure(const FrameMsgMeasure *measure) override {
        measure->size[0] = measure->maxWidth;
        measure->size[1] = GM_SEL_MISSION_FOES_HEIGHT;
    }

    // Turns the drop list's selection into the option's value: item 2 gives m_options[1].value.
    // Item 0, no selection or an index past the end draws an option instead. Each call draws
    // afresh, so two calls may differ while random is selected; Confirm() asks once.
    uint32_t Value() const {
        const int32_t index = CtlDropListGetSelection(FrameGetChild(ThisFrame(), GM_SEL_MISSION_FOES_CHILD_DROP));
        const uint32_t option = index > 0 && uint32_t(index) <= m_options.size()
                                    ? uint32_t(index) - 1
                                    : RandomUnsigned() % uint32_t(m_options.size());
        return m_options[option].value;
    }

    // An id out of range leaves the name shown before.
    void ShowMission(uint32_t mission) {
        const FrameId label = FrameGetChild(ThisFrame(), GM_SEL_MISSION_FOES_CHILD_MISSION);
        if (label && mission < MISSIONS)
            CtlTextSetCodedText(label, TextEncodeId(MissionName(mission)));
    }

private:
    // In drop list order, shifted by one: element i belongs to item i + 1. Not empty after
    // creation.
    std::vector<GmSelMissionFoeOption> m_options;
};

int32_t FoesProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == GM_SEL_MISSION_FOES_MSG_VALUE || hdr->msgId == GM_SEL_MISSION_FOES_MSG_MISSION) {
        // Without an instance behind the frame there is nothing to ask, so the message ends here
        // and the out value stays as the caller set it.
        if (!hdr->param || !*hdr->param)
            return 0;
        auto *foes = UiCtlInstancePtr<CGmSelMissionFoes>(hdr);
        if (hdr->msgId == GM_SEL_MISSION_FOES_MSG_MISSION)
            foes->ShowMission(uint32_t(FrameMsgValue(msg)));
        else if (out)
            *static_cast<uint32_t *>(out) = foes->Value();
        return 0;
    }
    return UiCtlInstanceProc<CGmSelMissionFoes>(hdr, msg, out);
}

// ------------------------------------------------------------------ dialog

class CGmSelMission : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const auto *create = reinterpret_cast<const GmSelMissionCreate *>(*static_cast<const uintptr_t *>(msg));
        // The opener refuses such lists; one that slips through makes an
        // empty dialog that only closes.
        if (!GmSelMissionListValid(create))
            return;
        // Filled only after the list has passed the check, so an empty vector marks a refused
        // list. Confirm() relies on that.
        m_missions.assign(create->missions, create->missions + create->missionCount);
        const FrameId id = ThisFrame();
        FrameCreate(id, BUTTON_STYLES, GM_SEL_MISSION_CHILD_OK, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(GM_SEL_MISSION_TEXT_OK)), nullptr);
        FrameCreate(id, BUTTON_STYLES, GM_SEL_MISSION_CHILD_CANCEL, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(GM_SEL_MISSION_TEXT_CANCEL)), nullptr);
        // The styles select the first item, which is why the random entry is added ahead of the
        // missions below.
        const CtlViewChild page{LIST_STYLES, CtlFrameListSelectProc, 0};
        const FrameId view = FrameCreate(id, VIEW_STYLES, GM_SEL_MISSION_CHILD_LIST, UiCtlViewProc,
                                         reinterpret_cast<uintptr_t>(&page), nullptr);
        FramePushClass(view, UiCtlPanelProc, 0);
        // The opener's pointer is passed straight on; the panel copies its options while it is
        // being created.
        FrameCreate(id, FOES_STYLES, GM_SEL_MISSION_CHILD_FOES, FoesProc, reinterpret_cast<uintptr_t>(create),
                    nullptr);
        const FrameId list = CtlViewGetPage(view);
        // The mission id doubles as the item's code, so the list's selection can be read back as a
        // mission without a lookup table.
        CtlFrameListAddItem(list, 0, int32_t(GM_SEL_MISSION_RANDOM), EntryProc, GM_SEL_MISSION_RANDOM);
        for (const uint32_t mission : m_missions)
            CtlFrameListAddItem(list, 0, int32_t(mission), EntryProc, mission);
        ShowMissionInFoes(GM_SEL_MISSION_RANDOM);
    }

    void OnNotify(const FrameMsgNotify *n) override {
        switch (n->childCode) {
        case GM_SEL_MISSION_CHILD_OK:
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                Confirm();
            return;
        case GM_SEL_MISSION_CHILD_CANCEL:
            // Closing this way sends the parent no choice.
            if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
                FrameDestroy(ThisFrame());
            return;
        case GM_SEL_MISSION_CHILD_LIST:
            if (n->notifyCode == CTL_FRAMELIST_NOTIFY_SELECTED) {
                // The parameter is the item's code and thus the mission id, 0 for random.
                ShowMissionInFoes(uint32_t(n->param1));
            } else if (n->notifyCode == CTL_FRAMELIST_NOTIFY_ITEM) {
                // The list wraps an entry's own notification: the parameter holds the address of
                // the inner message. A double click on an entry confirms through here.
                const auto *item = reinterpret_cast<const FrameMsgNotify *>(n->param1);
                if (item && item->notifyCode == NOTIFY_CONFIRM)
                    Confirm();
            }
            return;
        default:
            return;
        }
    }

    // Works upwards from the bottom: buttons, foe panel, then the list in what is left. In a
    // client area 500 high with buttons 20 high, the panel takes 160 and the list gets 320.
    void OnLayout(const FrameMsgSize *size) override {
        if (!(size->width > 0) || !(size->height > 0))
            return;
        const FrameId id = ThisFrame();
        FrameRect m{0, 0, size->width, size->height};
        FrameRect row = m;
        float tallest = 0;
        // Each button is put at the right end of the remaining row, so Cancel comes first to get
        // the corner and OK lands to its left. At the minimum width in a 600 wide row, Cancel
        // covers 500 to 600 and OK 400 to 500.
        for (const int32_t code : {GM_SEL_MISSION_CHILD_CANCEL, GM_SEL_MISSION_CHILD_OK}) {
            if (const FrameId button = FrameGetChild(id, code)) {
                P params{P::INPUT_MIN_WIDTH, GM_SEL_MISSION_BUTTON_MIN_WIDTH, 0, 0, 0, 0, 0};
                FrameMarginsPlace(button, P::BOTTOM | P::RIGHT | P::CONSUME_H, &row, &params);
                tallest = std::max(tallest, params.h);
            }
        }
        FrameMarginsShrink(tallest, P::BOTTOM, &m);
        if (const FrameId foes = FrameGetChild(id, GM_SEL_MISSION_CHILD_FOES))
            FrameMarginsPlace(foes, P::BOTTOM | P::FILL_H | P::CONSUME_V, &m, nullptr);
        if (const FrameId list = FrameGetChild(id, GM_SEL_MISSION_CHILD_LIST))
            FrameMarginsPlace(list, P::FILL_H | P::FILL_V, &m, nullptr);
    }

private:
    void ShowMissionInFoes(uint32_t mission) {
        FrameSendMsg(FrameGetChild(ThisFrame(), GM_SEL_MISSION_CHILD_FOES), GM_SEL_MISSION_FOES_MSG_MISSION,
                     FrameMsgFromValue(mission), nullptr);
    }

    // Shared by the OK button and the double click. Ends with the dialog destroyed, so callers
    // must not touch members afterwards.
    void Confirm() {
        const FrameId id = ThisFrame();
        // The list was refused at creation, so there is neither a mission to draw nor a panel to
        // ask.
        if (m_missions.empty()) {
            FrameDestroy(id);
            return;
        }
        int32_t selected = 0;
        const FrameId view = FrameGetChild(id, GM_SEL_MISSION_CHILD_LIST);
        const bool haveSelection = CtlFrameListGetSelection(CtlViewGetPage(view), &selected);
        ASSERTMSG(haveSelection, "haveSelection");
        uint32_t mission = uint32_t(selected);
        // The parent gets a real mission instead of the random id: the check at creation has kept
        // 0 out of m_missions.
        if (mission == GM_SEL_MISSION_RANDOM)
            mission = m_missions[RandomUnsigned() % uint32_t(m_missions.size())];
        uint32_t foe = 0;
        // The panel writes the value before the send returns. The 0 set above remains if the panel
        // has no instance.
        FrameSendMsg(FrameGetChild(id, GM_SEL_MISSION_CHILD_FOES), GM_SEL_MISSION_FOES_MSG_VALUE, nullptr, &foe);
        FrameNotifyParent(id, GM_SEL_MISSION_NOTIFY_CHOSEN, intptr_t(mission), intptr_t(foe));
        // The parent may have destroyed the dialog while handling the choice.
        if (FrameIsValid(id))
            FrameDestroy(id);
    }

    std::vector<uint32_t> m_missions;
};

}  // namespace

// Stops at the first fault and logs one line for it. Counts and pointers are tested before the
// loop reads the missions, and a count without its list is refused like an empty one.
bool GmSelMissionListValid(const GmSelMissionCreate *create) {
    if (!create) {
        LogMsgA(2, "Mission selection: no lists");
        return false;
    }
    if (!create->missionCount || !create->missions) {
        LogMsgA(2, "Mission selection: no missions offered");
        return false;
    }
    if (!create->foeOptionCount || !create->foeOptions) {
        LogMsgA(2, "Mission selection: no foe options offered");
        return false;
    }
    for (uintptr_t i = 0; i < create->missionCount; ++i) {
        // Mission 0 is the random entry's; the server offers real ones.
        if (create->missions[i] == GM_SEL_MISSION_RANDOM || create->missions[i] >= MISSIONS) {
            LogMsgA(2, "Mission selection: mission %u out of range", create->missions[i]);
            return false;
        }
    }
    return true;
}

// Unlike the entry and the panel, the dialog has no messages to catch ahead of the class dispatch.
int32_t GmSelMissionProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CGmSelMission>(hdr, msg, out);
}
