#include "ui/game/missions/gmquestdone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agentview/testsupport/avtestchar.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "char/cli/charcliintlist.h"
#include "char/cli/charcliprogress.h"
#include "comm/commcli.h"
#include "const/constmission.h"
#include "const/programmer/constchar.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlint.h"
#include "engine/text/textapi.h"
#include "engine/text/testsupport/texttestctx.h"
#include "mission/cli/mscliapi.h"

namespace {

constexpr uint32_t MISSION = 30, MISSION_NAME = 4000;
constexpr uint32_t SEQUENCE_QUEST = 0x35E6AE29;

struct ChatLine {
    uint32_t channel;
    std::vector<char16_t> words;
    bool operator==(const ChatLine &) const = default;
};
std::vector<ChatLine> s_chat;
int32_t ChatRecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_CHAT_POST) {
        const auto *post = static_cast<const CommChatPost *>(msg);
        s_chat.push_back({post->channel, TextWords(post->codedText)});
    }
    return FrameDefProc(hdr, msg, out);
}

// The matrices and push levels of the projection, view and world stacks.
struct Transforms {
    std::vector<float> rows;
    uint32_t levels[3] = {};
    bool operator==(const Transforms &) const = default;
};
Transforms ReadTransforms() {
    Transforms t;
    for (uint32_t stack : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD}) {
        const GrMatrix *m = GrTransformGetCurrent(stack);
        for (const auto &row : m->m)
            t.rows.insert(t.rows.end(), row, row + 4);
        t.levels[stack] = GrTransformGetPushLevel(stack);
    }
    return t;
}

ChatLine Line(const char16_t *coded) {
    return {GM_QUEST_DONE_CHANNEL, TextWords(coded)};
}

// The archive file the overlay's celebration model came from, 0 when it
// plays none.
uint32_t PlayingFile(FrameId overlay) {
    const HModel model = GmQuestCompleteGetModel(overlay);
    if (!model)
        return 0;
    char16_t name[64] = {};
    ModelGetFileName(model, 64, name);
    return ExtractArchiveFileId(name, nullptr);
}

class GmQuestCompleteTest : public CtlTest {
protected:
    void SetUp() override {
        m_archive.Open("gmquestdone");  // the celebration models are written there
        CtlTest::SetUp();
        // Models are built on a device, the recording driver's, and keep
        // their files by the context's clock.
        TimeSetContext(0x01DC000000000000ull, 1);
        GrDeviceSetDriverProc(nullptr);
        m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        m_missions.assign(MISSIONS, ConstMission{});
        m_missions[MISSION].world = 2;
        m_missions[MISSION].nameId = MISSION_NAME;
        ConstMissionUseTable(m_missions.data());
        MissionCliContextGet()->missionId = MISSION;
        recorder = FrameCreate(0, 0, 0, ChatRecorderProc, 0, nullptr);
        FrameRegisterMsg(recorder, UI_MSG_CHAT_POST);
        s_chat.clear();
        // Every celebration model plays each sequence for 3 s, except the
        // location's, which no model has. A model file keeps its sequences
        // in id order.
        AvTestChar model;
        for (uint32_t sequence : {0x3000A470u, 0x31E4DA33u, SEQUENCE_QUEST, 0x36375250u, 0xB23844D1u, 0xCB8A2E7Fu,
                                  0xEED59343u, 0xEFFC3528u})
            model.sequences.push_back(AvTestCharSeq{sequence, 3.0f, {}});
        for (uint32_t file : {301094u, 301107u, 293044u, 175190u, 229493u, 9179u})
            AvTestPutChar(file, model);
        // Records of these files an earlier test left unused would serve
        // their old contents: every test's clock starts at the same time,
        // so their second of grace never passes.
        ModelFileFlushUnused();
        overlay = Make(GmQuestCompleteProc, 0x80, {0, 0, 1024, 768}, 0, GM_QUEST_DONE_CHILD);
    }
    void TearDown() override {
        if (overlay && FrameIsValid(overlay))
            FrameDestroy(overlay);
        FrameDestroy(recorder);
        ConstMissionUseTable(nullptr);
        CtlTest::TearDown();
        if (m_device)
            GrDeviceDestroy(m_device);
        m_archive.Close();
    }
    void Simple(uint32_t code, std::vector<UiRewardEntry> rewards, uint32_t previous = 0, uint32_t gained = 0) {
        const UiRewardList list{0, uint32_t(rewards.size()), rewards.empty() ? nullptr : rewards.data(), previous,
                                gained};
        FrameSendMsg(overlay, code, &list, nullptr);
    }
    void Medal(uint32_t medal, const std::vector<uint32_t> &records, const char16_t *notes = nullptr) {
        const UiRecordList list{notes, records.size() / 8, records.empty() ? nullptr : records.data(), medal};
        FrameSendMsg(overlay, GM_QUEST_DONE_MSG_MEDAL, &list, nullptr);
    }
    FrameId Panel(int32_t code) const { return FrameGetChild(overlay, code); }
    // Fades, then the timers that fire meanwhile (their fades start then).
    static void Pass(float seconds) {
        FrameContentUpdate(seconds);
        FrameTimersAdvance(seconds);
        FrameContentUpdate(0);
    }

