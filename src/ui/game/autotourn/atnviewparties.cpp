/*
 * Runs the view of one tournament's parties: detail on top, a row with title, mode menu and
 * instance choice, then the party list and the buttons. Outside messages pass through
 * AtnViewPartiesProc to the methods, which cache the tournament's instance count and state and
 * forward work to the children. User input takes the other way: OnNotify only reports it to the
 * parent, and mode or instance change when the matching message comes back. The tournament message
 * must come first, because the other methods read the record by the stored id. The mode menu's
 * entries share one set of image lists.
 */
#include "ui/game/autotourn/atnviewparties.h"

#include <algorithm>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/controls/uictldropmenuentry.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/autotourn/atnmain.h"
#include "ui/uiservices.h"
#include "ui/uitip.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t TEXT_BACK = 27;
constexpr uint32_t TEXT_CLOSE = 40;
constexpr float BUTTON_WIDTH = 120.0f;
constexpr uint32_t ICON_FILE = 293024;
constexpr uint32_t BACKGROUND_FILE = 293022;
constexpr uint32_t HIGHLIGHT_FILE = 152636;

// The size is in bytes and includes the terminator: 3 characters give (3 + 1) * 2 = 8. The text
// must not be null, as the count reads it straight away.
void SetTip(FrameId frame, const char16_t *coded) {
    uint32_t chars = 0;
    while (coded[chars])
        ++chars;
    FrameSetTooltip(frame, 0, UiTipProc, coded, (chars + 1) * sizeof(char16_t));
}

// -------------------------------------------------------------- the view
class CAtnViewParties : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *n) override;
    void OnLayout(const FrameMsgSize *size) override;
    void OnMeasure(const FrameMsgMeasure *m) override;

    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    // False, with the window told, when the tournament is gone.
    bool AtnViewPartiesCheckTournament(AtnTournament *t);
    void Refresh();
    void SetInstance(uint32_t instance);
    void SetMode(uint32_t mode);
    void ListChanged();
    void SetTournament(uint32_t tournament);
    void AtnViewPartiesFillInstances();
    void AtnViewPartiesUpdateMenu();

    // Count and state as last read from the record. ListChanged compares against them to decide
    // whether the instance list has to be rebuilt.
    uint32_t m_instanceCount = 0;
    // Counts from 1, with 0 for none chosen yet; the drop list's own positions count from 0.
    uint32_t m_instanceId = 0;
    uint32_t m_state = 4;
    uint32_t m_tournId = 0;
};

void CAtnViewParties::OnCreate(const void *) {
    const FrameId id = ThisFrame();
    FrameCreate(id, 0x80100, ATN_VIEW_CHILD_TITLE, CtlTextProc, 0, u"Title");
    FrameCreate(id, 0x100, ATN_VIEW_CHILD_INSTANCES, UiCtlDropListProc, 0, u"Instances");
    const UiCtlDropMenuCreate menu{nullptr, 0};
    // The menu is created without entries; OnNotify adds them when it opens.
    FrameCreate(id, 0x100, ATN_VIEW_CHILD_MODE, UiCtlDropMenuProc, reinterpret_cast<uintptr_t>(&menu), u"Mode");
    const FrameId back = FrameCreate(id, 0x20100, ATN_VIEW_CHILD_BACK, UiCtlBtnProc, 0, u"Back");
    FrameSendMsg(back, CTLBTN_MSG_SET_CODED_TEXT, TextEncodeId(TEXT_BACK), nullptr);
    const FrameId close = FrameCreate(id, 0x20100, ATN_VIEW_CHILD_CLOSE, UiCtlBtnProc, 0, u"Close");
    FrameSendMsg(close, CTLBTN_MSG_SET_CODED_TEXT, TextEncodeId(TEXT_CLOSE), nullptr);
    FrameCreate(id, 0, ATN_VIEW_CHILD_PARTIES, AtnPartyListProc, 0, u"Parties");
    FrameCreate(id, 0x100, ATN_VIEW_CHILD_DETAIL, AtnTournamentDetailProc, 0, u"Detail");
}

