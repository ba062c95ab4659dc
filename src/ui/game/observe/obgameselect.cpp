/*
 * Runs the browser where a player picks a match to observe, by hand or by a repeating countdown.
 * When the client reports new matches, the browser compares its table with the keys in the list,
 * sends the differences, and hands the expanded and collapsed keys to the auto-observe state. When
 * the countdown ends, the auto-observe control notifies the browser, which picks a key from that
 * state and joins through the same method as the Observe button. A pending flag blocks further
 * joins until a failure message or a timer clears it. The auto-observe state is shared by the
 * whole process, so its history outlives a browser frame.
 */
#include "ui/game/observe/obgameselect.h"

#include <algorithm>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrand.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlinstance.h"
#include "ui/game/gmcli.h"
#include "ui/game/observe/obgamelist.h"
#include "ui/uicountdown.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t TEXT_HEADER = 831;
constexpr uint32_t TEXT_NO_MATCH = 832;
constexpr uint32_t TEXT_CLOSE = 40;
constexpr uint32_t TEXT_OBSERVE = 827;
constexpr uint32_t TEXT_AUTO_CHECK = 50512;
constexpr uint32_t TEXT_AUTO_COUNTDOWN = 50511;
constexpr float BUTTON_MIN_WIDTH = 120.0f;

// One state for the whole process. Its excluded list must stay sorted, because picking searches it
// with Contains.
ObAutoObserveState s_autoObserve;

// The vector must be in ascending order; on unsorted keys the binary search can miss a key without
// any sign.
bool Contains(const std::vector<uint32_t> &sorted, uint32_t key) {
    return std::binary_search(sorted.begin(), sorted.end(), key);
}

// ------------------------------------------------------- auto-observe control
class CObAutoObserve : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnDestroy() override;
    void OnNotify(const FrameMsgNotify *n) override;
    void OnTick(const FrameMsgTick *msg) override;
    void OnLayout(const FrameMsgSize *size) override;
    void OnMeasure(const FrameMsgMeasure *m) override;

    // Zero while auto-observe is off. Start and Stop use the presence of this frame as the on/off
    // state.
    FrameId Text() const { return FrameGetChild(ThisFrame(), OB_AUTO_CHILD_TEXT); }
    void Start();
    void Stop();
    void Restart();
    void SetText();

    // Runs from a negative number of seconds up to zero.
    UiCountdown m_countdown{0};
    // True while the tick message is registered. It is separate from the text frame, which stays
    // in place after the countdown has run out.
    bool m_ticking = false;
};

// Joins the label, a space and the formatted time as coded text. The space has to be encoded as a
// literal string before it can be concatenated.
const char16_t *ObAutoObserveGetText(const UiCountdown &countdown) {
    const char16_t *gap = TextEncode(8, TEXT_PARAM_STR1, u" ", TEXT_PARAM_NONE);
    const char16_t *text = TextConcatCoded(TextEncodeId(TEXT_AUTO_COUNTDOWN), gap);
    return TextConcatCoded(text, UiCountdownFormat(&countdown));
}

void CObAutoObserve::OnCreate(const void *) {
    const FrameId id = ThisFrame();
    const FrameId check = FrameCreate(id, 0x8300, OB_AUTO_CHILD_CHECK, UiCtlBtnProc, 0, u"Check");
    FrameSendMsg(check, CTLBTN_MSG_SET_CODED_TEXT, TextEncodeId(TEXT_AUTO_CHECK), nullptr);
    // Restores the stored choice. Start is called directly; should the button also report the
    // change, Start finds the text already there and just writes the preference again.
    if (PrefGetFlag(OB_PREF_AUTO_OBSERVE)) {
        FrameSendMsg(check, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(1), nullptr);
        Start();
    }
}

void CObAutoObserve::OnDestroy() {
    if (m_ticking)
        FrameUnregisterMsg(ThisFrame(), FRAME_MSG_TICK);
    m_ticking = false;
}