    std::vector<ConstMission> m_missions;
    CRtlTestArchive m_archive;
    HGrDevice m_device = nullptr;
    FrameId recorder = 0, overlay = 0;
};

TEST(GmQuestCompleteModelTest, WorldMedalAndFlagsChooseModelAndSequence) {
    const struct {
        uint32_t medal, world;
        bool flag10;
        uint32_t file, sequence;
    } medals[] = {
        {1, 2, true, 293044, 0xEED59343}, {2, 4, true, 293044, 0x36375250}, {3, 5, true, 293044, 0x3000A470},
        {1, 2, false, 175190, 0x31E4DA33}, {2, 2, false, 175190, 0x36375250}, {1, 4, false, 229493, 0x31E4DA33},
        {3, 5, false, 229493, 0x3000A470},
    };
    for (const auto &c : medals) {
        uint32_t file = 0, sequence = 0;
        ASSERT_TRUE(GmQuestCompleteMedalModel(c.medal, c.world, c.flag10, &file, &sequence));
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(sequence, c.sequence) << c.medal << " " << c.world;
    }
    const struct {
        uint32_t previous, gained;
        bool flag10;
        uint32_t file, sequence;
    } missions[] = {
        {2, 1, false, 9179, 0xCB8A2E7F}, {0, 1, false, 9179, 0xEED59343}, {1, 2, false, 9179, 0xB23844D1},
        {0, 2, false, 9179, 0xEFFC3528}, {0, 3, false, 9179, 0xEED59343}, {2, 1, true, 293044, 0x36375250},
        {0, 1, true, 293044, 0xEED59343}, {0, 2, true, 293044, 0xEFFC3528},
    };
    for (const auto &c : missions) {
        uint32_t file = 0, sequence = 0;
        ASSERT_TRUE(GmQuestCompleteMissionModel(c.previous, c.gained, 1, c.flag10, &file, &sequence));
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(sequence, c.sequence) << c.previous << " " << c.gained;
    }
    // Records that break the rules give no model.
    uint32_t file = 0, sequence = 0;
    EXPECT_FALSE(GmQuestCompleteMedalModel(0, 2, false, &file, &sequence));
    EXPECT_FALSE(GmQuestCompleteMedalModel(4, 2, false, &file, &sequence));
    EXPECT_FALSE(GmQuestCompleteMedalModel(1, 3, false, &file, &sequence));
    EXPECT_FALSE(GmQuestCompleteMissionModel(3, 0, 1, false, &file, &sequence));
    EXPECT_FALSE(GmQuestCompleteMissionModel(0, 1, 2, false, &file, &sequence));
}

