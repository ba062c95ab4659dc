/*
 * Checks the cutting of quest log texts into tasks on plain strings, then runs the challenge and
 * mission pages against a test world. The page tests push server messages in through Recv, let the
 * page build its lines, and read each line back with QUEST_TASK_MSG_GET_STATE. What gets sent to
 * the server is read from the world with TakeSent, so a test empties that queue before the step it
 * wants to watch.
 */
#include "ui/game/quest/questtask.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "char/cli/charcliquest.h"
#include "char/cli/charclitext.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constids.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"

namespace {

struct Task {
    std::u16string text;
    bool completed;
    bool operator==(const Task &) const = default;
};
using Tasks = std::vector<Task>;

// Copies each span out as a string, so a case compares the words of a task and not its offsets.
Tasks Split(const char16_t *text) {
    Tasks out;
    for (const QuestTaskSpan &s : QuestTaskSplit(text))
        out.push_back({std::u16string(text + s.start, s.length), s.completed});
    return out;
}

TEST(QuestTaskSplitTest, MarkersCutTheLogTextIntoTasks) {
    struct Case {
        const char16_t *text;
        Tasks tasks;
    };
    // Among the rules held here: a marker with no text behind it gives no task, as the last "{s}"
    // of "{s}Go north{s}" shows; a brace that opens no known marker starts an open task that keeps
    // the brace; an unclosed "{sc" stays text.
    const Case cases[] = {
        {u"{s}Find the key{sc}Open the door", {{u"Find the key", false}, {u"Open the door", true}}},
        {u"Intro{s}Go north", {{u"Intro", false}, {u"Go north", false}}},
        {u"{s}Go north{s}", {{u"Go north", false}}},
        {u"{S}Go{SC}Done{Sc}Also", {{u"Go", false}, {u"Done", true}, {u"Also", true}}},
        {u"Just one text", {{u"Just one text", false}}},
        {u"{s}{sc}", {{u"{sc}", false}}},  // a task's text starts after its marker
        {u"{s}a{b}c", {{u"a", false}, {u"{b}c", false}}},
        {u"{", {{u"{", false}}},
        {u"{sc", {{u"{sc", false}}},
        {u"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Split(c.text), c.tasks) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_TRUE(QuestTaskSplit(nullptr).empty());
}

class QuestPageTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        CharCliQuestInstall();
        CharCliTextInstall();
        wire = std::make_unique<CharTestWire>();
        MissionCliContextGet()->missionId = MISSIONS;
    }
    void TearDown() override {
        // The pages must go while the world and the wire still exist, so this undoes SetUp in
        // reverse order.
        FrameDestroyChildren(parent);
        wire.reset();
        world.reset();
        CtlTest::TearDown();
    }
    void Recv(uint32_t id, std::initializer_list<CharTestValue> values) {
        // A failed ASSERT leaves just this helper, not the test that called it, so the test runs
        // on after a message that was not taken.
        ASSERT_TRUE(wire->Send(CharTestRecv(id, values)));
    }
    // The challenge page's lines share child code 0: walk the frames.
    static std::vector<FrameId> Lines(FrameId list) {
        std::vector<FrameId> out;
        for (FrameId at = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); at;
             at = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, at))
            out.push_back(at);
        return out;
    }
    // The coded pointer in each state belongs to the line, so read it before a new text or decode
    // can replace that line.
    static std::vector<QuestTaskState> States(FrameId list) {
        std::vector<QuestTaskState> out;
        for (FrameId line : Lines(list)) {
            // Zeroed first: a line that left the message unanswered would show colour 0, which is
            // neither the open nor the done colour.
            QuestTaskState s{};
            FrameSendMsg(line, QUEST_TASK_MSG_GET_STATE, nullptr, &s);
            out.push_back(s);
        }
        return out;
    }
    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
};