// Reports a missing tournament with the same codes the buttons use: 6 as for Back if that button
// is shown, otherwise 7 as for Close. Callers must return at once on false, since t then holds no
// usable record.
bool CAtnViewParties::AtnViewPartiesCheckTournament(AtnTournament *t) {
    if (AtnTournamentRead(m_tournId, t))
        return true;
    LogMsgA(1, "Tournament parties: tournament %u is gone", m_tournId);
    FrameNotifyParent(ThisFrame(), FrameIsShown(Child(ATN_VIEW_CHILD_BACK)) ? 6 : 7, 0, 0);
    return false;
}

// Redraws the party list, the detail and the title from current data. It does not touch the
// instance list or the mode menu; ListChanged does that.
void CAtnViewParties::Refresh() {
    AtnTournament t{};
    if (!AtnViewPartiesCheckTournament(&t))
        return;
    FrameSendMsg(Child(ATN_VIEW_CHILD_PARTIES), ATN_PLIST_MSG_REFRESH, nullptr, nullptr);
    FrameSendMsg(Child(ATN_VIEW_CHILD_DETAIL), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
    const char16_t *title;
    // Periods 0 and 5 share a fixed title and period 1 has its own. The rest put the schedule text
    // into a common pattern.
    if (t.period == 0 || t.period == 5)
        title = TextEncodeId(59860);
    else if (t.period == 1)
        title = TextEncodeId(59858);
    else
        title = TextEncode(73505, TEXT_PARAM_CODED1, AtnTournamentScheduleText(t), TEXT_PARAM_NONE);
    CtlTextSetCodedText(Child(ATN_VIEW_CHILD_TITLE), title);
}

void CAtnViewParties::SetInstance(uint32_t instance) {
    // Rejecting 0 here also keeps instance - 1 below from wrapping around to a huge number.
    if (!instance) {
        LogMsgA(2, "Tournament parties: no instance to show");
        return;
    }
    // Stored before the drop list is tried. If the list does not have that item yet,
    // AtnViewPartiesFillInstances selects it once it has been added.
    m_instanceId = instance;
    const FrameId drop = Child(ATN_VIEW_CHILD_INSTANCES);
    // Instance 3 is position 2, so it is selected only if the list has at least 3 items. The party
    // list below gets the instance either way.
    if (instance - 1 < CtlDropListGetCount(drop))
        FrameSendMsg(drop, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(int32_t(instance - 1)), nullptr);
    const uint32_t words[2] = {m_tournId, instance};
    FrameSendMsg(Child(ATN_VIEW_CHILD_PARTIES), ATN_PLIST_MSG_SET, words, nullptr);
}

// Saves the mode as a preference and passes it to both the menu and the party list, so the button
// and the rows stay in step. Mode 0 is paired and 1 is plain; another value leaves the tooltip as
// it was.
void CAtnViewParties::SetMode(uint32_t mode) {
    PrefSetValue(ATN_PREF_VIEW_MODE, mode);
    const FrameId menu = Child(ATN_VIEW_CHILD_MODE);
    FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_SET_VALUE, FrameMsgFromValue(int32_t(mode)), nullptr);
    if (mode == 0)
        SetTip(menu, TextEncodeId(64052));
    else if (mode == 1)
        SetTip(menu, TextEncodeId(64054));
    FrameSendMsg(Child(ATN_VIEW_CHILD_PARTIES), ATN_PLIST_MSG_MODE, FrameMsgFromValue(int32_t(mode)), nullptr);
}

