/*
 * Draws the quest detail pages and the task lines they consist of. The challenge page asks for its
 * description if it is not there yet, decodes the task text and cuts it at its markers into lines;
 * the mission page makes one line per objective and updates lines by objective id. Both pages
 * create their lines through AddTask, which rejects unreadable text before a frame exists. Client
 * notifications reach the pages as broadcasts, while a line is changed through the messages
 * handled in QuestTaskProc.
 */
#include "ui/game/quest/questtask.h"

#include <algorithm>
#include <iterator>

#include "base/rtl/rtllog.h"
#include "base/services/tokentable.h"
#include "char/cli/charcliquest.h"
#include "char/cli/charclitext.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbullet.h"
#include "ui/controls/uictlinstance.h"

namespace {

// Wraps an already decoded string as a coded text, which is the form task lines accept.
constexpr uint32_t TEXT_LITERAL = 8;
constexpr uint32_t TEXT_NO_DESC = 1;
// Takes one parameter, either the place or the mission name; the text below takes both, place
// first.
constexpr uint32_t TEXT_LOCATION_ONE = 1126;
constexpr uint32_t TEXT_LOCATION_TWO = 1127;
constexpr uint32_t LIST_STYLE = 0x300;
// Side of the square bullet. Layout and measuring both add a gap of 4, so text beside a bullet
// starts at x = 14.
constexpr uint32_t BULLET_SIDE = 10;
// Bits of an objective's flags: 1 gives an open line with a bullet, 2 a done line without one, 3 a
// done line with one.
constexpr uint32_t OBJECTIVE_BULLET = 0x1;
constexpr uint32_t OBJECTIVE_DONE = 0x2;

// The number is what a match reports: 0 starts an open task, 1 a completed one.
constexpr TokenPair MARKERS[] = {{u"{s}", 0}, {u"{sc}", 1}};

const CTokenTable &Markers() {
    static CTokenTable s_table;
    // The comma expression fills the table as part of initializing a static, so it runs on the
    // first call and not again.
    static const bool s_ready = (TokenTableInit(&s_table, uint32_t(std::size(MARKERS)), MARKERS), true);
    (void)s_ready;
    return s_table;
}

// Carries a small number in the message pointer itself. The receiver must not dereference it;
// QuestTaskProc just tests it against zero.
const void *Value(uint32_t v) {
    return FrameMsgFromValue(int32_t(v));
}

// Pages receive the character client's notifications through their class.
template <class T>
int32_t PageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (UiCtlInstanceTakeBroadcast<T>(hdr, msg))
        return 1;
    // Reports the message as handled even when the page has no instance, and then leaves out
    // untouched, so callers should preset their tag.
    if (hdr->msgId == QUEST_PAGE_MSG_GET_TAG) {
        if (out && hdr->param && *hdr->param)
            *static_cast<QuestTag *>(out) = UiCtlInstancePtr<T>(hdr)->Tag();
        return 1;
    }
    return UiCtlInstanceProc<T>(hdr, msg, out);
}

// ------------------------------------------------------------------ task line