void CObAutoObserve::SetText() {
    if (const FrameId text = Text())
        CtlTextSetCodedText(text, ObAutoObserveGetText(m_countdown));
}

// Turns auto-observe on. A second call while the text exists leaves the running countdown alone
// and only stores the preference.
void CObAutoObserve::Start() {
    if (!Text()) {
        // Set before the text frame is made, so that SetText shows the full time from the start.
        UiCountdownSet(&m_countdown, -OB_AUTO_COUNTDOWN_SECONDS);
        if (!m_ticking)
            FrameRegisterMsg(ThisFrame(), FRAME_MSG_TICK);
        m_ticking = true;
        FrameCreate(ThisFrame(), 0x24300, OB_AUTO_CHILD_TEXT, CtlTextProc, 0, u"Countdown");
        SetText();
        // The extra line changes the height this control asks for, so the size is invalidated as
        // well as the layout.
        FrameInvalidateSize(ThisFrame());
        FrameInvalidateLayout(ThisFrame());
    }
    PrefSetFlag(OB_PREF_AUTO_OBSERVE, 1);
}

void CObAutoObserve::Stop() {
    if (const FrameId text = Text()) {
        FrameDestroy(text);
        // A countdown that has run out has already unregistered its tick, so the flag prevents a
        // second unregister.
        if (m_ticking)
            FrameUnregisterMsg(ThisFrame(), FRAME_MSG_TICK);
        m_ticking = false;
        FrameInvalidateSize(ThisFrame());
        FrameInvalidateLayout(ThisFrame());
    }
    PrefSetFlag(OB_PREF_AUTO_OBSERVE, 0);
}

// Begins another countdown when the browser found nothing to join. The text frame from Start is
// reused, and the tick is registered again because the expiry dropped it.
void CObAutoObserve::Restart() {
    UiCountdownSet(&m_countdown, -OB_AUTO_COUNTDOWN_SECONDS);
    if (!m_ticking)
        FrameRegisterMsg(ThisFrame(), FRAME_MSG_TICK);
    m_ticking = true;
    SetText();
}

void CObAutoObserve::OnNotify(const FrameMsgNotify *n) {
    if (n->childCode != OB_AUTO_CHILD_CHECK)
        return;
    if (n->notifyCode == CTLBTN_NOTIFY_CHECKED)
        Start();
    else if (n->notifyCode == CTLBTN_NOTIFY_UNCHECKED)
        Stop();
}

void CObAutoObserve::OnTick(const FrameMsgTick *msg) {
    // Ignores a tick that still arrives after the countdown has stopped.
    if (!m_ticking)
        return;
    bool changed = false;
    UiCountdownAdvance(&m_countdown, msg->smoothed, &changed);
    if (changed)
        SetText();
    if (UiCountdownGetSeconds(&m_countdown) >= 0) {
        // The tick is released and the flag cleared before the parent is told. The parent may
        // answer at once with OB_AUTO_MSG_RESTART, which registers the tick again; clearing
        // afterwards would stop that new countdown.
        FrameUnregisterMsg(ThisFrame(), FRAME_MSG_TICK);
        m_ticking = false;
        FrameNotifyParent(ThisFrame(), 6, 0, 0);
    }
}

void CObAutoObserve::OnLayout(const FrameMsgSize *size) {
    FrameRect m{0, 0, size->width, size->height};
    const FrameId id = ThisFrame();
    FrameMarginsPlaceSized(FrameGetChild(id, OB_AUTO_CHILD_CHECK), P::TOP | P::FILL_H | P::CONSUME_V, &m);
    // The gap of one font height belongs to the text, so without a countdown the check box stands
    // alone.
    if (const FrameId text = Text()) {
        FrameMarginsShrink(FrameGetFontHeight(id), P::TOP, &m);
        FrameMarginsPlaceSized(text, P::TOP | P::FILL_H | P::CONSUME_V, &m);
    }
}

