/*
 * Runs the character protocol through a test connection: CharTestRecv lays out a record,
 * CharTestWire carries it to the client, and handlers set with CharCliMsgSetHandler note what
 * arrives. Handlers are plain function pointers and cannot capture, so they leave their findings
 * in file statics or through static pointers to a test's locals. Data behind pointer arguments is
 * copied inside the handler, while it is still valid. The cases go from the definition tables
 * through plain and reshaped arguments to dropped messages, refused records and outgoing commands.
 */
#include "char/cli/charclimsg.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "char/chardata.h"
#include "const/consthero.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "net/msg/msgconn.h"

namespace {

// What one handler call saw: the id, the plain argument words, and copies of
// what the pointer arguments pointed at, taken during the call.
struct Seen {
    uint32_t handlerId = 0;
    // The id the record carried, even when another id's handler took it: a 160 arrives at the
    // handler of 161 with 160 here.
    uint32_t id = 0;
    // Raw argument words. For a pointer argument this is only the address, which must not be
    // followed after the call.
    std::vector<uintptr_t> words;
    std::vector<uint32_t> data;
    std::u16string text;
};
// One entry per handler call, so its size counts the calls and an empty vector means that no
// handler ran.
std::vector<Seen> s_seen;
uint32_t s_handlerId;

// The id is a template parameter because a handler has no context argument; each instance is a
// separate plain function that fits CharMsgHandler.
template <uint32_t ID>
void Record(const CharMsgArgs &args) {
    Seen seen;
    seen.handlerId = ID;
    seen.id = args.id;
    seen.words.assign(args.word, args.word + args.count);
    s_seen.push_back(seen);
}

// Handlers are process-wide, so they are cleared on both sides of every test. One left installed
// could write through static pointers to locals of a test that has ended.
class CharMsgTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_seen.clear();
        CharCliMsgClearHandlers();
    }
    void TearDown() override {
        CharCliMsgClearHandlers();
        s_seen.clear();
    }
};

TEST_F(CharMsgTest, TablesHoldEveryIdOfBothDirectionsWithinTheChannelLimits) {
    std::set<uint32_t> recv, send;
    for (const MsgRecvDef &d : g_charRecvDefs) {
        EXPECT_LE(MsgDefValidate(d.cmds, d.count, MsgChannelGetRecvLimit(CHAR_MSG_PROTOCOL, 0)), MSG_MAX_BUFFER_SIZE);
        // The first command word of a definition is its message id; insert reports false for an id
        // that is already in the set, which catches duplicates.
        EXPECT_TRUE(recv.insert(d.cmds[0]).second) << d.cmds[0];
    }
    for (const MsgSendDef &d : g_charSendDefs) {
        EXPECT_LE(MsgDefValidate(d.cmds, d.count, MsgChannelGetSendLimit(CHAR_MSG_PROTOCOL, 0)), MSG_MAX_BUFFER_SIZE);
        EXPECT_TRUE(send.insert(d.cmds[0]).second) << d.cmds[0];
    }
    std::set<uint32_t> wantRecv, wantSend;
    // 49 to 254 is 206 ids; without the four excluded ones 202 remain, which is
    // CHAR_MSG_RECV_COUNT.
    for (uint32_t id = 49; id <= 254; ++id) {
        if (id != 79 && id != 85 && id != 127 && id != 142)
            wantRecv.insert(id);
    }
    // 52 asks for the equipment display flags.
    for (auto [a, b] : {std::pair{14, 14}, {16, 20}, {22, 27}, {29, 38}, {43, 105}, {200, 200}}) {
        // Both ends of a range count: 1 + 5 + 6 + 10 + 63 + 1 makes 86, which is
        // CHAR_MSG_SEND_COUNT.
        for (int id = a; id <= b; ++id)
            wantSend.insert(uint32_t(id));
    }
    EXPECT_EQ(recv, wantRecv);
    EXPECT_EQ(send, wantSend);
}