class CQuestTask : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        // The message points to the create parameter, which is itself a pointer and may be null. A
        // line without one starts open and with no text.
        const auto *create = reinterpret_cast<const QuestTaskCreate *>(*static_cast<const uintptr_t *>(msg));
        const FrameId id = ThisFrame();
        if (!FrameTestStyles(id, QUEST_TASK_STYLE_NO_BULLET))
            FrameCreate(id, 0, QUEST_TASK_CHILD_BULLET, UiCtlBulletProc, 0, nullptr);
        const FrameId text = FrameCreate(id, 0, QUEST_TASK_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        FrameSetMouseFlags(text, 0, ~0u);
        // Both setters look up the child frames, so they have to come after the children are
        // created.
        SetText(create ? create->coded : nullptr);
        SetCompleted(create && create->completed);
    }

    void OnGetInsets(FrameRect *insets) override { *insets = {0, 1, 0, 1}; }

    // Centers bullet and text vertically. In a line of 200 by 20 the bullet sits at y = 5 and the
    // text gets x = 14 and a width of 186; without a bullet the text gets the full 200. The width
    // is held at 0 or more for very narrow lines.
    void OnLayout(const FrameMsgSize *size) override {
        float x = 0;
        if (const FrameId bullet = Child(QUEST_TASK_CHILD_BULLET)) {
            FrameSetRect(bullet, {0, (size->height - BULLET_SIDE) / 2}, {float(BULLET_SIDE), float(BULLET_SIDE)});
            x = BULLET_SIDE + 4;
        }
        if (const FrameId text = Child(QUEST_TASK_CHILD_TEXT)) {
            const float w = std::max(0.0f, size->width - x);
            const float h = FrameGetPreferredSize(text, w, size->height).h;
            FrameSetRect(text, {x, (size->height - h) / 2}, {w, h});
        }
    }

    // Must subtract the same bullet space as OnLayout, or the text would wrap at another width
    // than it was measured for. A bulleted line is at least 10 high, even if its text is shorter.
    void OnMeasure(const FrameMsgMeasure *m) override {
        const float x = Child(QUEST_TASK_CHILD_BULLET) ? float(BULLET_SIDE + 4) : 0.0f;
        const FrameId text = Child(QUEST_TASK_CHILD_TEXT);
        const float h = text ? FrameGetPreferredSize(text, std::max(0.0f, m->maxWidth - x), m->maxHeight).h : 0;
        m->size[0] = m->maxWidth;
        m->size[1] = std::max(h, Child(QUEST_TASK_CHILD_BULLET) ? float(BULLET_SIDE) : 0.0f);
    }

    // Keeps the state in the object as well as in the children, so State() can answer without
    // asking them.
    void SetCompleted(bool completed) {
        m_completed = completed;
        m_color = completed ? QUEST_TASK_COLOR_DONE : QUEST_TASK_COLOR_OPEN;
        if (const FrameId text = Child(QUEST_TASK_CHILD_TEXT))
            FrameSendMsg(text, CTLTEXTML_MSG_SET_COLOR, &m_color, nullptr);
        if (const FrameId bullet = Child(QUEST_TASK_CHILD_BULLET))
            FrameSendMsg(bullet, UI_CTL_BULLET_MSG_SET, Value(completed ? 1 : 0), nullptr);
    }

    // Server texts may be empty: the line keeps its old text and says so.
    void SetText(const char16_t *coded) {
        if (!coded || !coded[0] || !TextValidateCoded(coded)) {
            LogMsgA(2, "Quest task line: empty or unreadable text ignored");
            return;
        }
        // The line keeps its own copy, since the caller's text need not outlive the call.
        m_coded = coded;
        CtlTextMlSetCodedText(Child(QUEST_TASK_CHILD_TEXT), coded);
        // The new text may wrap to a different height, so the layout has to be worked out again.
        FrameInvalidateLayout(ThisFrame());
    }

    // The text pointer leads into m_coded and is good until the next accepted SetText or the end
    // of the line.
    QuestTaskState State() const { return {m_completed ? 1u : 0u, m_color, m_coded.c_str()}; }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    bool m_completed = false;
    uint32_t m_color = QUEST_TASK_COLOR_OPEN;
    std::u16string m_coded;
};

// Returns 0 without adding anything if the list is missing or the text is unusable, so no blank
// line appears in the list.
FrameId AddTask(FrameId list, uint32_t styles, int32_t code, const char16_t *coded, bool completed) {
    if (!list || !coded || !coded[0] || !TextValidateCoded(coded)) {
        LogMsgA(2, "Quest task line %d: empty or unreadable text left out", code);
        return 0;
    }
    // Lives on the stack for the duration of the add call; the line reads it in OnCreate and
    // copies the text there.
    const QuestTaskCreate create{coded, completed ? 1u : 0u};
    return CtlFrameListAddItem(list, styles, code, QuestTaskProc, reinterpret_cast<uintptr_t>(&create));
}

// ------------------------------------------------------------- challenge page