TEST_F(GmQuestCompleteTest, SimpleRewardsPickTheirTextByTheAmounts) {
    const struct {
        uint32_t a, b, c;
        std::u16string expect;
    } cases[] = {
        {0, 5, 6, TextEncodeId(3)},
        {1, 2, 3, TextEncode(61803, TEXT_PARAM_NUM1, 1, TEXT_PARAM_NUM1 + 1, 2, TEXT_PARAM_NUM1 + 2, 3, 0)},
        {1, 2, 0, TextEncode(61802, TEXT_PARAM_NUM1, 1, TEXT_PARAM_NUM1 + 1, 2, 0)},
        {1, 0, 3, TextEncode(64899, TEXT_PARAM_NUM1, 1, TEXT_PARAM_NUM1 + 1, 3, 0)},
        {7, 0, 0, TextEncode(1237, TEXT_PARAM_NUM1, 7, 0)},
    };
    for (const auto &c : cases) {
        const GmQuestCompleteReward reward{GM_QUEST_DONE_REWARD_SIMPLE, {c.a, c.b, c.c}};
        EXPECT_EQ(GmQuestCompleteRewardsText(&reward, 1), c.expect) << c.a << " " << c.b << " " << c.c;
    }
}

TEST_F(GmQuestCompleteTest, ThreeMedalRewardsMakeOnePanelAndThreeChatLines) {
    Medal(2, {1, 10, 20, 30, 0, 0, 0, 0, 2, 11, 21, 31, 0, 0, 0, 0, 3, 12, 22, 32, 0, 0, 0, 0});
    EXPECT_EQ(PlayingFile(overlay), 175190u);
    ASSERT_TRUE(Panel(GM_QUEST_DONE_CHILD_REWARDS));
    EXPECT_FALSE(Panel(GM_QUEST_DONE_CHILD_NOTES));

    std::u16string panel = TextEncodeId(33631);
    std::vector<ChatLine> chat;
    for (uint32_t k = 1; k <= 3; ++k) {
        const char16_t *medal = TextEncodeId(ConstCharGetMissionMedalNameId(k));
        panel = TextConcatId(panel.c_str(), 2);
        panel = TextConcat(panel.c_str(), 33630, TEXT_PARAM_NUM1, 9 + k, TEXT_PARAM_NUM1 + 1, 19 + k,
                           TEXT_PARAM_NUM1 + 2, 29 + k, TEXT_PARAM_CODED1, medal, 0);
        chat.push_back(Line(TextEncode(33632, TEXT_PARAM_NUM1, 9 + k, TEXT_PARAM_NUM1 + 1, 19 + k, TEXT_PARAM_NUM1 + 2,
                                       29 + k, TEXT_PARAM_CODED1, medal, TEXT_PARAM_CODED1 + 1,
                                       TextEncodeId(MISSION_NAME), 0)));
    }
    const GmQuestCompleteReward rewards[3] = {{1, {10, 20, 30}}, {2, {11, 21, 31}}, {3, {12, 22, 32}}};
    EXPECT_EQ(GmQuestCompleteRewardsText(rewards, 3), panel);
    EXPECT_EQ(s_chat, chat);
}

TEST_F(GmQuestCompleteTest, WhichNotificationsPostTheirRewardsToChat) {
    const UiRewardEntry reward{GM_QUEST_DONE_REWARD_SIMPLE, 5, 0, 0};
    const ChatLine rewardLine = Line(TextEncode(1237, TEXT_PARAM_NUM1, 5, 0));
    Simple(GM_QUEST_DONE_MSG_QUEST, {reward});
    EXPECT_TRUE(s_chat.empty());
    EXPECT_TRUE(Panel(GM_QUEST_DONE_CHILD_REWARDS));
    for (uint32_t code : {GM_QUEST_DONE_MSG_QUEST_POSTED, GM_QUEST_DONE_MSG_LOCATION}) {
        s_chat.clear();
        Simple(code, {reward});
        EXPECT_EQ(s_chat, std::vector<ChatLine>{rewardLine}) << std::hex << code;
    }
    // Gaining both flags: 1235, then 1236, then the reward.
    s_chat.clear();
    m_missions[MISSION].world = 1;
    Simple(GM_QUEST_DONE_MSG_MISSION, {reward}, 0, COMPLETION_FLAG_PRIMARY | COMPLETION_FLAG_SECONDARY);
    EXPECT_EQ(s_chat, (std::vector<ChatLine>{Line(TextEncodeId(1235)), Line(TextEncodeId(1236)), rewardLine}));
    EXPECT_EQ(PlayingFile(overlay), 9179u);
}