// Plain messages reach their handler (or the handler of the form they share)
// with the fields as argument words.
TEST_F(CharMsgTest, ReceivedMessagesReachTheirHandlerWithTheFieldsAsArguments) {
    struct Case {
        CharTestRecord record;
        uint32_t handlerId;
        std::vector<uintptr_t> words;
    };
    const float f = 2.5f;
    // Two kinds of change show here. Forms 160 and 163 gain a 0 as the third argument. Message 147
    // splits its packed word into signed halves: 0xFFFF0001 gives x = 1 and y = -1, and 0x7FFF8000
    // gives x = -32768 and y = 32767. Negative halves are expected as 32-bit patterns such as
    // 0xFFFFFFFF, not extended to the full width of a 64-bit word.
    const std::vector<Case> cases = {
        {CharTestRecv(218, {5, 3, 77, 1}), 218, {5, 3, 77, 1}},
        {CharTestRecv(230, {5, 77, 1, 12}), 230, {5, 77, 1, 12}},
        {CharTestRecv(246, {4, 9}), 246, {4, 9}},
        {CharTestRecv(161, {48, 7, 0, 9}), 161, {48, 7, 0, 9}},
        {CharTestRecv(160, {48, 7, 9}), 161, {48, 7, 0, 9}},
        {CharTestRecv(163, {1, 7, CharTestBits(f)}), 164, {1, 7, 0, CharTestBits(f)}},
        {CharTestRecv(228, {5, 77, 0}), 227, {5, 77, 0}},
        {CharTestRecv(147, {0xFFFF0001u, 6}), 147, {1, 0xFFFFFFFFu, 6}},
        {CharTestRecv(147, {0x7FFF8000u, 6}), 147, {0xFFFF8000u, 0x7FFF, 6}},
        {CharTestRecv(137, {2, 1, 2, 3, 4, 5}), 137, {2, 1, 2, 3, 4, 5}},
        {CharTestRecv(172, {}), 172, {}},
    };
    // 160, 163 and 228 are sent as well but are not listed, because they run the handlers of 161,
    // 164 and 227 and setting one for them is an assertion failure.
    for (uint32_t id : {161u, 164u, 218u, 227u, 230u, 246u, 147u, 137u, 172u}) {
        CharCliMsgSetHandler(id, [](const CharMsgArgs &args) {
            Record<0>(args);
            s_seen.back().handlerId = s_handlerId;
        });
    }
    CharTestWire wire;
    for (const Case &c : cases) {
        s_seen.clear();
        s_handlerId = c.handlerId;
        uint32_t id;
        // A record starts with its message id as four bytes; memcpy reads it without relying on
        // the alignment of the byte buffer.
        memcpy(&id, c.record.data(), 4);
        // The handler runs before Send returns, so `s_seen` can be checked at once.
        ASSERT_TRUE(wire.Send(c.record)) << id;
        ASSERT_EQ(s_seen.size(), 1u) << id;
        EXPECT_EQ(s_seen[0].id, id);
        EXPECT_EQ(s_seen[0].words, c.words) << id;
    }
}