class CQuestChallengePage : public CUiCtlInstance {
public:
    void OnCreate(const void *msg) override {
        const auto *tag = reinterpret_cast<const QuestTag *>(*static_cast<const uintptr_t *>(msg));
        m_questId = tag ? tag->id : 0;
        const FrameId id = ThisFrame();
        FrameCreate(id, LIST_STYLE, QUEST_PAGE_CHILD_TASKS, CtlFrameListProc, 0, nullptr);
        FrameCreate(id, LIST_STYLE, QUEST_PAGE_CHILD_DESC, CtlTextMlProc, 0, nullptr);
        // Holds a placeholder text and stays hidden until Fill has a place or a mission name to
        // show.
        const FrameId location = FrameCreate(id, LIST_STYLE, QUEST_PAGE_CHILD_LOCATION, CtlTextProc,
                                             reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_NO_DESC)), nullptr);
        FrameSendMsg(location, CTLTEXT_MSG_SET_COLOR, &QUEST_PAGE_LOCATION_COLOR, nullptr);
        FrameShow(location, 0);
        // Fill fails while the description is not available, and the page then requests it. The
        // answer comes back through OnBroadcast, which fills the page a second time.
        if (!Fill())
            CharCliQuestSend19(m_questId);
        FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
        FrameRegisterMsg(id, UI_MSG_QUEST_DESC);
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        // The conditions run left to right, so Fill is called for this page's own quest alone, and
        // the log line is written just when that call fails.
        if (msgId == UI_MSG_QUEST_DESC && msg && static_cast<const CharQuestNotice *>(msg)->questId == m_questId &&
            !Fill())
            LogMsgA(2, "Quest %u: description announced but missing", m_questId);
    }

    // Task lines hold decoded text as literals, so a language change means decoding the task text
    // again and rebuilding them from the result.
    void OnLanguageChange(const FrameMsgLanguage *) override {
        CharQuestDesc desc{};
        if (Known() && CharCliQuestGetDesc(m_questId, &desc) && desc.desc2 && desc.desc2[0] && TextValidateCoded(desc.desc2))
            FrameDecodeText(ThisFrame(), desc.desc2, 0);
    }

    // Receives the result of the decode requests made in Fill and OnLanguageChange.
    void OnTextDecoded(const FrameMsgText *msg) override { BuildTasks(msg->text); }

    // Places the parts from y = height down towards 0, with one line of space between them. With a
    // height of 176, a line of 12, tasks 40, location 12 and description 100, the parts start at y
    // = 136, 112 and 0.
    void OnLayout(const FrameMsgSize *size) override {
        float y = size->height;
        const float line = LineHeight();
        Place(QUEST_PAGE_CHILD_TASKS, size->width, &y);
        y -= line;
        if (FrameIsShown(Child(QUEST_PAGE_CHILD_LOCATION))) {
            Place(QUEST_PAGE_CHILD_LOCATION, size->width, &y);
            y -= line;
        }
        Place(QUEST_PAGE_CHILD_DESC, size->width, &y);
    }

    // Adds up the same parts and gaps as OnLayout: 40 + 12 + 12 + 12 + 100 gives 176. A part added
    // to one method has to be added to the other.
    void OnMeasure(const FrameMsgMeasure *m) override {
        float h = Height(QUEST_PAGE_CHILD_TASKS, m->maxWidth) + LineHeight();
        if (FrameIsShown(Child(QUEST_PAGE_CHILD_LOCATION)))
            h += Height(QUEST_PAGE_CHILD_LOCATION, m->maxWidth) + LineHeight();
        h += Height(QUEST_PAGE_CHILD_DESC, m->maxWidth);
        m->size[0] = m->maxWidth;
        m->size[1] = h;
    }

    QuestTag Tag() const { return {QUEST_TYPE_CHALLENGE, m_questId}; }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(ThisFrame(), code); }

    float LineHeight() const { return FrameGetFontHeight(ThisFrame()); }

    float Height(int32_t code, float width) const {
        const FrameId c = Child(code);
        // The huge height limit leaves the width as the only real constraint, so the result is the
        // full wrapped height. A missing child counts as 0.
        return c ? FrameGetPreferredSize(c, width, 1e6f).h : 0;
    }

    // Moves y past the part first and then uses it as the part's origin, so the caller's y ends at
    // the edge where the next gap begins.
    void Place(int32_t code, float width, float *y) {
        const FrameId c = Child(code);
        if (!c)
            return;
        const float h = Height(code, width);
        *y -= h;
        FrameSetRect(c, {0, *y}, {width, h});
    }

    // The quest may have left the log while its page still stands.
    bool Known() const {
        uint32_t index = 0;
        // The enumeration advances index itself and ends with a negative id.
        for (int32_t id; (id = CharCliQuestEnum(&index)) >= 0;)
            if (uint32_t(id) == m_questId)
                return true;
        return false;
    }

    // Returns false when there is no description record to show. Unusable texts inside a record
    // still count as filled, so they do not lead to another request.
    bool Fill() {
        CharQuestDesc desc{};
        if (!Known() || !CharCliQuestGetDesc(m_questId, &desc))
            return false;
        const FrameId location = Child(QUEST_PAGE_CHILD_LOCATION);
        // Server texts that do not read as coded texts are treated as absent.
        const auto usable = [](const char16_t *t) { return t && t[0] && TextValidateCoded(t); };
        const bool place = usable(desc.text3);
        // A value of MISSIONS or more names no mission; the range check has to come before the
        // lookup of the mission's client data.
        const bool mission = desc.value < MISSIONS;
        const std::u16string missionName = mission ? TextEncodeId(ConstMissionGetClientData(desc.value).nameId) : u"";
        // Stays null when neither place nor mission is known, which hides the location line below.
        const char16_t *line = nullptr;
        if (place && mission)
            line = TextEncode(TEXT_LOCATION_TWO, TEXT_PARAM_CODED1, desc.text3, TEXT_PARAM_CODED1 + 1, missionName.c_str(),
                              TEXT_PARAM_NONE);
        else if (mission)
            line = TextEncode(TEXT_LOCATION_ONE, TEXT_PARAM_CODED1, missionName.c_str(), TEXT_PARAM_NONE);
        else if (place)
            line = TextEncode(TEXT_LOCATION_ONE, TEXT_PARAM_CODED1, desc.text3, TEXT_PARAM_NONE);
        if (line)
            FrameSendMsg(location, CTLTEXT_MSG_SET_TEXT, line, nullptr);
        FrameShow(location, line ? 1 : 0);
        // Usable task text is decoded first and the lines follow in OnTextDecoded; otherwise lines
        // from an earlier fill are removed at once.
        if (usable(desc.desc2))
            FrameDecodeText(ThisFrame(), desc.desc2, 0);
        else
            FrameDestroyChildren(Child(QUEST_PAGE_CHILD_TASKS));
        if (usable(desc.desc1)) {
            CtlTextMlSetCodedText(Child(QUEST_PAGE_CHILD_DESC), desc.desc1);
        } else {
            CtlTextMlSetCodedText(Child(QUEST_PAGE_CHILD_DESC), TextEncodeId(TEXT_NO_DESC));
            LogMsgA(2, "No description text found for challenge %u", m_questId);
        }
        FrameInvalidateLayout(ThisFrame());
        return true;
    }

    void BuildTasks(const char16_t *text) {
        const FrameId list = Child(QUEST_PAGE_CHILD_TASKS);
        // Old lines go before the null check, so a null result leaves an empty list and not
        // outdated tasks.
        FrameDestroyChildren(list);
        if (!text)
            return;
        for (const QuestTaskSpan &span : QuestTaskSplit(text)) {
            // A span is an offset and a length into the whole text, so each piece is copied out to
            // get its own terminator.
            const std::u16string piece(text + span.start, span.length);
            // All lines share code 0: the page rebuilds the whole list and does not look up single
            // lines, unlike the mission page.
            AddTask(list, 0, 0, TextEncode(TEXT_LITERAL, TEXT_PARAM_STR1, piece.c_str(), TEXT_PARAM_NONE),
                    span.completed);
        }
        FrameInvalidateLayout(ThisFrame());
    }

    uint32_t m_questId = 0;
};