TEST_F(QuestPageTest, ChallengePageWaitsForTheDescriptionThenGreysCompletedTasks) {
    Recv(73, {5, CharCliTestBits(1), CharCliTestBits(2), 0, 10, 0, u"Group", u"Name", u"", MISSIONS});
    // Drops whatever was sent up to here, so the next check sees just the request that making the
    // page causes.
    world->TakeSent();
    const QuestTag tag{QUEST_TYPE_CHALLENGE, 5};
    const FrameId page = Make(QuestChallengePageProc, 0, {0, 0, 300, 400}, reinterpret_cast<uintptr_t>(&tag));
    // No description yet: the page asks for it once and shows no tasks.
    EXPECT_EQ(world->TakeSent(), (std::vector<CharTestWords>{{19, 5}}));
    const FrameId tasks = FrameGetChild(page, QUEST_PAGE_CHILD_TASKS);
    EXPECT_TRUE(Lines(tasks).empty());
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, QUEST_PAGE_CHILD_LOCATION)));
    QuestTag shown{};
    FrameSendMsg(page, QUEST_PAGE_MSG_GET_TAG, nullptr, &shown);
    EXPECT_EQ(shown, tag);

    Recv(76, {5, u"", TextEncode(8, TEXT_PARAM_STR1, u"{s}Find{sc}Open", TEXT_PARAM_NONE)});
    EXPECT_TRUE(world->TakeSent().empty());
    EXPECT_TRUE(text->LogHas("No description text found for challenge 5"));
    // The decoded text differs from the encoded one above, so the checks below prove that the
    // split works on the decoded text and that each piece is encoded again for its line.
    Decoded(page, 0, u"{s}Find the key{sc}Open the door");
    const std::vector<QuestTaskState> states = States(tasks);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].completed, 0u);
    EXPECT_EQ(states[0].color, QUEST_TASK_COLOR_OPEN);
    EXPECT_EQ(states[1].completed, 1u);
    EXPECT_EQ(states[1].color, QUEST_TASK_COLOR_DONE);
    EXPECT_EQ(std::u16string(states[1].coded), std::u16string(TextEncode(8, TEXT_PARAM_STR1, u"Open the door",
                                                                          TEXT_PARAM_NONE)));
    // A fresh decode replaces the lines as a whole.
    Decoded(page, 0, u"All done");
    EXPECT_EQ(States(tasks).size(), 1u);
}

TEST_F(QuestPageTest, MissionPageFollowsTheObjectives) {
    // The values are objective id, flags and text. Flag 1 asks for a bullet and, as objective 3
    // with flags 3 shows below, flag 2 marks the objective completed.
    Recv(188, {1, 1, TextEncodeId(7001)});
    Recv(188, {2, 0, TextEncodeId(7002)});
    const QuestTag tag{QUEST_TYPE_MISSION, 0xFFFFFFFF};
    const FrameId page = Make(QuestMissionPageProc, 0, {0, 0, 300, 400}, reinterpret_cast<uintptr_t>(&tag));
    // Here the tasks child is a view and the lines hang under its page; on the challenge page the
    // tasks child holds the lines itself.
    const FrameId list = CtlViewGetPage(FrameGetChild(page, QUEST_PAGE_CHILD_TASKS));
    ASSERT_EQ(Lines(list).size(), 2u);
    // Flag 1 gives a bullet; the other line has none.
    EXPECT_TRUE(FrameGetChild(CtlFrameListGetItemFrameId(list, 1), QUEST_TASK_CHILD_BULLET));
    EXPECT_FALSE(FrameGetChild(CtlFrameListGetItemFrameId(list, 2), QUEST_TASK_CHILD_BULLET));

    Recv(188, {3, 3, TextEncodeId(7003)});
    Recv(188, {4, 1, u"raw"});  // unreadable: left out
    Recv(189, {1});
    Recv(190, {2, TextEncodeId(7004)});
    Recv(189, {40});  // no such objective: ignored
    // Three lines remain of four objectives: 1 completed by message 189, 2 with the text from
    // message 190, and 3 completed from the start by its flags.
    const std::vector<QuestTaskState> states = States(list);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0].completed, 1u);
    EXPECT_EQ(std::u16string(states[1].coded), std::u16string(TextEncodeId(7004)));
    EXPECT_EQ(states[2].completed, 1u);
    // An empty text from the server keeps the line's text.
    FrameSendMsg(CtlFrameListGetItemFrameId(list, 2), QUEST_TASK_MSG_SET_TEXT, u"", nullptr);
    EXPECT_EQ(std::u16string(States(list)[1].coded), std::u16string(TextEncodeId(7004)));
}

}  // namespace
