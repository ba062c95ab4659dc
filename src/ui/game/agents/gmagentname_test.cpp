/*
 * Checks the profession text and the label that shows an agent's name beside it. The first test
 * compares GmProfessionGetText with coded strings built by hand; the others create real label
 * frames in a client world and read their children back. The fixture's helpers change the agent's
 * data first and broadcast the matching notice second, so a label that reacts to the notice finds
 * the new data in place.
 */
#include "ui/game/agents/gmagentname.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "agentview/avapi.h"
#include "base/rtl/rtlarray.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"

namespace {

constexpr uint32_t HERO = 21;
// The fixture broadcasts these two ids itself, so the arrays built in Name and Professions have to
// keep the layout that receivers of the ids read.
constexpr uint32_t MSG_NAME = 0x1000001e;
constexpr uint32_t MSG_PROFESSIONS = 0x1000001d;

std::u16string Id(uint32_t id) {
    return TextEncodeId(id);
}

// Rows are compared as encoded strings, so template id, parameters and their order must all match.
// A level of -1 leaves the number out. Template 705 takes a level alone, 825 one abbreviation and
// 826 two; a missing primary beside a secondary still fills its slot, with text 2049.
TEST(GmProfessionText, AbbreviationsAndLevelPickTheTemplate) {
    struct Case {
        const char *what;
        uint32_t primary, secondary;
        int32_t level;
        std::u16string expected;
    };
    // Expected abbreviations for professions 3, 5 and 0. These follow 2049 + profession (2049 + 3
    // = 2052), but profession 10 has 31554, so the sum does not hold for the whole range.
    const std::u16string c2052 = Id(2052), c2054 = Id(2054), c2049 = Id(2049);
    const Case cases[] = {
        {"nothing", 0, 0, -1, Id(1)},
        {"a level alone", 0, 0, 20, TextEncode(705, TEXT_PARAM_NUM1, 20u, TEXT_PARAM_NONE)},
        {"primary with level", 3, 0, 20,
         TextEncode(825, TEXT_PARAM_CODED1, c2052.c_str(), TEXT_PARAM_NUM1, 20u, TEXT_PARAM_NONE)},
        {"primary alone", 3, 0, -1, TextEncode(825, TEXT_PARAM_CODED1, c2052.c_str(), TEXT_PARAM_NONE)},
        {"both", 3, 5, -1,
         TextEncode(826, TEXT_PARAM_CODED1, c2052.c_str(), TEXT_PARAM_CODED1 + 1, c2054.c_str(), TEXT_PARAM_NONE)},
        {"only a secondary", 0, 5, 7,
         TextEncode(826, TEXT_PARAM_CODED1, c2049.c_str(), TEXT_PARAM_CODED1 + 1, c2054.c_str(), TEXT_PARAM_NUM1, 7u,
                    TEXT_PARAM_NONE)},
        {"the last profession", 10, 0, -1,
         TextEncode(825, TEXT_PARAM_CODED1, Id(31554).c_str(), TEXT_PARAM_NONE)},
        {"a primary out of range counts as none", 11, 0, -1, Id(1)},
        {"a secondary out of range counts as none", 3, 0xFFFFFFFF, -1,
         TextEncode(825, TEXT_PARAM_CODED1, c2052.c_str(), TEXT_PARAM_NONE)},
    };
    // All rows fail on the same source line, so the row's description is streamed to tell them
    // apart.
    for (const Case &c : cases)
        EXPECT_EQ(std::u16string(GmProfessionGetText(c.primary, c.secondary, c.level)), c.expected) << c.what;
}

class GmAgentNameTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
    }
    // Reverse order of SetUp: the world goes before the base fixture that was set up ahead of it.
    void TearDown() override {
        world.reset();
        CtlTest::TearDown();
    }
    // Reads the coded form of one child, not the resolved text. An empty array has no terminator
    // to rely on, so it becomes an empty string without touching Ptr().
    static std::u16string Coded(FrameId label, int32_t code) {
        TArray<char16_t> out;
        CtlTextMlGetCodedText(FrameGetChild(label, code), &out);
        return out.Count() ? std::u16string(out.Ptr()) : std::u16string();
    }
    // The notice carries only the agent's id, so the override must be stored before the broadcast
    // for a listener to find the new name.
    void Name(const std::u16string &coded) {
        CharCliAgentSetNameOverride(HERO, coded.c_str());
        const uintptr_t notice[2] = {HERO, 0};
        FrameBroadcastMsg(MSG_NAME, notice, nullptr);
    }
    // Unlike the name notice, this one carries the values too, as three 32-bit words. The agent
    // view is set and advanced before anyone is told.
    static void Professions(uint32_t primary, uint32_t secondary) {
        AvCharSetProfessions(HERO, primary, secondary);
        AvUpdate(0.01f);
        const uint32_t notice[3] = {HERO, primary, secondary};
        FrameBroadcastMsg(MSG_PROFESSIONS, notice, nullptr);
    }
    std::unique_ptr<CharCliTestWorld> world;
};