// Takes the same steps as OnLayout, gap included. If the two differ, the height asked for no
// longer fits what is placed.
void CObAutoObserve::OnMeasure(const FrameMsgMeasure *m) {
    const FrameId id = ThisFrame();
    FrameRect r{0, 0, m->maxWidth, m->maxHeight};
    FrameSize occupied{0, 0};
    FrameMarginsMeasure(FrameGetChild(id, OB_AUTO_CHILD_CHECK), P::TOP | P::FILL_H | P::CONSUME_V, &r, &occupied,
                        nullptr);
    if (const FrameId text = Text()) {
        FrameMarginsReserve(FrameGetFontHeight(id), P::TOP, &r, &occupied);
        FrameMarginsMeasure(text, P::TOP | P::FILL_H | P::CONSUME_V, &r, &occupied, nullptr);
    }
    m->size[0] = occupied.w;
    m->size[1] = occupied.h;
}

// ------------------------------------------------------------------ browser
class CObGameSelect : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override;
    void OnNotify(const FrameMsgNotify *n) override;
    void OnTimer(const FrameMsgTimer *msg) override;
    void OnLayout(const FrameMsgSize *size) override;
    void OnMeasure(const FrameMsgMeasure *m) override;
    void ObGameSelectLayout(const FrameMsgSize *size);

    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }
    // The list fills the local vector while the message is being sent, so the pointer in the
    // request need not live longer.
    std::vector<uint32_t> Collect(uint32_t kind) const {
        std::vector<uint32_t> keys;
        const ObKeyCollect collect{kind, &keys};
        FrameSendMsg(Child(OB_SELECT_CHILD_LIST), OB_LIST_MSG_COLLECT, &collect, nullptr);
        return keys;
    }
    bool Pending() const { return (m_flags & OB_SELECT_FLAG_PENDING) != 0; }
    // The button needs both a selection and no join in progress, so this must run after either of
    // them changes.
    void EnableObserve() { FrameEnable(Child(OB_SELECT_CHILD_OBSERVE), !Pending() && m_selectedGameKey ? 1 : 0); }
    void ObGameSelectRefresh();
    void ObGameSelectSetSelection(uint32_t key);
    void ObGameSelectObserve();
    void EndPending();
    void ObGameSelectUpdateAutoObserve(bool skipCandidates);
    void AutoPick();

    uint32_t m_flags = 0;
    // Key of the selected match, 0 for none.
    uint32_t m_selectedGameKey = 0;
};

// Builds the placeholder and the list for the same area. The list starts hidden, and the first
// refresh decides which of the two is shown.
void CObGameSelect::OnCreate(const void *) {
    const FrameId id = ThisFrame();
    const FrameId header = FrameCreate(id, 0x100, OB_SELECT_CHILD_HEADER, CtlTextProc, 0, u"Header");
    CtlTextSetCodedText(header, TextEncodeId(TEXT_HEADER));
    // A local handed over by pointer, so the view can use it only while it is being created.
    const CtlViewChild page{0, CtlTextProc, 0};
    const FrameId empty =
        FrameCreate(id, 0x20000, OB_SELECT_CHILD_EMPTY, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page), u"None");
    FramePushClass(empty, UiCtlPanelProc, 0);
    CtlTextSetCodedText(CtlViewGetPage(empty), TextEncodeId(TEXT_NO_MATCH));
    FrameCreate(id, 0x100, OB_SELECT_CHILD_AUTO, ObAutoObserveProc, 0, u"Auto");
    FrameCreate(id, FRAME_STYLE_HIDDEN, OB_SELECT_CHILD_LIST, ObGameListProc, 0, u"List");
    const FrameId close = FrameCreate(id, 0x20100, OB_SELECT_CHILD_CLOSE, UiCtlBtnProc, 0, u"Close");
    FrameSendMsg(close, CTLBTN_MSG_SET_CODED_TEXT, TextEncodeId(TEXT_CLOSE), nullptr);
    const FrameId observe = FrameCreate(id, 0x20100, OB_SELECT_CHILD_OBSERVE, UiCtlBtnProc, 0, u"Observe");
    FrameSendMsg(observe, CTLBTN_MSG_SET_CODED_TEXT, TextEncodeId(TEXT_OBSERVE), nullptr);
    // Both messages are registered before the first request below, so that its answer finds a
    // listener. ObGameSelectProc handles them.
    FrameRegisterMsg(id, UI_MSG_OBSERVE_JOIN_FAILED);
    FrameRegisterMsg(id, UI_MSG_OBSERVE_GAMES_UPDATED);
    m_selectedGameKey = 0;
    FrameEnable(observe, 0);
    FrameSetTimer(id, OB_SELECT_TIMER_REFRESH, OB_SELECT_REFRESH_SECONDS);
    MissionCliObserveRequestGames();
}