TEST_F(GmQuestCompleteTest, PanelsFadeInStaySevenSecondsFadeOutAndTheOverlayThenCloses) {
    const char16_t *notes = TextEncodeId(77);
    Medal(1, {1, 1, 2, 3, 0, 0, 0, 0}, notes);
    const FrameId notesPanel = Panel(GM_QUEST_DONE_CHILD_NOTES);
    ASSERT_TRUE(notesPanel);
    EXPECT_EQ(s_chat.front(), Line(notes));  // the notes go to chat first
    EXPECT_EQ(FrameGetOpacity(notesPanel), 0.0f);
    Pass(0.5f);
    EXPECT_NEAR(FrameGetOpacity(notesPanel), 0.5f, 1e-5f);
    Pass(0.5f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(notesPanel), 1.0f);
    EXPECT_EQ(PlayingFile(overlay), 175190u);
    Pass(2.0f);  // the model's 3 s sequence ends
    EXPECT_EQ(GmQuestCompleteGetModel(overlay), nullptr);
    EXPECT_TRUE(FrameIsValid(notesPanel));
    Pass(4.0f);  // 7 s: the panels start fading out
    EXPECT_TRUE(FrameIsValid(notesPanel));
    EXPECT_NEAR(FrameGetOpacity(notesPanel), 1.0f, 1e-5f);
    Pass(0.5f);
    EXPECT_NEAR(FrameGetOpacity(notesPanel), 0.5f, 1e-5f);
    Pass(0.5f);
    EXPECT_FALSE(FrameIsValid(notesPanel));
    EXPECT_FALSE(Panel(GM_QUEST_DONE_CHILD_REWARDS));
    EXPECT_TRUE(FrameIsValid(overlay));
    Pass(1.0f);
    EXPECT_FALSE(FrameIsValid(overlay));
}

TEST_F(GmQuestCompleteTest, ASecondNotificationRestartsModelAndPanels) {
    const UiRewardEntry reward{GM_QUEST_DONE_REWARD_SIMPLE, 5, 0, 0};
    Simple(GM_QUEST_DONE_MSG_QUEST_POSTED, {reward});
    const FrameId first = Panel(GM_QUEST_DONE_CHILD_REWARDS);
    Pass(3.0f);  // the first model ends exactly now; the second comes at once
    Simple(GM_QUEST_DONE_MSG_QUEST_POSTED, {reward});
    EXPECT_EQ(PlayingFile(overlay), 301107u);
    const FrameId second = Panel(GM_QUEST_DONE_CHILD_REWARDS);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_FALSE(FrameIsValid(first));
    Pass(6.5f);  // 9.5 s after the first: the new panel still stands
    EXPECT_TRUE(FrameIsValid(second));
    EXPECT_FLOAT_EQ(FrameGetOpacity(second), 1.0f);
    Pass(0.5f);
    Pass(1.0f);
    EXPECT_FALSE(FrameIsValid(second));
}

TEST_F(GmQuestCompleteTest, DrawingTheModelKeepsTheTransformsOfTheFramesDrawnAfter) {
    Simple(GM_QUEST_DONE_MSG_QUEST_POSTED, {});
    ASSERT_EQ(PlayingFile(overlay), 301107u);
    // What the frame system set up for the frames drawn after the overlay.
    const float offset[3] = {3, 5, 7}, scale[3] = {2, 2, 2}, axis[3] = {0, 0, 1};
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformScale(GR_TRANSFORM_PROJECTION, scale);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformRotate(GR_TRANSFORM_VIEW, 0.5f, axis);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
    const Transforms before = ReadTransforms();
    // Two frames: the second draws the graphics models the first listed.
    const FrameMsgRender render{{0, 0, 1024, 768}, 0.1f};
    for (int frame = 0; frame < 2; ++frame) {
        Send(overlay, FRAME_MSG_RENDER, &render);
        GrDeviceEndFrame(nullptr);  // the driver takes the frame, as at a present
        EXPECT_EQ(ReadTransforms(), before) << "frame " << frame;
    }
    // The model still closes cleanly when its sequence ends.
    Pass(3.0f);
    EXPECT_EQ(GmQuestCompleteGetModel(overlay), nullptr);
}