// --------------------------------------------------------------- mission page

class CQuestMissionPage : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        // The view creates the frame list as its page, and the task lines belong to that inner
        // list.
        const CtlViewChild page{0, CtlFrameListProc, 0};
        FrameCreate(id, LIST_STYLE, QUEST_PAGE_CHILD_TASKS, CtlViewProc, reinterpret_cast<uintptr_t>(&page), nullptr);
        uint32_t index = 0;
        // Adds the objectives the client already holds; later ones come in through the messages
        // registered below.
        for (int32_t objective; (objective = CharCliKeyedTextEnum(&index)) >= 0;) {
            CharKeyedText text{};
            CharCliKeyedTextGet(uint32_t(objective), &text);
            Add(uint32_t(objective), text.text, text.flags);
        }
        FrameRegisterMsg(id, UI_MSG_KEYED_TEXT_ADDED);
        FrameRegisterMsg(id, UI_MSG_KEYED_TEXT_DONE);
        FrameRegisterMsg(id, UI_MSG_KEYED_TEXT_CHANGED);
    }

    void OnBroadcast(uint32_t msgId, const void *msg) {
        if (!msg)
            return;
        // This notice carries a whole record, while the other two carry a bare objective id, so it
        // must be dealt with before the id is read.
        if (msgId == UI_MSG_KEYED_TEXT_ADDED) {
            const auto *added = static_cast<const UiKeyedText *>(msg);
            Add(uint32_t(added->id), added->text, uint32_t(added->value));
            return;
        }
        const uint32_t objective = *static_cast<const uint32_t *>(msg);
        const FrameId line = CtlFrameListGetItemFrameId(List(), int32_t(objective));
        // An objective may have no line because its text was rejected in Add, and notices about it
        // are then ignored.
        if (!line)
            return;
        if (msgId == UI_MSG_KEYED_TEXT_DONE) {
            FrameSendMsg(line, QUEST_TASK_MSG_SET_COMPLETED, Value(1), nullptr);
        } else if (msgId == UI_MSG_KEYED_TEXT_CHANGED) {
            // The notice has no text, so the current one is read from the client. An empty or
            // unreadable text leaves the old line standing, and the completed state is not changed
            // here.
            CharKeyedText text{};
            CharCliKeyedTextGet(objective, &text);
            FrameSendMsg(line, QUEST_TASK_MSG_SET_TEXT, text.text, nullptr);
        }
    }

    void OnLayout(const FrameMsgSize *size) override {
        FrameSetRect(FrameGetChild(ThisFrame(), QUEST_PAGE_CHILD_TASKS), {0, 0}, {size->width, size->height});
    }

    QuestTag Tag() const { return {QUEST_TYPE_MISSION, 0xFFFFFFFF}; }