// The forms that are not plain field order, through the wire.
TEST_F(CharMsgTest, ReshapedFormsGiveTheirHandlersDefinedData) {
    CharTestWire wire;
    // Handlers copy the whole argument struct here, but its pointer words still refer to the
    // original record or scratch space. After the call only plain values are read from `got`;
    // pointed-to data goes through `a`, `b` and `c`.
    CharMsgArgs got{};
    std::vector<uint32_t> a, b, c;
    static CharMsgArgs *s_got;
    static std::vector<uint32_t> *s_a, *s_b, *s_c;
    // Assigned on every run instead of in the declarations: a static initializer runs once, so a
    // repeated test would keep pointers to the locals of its first run.
    s_got = &got;
    s_a = &a;
    s_b = &b;
    s_c = &c;

    // 59: count / 3 words in each of three arrays; a seventh word is ignored.
    CharCliMsgSetHandler(59, [](const CharMsgArgs &args) {
        *s_got = args;
        uint32_t n = CharMsgU32(args, 1);
        s_a->assign(CharMsgWords(args, 2), CharMsgWords(args, 2) + n);
        s_b->assign(CharMsgWords(args, 3), CharMsgWords(args, 3) + n);
        s_c->assign(CharMsgWords(args, 4), CharMsgWords(args, 4) + n);
    });
    for (std::vector<uint32_t> words : {std::vector<uint32_t>{1, 2, 10, 20, 100, 200},
                                        std::vector<uint32_t>{1, 2, 10, 20, 100, 200, 999}}) {
        ASSERT_TRUE(wire.Send(CharTestRecv(59, {9, words})));
        // Six words and seven words both give 2, since 7 / 3 rounds down, and the 999 belongs to
        // none of the arrays.
        EXPECT_EQ(CharMsgU32(got, 1), 2u);
        EXPECT_EQ(a, (std::vector<uint32_t>{1, 2}));
        EXPECT_EQ(b, (std::vector<uint32_t>{10, 20}));
        EXPECT_EQ(c, (std::vector<uint32_t>{100, 200}));
    }

    // 75 and 149 count bytes; other blocks count elements.
    CharCliMsgSetHandler(75, [](const CharMsgArgs &args) { *s_got = args; });
    ASSERT_TRUE(wire.Send(CharTestRecv(75, {std::vector<uint32_t>{1, 2, 3}})));
    EXPECT_EQ(CharMsgU32(got, 0), 12u);
    CharCliMsgSetHandler(149, [](const CharMsgArgs &args) { *s_got = args; });
    ASSERT_TRUE(wire.Send(CharTestRecv(
        149, {std::vector<uint32_t>{1, 2, 3}, std::vector<uint32_t>{}, std::vector<uint32_t>{4},
              std::vector<uint32_t>{}, std::vector<uint32_t>{5, 6}})));
    // Five blocks make ten arguments, a count and a pointer each, so the counts sit at the even
    // indexes. Blocks of 3, 1 and 2 words read as 12, 4 and 8 bytes.
    EXPECT_EQ(got.count, 10u);
    EXPECT_EQ(CharMsgU32(got, 0), 12u);
    EXPECT_EQ(CharMsgU32(got, 4), 4u);
    EXPECT_EQ(CharMsgU32(got, 8), 8u);
    CharCliMsgSetHandler(200, [](const CharMsgArgs &args) {
        *s_got = args;
        s_a->assign(CharMsgWords(args, 3), CharMsgWords(args, 3) + CharMsgU32(args, 2));
    });
    ASSERT_TRUE(wire.Send(CharTestRecv(200, {1, 2, std::vector<uint32_t>{7, 8, 9}})));
    // Three elements, where a form that counts bytes would give 12.
    EXPECT_EQ(CharMsgU32(got, 2), 3u);
    EXPECT_EQ(a, (std::vector<uint32_t>{7, 8, 9}));

    // 146: knots split into signed halves, low first.
    CharCliMsgSetHandler(146, [](const CharMsgArgs &args) {
        s_a->clear();
        // The third argument counts knots, and every knot is two values.
        for (uint32_t k = 0; k < 2 * CharMsgU32(args, 2); ++k)
            s_a->push_back(uint32_t(CharMsgPairs(args, 3)[k]));
    });
    ASSERT_TRUE(wire.Send(CharTestRecv(146, {3, 4, std::vector<uint32_t>{0xFFFF0001u, 0x00058000u}})));
    // 0xFFFF0001 gives 1 and -1. 0x00058000 gives -32768 from its low half 0x8000 and 5 from its
    // high half.
    EXPECT_EQ(a, (std::vector<uint32_t>{1, 0xFFFFFFFFu, 0xFFFF8000u, 5}));

    // 225: only 2 selects list 1.
    CharCliMsgSetHandler(225, [](const CharMsgArgs &args) { *s_got = args; });
    for (auto [flag, list] : {std::pair{0u, 0u}, {1u, 0u}, {2u, 1u}, {3u, 0u}}) {
        ASSERT_TRUE(wire.Send(CharTestRecv(225, {flag, std::vector<uint32_t>{4}})));
        EXPECT_EQ(CharMsgU32(got, 0), list) << flag;
        EXPECT_EQ(CharMsgU32(got, 1), 1u);
    }

    // 219: each block keeps its own count; a shorter copy block reads 0
    // beyond its count instead of whatever the record held.
    CharCliMsgSetHandler(219, [](const CharMsgArgs &args) {
        *s_got = args;
        s_a->assign(CharMsgWords(args, 2), CharMsgWords(args, 2) + 8);
        s_b->assign(CharMsgWords(args, 3), CharMsgWords(args, 3) + 8);
    });
    // Sent first so that all sixteen slots have held non-zero values; a slot that the shorter
    // second message failed to clear would then show up as 4 to 8 or as 9.
    ASSERT_TRUE(wire.Send(CharTestRecv(219, {5, std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8},
                                             std::vector<uint32_t>{9, 9, 9, 9, 9, 9, 9, 9}, 0})));
    ASSERT_TRUE(wire.Send(CharTestRecv(219, {5, std::vector<uint32_t>{11, 12, 13}, std::vector<uint32_t>{1}, 1})));
    EXPECT_EQ(CharMsgU32(got, 0), 5u);
    EXPECT_EQ(CharMsgU32(got, 1), 3u);
    EXPECT_EQ(CharMsgU32(got, 4), 1u);
    // The copy count comes last and is separate from the skill count: three skills arrived here
    // but only one copy.
    EXPECT_EQ(CharMsgU32(got, 5), 1u);
    EXPECT_EQ(a, (std::vector<uint32_t>{11, 12, 13, 0, 0, 0, 0, 0}));
    EXPECT_EQ(b, (std::vector<uint32_t>{1, 0, 0, 0, 0, 0, 0, 0}));

    // 89: the player data block, with the primary profession from the
    // appearance word; the sixth field is not passed.
    CharCliMsgSetHandler(89, [](const CharMsgArgs &args) {
        *s_got = args;
        s_a->assign(CharMsgWords(args, 2), CharMsgWords(args, 2) + 8);
        // Only the text of this entry is used. The name is copied now because its pointer ends
        // with the call.
        s_seen.push_back({});
        s_seen.back().text = CharMsgText(args, 3);
    });
    // Slot 3 carries the primary profession, 6. Slot 0 is set too, so the handler's value must
    // come from the right slot and not from the whole word.
    uint32_t appearance = CharDataAppearanceSlotEncode(3, 6) | CharDataAppearanceSlotEncode(0, 1);
    ASSERT_TRUE(wire.Send(CharTestRecv(89, {4, 30, appearance, 2, 0x40, 12345, u"Aldo"})));
    EXPECT_EQ(got.count, 4u);
    EXPECT_EQ(CharMsgU32(got, 0), 4u);
    EXPECT_EQ(CharMsgU32(got, 1), 30u);
    // Word 5 is the 6 taken from the appearance, word 6 the secondary profession 2 sent as its own
    // field, and word 4 the flags. The 12345 appears nowhere.
    EXPECT_EQ(a, (std::vector<uint32_t>{0, 0, 0, appearance, 0x40, 6, 2, 0}));
    EXPECT_EQ(s_seen.back().text, u"Aldo");

    // 115 reaches 116's handler as the long form with zeros and no name.
    CharCliMsgSetHandler(116, [](const CharMsgArgs &args) {
        *s_got = args;
        // Five words are read from each group without a null check, so 115 must supply real zeroed
        // memory for groups it does not carry.
        s_a->assign(CharMsgWords(args, 9), CharMsgWords(args, 9) + 5);
        s_b->assign(CharMsgWords(args, 10), CharMsgWords(args, 10) + 5);
    });
    ASSERT_TRUE(wire.Send(CharTestRecv(115, {3, 1, 2, 3, 40, 50, 6, 7})));
    EXPECT_EQ(got.id, 115u);
    // Eight values, the ninth, two group pointers and the name make twelve arguments, although 115
    // itself has only eight fields.
    ASSERT_EQ(got.count, 12u);
    EXPECT_EQ(CharMsgU32(got, 7), 7u);
    EXPECT_EQ(CharMsgU32(got, 8), 0u);
    EXPECT_EQ(a, std::vector<uint32_t>(5, 0));
    EXPECT_EQ(b, std::vector<uint32_t>(5, 0));
    EXPECT_EQ(CharMsgText(got, 11), nullptr);
    ASSERT_TRUE(wire.Send(
        CharTestRecv(116, {3, 1, 2, 3, 40, 50, 6, 7, 9, 11, 12, 13, 14, 15, 21, 22, 23, 24, 25, u"Koss"})));
    EXPECT_EQ(got.id, 116u);
    EXPECT_EQ(CharMsgU32(got, 8), 9u);
    EXPECT_EQ(a, (std::vector<uint32_t>{11, 12, 13, 14, 15}));
    EXPECT_EQ(b, (std::vector<uint32_t>{21, 22, 23, 24, 25}));

    // 120: hero entries of thirty words.
    CharCliMsgSetHandler(120, [](const CharMsgArgs &args) {
        *s_got = args;
        s_a->assign(CharMsgWords(args, 2), CharMsgWords(args, 2) + 2 * CHAR_MSG_HERO_ENTRY_WORDS);
    });
    // After the first field and the entry count come five values per hero: 5, 1, 100, 200, 0 and
    // then 6, 2, 300, 400, 9.
    ASSERT_TRUE(wire.Send(CharTestRecv(120, {7, 2, 5, 1, 100, 200, 0, 6, 2, 300, 400, 9})));
    EXPECT_EQ(CharMsgU32(got, 0), 7u);
    EXPECT_EQ(CharMsgU32(got, 1), 2u);
    // Starts as all zeros, so the comparison also demands that words 9 to 29 of each entry are 0.
    std::vector<uint32_t> want(2 * CHAR_MSG_HERO_ENTRY_WORDS, 0);
    // The five values land in words 0, 3, 5, 6 and 8, and word 2 is the constant 20. The last
    // value is reduced to a flag: 0 stays 0, while 9 becomes 2.
    for (auto [k, words] : {std::pair{0u, std::vector<uint32_t>{5, 0, 20, 1, 0, 100, 200, 0, 0}},
                            {1u, std::vector<uint32_t>{6, 0, 20, 2, 0, 300, 400, 0, 2}}})
        std::copy(words.begin(), words.end(), want.begin() + k * CHAR_MSG_HERO_ENTRY_WORDS);
    EXPECT_EQ(a, want);

    // A point {x, y, plane, 0} from a pair followed by a u16.
    CharCliMsgSetHandler(71, [](const CharMsgArgs &args) {
        *s_got = args;
        const AgentPoint *p = CharMsgPoint(args, 2);
        *s_a = {CharTestBits(p->x), CharTestBits(p->y), p->plane, p->reserved};
    });
    ASSERT_TRUE(wire.Send(CharTestRecv(71, {1, 2, CharTestBits(3.5f), CharTestBits(-4.0f), 7})));
    // Five field values become three arguments, because x, y and the plane fold into one pointer.
    EXPECT_EQ(got.count, 3u);
    EXPECT_EQ(a, (std::vector<uint32_t>{CharTestBits(3.5f), CharTestBits(-4.0f), 7, 0}));

    // 135: three values, then the three groups of five.
    CharCliMsgSetHandler(135, [](const CharMsgArgs &args) {
        *s_got = args;
        s_a->clear();
        // The groups have 32, 16 and 8 bits per element in the record but reach the handler
        // widened, so all three are read as uint32_t.
        for (uint32_t g = 3; g < 6; ++g)
            s_a->insert(s_a->end(), CharMsgWords(args, g), CharMsgWords(args, g) + 5);
    });
    ASSERT_TRUE(wire.Send(CharTestRecv(135, {1, 2, 3, 10, 11, 12, 13, 14, 20, 21, 22, 23, 24, 30, 31, 32, 33, 34})));
    EXPECT_EQ(got.count, 6u);
    EXPECT_EQ(a, (std::vector<uint32_t>{10, 11, 12, 13, 14, 20, 21, 22, 23, 24, 30, 31, 32, 33, 34}));
}