// Refreshes the detail every time but rebuilds the instance list only if the count or the state
// differs from the cached values. The state matters because the item texts depend on it. Going
// from 2 to 3 instances in the same state, for example, refills the list and leaves the menu
// alone.
void CAtnViewParties::ListChanged() {
    AtnTournament t{};
    if (!AtnViewPartiesCheckTournament(&t))
        return;
    FrameSendMsg(Child(ATN_VIEW_CHILD_DETAIL), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
    bool changed = false;
    if (t.instanceCount != m_instanceCount) {
        m_instanceCount = t.instanceCount;
        changed = true;
    }
    const uint32_t state = AtnTournamentState(t);
    if (state != m_state) {
        // Must be stored before the menu update, which reads m_state to decide whether to show
        // itself.
        m_state = state;
        AtnViewPartiesUpdateMenu();
        changed = true;
    }
    if (changed)
        AtnViewPartiesFillInstances();
}

// The detail only learns its id here and draws it on the next refresh. Count and state are read
// before the two calls at the end, because both work from the cached values.
void CAtnViewParties::SetTournament(uint32_t tournament) {
    m_tournId = tournament;
    FrameSendMsg(Child(ATN_VIEW_CHILD_DETAIL), ATN_DETAIL_MSG_SET, FrameMsgFromValue(int32_t(tournament)), nullptr);
    AtnTournament t{};
    if (AtnTournamentRead(tournament, &t)) {
        m_instanceCount = t.instanceCount;
        m_state = AtnTournamentState(t);
    }
    AtnViewPartiesFillInstances();
    AtnViewPartiesUpdateMenu();
}

// Rebuilds the drop list from the cached count and state. It is hidden when there are no
// instances.
void CAtnViewParties::AtnViewPartiesFillInstances() {
    const uint32_t registered = MissionCliTournamentGetRegistration(m_tournId);
    const FrameId drop = Child(ATN_VIEW_CHILD_INSTANCES);
    FrameSendMsg(drop, CTL_DROPLIST_MSG_REMOVE_ALL, nullptr, nullptr);
    FrameShow(drop, m_instanceCount ? 1 : 0);
    for (uint32_t i = 1; i <= m_instanceCount; ++i) {
        // In state ATN_STATE_PERIOD_1 all items use the same text. Otherwise the instance the
        // player is registered for stands out: with 3 instances and registration 2, the texts are
        // 63059, 63060, 63059. A registration of 0 matches no item, as i starts at 1.
        const uint32_t text = m_state != ATN_STATE_PERIOD_1 ? (i == registered ? 63060 : 63059) : 63454;
        CtlDropListAddItem(drop, TextEncode(text, TEXT_PARAM_NUM1, i, TEXT_PARAM_NONE), i);
    }
    // Removing the items dropped the selection, so it is put back if the instance still fits.
    // Instance 3 of 2 is skipped, and the test for 0 comes first because 0 - 1 would wrap.
    if (m_instanceId && m_instanceId - 1 < m_instanceCount)
        FrameSendMsg(drop, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(int32_t(m_instanceId - 1)), nullptr);
}

// The mode choice is offered only outside ATN_STATE_PERIOD_1 and with at least one instance.
// OnLayout gives room to shown children only, so the row has to be laid out again.
void CAtnViewParties::AtnViewPartiesUpdateMenu() {
    FrameShow(Child(ATN_VIEW_CHILD_MODE), m_state != ATN_STATE_PERIOD_1 && m_instanceCount ? 1 : 0);
    FrameInvalidateLayout(ThisFrame());
}

void CAtnViewParties::OnNotify(const FrameMsgNotify *n) {
    const FrameId id = ThisFrame();
    switch (n->childCode) {
    case ATN_VIEW_CHILD_BACK:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            FrameNotifyParent(id, 6, 0, 0);
        break;
    case ATN_VIEW_CHILD_CLOSE:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            FrameNotifyParent(id, 7, 0, 0);
        break;
    case ATN_VIEW_CHILD_INSTANCES:
        // Turns the list's position back into an instance number, so position 2 is reported as 3.
        if (n->notifyCode == CTL_DROPLIST_NOTIFY_SELECTED)
            FrameNotifyParent(id, 8, CtlDropListGetSelection(Child(ATN_VIEW_CHILD_INSTANCES)) + 1, 0);
        break;
    case ATN_VIEW_CHILD_MODE:
        if (n->notifyCode == UI_CTL_DROP_MENU_NOTIFY_OPENED) {
            const FrameId menu = Child(ATN_VIEW_CHILD_MODE);
            // The entries are built anew at each opening, so the old ones are cleared first or
            // they would pile up.
            FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_CLEAR, nullptr, nullptr);
            // Plain carries 1 and paired carries 0, the same values SetMode expects.
            const UiCtlDropMenuEntryCreate plain{1, AtnViewModeItemProc, 1, TextEncodeId(64053)};
            const UiCtlDropMenuEntryCreate paired{0, AtnViewModeItemProc, 0, TextEncodeId(64051)};
            FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_ADD, &plain, nullptr);
            FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_ADD, &paired, nullptr);
        } else if (n->notifyCode == UI_CTL_DROP_MENU_NOTIFY_CHOSEN) {
            FrameNotifyParent(id, 9, n->param1, 0);
        }
        break;
    default:
        break;
    }
}