TEST_F(GmQuestCompleteTest, AnAbsurdSequenceLengthIsCutShortAndTheOverlayStillCloses) {
    // The longest a model file can give (its times are 32-bit ticks of
    // 10 microseconds): about five and a half hours.
    AvTestChar model;
    model.sequences.push_back(AvTestCharSeq{0xD08981E2u, 20000.0f, {}});
    AvTestPutChar(293044, model);
    Simple(GM_QUEST_DONE_MSG_LOCATION, {});
    ASSERT_EQ(PlayingFile(overlay), 293044u);
    EXPECT_TRUE(text->LogHas("a length of 20000 s; it plays 60 s"));
    Pass(59.0f);
    EXPECT_NE(GmQuestCompleteGetModel(overlay), nullptr);
    // The model goes at 60 s; the overlay's next check then finds nothing
    // left to show.
    Pass(2.0f);
    Pass(2.0f);
    EXPECT_FALSE(FrameIsValid(overlay));
}

TEST_F(GmQuestCompleteTest, RecordsThatBreakTheRulesAreLoggedAndTheOverlayStillCloses) {
    // A medal out of range: no model, but the panel shows.
    Medal(7, {1, 1, 2, 3, 0, 0, 0, 0});
    EXPECT_TRUE(text->LogHas("medal 7 out of range"));
    EXPECT_EQ(GmQuestCompleteGetModel(overlay), nullptr);
    EXPECT_TRUE(Panel(GM_QUEST_DONE_CHILD_REWARDS));
    // A medal record of an unknown kind is left out; the others stay.
    s_chat.clear();
    Medal(1, {9, 1, 2, 3, 0, 0, 0, 0, 1, 4, 5, 6, 0, 0, 0, 0});
    EXPECT_TRUE(text->LogHas("reward 0 of kind 9 skipped"));
    EXPECT_EQ(s_chat.size(), 1u);
    // A simple reward with others: only it is shown.
    s_chat.clear();
    Simple(GM_QUEST_DONE_MSG_QUEST_POSTED, {{4, 5, 0, 0}, {4, 6, 0, 0}});
    EXPECT_TRUE(text->LogHas("simple reward came with 1 others"));
    EXPECT_EQ(s_chat, std::vector<ChatLine>{Line(TextEncode(1237, TEXT_PARAM_NUM1, 5, 0))});
    // A mission completion gaining nothing, a model without its sequence,
    // notes that are not coded text.
    m_missions[MISSION].world = 1;
    Simple(GM_QUEST_DONE_MSG_MISSION, {}, 3, 0);
    EXPECT_TRUE(text->LogHas("without a gained flag"));
    Simple(GM_QUEST_DONE_MSG_LOCATION, {});
    EXPECT_TRUE(text->LogHas("has no sequence 0xD08981E2"));
    EXPECT_EQ(GmQuestCompleteGetModel(overlay), nullptr);
    Medal(1, {}, u"plain");
    EXPECT_TRUE(text->LogHas("not coded text"));
    EXPECT_FALSE(Panel(GM_QUEST_DONE_CHILD_NOTES));
    FrameSendMsg(overlay, GM_QUEST_DONE_MSG_QUEST, nullptr, nullptr);
    EXPECT_TRUE(text->LogHas("without its record"));
    // Nothing left to play: the overlay goes within a second.
    Pass(1.0f);
    EXPECT_FALSE(FrameIsValid(overlay));
}

}  // namespace