private:
    // Returns the list inside the view, where objective ids serve as item codes.
    FrameId List() const { return CtlViewGetPage(FrameGetChild(ThisFrame(), QUEST_PAGE_CHILD_TASKS)); }

    void Add(uint32_t objective, const char16_t *text, uint32_t flags) {
        if (!text || !text[0]) {
            LogMsgA(2, "Mission objective %u without text left out", objective);
            return;
        }
        const FrameId list = List();
        // An objective that already has a line is skipped, which keeps the item codes unique and
        // leaves the existing line as it is.
        if (CtlFrameListGetItemFrameId(list, int32_t(objective)))
            return;
        AddTask(list, (flags & OBJECTIVE_BULLET) ? 0 : QUEST_TASK_STYLE_NO_BULLET, int32_t(objective), text,
                flags & OBJECTIVE_DONE);
    }
};

}  // namespace

// Offsets count from the start of the text and exclude the markers. For "{s}Find{sc}Talk" the
// result is start 3, length 4, open, and start 11, length 4, completed. Text before the first
// marker becomes an open task.
std::vector<QuestTaskSpan> QuestTaskSplit(const char16_t *text) {
    std::vector<QuestTaskSpan> tasks;
    if (!text)
        return tasks;
    const char16_t *cursor = text;
    while (*cursor) {
        bool completed = false;
        int32_t marker = 0;
        if (TokenTableMatchPrefix(&Markers(), &cursor, &marker))
            completed = marker == 1;
        // A marker at the very end has no text after it and makes no task.
        if (!*cursor)
            break;
        // Starts one character on, so a brace that begins no known marker is kept as text and the
        // loop still moves forward: "{x}a" becomes one open task of length 4.
        const char16_t *end = cursor + 1;
        while (*end && *end != u'{')
            ++end;
        tasks.push_back({uint32_t(cursor - text), uint32_t(end - cursor), completed});
        cursor = end;
    }
    return tasks;
}

int32_t QuestTaskProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == QUEST_TASK_MSG_SET_COMPLETED || hdr->msgId == QUEST_TASK_MSG_SET_TEXT ||
        hdr->msgId == QUEST_TASK_MSG_GET_STATE) {
        // These messages need the line's object, which may not exist yet or any more; the message
        // then counts as not handled.
        if (!hdr->param || !*hdr->param)
            return 0;
        auto *task = UiCtlInstancePtr<CQuestTask>(hdr);
        // The meaning of msg depends on the message: a plain number for the completed state, a
        // text pointer for the text. The state query writes to out instead.
        if (hdr->msgId == QUEST_TASK_MSG_SET_COMPLETED)
            task->SetCompleted(reinterpret_cast<uintptr_t>(msg) != 0);
        else if (hdr->msgId == QUEST_TASK_MSG_SET_TEXT)
            task->SetText(static_cast<const char16_t *>(msg));
        else if (out)
            *static_cast<QuestTaskState *>(out) = task->State();
        return 1;
    }
    return UiCtlInstanceProc<CQuestTask>(hdr, msg, out);
}

int32_t QuestChallengePageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return PageProc<CQuestChallengePage>(hdr, msg, out);
}

int32_t QuestMissionPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return PageProc<CQuestMissionPage>(hdr, msg, out);
}