// Brings the list in line with the client's table by sending only differences. With 1, 2, 3 shown
// and 2, 3, 4 in the table it removes 1 and adds 4, so 2 and 3 keep their entries and selection.
void CObGameSelect::ObGameSelectRefresh() {
    const FrameId list = Child(OB_SELECT_CHILD_LIST);
    std::vector<uint32_t> shown = Collect(OB_COLLECT_ALL);
    std::sort(shown.begin(), shown.end());
    std::vector<const MissionObserveGame *> table;
    const uint32_t count = MissionCliObserveGetGameCount();
    for (uint32_t i = 0; i < count; ++i) {
        // An entry the client cannot supply is logged and skipped; if its key is in the list, it
        // is removed below like a match that has ended.
        if (const MissionObserveGame *game = MissionCliObserveGetGame(i))
            table.push_back(game);
        else
            LogMsgA(2, "Observe browser: game %u of %u missing", i, count);
    }
    // Sorting by key makes tableKeys ascending too, which the lookups below depend on.
    std::sort(table.begin(), table.end(),
              [](const MissionObserveGame *a, const MissionObserveGame *b) { return a->key < b->key; });
    std::vector<uint32_t> tableKeys;
    for (const MissionObserveGame *game : table)
        tableKeys.push_back(game->key);
    auto inTable = [&](uint32_t key) { return Contains(tableKeys, key); };
    for (size_t i = 0; i < shown.size(); ++i) {
        // Equal keys are neighbours after the sort, so one removal is sent per key.
        if (i && shown[i] == shown[i - 1])
            continue;
        if (!inTable(shown[i]))
            FrameSendMsg(list, OB_LIST_MSG_REMOVE, FrameMsgFromValue(int32_t(shown[i])), nullptr);
    }
    for (const MissionObserveGame *game : table)
        if (!Contains(shown, game->key))
            FrameSendMsg(list, OB_LIST_MSG_ADD, game, nullptr);
    // Runs after the removals and additions, so the keys collected from the list are the new ones.
    ObGameSelectUpdateAutoObserve(false);
    // Removing the selected match makes the list notify with key 0, which clears the selection, so
    // a default is chosen here in the same refresh. An existing selection is left alone.
    if (!m_selectedGameKey) {
        uint32_t key = 0;
        FrameSendMsg(list, OB_LIST_MSG_SELECT_DEFAULT, nullptr, &key);
        m_selectedGameKey = key;
        EnableObserve();
    }
    FrameShow(list, table.empty() ? 0 : 1);
    FrameShow(Child(OB_SELECT_CHILD_EMPTY), table.empty() ? 1 : 0);
}

void CObGameSelect::ObGameSelectSetSelection(uint32_t key) {
    if (key == m_selectedGameKey)
        return;
    m_selectedGameKey = key;
    EnableObserve();
}

// Starts a join for the Observe button and for AutoPick alike. Without a selection, or with a join
// pending, it does nothing.
void CObGameSelect::ObGameSelectObserve() {
    if (!m_selectedGameKey || Pending())
        return;
    m_flags |= OB_SELECT_FLAG_PENDING;
    FrameEnable(Child(OB_SELECT_CHILD_OBSERVE), 0);
    // A refused join is just logged. The pending state stays and ends through the join-failed
    // message or the timer below.
    if (!MissionCliObserveJoin(m_selectedGameKey))
        LogMsgA(2, "Observe browser: game %u is no longer offered", m_selectedGameKey);
    FrameSetTimer(ThisFrame(), OB_SELECT_TIMER_PENDING, OB_SELECT_REFRESH_SECONDS);
}