TEST_F(GmAgentNameTest, ADisabledLabelKeepsItsTextsAndCatchesUpWhenEnabled) {
    world->Enter(HERO, CHAR_CLASS_PLAYER_BASE + 2);
    const std::u16string first = Id(6000), second = Id(6001);
    // Name and professions are in place before the label exists, so the first texts can only come
    // from setting the agent, not from a notice.
    CharCliAgentSetNameOverride(HERO, first.c_str());
    Professions(3, 0);
    // The style without a level is why the expected profession texts below pass -1.
    const FrameId label = Make(GmAgentNameLabelProc, GM_AGENT_NAME_STYLE_NO_LEVEL, {0, 0, 200, 20});
    FrameSendMsg(label, GM_AGENT_NAME_MSG_SET_AGENT, reinterpret_cast<const void *>(uintptr_t(HERO)), nullptr);
    EXPECT_EQ(Coded(label, GM_AGENT_NAME_CHILD_NAME), first);
    EXPECT_EQ(Coded(label, GM_AGENT_NAME_CHILD_PROFESSION), std::u16string(GmProfessionGetText(3, 0, -1)));

    // A null parameter reads as flag 0 and disables the label. The two changes that follow must
    // leave both children as they were.
    FrameSendMsg(label, GM_AGENT_NAME_MSG_ENABLE, nullptr, nullptr);
    Name(second);
    Professions(3, 5);
    EXPECT_EQ(Coded(label, GM_AGENT_NAME_CHILD_NAME), first);
    EXPECT_EQ(Coded(label, GM_AGENT_NAME_CHILD_PROFESSION), std::u16string(GmProfessionGetText(3, 0, -1)));

    // No notice is sent after this, so enabling alone has to fetch both the name and the secondary
    // profession that were missed.
    FrameSendMsg(label, GM_AGENT_NAME_MSG_ENABLE, reinterpret_cast<const void *>(uintptr_t(1)), nullptr);
    EXPECT_EQ(Coded(label, GM_AGENT_NAME_CHILD_NAME), second);
    EXPECT_EQ(Coded(label, GM_AGENT_NAME_CHILD_PROFESSION), std::u16string(GmProfessionGetText(3, 5, -1)));

    // A malformed name from the server leaves the text as it was, and is
    // logged once however often it is asked for again.
    const std::u16string bad = u"\x0003";
    // Drops the lines logged so far, so the count below covers just the three malformed attempts.
    world->TakeLog();
    for (int frame = 0; frame < 3; ++frame)
        Name(bad);
    EXPECT_EQ(Coded(label, GM_AGENT_NAME_CHILD_NAME), second);
    size_t logged = 0;
    for (const std::string &line : world->TakeLog())
        logged += line.find("has a malformed text") != std::string::npos ? 1 : 0;
    EXPECT_EQ(logged, 1u);
    // Following nobody empties both texts.
    FrameSendMsg(label, GM_AGENT_NAME_MSG_SET_AGENT, nullptr, nullptr);
    // An emptied text is the coded string for id 1, the same one GmProfessionGetText gives for no
    // profession and no level, not a string of length zero.
    EXPECT_EQ(Coded(label, GM_AGENT_NAME_CHILD_NAME), Id(1));
    EXPECT_EQ(Coded(label, GM_AGENT_NAME_CHILD_PROFESSION), Id(1));
}

// Both labels get the same rectangle and agent and differ only in the style that leaves out the
// name child, so the width difference is due to the name.
TEST_F(GmAgentNameTest, TheLabelMeasuresBothTextsWithTheirGap) {
    world->Enter(HERO, CHAR_CLASS_PLAYER_BASE + 2);
    const std::u16string name = TextEncode(1, TEXT_PARAM_STR1, u"Annabel", TEXT_PARAM_NONE);
    CharCliAgentSetNameOverride(HERO, name.c_str());
    const FrameId both = Make(GmAgentNameLabelProc, 0, {0, 0, 300, 20});
    const FrameId nameless = Make(GmAgentNameLabelProc, GM_AGENT_NAME_STYLE_NO_NAME, {0, 0, 300, 20});
    EXPECT_FALSE(FrameGetChild(nameless, GM_AGENT_NAME_CHILD_NAME));
    for (FrameId f : {both, nameless})
        FrameSendMsg(f, GM_AGENT_NAME_MSG_SET_AGENT, reinterpret_cast<const void *>(uintptr_t(HERO)), nullptr);
    Update();
    const FrameSize whole = FrameGetPreferredSize(both, 300, 20);
    const FrameSize prof = FrameGetPreferredSize(FrameGetChild(both, GM_AGENT_NAME_CHILD_PROFESSION), 300, 20);
    const FrameSize text = FrameGetPreferredSize(FrameGetChild(both, GM_AGENT_NAME_CHILD_NAME), 300, 20);
    EXPECT_FLOAT_EQ(whole.w, prof.w + GM_AGENT_NAME_GAP + text.w);
    // The gap is counted even without a name child: the width is the profession text plus
    // GM_AGENT_NAME_GAP, not the profession text alone.
    EXPECT_FLOAT_EQ(FrameGetPreferredSize(nameless, 300, 20).w, prof.w + GM_AGENT_NAME_GAP);
}

}  // namespace