// Places the detail at the top, the buttons at the bottom and gives the party list what remains.
// The y axis grows upward, so y1 is the top edge.
void CAtnViewParties::OnLayout(const FrameMsgSize *size) {
    const FrameId id = ThisFrame();
    const float font = FrameGetFontHeight(id);
    FrameRect m{0, 0, size->width, size->height};
    FrameMarginsPlaceSized(Child(ATN_VIEW_CHILD_DETAIL), P::TOP | P::FILL_H | P::CONSUME_V, &m);
    FrameMarginsShrink(font, P::TOP, &m);
    float line = 0;
    // The row is as tall as its tallest shown child. With a top edge of 500 and a line of 24, it
    // spans 476 to 500.
    for (const int32_t code : {ATN_VIEW_CHILD_TITLE, ATN_VIEW_CHILD_MODE, ATN_VIEW_CHILD_INSTANCES})
        if (FrameIsShown(Child(code)))
            line = std::max(line, FrameGetPreferredSize(Child(code), size->width, 0).h);
    FrameRect row{m.x0, m.y1 - line, m.x1, m.y1};
    // Placed from the right, so the instance list is outermost and the mode menu sits to its left.
    // The title comes last because it fills the width they leave.
    for (const int32_t code : {ATN_VIEW_CHILD_INSTANCES, ATN_VIEW_CHILD_MODE})
        if (FrameIsShown(Child(code)))
            FrameMarginsPlaceSized(Child(code), P::RIGHT | P::CENTER | P::CONSUME_H, &row);
    FrameMarginsPlaceSized(Child(ATN_VIEW_CHILD_TITLE), P::LEFT | P::CENTER | P::FILL_H, &row, row.x1 - row.x0);
    FrameMarginsShrink(line + font / 2, P::TOP, &m);
    // A copy, because placing buttons side by side uses up its width, while the party list still
    // needs the full width of m.
    FrameRect buttons = m;
    float tallest = 0;
    for (const int32_t code : {ATN_VIEW_CHILD_CLOSE, ATN_VIEW_CHILD_BACK}) {
        const FrameId b = Child(code);
        if (!FrameIsShown(b))
            continue;
        const FrameSize s = FrameGetPreferredSize(b, 0, 0);
        // Close is placed first and ends up rightmost, with Back to its left. A button is at least
        // 120 wide: a preferred 90 becomes 120, while 150 stays.
        FrameMarginsPlaceSized(b, P::BOTTOM | P::RIGHT | P::CONSUME_H, &buttons, std::max(s.w, BUTTON_WIDTH), s.h);
        tallest = std::max(tallest, s.h);
    }
    FrameMarginsShrink(tallest + font, P::BOTTOM, &m);
    FrameMarginsPlaceSized(Child(ATN_VIEW_CHILD_PARTIES), P::FILL_H | P::FILL_V, &m, m.x1 - m.x0, m.y1 - m.y0);
}

void CAtnViewParties::OnMeasure(const FrameMsgMeasure *m) {
    m->size[0] = m->maxWidth;
    m->size[1] = m->maxHeight;
}

// ------------------------------------------------------ view-mode entries
HFrameImageList s_iconImageList, s_backgroundImageList, s_highlightImageList;
// Number of live mode entries, which share the three image lists above. The first entry creates
// the lists and the last one closes them.
uint32_t s_modeItems;