// The flag must be cleared before EnableObserve, which reads it to decide on the button.
void CObGameSelect::EndPending() {
    m_flags &= ~OB_SELECT_FLAG_PENDING;
    FrameKillTimer(ThisFrame(), OB_SELECT_TIMER_PENDING);
    EnableObserve();
}

// Collapsed categories are excluded from picking. When a category is merely toggled,
// skipCandidates leaves the candidates and history as they are; a refresh also rebuilds them from
// the expanded keys.
void CObGameSelect::ObGameSelectUpdateAutoObserve(bool skipCandidates) {
    ObAutoObserveSetExcluded(&s_autoObserve, Collect(OB_COLLECT_COLLAPSED));
    if (!skipCandidates)
        ObAutoObserveUpdate(&s_autoObserve, Collect(OB_COLLECT_EXPANDED));
}

void CObGameSelect::AutoPick() {
    const uint32_t key = ObAutoObservePickNext(&s_autoObserve);
    // The state was filled at the last refresh, so the picked match may have left the table since.
    // In that case, or with no key at all, the countdown starts over.
    if (key && MissionCliObserveFindGame(key)) {
        ObGameSelectSetSelection(key);
        ObGameSelectObserve();
        return;
    }
    FrameSendMsg(Child(OB_SELECT_CHILD_AUTO), OB_AUTO_MSG_RESTART, nullptr, nullptr);
}

// Codes have a meaning per child: 6 from the list means a category was toggled, but from the
// auto-observe control that the countdown ended. List code 7 goes through the Observe button's
// click, and code 8 carries the selected key or 0.
void CObGameSelect::OnNotify(const FrameMsgNotify *n) {
    switch (n->childCode) {
    case OB_SELECT_CHILD_LIST:
        if (n->notifyCode == 6)
            ObGameSelectUpdateAutoObserve(true);
        else if (n->notifyCode == 7)
            FrameSendMsg(Child(OB_SELECT_CHILD_OBSERVE), CTLBTN_MSG_CLICK, nullptr, nullptr);
        else if (n->notifyCode == 8)
            ObGameSelectSetSelection(uint32_t(n->param1));
        break;
    case OB_SELECT_CHILD_CLOSE:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            FrameClose(ThisFrame());
        break;
    case OB_SELECT_CHILD_OBSERVE:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            ObGameSelectObserve();
        break;
    case OB_SELECT_CHILD_AUTO:
        if (n->notifyCode == 6)
            AutoPick();
        break;
    default:
        break;
    }
}

void CObGameSelect::OnTimer(const FrameMsgTimer *msg) {
    if (msg->code == OB_SELECT_TIMER_REFRESH) {
        MissionCliObserveRequestGames();
        // Armed again after each request, which keeps the polling going.
        FrameSetTimer(ThisFrame(), OB_SELECT_TIMER_REFRESH, OB_SELECT_REFRESH_SECONDS);
    } else if (msg->code == OB_SELECT_TIMER_PENDING && Pending()) {
        LogMsgA(1, "Observe browser: no answer to observing game %u", m_selectedGameKey);
        EndPending();
    }
}

void CObGameSelect::OnLayout(const FrameMsgSize *size) {
    ObGameSelectLayout(size);
}