// Every field that indexes a table is range-checked: a bad one drops the
// message with a log line, the handler is not called and the connection
// goes on with the next message.
TEST_F(CharMsgTest, OutOfRangeTableIndexesDropTheMessageWithALogLine) {
    struct Case {
        CharTestRecord record;
        // Looked for as a part of the log line, so most cases stop after the offending value and
        // leave the ending open.
        const char *line;
    };
    // Many values sit just past a limit: agent 0x10000 after 0xFFFF, skill 3432 after 3431, hot
    // key 8 after 7, hero 38 after 37. A class word can fail in two ways: 0x30000001 has the
    // player base where a monster's is needed, and 0x20010000 has the right base but index
    // 0x10000. In the 120 case only the second hero is bad, yet the whole message is dropped.
    const std::vector<Case> cases = {
        {CharTestRecv(62, {0x10000}), "Character message 62 dropped: agent 65536 out of range"},
        {CharTestRecv(230, {0xFFFFFFFFu, 1, 0, 5}), "Character message 230 dropped: agent 4294967295"},
        {CharTestRecv(161, {48, 7, 0x10000, 9}), "Character message 161 dropped: agent 65536"},
        {CharTestRecv(218, {5, 3, 3432, 0}), "Character message 218 dropped: skill 3432"},
        {CharTestRecv(218, {5, 8, 77, 0}), "Character message 218 dropped: hot key 8"},
        {CharTestRecv(100, {5, 200, 1}), "Character message 100 dropped: hot key 200"},
        {CharTestRecv(219, {5, std::vector<uint32_t>{1, 5000}, std::vector<uint32_t>{0, 0}, 1}),
         "Character message 219 dropped: skill 5000"},
        {CharTestRecv(215, {1, 3432, 0}), "Character message 215 dropped: skill 3432"},
        {CharTestRecv(111, {5, 9, 100}), "Character message 111 dropped: equipment slot 9"},
        {CharTestRecv(88, {0x10000, u"Aldo"}), "Character message 88 dropped: player 65536"},
        {CharTestRecv(90, {0x30000004}), "Character message 90 dropped: player 805306372"},
        {CharTestRecv(86, {0x10000, 0, 0, 0, 0, 0, 1, 20, u"x"}), "Character message 86 dropped: monster 65536"},
        {CharTestRecv(86, {3, 0, 0, 0, 0, 0, 12, 20, u"x"}), "Character message 86 dropped: profession 12"},
        {CharTestRecv(171, {5, 1, 0x30000001}), "Character message 171 dropped: class word 805306369"},
        {CharTestRecv(171, {5, 1, 0x20010000}), "Character message 171 dropped: class word 536936448"},
        {CharTestRecv(118, {38}), "Character message 118 dropped: hero 38"},
        {CharTestRecv(120, {7, 2, 5, 1, 100, 200, 0, 40, 2, 300, 400, 9}),
         "Character message 120 dropped: hero 40"},
        {CharTestRecv(60, {5, 51, 1, 1}), "Character message 60 dropped: attribute 51"},
        {CharTestRecv(59, {5, std::vector<uint32_t>{1, 60, 10, 20, 100, 200}}),
         "Character message 59 dropped: attribute 60"},
        {CharTestRecv(239, {15, 1}), "Character message 239 dropped: statistic 15"},
        {CharTestRecv(74, {0x10000}), "Character message 74 dropped: quest 65536"},
    };
    // Each id used above gets a handler, so an empty `s_seen` means the message was dropped and
    // not merely that nobody listened.
    for (uint32_t id : {62u, 230u, 161u, 218u, 100u, 219u, 215u, 111u, 88u, 90u, 86u, 171u, 118u, 120u, 60u, 59u,
                        239u, 74u})
        CharCliMsgSetHandler(id, Record<1>);
    CharTestWire wire;
    for (const Case &c : cases) {
        s_seen.clear();
        uint32_t id;
        memcpy(&id, c.record.data(), 4);
        // A dropped message still counts as sent. All cases share one wire, so each success also
        // shows that the connection survived the drop before it.
        ASSERT_TRUE(wire.Send(c.record)) << id;
        EXPECT_TRUE(s_seen.empty()) << id;
        std::vector<std::string> log = wire.TakeLog();
        ASSERT_EQ(log.size(), 1u) << id;
        EXPECT_NE(log[0].find(c.line), std::string::npos) << log[0];
    }
    // The limits themselves are accepted.
    s_seen.clear();
    // Each record holds a highest accepted value, and the 218 holds two, hot key 7 and skill 3431.
    // All six must reach their handlers without a log line.
    for (const CharTestRecord &r :
         {CharTestRecv(62, {0xFFFF}), CharTestRecv(218, {5, 7, 3431, 0}), CharTestRecv(88, {0xFFFF, u"A"}),
          CharTestRecv(171, {5, 1, 0x2000FFFF}), CharTestRecv(118, {37}), CharTestRecv(86, {3, 0, 0, 0, 0, 0, 11, 1, u"x"})})
        ASSERT_TRUE(wire.Send(r));
    EXPECT_EQ(s_seen.size(), 6u);
    EXPECT_TRUE(wire.TakeLog().empty());
}

