/*
 * Each test runs character commands in a newly built test world and compares the result, the
 * recorded messages and the stop notices with what is expected. Give puts the player into one
 * State, runs a single command and returns the Outcome. Expected works out the result from the
 * command's Cond and that State, and Encode builds the reference record from the send definitions,
 * so whole records can be compared. Commands run inside a callback because the world and the wire
 * exist only while Give is running.
 */
#include "char/cli/charclicmd.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "char/cli/charclichar.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constids.h"
#include "const/constskill.h"
#include "mission/cli/mscliapi.h"

namespace {

// The controlled character's agent id. The commands below mostly name agent 9 instead, so a
// mixed-up agent shows in the record.
constexpr uint32_t ME = 7;
constexpr uint32_t PLAYER = 3;

// What the player's state is when the command is given.
enum State { ALIVE, DEAD, NO_CONTROLLED, OUTPOST };
// What a command needs.
enum Cond { NONE, ALIVE_ONLY, CONTROLLED, GAME_MAP, GAME_MAP_CONTROLLED };

// The states exclude each other, so at most one check applies to a command. OUTPOST still has a
// living controlled character, so ALIVE_ONLY commands go out there, and NO_CONTROLLED leaves the
// map alone, so GAME_MAP commands still go out. A dead character stops only ALIVE_ONLY: "47" is
// refused when DEAD while "48", which is CONTROLLED, is sent.
CharCmdResult Expected(Cond cond, State state) {
    const bool needsChar = cond == ALIVE_ONLY || cond == CONTROLLED || cond == GAME_MAP_CONTROLLED;
    if ((cond == GAME_MAP || cond == GAME_MAP_CONTROLLED) && state == OUTPOST)
        return CHAR_CMD_NOT_GAME_MAP;
    if (needsChar && state == NO_CONTROLLED)
        return CHAR_CMD_NO_CONTROLLED;
    if (cond == ALIVE_ONLY && state == DEAD)
        return CHAR_CMD_DEAD;
    return CHAR_CMD_SENT;
}

// One command with its condition and the exact record it must produce. The flag `stops` counts
// only when the command is sent, since a refused one must not stop the character at all.
struct Row {
    const char *name;
    std::function<CharCmdResult()> call;
    Cond cond;
    bool stops;
    CharTestRecord expected;
};

// What one command left behind: its result, every message the wire received and the number of stop
// notices.
struct Outcome {
    CharCmdResult result;
    std::vector<CharTestWire::Message> sent;
    size_t stops;
};

// Builds a new world for every call, so no item, status or notice carries over from one command to
// the next.
Outcome Give(State state, const std::function<CharCmdResult()> &call) {
    CharCliTestWorld world;
    if (state != NO_CONTROLLED)
        world.EnterControlled(ME, PLAYER);
    if (state == DEAD)
        CharCliAgentSetStatus(ME, CHAR_STATUS_DEAD, false);
    // Map 0 stands for not being on a game map; the character entered above stays alive and
    // controlled.
    if (state == OUTPOST)
        MissionCliContextGet()->map = 0;
    // The wire has to exist before the command runs: without one the commands return
    // CHAR_CMD_NO_CONNECTION, as a later test shows.
    CharTestWire wire;
    // Drops the notices raised while the state was set up, so that the count below belongs to the
    // command alone.
    world.ClearNotices();
    Outcome out;
    out.result = call();
    out.sent = wire.Received();
    out.stops = world.TakeNotices(UI_MSG_CONTROLLED_STOPPED).size();
    return out;
}

// Takes the fields in message order after the id. Lists are given as vectors of words, even where
// the message holds bytes, and floats as their bit patterns through CharTestBits.
CharTestRecord Encode(uint32_t id, std::initializer_list<CharTestValue> fields) {
    return CharTestEncode(g_charSendDefs, CHAR_MSG_SEND_COUNT, id, fields);
}

// These lists sit at namespace scope so that the captureless lambdas in the rows can name them.
const uint32_t s_four[4] = {4, 3, 2, 1};
// The sixth value needs more than a byte, so a tabard record that cut it to 8 bits would not
// compare equal.
const uint32_t s_tabard[7] = {1, 2, 3, 4, 5, 0x1234, 6};
const uint32_t s_listA[2] = {10, 11};
const uint32_t s_listB[1] = {12};
const uint8_t s_prefs[5] = {1, 2, 3, 4, 250};

TEST(CharCmdTest, EachCommandChecksItsConditionsAndSendsItsMessage) {
    // CharCliSend51(8) is expected as {8, 1}: the one-argument form fills the second word with 1,
    // while the pair form passes its own 0 through. The move to {100, 200, 2, 0} is expected to
    // carry three fields, the point's fourth member staying behind.
    const Row rows[] = {
        {"ai mode", [] { return CharCliAgentSetAiMode(9, 2); }, NONE, false, Encode(23, {9, 2})},
        {"commander target", [] { return CharCliCommanderTarget(9, 10); }, NONE, false, Encode(24, {9, 10})},
        {"commander clear", [] { return CharCliCommanderClear(9); }, NONE, false, Encode(25, {9})},
        {"place flag", [] { return CharCliCommanderPlaceFlag(9, {1.5f, -2.0f, 3}); }, GAME_MAP, false, Encode(29,
         {9, CharTestBits(1.5f), CharTestBits(-2.0f), 3})},
        {"place flag all", [] { return CharCliCommanderPlaceFlagAll({4.0f, 5.0f, 6}); }, GAME_MAP, false, Encode(30,
         {CharTestBits(4.0f), CharTestBits(5.0f), 6})},
        {"35", [] { return CharCliSend35(200); }, NONE, false, Encode(35, {200})},
        {"36", [] { return CharCliEffectSend36(9, 1); }, NONE, false, Encode(36, {9, 1})},
        {"37", [] { return CharCliEffectSend37(9, 2); }, NONE, false, Encode(37, {9, 2})},
        {"action", [] { return CharCliAgentSendAction(10, 9); }, NONE, false, Encode(38, {10, 9})},
        {"43", [] { return CharCliSkillMonitorSend43(9, 77); }, NONE, false, Encode(43, {9, 77})},
        {"weapon set report", [] { return CharCliWeaponSetReport(9, 1, 2); }, NONE, false, Encode(44, {9, 1, 2})},
        {"45", [] { return CharCliCoreActionSend45(9, 3); }, GAME_MAP_CONTROLLED, true, Encode(45, {9, 3})},
        {"47", [] { return CharCliSend47(); }, ALIVE_ONLY, false, Encode(47, {})},
        {"48", [] { return CharCliEffectSend48(5); }, CONTROLLED, false, Encode(48, {5})},
        {"51", [] { return CharCliSend51(8); }, GAME_MAP, false, Encode(51, {8, 1})},
        {"51 pair", [] { return CharCliSend51Pair(8, 0); }, GAME_MAP, false, Encode(51, {8, 0})},
        {"54", [] { return CharCliSend54(1); }, NONE, false, Encode(54, {1})},
        {"55", [] { return CharCliItemUse(2); }, NONE, false, Encode(55, {2})},
        {"56", [] { return CharCliHeroItemUse(9, 3); }, NONE, false, Encode(56, {9, 3})},
        {"weapon set", [] { return CharCliWeaponSetChange(3); }, NONE, false, Encode(57, {3})},
        {"58", [] { return CharCliCoreActionSend58(9); }, ALIVE_ONLY, true, Encode(58, {9})},
        {"59", [] { return CharCliGuildServiceSend59(1, 2, 4, s_four); }, ALIVE_ONLY, false, Encode(59,
         {1, 2, std::vector<uint32_t>{4, 3, 2, 1}})},
        {"60", [] { return CharCliGuildFactionSend60(1, 2, 3); }, ALIVE_ONLY, false, Encode(60, {1, 2, 3})},
        {"guild register", [] { return CharCliGuildRegister(4, u"Stone Keepers", u"SK"); }, ALIVE_ONLY, false, Encode(61,
         {4, u"Stone Keepers", u"SK"})},
        {"tabard", [] { return CharCliGuildTabard(5, s_tabard); }, ALIVE_ONLY, false, Encode(63,
         {5, 1, 2, 3, 4, 5, 0x1234, 6})},
        {"64", [] { return CharCliCoreActionSend64(9, 4); }, ALIVE_ONLY, true, Encode(64, {9, 4})},
        {"dialog", [] { return CharCliNpcDialogSend(0x80000001); }, ALIVE_ONLY, false, Encode(66, {0x80000001})},
        {"67", [] { return CharCliSkillPlaceSend67(6); }, ALIVE_ONLY, false, Encode(67, {6})},
        {"72", [] { return CharCliTemplateSend72(9, 1); }, NONE, false, Encode(72, {9, 1})},
        {"73", [] { return CharCliSend73(9); }, NONE, false, Encode(73, {9})},
        {"74", [] { return CharCliSend74(3); }, NONE, false, Encode(74, {3})},
        {"75", [] { return CharCliSend75(4); }, NONE, false, Encode(75, {4})},
        {"prefs", [] { return CharCliPrefStore(5, s_prefs); }, CONTROLLED, false, Encode(76,
         {std::vector<uint32_t>{1, 2, 3, 4, 250}})},
        {"move to point", [] { return CharCliControlledMoveToPoint({100.0f, 200.0f, 2, 0}); }, ALIVE_ONLY, false, Encode(79,
         {CharTestBits(100.0f), CharTestBits(200.0f), 2})},
        {"80", [] { return CharCliCoreActionSend80(9); }, ALIVE_ONLY, true, Encode(80, {9})},
        {"82", [] { return CharCliTradeSend82(1); }, ALIVE_ONLY, false, Encode(82, {1})},
        {"83", [] { return CharCliTradeSend83(1, 2, {3, 2, s_listA}, {4, 1, s_listB}); }, ALIVE_ONLY, false, Encode(83,
         {1, 2, 3, std::vector<uint32_t>{10, 11}, 4, std::vector<uint32_t>{12}})},
        {"account name", [] { return CharCliAcctNameSet(2, u"Wanderer"); }, ALIVE_ONLY, false, Encode(85,
         {2, u"Wanderer"})},
        {"86", [] { return CharCliItemUnequip(1, 0x2345, 3); }, NONE, false, Encode(86, {1, 0x2345, 3})},
        {"87", [] { return CharCliHeroItemUnequip(9, 1, 2, 3); }, NONE, false, Encode(87, {9, 1, 2, 3})},
        {"88", [] { return CharCliCoreActionSend88(9, 1); }, ALIVE_ONLY, true, Encode(88, {9, 1})},
        {"89", [] { return CharCliCoreActionSend89(9, 2); }, ALIVE_ONLY, true, Encode(89, {9, 2})},
        {"90", [] { return CharCliNpcInteractSend90(3); }, ALIVE_ONLY, false, Encode(90, {3})},
        {"hair", [] { return CharCliHairStyleSend92(4); }, NONE, false, Encode(92, {4})},
        {"94", [] { return CharCliSend94(5, 6); }, NONE, false, Encode(94, {5, 6})},
        {"title", [] { return CharCliTitleSend95(7); }, NONE, false, Encode(95, {7})},
        {"title clear", [] { return CharCliTitleSend96(); }, NONE, false, Encode(96, {})},
        {"capture", [] { return CharCliSkillCaptureSend97(); }, NONE, false, Encode(97, {})},
        {"capture skill", [] { return CharCliSkillCaptureSend98(8); }, NONE, false, Encode(98, {8})},
        {"create", [] { return CharCliRequestProfession(1, 2); }, NONE, false, Encode(103, {1, 2})},
        {"vote", [] { return CharCliVote(u"Ilsa", 5); }, NONE, false, Encode(200, {u"Ilsa", 5})},
    };
    for (const Row &row : rows) {
        const CharTestRecord &expected = row.expected;
        for (State state : {ALIVE, DEAD, NO_CONTROLLED, OUTPOST}) {
            // Names the row and the state in every failure below, since one loop body covers all
            // combinations.
            SCOPED_TRACE(testing::Message() << row.name << " in state " << state);
            Outcome out = Give(state, row.call);
            const CharCmdResult want = Expected(row.cond, state);
            EXPECT_EQ(out.result, want);
            // A refusal must leave no trace, so a command has to check its conditions before it
            // stops the character's movement.
            if (want != CHAR_CMD_SENT) {
                EXPECT_TRUE(out.sent.empty());
                EXPECT_EQ(out.stops, 0u);
                continue;
            }
            // An ASSERT, because the next check reads the first message and must not run on an
            // empty list.
            ASSERT_EQ(out.sent.size(), 1u);
            // Texts: the string slot holds nothing after the terminator.
            EXPECT_EQ(out.sent[0].record, expected);
            // Without a controlled character the stop count is not compared; the rows that expect
            // a stop all need one and were already refused above.
            if (state != NO_CONTROLLED) {
                EXPECT_EQ(out.stops, row.stops ? 1u : 0u);
            }
        }
    }
}

// Most rows go just past a limit: mode 3 where 0 to 2 are valid, 17 knots where 16 fit, 257
// preference bytes where 256 fit, bag id 0x10000 where 0xFFFF is the largest 16-bit value. The
// others pass a null name, or a count without its list.
TEST(CharCmdTest, ArgumentsThatDoNotFitTheirMessageAreRefused) {
    // As long as the longest list passed below, so a count of 17 never claims more words than the
    // array has.
    const uint32_t many[17] = {};
    const uint8_t bytes[257] = {};
    const std::u16string longName(32, u'n');
    const std::u16string longTag(6, u't');
    const struct {
        const char *name;
        std::function<CharCmdResult()> call;
    } rows[] = {
        {"ai mode 3", [] { return CharCliAgentSetAiMode(9, CHAR_AI_MODES); }},
        {"action kind 11", [] { return CharCliAgentSendAction(11, 9); }},
        {"vote 6", [] { return CharCliVote(u"Ilsa", CHAR_VOTES); }},
        {"vote name too long", [&] { return CharCliVote(longName.c_str(), 1); }},
        {"vote without name", [] { return CharCliVote(nullptr, 1); }},
        {"17 knots", [&] {
             // A knot is an (x, y) pair, so 17 knots take 34 values.
             int32_t knots[34] = {};
             return CharCliCompassSend50(1, 17, knots);
         }},
        {"5 service values", [&] { return CharCliGuildServiceSend59(1, 2, 5, many); }},
        {"guild name too long", [&] { return CharCliGuildRegister(1, longName.c_str(), u"T"); }},
        {"guild tag too long", [&] { return CharCliGuildRegister(1, u"N", longTag.c_str()); }},
        {"257 preference bytes", [&] { return CharCliPrefStore(257, bytes); }},
        {"17 trade words", [&] { return CharCliTradeSend83(1, 2, {0, 17, many}, {0, 0, nullptr}); }},
        {"17 vendor items", [&] {
             // Value initialisation leaves all other counts 0 and pointers null, so the item count
             // is the only thing wrong with this request.
             CharCmdVendor v{};
             v.itemCount = 17;
             v.items = many;
             return CharCliVendorTransact(v);
         }},
        {"unequip into bag id 65536", [] { return CharCliItemUnequip(1, 0x10000, 3); }},
        {"unequip into bag slot 256", [] { return CharCliItemUnequip(1, 2, 0x100); }},
        {"hero unequips slot 256", [] { return CharCliHeroItemUnequip(9, 0x100, 2, 3); }},
        {"vendor list without words", [] {
             // The count announces two values while the pointer stays null; the command must
             // refuse this instead of reading through it.
             CharCmdVendor v{};
             v.count = 2;
             return CharCliVendorTransact(v);
         }},
    };
    for (const auto &row : rows) {
        // ALIVE meets the conditions on the character and the map, so the argument is the only
        // reason left for a refusal.
        Outcome out = Give(ALIVE, row.call);
        EXPECT_EQ(out.result, CHAR_CMD_BAD_ARGUMENT) << row.name;
        EXPECT_TRUE(out.sent.empty()) << row.name;
    }
}

// A knot travels as one word with x in the low half and y in the high half. For (-3, 3), -3 is
// 0xFFFD in 16 bits and 3 becomes 0x00030000, together 0x0003FFFD. The sign bits of x must be
// masked off, or they would overwrite y.
TEST(CharCmdTest, CompassKnotsArePackedAsSignedHalves) {
    const int32_t knots[6] = {-3, 3, 0, 0, 100, -100};
    // The count is in pairs, so six values make three knots. OUTPOST shows that this command does
    // not ask for a game map.
    Outcome out = Give(OUTPOST, [&] { return CharCliCompassSend50(9, 3, knots); });
    ASSERT_EQ(out.result, CHAR_CMD_SENT);
    ASSERT_EQ(out.sent.size(), 1u);
    EXPECT_EQ(out.sent[0].record,
              Encode(50, {9, std::vector<uint32_t>{0x0003FFFD, 0, CharCliMsgPackKnot(100, -100)}}));
    // No knots and a null pointer are accepted, and the message goes out with an empty list.
    EXPECT_EQ(Give(ALIVE, [] { return CharCliCompassSend50(9, 0, nullptr); }).sent[0].record,
              Encode(50, {9, std::vector<uint32_t>{}}));
}

// The rectangle includes its lower edges and excludes its upper ones: -3072 is sent, 3072 is
// refused and 3071.5 is still inside. NaN compares false with every number, so it is refused only
// if the check asks whether the point is inside; a test for x < min or x >= max would let it
// through.
TEST(CharCmdTest, MoveToPointStaysInsideTheMapRectangle) {
    // The test world's map is the default one: 6144 units a side around 0.
    const struct {
        float x, y;
        CharCmdResult want;
    } rows[] = {
        {-3072, -3072, CHAR_CMD_SENT},         {3071.5f, 3071.5f, CHAR_CMD_SENT},   {3072, 50, CHAR_CMD_OUTSIDE_MAP},
        {50, 3072, CHAR_CMD_OUTSIDE_MAP},      {-3072.5f, 50, CHAR_CMD_OUTSIDE_MAP}, {50, -3073, CHAR_CMD_OUTSIDE_MAP},
        {NAN, 50, CHAR_CMD_OUTSIDE_MAP},
    };
    for (const auto &row : rows) {
        Outcome out = Give(ALIVE, [&] { return CharCliControlledMoveToPoint({row.x, row.y, 0, 0}); });
        EXPECT_EQ(out.result, row.want) << row.x << "," << row.y;
        // A point outside the map must not reach the connection, so the message count has to agree
        // with the result.
        EXPECT_EQ(out.sent.size(), row.want == CHAR_CMD_SENT ? 1u : 0u) << row.x << "," << row.y;
    }
}

// Item 501 is a bundle and can be dropped. Item 502 has another type, 0 leaves the hand empty and
// 503 is an id that was never added; all three must give CHAR_CMD_NO_BUNDLE.
TEST(CharCmdTest, BundleDropNeedsABundleInHand) {
    const struct {
        uint32_t item;
        CharCmdResult want;
    } rows[] = {{501, CHAR_CMD_SENT}, {502, CHAR_CMD_NO_BUNDLE}, {0, CHAR_CMD_NO_BUNDLE}, {503, CHAR_CMD_NO_BUNDLE}};
    for (const auto &row : rows) {
        Outcome out = Give(ALIVE, [&] {
            // Added inside the callback because the world that holds the items is built by Give.
            CharCliTestAddItem(501, CHAR_ITEM_TYPE_BUNDLE);
            CharCliTestAddItem(502, 2);
            if (row.item)
                CharCliContextGet()->playerControlledChar->SetEquipment(0, row.item);
            return CharCliBundleDrop();
        });
        EXPECT_EQ(out.result, row.want) << row.item;
        ASSERT_EQ(out.sent.size(), row.want == CHAR_CMD_SENT ? 1u : 0u) << row.item;
        if (row.want == CHAR_CMD_SENT) {
            EXPECT_EQ(out.sent[0].record, Encode(53, {}));
        }
    }
    // The missing character is reported before the empty hand.
    EXPECT_EQ(Give(NO_CONTROLLED, [] { return CharCliBundleDrop(); }).result, CHAR_CMD_NO_CONTROLLED);
}

// The three tail bytes put quantities on the receiving side, so message 84 goes in every case
// here. Item 40 holds 5 and item 41 holds 250. Expecting {5, 250} matches both, so the message
// carries {1, 1}; expecting {5, 249} differs in one item, and then both expected quantities are
// carried, the matching 5 included.
TEST(CharCmdTest, VendorSendsExpectedQuantitiesOnlyWhenOneDiffers) {
    const uint32_t items[2] = {40, 41};
    const uint32_t values[1] = {77};
    const uint8_t tail[3] = {9, 8, 7};
    const struct {
        const char *name;
        // False passes a null pointer instead of the array, which is different from expecting 0 of
        // each item.
        bool given;
        uint8_t expected[2];
        std::vector<uint32_t> carried;
    } rows[] = {
        // A side without quantities carries one of each item.
        {"all match", true, {5, 250}, {1, 1}},
        {"one differs", true, {5, 249}, {5, 249}},
        {"none given", false, {0, 0}, {1, 1}},
    };
    for (const auto &row : rows) {
        Outcome out = Give(ALIVE, [&] {
            CharCliTestAddItem(40, 2, 1000, 5);
            CharCliTestAddItem(41, 2, 1000, 250);
            // Filled in the order of the struct's members: kind, value, the items with their
            // expected quantities, value2, the values, then the closing block.
            CharCmdVendor v{1, 2, 2, items, row.given ? row.expected : nullptr, 3, 1, values, 3, tail};
            return CharCliVendorTransact(v);
        });
        ASSERT_EQ(out.result, CHAR_CMD_SENT) << row.name;
        ASSERT_EQ(out.sent.size(), 1u) << row.name;
        EXPECT_EQ(out.sent[0].record, Encode(84, {1, 2, std::vector<uint32_t>{40, 41}, row.carried, 3,
                                                  std::vector<uint32_t>{77}, std::vector<uint32_t>{9, 8, 7}}))
            << row.name;
    }
    // An item the item client no longer knows has no quantity: the expected
    // quantities go along.
    const uint32_t gone[2] = {40, 99};
    const uint8_t expected[2] = {5, 1};
    // Only item 40 is added, and its 5 matches, so it is the unknown item 99 alone that makes the
    // quantities go along. Had it counted as a match, the record would carry {1, 1}.
    Outcome out = Give(ALIVE, [&] {
        CharCliTestAddItem(40, 2, 1000, 5);
        CharCmdVendor v{1, 2, 2, gone, expected, 3, 1, values, 3, tail};
        return CharCliVendorTransact(v);
    });
    ASSERT_EQ(out.sent.size(), 1u);
    EXPECT_EQ(out.sent[0].record, Encode(84, {1, 2, std::vector<uint32_t>{40, 99}, std::vector<uint32_t>{5, 1}, 3,
                                              std::vector<uint32_t>{77}, std::vector<uint32_t>{9, 8, 7}}));
}

// Without quantities on either side (or once the given ones all match) the
// short form 81 goes: counts and ids only.
TEST(CharCmdTest, VendorWithoutQuantitiesSendsTheShortForm) {
    const uint32_t items[2] = {40, 41};
    const uint32_t values[1] = {77};
    const uint8_t matching[2] = {5, 250};
    // The null pointer is cast so that both elements have one type, which the braced list needs.
    // Both passes must give the same record.
    for (const uint8_t *expected : {static_cast<const uint8_t *>(nullptr), matching}) {
        Outcome out = Give(ALIVE, [&] {
            CharCliTestAddItem(40, 2, 1000, 5);
            CharCliTestAddItem(41, 2, 1000, 250);
            // Both the expected quantities and the closing block decide the form; the block is
            // empty here, so matching or absent quantities leave nothing that needs message 84.
            CharCmdVendor v{11, 0, 2, items, expected, 30, 1, values, 0, nullptr};
            return CharCliVendorTransact(v);
        });
        ASSERT_EQ(out.sent.size(), 1u);
        EXPECT_EQ(out.sent[0].record,
                  Encode(81, {11, 0, std::vector<uint32_t>{40, 41}, 30, std::vector<uint32_t>{77}}));
    }
    // Receive quantities alone make it the long form, the given side ones.
    const uint8_t three[1] = {3};
    Outcome out = Give(ALIVE, [&] {
        // With no items given, one for each item comes to an empty list, so both lists of the
        // giving side are empty in the record.
        CharCmdVendor v{1, 20, 0, nullptr, nullptr, 0, 1, values, 1, three};
        return CharCliVendorTransact(v);
    });
    ASSERT_EQ(out.sent.size(), 1u);
    EXPECT_EQ(out.sent[0].record, Encode(84, {1, 20, std::vector<uint32_t>{}, std::vector<uint32_t>{}, 0,
                                              std::vector<uint32_t>{77}, std::vector<uint32_t>{3}}));
}

// No wire is created here, so there is no game connection. The character is entered so that
// CharCliSend47, which needs a living one, passes that check and reaches the connection.
TEST(CharCmdTest, WithoutAGameConnectionNothingIsSent) {
    CharCliTestWorld world;
    world.EnterControlled(ME, PLAYER);
    EXPECT_EQ(CharCliSend35(1), CHAR_CMD_NO_CONNECTION);
    EXPECT_EQ(CharCliSend47(), CHAR_CMD_NO_CONNECTION);
}

// All five skills start out matching: 0x302 has the low byte 2, the chapter asked for. Then 9 gets
// another profession, 12 another category and 20 chapter 3, which leaves 5 and the last skill,
// SKILLS - 1, in ascending order.
TEST(CharCmdTest, SkillFindNextWalksTheStoreList) {
    CharCliTestWorld world;
    for (uint32_t id : {5u, 9u, 12u, 20u, SKILLS - 1}) {
        ConstSkill &s = world.Skill(id);
        s.category = 1;
        s.chapter = 0x302;  // only the low byte names the chapter
        s.profession = 4;
    }
    world.Skill(9).profession = 5;
    world.Skill(12).category = 2;
    world.Skill(20).chapter = 3;
    // The search keeps its place in index, so it has to start at 0 and be handed back unchanged
    // between calls.
    uint32_t index = 0, skill = 0;
    std::vector<uint32_t> found;
    while (CharCliSkillFindNext(2, 4, &index, &skill))
        found.push_back(skill);
    EXPECT_EQ(found, (std::vector<uint32_t>{5, SKILLS - 1}));
    // At the end index rests on SKILLS, one past the last skill, so a further call must return
    // false again and not start over.
    EXPECT_EQ(index, SKILLS);
    EXPECT_FALSE(CharCliSkillFindNext(2, 4, &index, &skill));
}

}  // namespace