// Cuts the header, the auto-observe control and their gaps off the top, then the button row off
// the bottom, and gives the rest to the list or its placeholder.
void CObGameSelect::ObGameSelectLayout(const FrameMsgSize *size) {
    FrameRect m{0, 0, size->width, size->height};
    const FrameId id = ThisFrame();
    const float gap = FrameGetFontHeight(id);
    FrameMarginsPlaceSized(Child(OB_SELECT_CHILD_HEADER), P::TOP | P::FILL_H | P::CONSUME_V, &m);
    FrameMarginsShrink(gap, P::TOP, &m);
    FrameMarginsPlaceSized(Child(OB_SELECT_CHILD_AUTO), P::TOP | P::FILL_H | P::CONSUME_V, &m);
    FrameMarginsShrink(gap, P::TOP, &m);
    // A copy, so placing the buttons side by side does not narrow the area left for the list.
    FrameRect buttons = m;
    float tallest = 0;
    // Buttons are placed from the right edge inwards, so Close ends up rightmost with Observe to
    // its left.
    for (const int32_t code : {OB_SELECT_CHILD_CLOSE, OB_SELECT_CHILD_OBSERVE}) {
        const FrameId b = Child(code);
        const FrameSize s = FrameGetPreferredSize(b, 0, 0);
        // A preferred width of 80 becomes 120, while 150 stays 150.
        FrameMarginsPlaceSized(b, P::BOTTOM | P::RIGHT | P::CONSUME_H, &buttons, std::max(s.w, BUTTON_MIN_WIDTH), s.h);
        tallest = std::max(tallest, s.h);
    }
    FrameMarginsShrink(std::max(tallest, 0.0f), P::BOTTOM, &m);
    // Both get the same rectangle, as a refresh shows one and hides the other.
    for (const int32_t code : {OB_SELECT_CHILD_LIST, OB_SELECT_CHILD_EMPTY})
        FrameMarginsPlaceSized(Child(code), P::FILL_H | P::FILL_V, &m, m.x1 - m.x0, m.y1 - m.y0);
}

// Reports just the header and the auto-observe control with their gap. The list and the buttons
// are not counted, and if nothing is occupied the size in the message is left untouched.
void CObGameSelect::OnMeasure(const FrameMsgMeasure *m) {
    FrameRect r{0, 0, m->maxWidth, m->maxHeight};
    FrameSize occupied{0, 0};
    const float gap = FrameGetFontHeight(ThisFrame());
    FrameMarginsMeasure(Child(OB_SELECT_CHILD_HEADER), P::TOP | P::FILL_H | P::CONSUME_V, &r, &occupied, nullptr);
    FrameMarginsReserve(gap, P::TOP, &r, &occupied);
    FrameMarginsMeasure(Child(OB_SELECT_CHILD_AUTO), P::TOP | P::FILL_H | P::CONSUME_V, &r, &occupied, nullptr);
    if (occupied.w > 0 || occupied.h > 0) {
        m->size[0] = occupied.w;
        m->size[1] = occupied.h;
    }
}

}  // namespace

ObAutoObserveState *ObAutoObserveGet() {
    return &s_autoObserve;
}

// Swaps each position, from the last to the first, with a random one. An empty vector skips the
// loop, so there is no remainder by zero.
void ObAutoObserveShuffle(std::vector<uint32_t> *keys) {
    const size_t n = keys->size();
    for (size_t i = 0; i < n; ++i)
        std::swap((*keys)[n - 1 - i], (*keys)[RandomUnsigned() % n]);
}

// Takes the keys by value and sorts them, which keeps the order Contains needs whatever order the
// caller had.
void ObAutoObserveSetExcluded(ObAutoObserveState *state, std::vector<uint32_t> keys) {
    std::sort(keys.begin(), keys.end());
    state->excluded = std::move(keys);
}