// Records the message layer cannot read end the connection before any
// handler runs; the encoder lays them out from the same definitions.
TEST_F(CharMsgTest, MalformedAndOversizedMessagesEndTheConnection) {
    // Appends a 16-bit value low byte first, as the wire has it: 79 becomes 4F 00. Message ids
    // take two bytes here but four in an unpacked record.
    auto u16 = [](std::vector<uint8_t> *b, uint32_t v) {
        b->push_back(uint8_t(v));
        b->push_back(uint8_t(v >> 8));
    };
    struct Case {
        const char *what;
        // Wire bytes written by hand, because these cases break the definitions that the encoder
        // follows.
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> b;  // id 79 has no definition
        u16(&b, 79);
        cases.push_back({"undefined id", b});
    }
    {
        std::vector<uint8_t> b;  // name of 32 characters where fewer than 32 fit
        u16(&b, 88);
        b.insert(b.end(), {1, 0, 0, 0});
        // The length goes ahead of the characters. The field has room for 31 and a terminator, so
        // 32 is one too many.
        u16(&b, 32);
        for (int i = 0; i < 32; ++i)
            u16(&b, 'a');
        cases.push_back({"string too long", b});
    }
    {
        std::vector<uint8_t> b;  // nine skills on an eight-slot bar
        u16(&b, 219);
        b.insert(b.end(), {5, 0, 0, 0});
        u16(&b, 9);
        for (int i = 0; i < 9; ++i)
            b.insert(b.end(), {1, 0, 0, 0});
        cases.push_back({"block over its room", b});
    }
    {
        std::vector<uint8_t> b;  // 33 hero entries where 32 fit
        u16(&b, 120);
        b.push_back(1);
        // In this message the count is a single byte. No entries follow it.
        b.push_back(33);
        cases.push_back({"structure count over its room", b});
    }
    for (uint32_t id : {79u, 88u, 219u, 120u}) {
        // 79 is not a character receive id, so setting a handler for it would be an assertion
        // failure.
        if (id != 79)
            CharCliMsgSetHandler(id, Record<2>);
    }
    for (const Case &c : cases) {
        s_seen.clear();
        // A new connection for each case, since every case ends the one it uses.
        CharTestWire wire;
        EXPECT_FALSE(wire.SendRaw(c.bytes)) << c.what;
        // A well-formed message has to fail too, which tells an ended connection from a single
        // skipped record.
        EXPECT_FALSE(wire.Send(CharTestRecv(88, {1, u"after"}))) << c.what;
        EXPECT_TRUE(s_seen.empty()) << c.what;
    }
    // The largest well-formed records pass.
    CharTestWire wire;
    s_seen.clear();
    ASSERT_TRUE(wire.Send(CharTestRecv(88, {1, std::u16string(31, u'n').c_str()})));
    // Encoded with no entries and then patched in place. The count is at offset 8 and entry k at
    // 12 + 20 * k, so the last one starts at 632. Only the hero id of each entry is written, and 0
    // to 31 are all below the limit of 38.
    CharTestRecord heroes = CharTestRecv(120, {1, 0});
    heroes[8] = CHAR_MSG_HERO_ENTRIES;
    for (uint32_t k = 0; k < CHAR_MSG_HERO_ENTRIES; ++k)
        memcpy(&heroes[12 + 20 * k], &k, 4);
    ASSERT_TRUE(wire.Send(heroes));
    // The handlers set for 88 and 120 before the loop are still installed, and each ran once.
    EXPECT_EQ(s_seen.size(), 2u);
}