class CAtnViewModeItem : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // On creation the message points to the entry's mode value; without a message the mode is
        // 0.
        m_value = msg ? uint32_t(*static_cast<const uintptr_t *>(msg)) : 0;
        if (!s_modeItems++) {
            char16_t path[3];
            BuildArchiveFilePath(ICON_FILE, path);
            s_iconImageList = FrameImageListCreate(GR_FORMAT_ARGB4444, 7, 0, {24, 24}, {128, 32}, path, 4);
            BuildArchiveFilePath(BACKGROUND_FILE, path);
            s_backgroundImageList = FrameImageListCreate(GR_FORMAT_ARGB4444, 7, 0, {24, 24}, {64, 64}, path, 3);
            BuildArchiveFilePath(HIGHLIGHT_FILE, path);
            s_highlightImageList = FrameImageListCreate(GR_FORMAT_ARGB4444, 7, 0, {32, 32}, {32, 32}, path, 1);
        }
    }
    void OnDestroy() override {
        // The first test keeps the count from dropping below 0 and wrapping.
        if (s_modeItems && !--s_modeItems)
            for (HFrameImageList *list : {&s_iconImageList, &s_backgroundImageList, &s_highlightImageList})
                UiImageListClose(list);
    }
    // Adds background, icon and highlight, with the fifth argument rising from 0 to 2. The mouse
    // switches the background from image 2 to 1 and adds the highlight; the icon depends on the
    // mode alone. A list that has no handle is simply left out.
    void OnRebuildContent(const FrameMsgPaint *paint) override {
        const FrameId id = ThisFrame();
        FrameRect r = paint->client;
        if (s_backgroundImageList)
            FrameContentAddImage(id, &r, s_backgroundImageList, FrameIsMouseOver(id) ? 1 : 2, 0, nullptr);
        if (s_iconImageList)
            FrameContentAddImage(id, &r, s_iconImageList, m_value == 0 ? 2 : 0, 1, nullptr);
        if (s_highlightImageList && FrameIsMouseOver(id))
            FrameContentAddImage(id, &r, s_highlightImageList, 0, 2, nullptr);
    }
    void OnMeasure(const FrameMsgMeasure *m) override {
        m->size[0] = 24;
        m->size[1] = 24;
    }

    uint32_t m_value = 0;
};

}  // namespace

int32_t AtnViewModeItemProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CAtnViewModeItem>(hdr, msg, out);
}

namespace {

// The view's own messages, 70-75.
void AtnViewPartiesOnMessage(CAtnViewParties *v, uint32_t msgId, const void *msg) {
    const auto value = uint32_t(FrameMsgValue(msg));
    switch (msgId) {
    case ATN_VIEW_MSG_SHOW_BACK:
        // This also decides how a missing tournament is reported, as AtnViewPartiesCheckTournament
        // looks at whether Back is shown.
        FrameShow(v->Child(ATN_VIEW_CHILD_BACK), value ? 1 : 0);
        FrameInvalidateLayout(v->ThisFrame());
        break;
    case ATN_VIEW_MSG_REFRESH: v->Refresh(); break;
    case ATN_VIEW_MSG_INSTANCE: v->SetInstance(value); break;
    case ATN_VIEW_MSG_MODE: v->SetMode(value); break;
    case ATN_VIEW_MSG_LIST_CHANGED: v->ListChanged(); break;
    case ATN_VIEW_MSG_TOURNAMENT: v->SetTournament(value); break;
    default: break;
    }
}

}  // namespace

int32_t AtnViewPartiesProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The range test relies on the view's message numbers being consecutive, so a new message has
    // to lie between these two or the bounds must move. Messages that arrive while there is no
    // instance are answered with 0 and dropped.
    if (hdr->msgId >= ATN_VIEW_MSG_SHOW_BACK && hdr->msgId <= ATN_VIEW_MSG_TOURNAMENT) {
        if (hdr->param && *hdr->param)
            AtnViewPartiesOnMessage(UiCtlInstancePtr<CAtnViewParties>(hdr), hdr->msgId, msg);
        return 0;
    }
    return UiCtlInstanceProc<CAtnViewParties>(hdr, msg, out);
}