// Drops keys no longer offered and adds new ones. With candidates 5, 7, history 3, 9, cursor 1 and
// keys 7, 9, 11, it drops 5 and 3, moves the cursor to 0 and adds 11. Key 9 stays in the history
// and does not become a candidate again.
void ObAutoObserveUpdate(ObAutoObserveState *state, const std::vector<uint32_t> &keys) {
    std::vector<uint32_t> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint32_t> &c = state->candidates;
    for (size_t i = 0; i < c.size();) {
        if (Contains(sorted, c[i])) {
            ++i;
            continue;
        }
        // Candidates are shuffled anyway, so the last one fills the hole. The index stays put, so
        // the moved key is checked next.
        c[i] = c.back();
        c.pop_back();
    }
    std::vector<uint32_t> &h = state->history;
    for (size_t i = 0; i < h.size();) {
        if (Contains(sorted, h[i])) {
            ++i;
            continue;
        }
        // History order matters to the cursor, so entries are erased in place, and the cursor
        // steps back when an earlier one goes.
        h.erase(h.begin() + std::ptrdiff_t(i));
        if (i < state->historyCursor)
            --state->historyCursor;
    }
    std::vector<uint32_t> known = c;
    known.insert(known.end(), h.begin(), h.end());
    std::sort(known.begin(), known.end());
    for (const uint32_t key : keys)
        if (!Contains(known, key))
            c.push_back(key);
    ObAutoObserveShuffle(&c);
}

// Prefers candidates, which have not been picked yet, and moves the chosen one to the history.
// When none is allowed, it walks the history backwards from the cursor. Returns 0 if nothing fits.
uint32_t ObAutoObservePickNext(ObAutoObserveState *state) {
    std::vector<uint32_t> &c = state->candidates;
    for (size_t i = 0; i < c.size(); ++i) {
        const uint32_t key = c[i];
        // Excluded keys are passed over but stay candidates, so expanding their category makes
        // them available again.
        if (Contains(state->excluded, key))
            continue;
        c[i] = c.back();
        c.pop_back();
        state->history.push_back(key);
        state->lastGameKey = key;
        return key;
    }
    std::vector<uint32_t> &h = state->history;
    if (h.empty())
        return 0;
    const uint32_t n = uint32_t(h.size());
    // The history may have shrunk since the last pick.
    if (state->historyCursor >= n)
        state->historyCursor = n - 1;
    // Allows one jump back to the end. With three entries and the cursor at 0, the history is
    // reshuffled and the walk starts at index 2; the next calls continue with 1 and 0.
    bool wrap = n > 1 && state->historyCursor < n - 1;
    for (;;) {
        uint32_t at;
        if (state->historyCursor == 0) {
            if (wrap) {
                wrap = false;
                state->historyCursor = n - 1;
                ObAutoObserveShuffle(&h);
                at = n - 1;
            } else {
                at = 0;
            }
        } else {
            at = --state->historyCursor;
        }
        const uint32_t key = h[at];
        // Skips the match picked last, so the same one does not come up twice in a row. A history
        // holding just that match therefore gives 0.
        if (key != state->lastGameKey && !Contains(state->excluded, key)) {
            state->lastGameKey = key;
            return key;
        }
        // Ends the search: the cursor only moves down and the jump happens once, so reaching 0
        // without a jump left means the entries ahead of the cursor have been tried.
        if (!wrap && state->historyCursor == 0)
            return 0;
    }
}

// Restart is handled here and the rest goes to the shared instance procedure. It is dropped while
// the frame has no instance to act on.
int32_t ObAutoObserveProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == OB_AUTO_MSG_RESTART) {
        if (hdr->param && *hdr->param)
            UiCtlInstancePtr<CObAutoObserve>(hdr)->Restart();
        return 0;
    }
    return UiCtlInstanceProc<CObAutoObserve>(hdr, msg, out);
}

// Handles the two client messages before the shared procedure: an updated table refreshes the
// list, and a failed join ends the pending state. Both are ignored while there is no instance.
int32_t ObGameSelectProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_OBSERVE_GAMES_UPDATED || hdr->msgId == UI_MSG_OBSERVE_JOIN_FAILED) {
        if (hdr->param && *hdr->param) {
            auto *select = UiCtlInstancePtr<CObGameSelect>(hdr);
            if (hdr->msgId == UI_MSG_OBSERVE_GAMES_UPDATED)
                select->ObGameSelectRefresh();
            else
                select->EndPending();
        }
        return 0;
    }
    return UiCtlInstanceProc<CObGameSelect>(hdr, msg, out);
}