TEST_F(CharMsgTest, CommandsGoOutOnTheGameConnectionInTheirDefinedLayout) {
    {
        // This has to come before the CharTestWire below, which provides the game connection;
        // without one the send returns false.
        uintptr_t none[] = {46, 1, 2, 3, 1};
        EXPECT_FALSE(CharCliMsgSend(none, 5));
    }
    CharTestWire wire;
    uintptr_t use[] = {46, 1200, 1, 5, 1};
    ASSERT_TRUE(CharCliMsgSend(use, 5));
    uint32_t knots[16];
    for (uint32_t k = 0; k < 16; ++k)
        knots[k] = CharCliMsgPackKnot(-int32_t(k), int32_t(k));
    // A block is passed as its element count and then a pointer, while the string in `vote` is a
    // pointer alone, its length coming from the terminator.
    uintptr_t compass[] = {50, 9, 16, reinterpret_cast<uintptr_t>(knots)};
    ASSERT_TRUE(CharCliMsgSend(compass, 4));
    std::u16string name = u"Voter";
    uintptr_t vote[] = {200, reinterpret_cast<uintptr_t>(name.c_str()), 2};
    ASSERT_TRUE(CharCliMsgSend(vote, 3));
    std::vector<CharTestWire::Message> got = wire.Received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].record, CharTestEncode(g_charSendDefs, CHAR_MSG_SEND_COUNT, 46, {1200, 1, 5, 1}));
    std::vector<uint32_t> knotWords(knots, knots + 16);
    EXPECT_EQ(got[1].record, CharTestEncode(g_charSendDefs, CHAR_MSG_SEND_COUNT, 50, {9, knotWords}));
    // For k = 3, x = -3 leaves 0xFFFD in the low half and y = 3 goes to the high half. The mask in
    // CharCliMsgPackKnot keeps the sign bits of x out of y.
    EXPECT_EQ(knots[3], 0x0003FFFDu);
    // A received string slot holds stale bytes after its terminator.
    CharTestRecord voteRecord = got[2].record;
    // Four bytes of id, a string slot of 32 characters at two bytes each, and four bytes for the
    // value.
    ASSERT_EQ(voteRecord.size(), 4u + 64 + 4);
    // "Voter" and its terminator take 12 bytes, so the other 52 bytes of the slot are cleared
    // before the byte-for-byte comparison.
    std::fill(voteRecord.begin() + 4 + 12, voteRecord.begin() + 4 + 64, 0);
    EXPECT_EQ(voteRecord, CharTestEncode(g_charSendDefs, CHAR_MSG_SEND_COUNT, 200, {u"Voter", 2}));

    // The array really has 17 elements, so the death comes from the count check against a room of
    // 16 and not from reading past the array.
    uint32_t tooMany[17] = {};
    uintptr_t over[] = {50, 9, 17, reinterpret_cast<uintptr_t>(tooMany)};
    EXPECT_DEATH(CharCliMsgSend(over, 4), "MSG_FIELD_COUNT_GET");
}

TEST_F(CharMsgTest, FormsSharingAHandlerCannotBeGivenTheirOwn) {
    // 160 is a valid id whose messages go to the handler of 161. 79 lies inside the id range but
    // has no definition, so a different assertion stops it.
    EXPECT_DEATH(CharCliMsgSetHandler(160, Record<3>), "HandlerId");
    EXPECT_DEATH(CharCliMsgSetHandler(79, Record<3>), "character receive id");
}

}  // namespace
