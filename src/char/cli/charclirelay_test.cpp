/*
 * Checks the relay from end to end: a server message goes in over the test wire, and the
 * notification that reaches a frame is turned into one line of text. Describe knows the payload
 * type behind each notification id and prints its fields in order, so a wrong index or a swapped
 * field shows up as a different line. A table pairs messages with the lines they should give. A
 * second test covers the refused hint, where the log line is the only result.
 */
#include "char/cli/charclirelay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/cli/acctclictx.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/frame/frapi.h"

namespace {

// Lines in order of arrival. It is a global because the frame procedure is a plain function with
// no access to the fixture.
std::vector<std::string> s_seen;

// Keeps a null text apart from an empty one: null prints as the word, empty as nothing. Characters
// are narrowed one by one, which suits the plain ASCII texts used here.
std::string T(const char16_t *t) {
    if (!t)
        return "null";
    std::string s;
    for (; *t; ++t)
        s += char(*t);
    return s;
}

std::string N(uint64_t v) {
    return std::to_string(v);
}
// Cuts the text after the first decimal without rounding: 1.5 prints as 1.500000 and becomes 1.5,
// and -2 becomes -2.0.
std::string F(float v) {
    return std::to_string(v).substr(0, std::to_string(v).find('.') + 2);
}

// Each notification as one line: its id's low bits, then its fields.
std::string Describe(uint32_t id, const void *m) {
    // The low 16 bits are printed in decimal, so 0x10000028 starts its line with 40 and 0x100000df
    // with 223.
    std::string s = N(id & 0xFFFF) + ":";
    switch (id) {
    // Each case must cast to the payload its relay handler broadcasts. The pointer carries no
    // type, so a wrong cast would read other memory without an error.
    case UI_MSG_SERVER_TEXT_28:
        return s + T(static_cast<const char16_t *>(m));
    case UI_MSG_SHOW_TEXT: {
        auto *p = static_cast<const UiShowText *>(m);
        return s + T(p->text1) + " " + T(p->text2) + " " + N(p->value) + " " + F(p->time) + " " + N(p->q);
    }
    case UI_MSG_POINT_70: {
        auto *p = static_cast<const UiPoint70 *>(m);
        return s + F(p->x) + " " + F(p->y);
    }
    case UI_MSG_POINT_72: {
        auto *p = static_cast<const UiPoint72 *>(m);
        return s + F(p->x) + " " + F(p->y) + " " + N(p->agent);
    }
    case UI_MSG_POINT_73: {
        auto *p = static_cast<const UiPoint73 *>(m);
        return s + F(p->x) + " " + F(p->y) + " " + F(p->pointX) + " " + F(p->pointY) + " " + N(p->plane) + " " +
               N(p->zero);
    }
    case UI_MSG_VALUE_34: {
        auto *p = static_cast<const UiValue34 *>(m);
        return s + N(p->value) + " " + F(p->scaled);
    }
    case UI_MSG_HINT: {
        auto *p = static_cast<const UiHint *>(m);
        return s + N(p->hintId) + " " + T(p->data) + " " + N(p->value) + " " + N(p->ms) + " " + N(p->q);
    }
    // These two send the address of a single 32-bit id, not a struct of machine words.
    case UI_MSG_HINT_CLOSE:
    case UI_MSG_SIGNAL_41:
        return s + N(*static_cast<const uint32_t *>(m));
    case UI_MSG_RECORD_A1: {
        auto *p = static_cast<const UiRecordA1 *>(m);
        return s + N(p->a) + " " + T(p->text) + " " + N(p->b) + " " + N(p->c);
    }
    case UI_MSG_SIGNAL_40: {
        auto *p = static_cast<const UiSignal40 *>(m);
        return s + N(p->agent) + " " + N(p->flag1) + " " + N(p->flag2);
    }
    // Both payloads are plain arrays of two 32-bit words.
    case UI_MSG_SIGNAL_42:
    case UI_MSG_RECORD_BB: {
        auto *p = static_cast<const uint32_t *>(m);
        return s + N(p[0]) + " " + N(p[1]);
    }
    case UI_MSG_MINIMAP_DRAWING: {
        auto *p = static_cast<const UiMinimapDrawing *>(m);
        s += N(p->value) + " " + N(p->value2) + " " + N(p->knots);
        // Each knot has two numbers, so one knot made from 0xFFFE0003 prints 3 and -2.
        for (uint32_t i = 0; i < 2 * p->knots; ++i)
            s += " " + std::to_string(p->pairs[i]);
        return s;
    }
    case UI_MSG_RECORD_9D: {
        auto *p = static_cast<const UiRecord9D *>(m);
        return s + std::to_string(p->x) + " " + std::to_string(p->y) + " " + N(p->value);
    }
    case UI_MSG_RECORD_0C: {
        auto *p = static_cast<const UiRecord0C *>(m);
        return s + N(p->agent) + " " + T(p->name) + " " + T(p->text) + " " + N(p->zero) + " " + N(p->value);
    }
    case UI_MSG_RECORD_17: {
        auto *p = static_cast<const UiRecord17 *>(m);
        return s + N(p->agent) + " " + T(p->text) + " " + N(p->zero[0]) + " " + N(p->zero[1]);
    }
    case UI_MSG_COUNTDOWN_UPDATE: {
        auto *p = static_cast<const uint32_t *>(m);
        return s + N(p[0]) + " " + N(p[1]) + " " + N(p[2]);
    }
    case UI_MSG_RECORD_158: {
        auto *p = static_cast<const UiRecord158 *>(m);
        return s + N(p->a) + " " + T(p->text1) + " " + N(p->b) + " " + T(p->text2) + " " + N(p->c);
    }
    case UI_MSG_RECORD_6D: {
        auto *p = static_cast<const UiRecord6D *>(m);
        return s + N(p->value) + " " + T(p->text);
    }
    // Reached by the three signals without a payload, 0x10000043 to 0x10000045. The line tells
    // only whether there was data, and none is expected.
    default:
        return s + (m ? "data" : "none");
    }
}

// The ids the recording frame registers for. A notification added to the relay needs its id here
// and a case in Describe to be tested by its fields.
const uint32_t s_ids[] = {UI_MSG_SERVER_TEXT_28, UI_MSG_SHOW_TEXT,       UI_MSG_POINT_70,   UI_MSG_POINT_72,
                          UI_MSG_POINT_73,       UI_MSG_VALUE_34,        UI_MSG_HINT,       UI_MSG_HINT_CLOSE,
                          UI_MSG_RECORD_A1,      UI_MSG_SIGNAL_40,       UI_MSG_SIGNAL_41,  UI_MSG_SIGNAL_42,
                          0x10000043,            0x10000044,             0x10000045,        UI_MSG_MINIMAP_DRAWING,
                          UI_MSG_RECORD_9D,      UI_MSG_RECORD_0C,       UI_MSG_RECORD_17,  UI_MSG_COUNTDOWN_UPDATE,
                          UI_MSG_RECORD_158,     UI_MSG_RECORD_BB,       UI_MSG_RECORD_6D};

// Records the messages that have the 0x10000000 bit, which the relay's notifications share, and
// leaves the frame's other messages out of the list. The text is built here, during the call,
// because the payload is a local of the handler.
int32_t RecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId & 0x10000000)
        s_seen.push_back(Describe(hdr->msgId, msg));
    return FrameDefProc(hdr, msg, out);
}

// Installs the relay handlers and registers the frame before a test sends anything. The list is
// cleared on both sides, so lines from creating or destroying the frame do not reach another test.
class CharRelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_seen.clear();
        CharCliRelayInstall();
        m_frame = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
        for (uint32_t id : s_ids)
            FrameRegisterMsg(m_frame, id);
    }
    void TearDown() override {
        FrameDestroy(m_frame);
        s_seen.clear();
    }
    CharCliTestWorld m_world;
    CharTestWire m_wire;
    FrameId m_frame = 0;
};

// Runs all messages through one world and one frame. This works because the relay keeps no state,
// so the order of the table does not matter.
TEST_F(CharRelayTest, EachMessageBecomesItsNotification) {
    // Floats travel as their bits in a 32-bit field, so the table needs 1.5 and -2 in that form.
    const uint32_t x = CharCliTestBits(1.5f), y = CharCliTestBits(-2.0f);
    struct Case {
        uint32_t id;
        std::initializer_list<CharTestValue> fields;
        std::vector<std::string> expected;
    };
    // Message 122 appears twice, for a normal time (3 seconds give 3500) and for the largest.
    // Message 131 appears once for each kind of outcome: masked flags, agent alone, agent with
    // flags, no payload, and kind 6, which must give no line at all.
    const Case cases[] = {
        {52, {u"news"}, {"40:news"}},
        {61, {u"", u"b", 3, 4}, {"41:null b 3 -1.0 4"}},
        {69, {x, y}, {"112:1.5 -2.0"}},
        {70, {x, y, 9}, {"114:1.5 -2.0 9"}},
        {71, {x, y, CharCliTestBits(100), CharCliTestBits(200), 2}, {"115:1.5 -2.0 100.0 200.0 2 0"}},
        {107, {12, 7}, {"52:7 2.4"}},
        {122, {0x55, u"d", 3, 8, 9}, {"223:85 d 8 3500 9"}},
        {122, {0x55, u"", 0xFFFFFFFF, 0, 0}, {"223:85  0 4294967295 0"}},  // held at the largest time
        {123, {0x55}, {"224:85"}},
        {126, {1, u"r", 2, 3}, {"161:1 r 2 3"}},
        {131, {9, 0, 3}, {"64:9 1 2"}},
        {131, {9, 1, 3}, {"65:9"}},
        {131, {9, 2, 3}, {"66:9 3"}},
        {131, {9, 4, 3}, {"68:none"}},
        {131, {9, 6, 3}, {}},
        {146, {1, 2, std::vector<uint32_t>{0xFFFE0003}}, {"156:1 2 1 3 -2"}},
        {147, {0x8000FFFF, 6}, {"157:-1 -32768 6"}},
        {159, {9, u"Ann", 4, u"t"}, {"12:9 Ann t 0 4"}},
        {166, {9, u"t"}, {"23:9 t 0 0"}},
        {185, {}, {"326:0 0 1"}},
        {193, {1, 2, 3, u"p", u"q"}, {"344:1 p 2 q 3"}},
        {248, {4, 5}, {"187:4 5"}},
        {254, {u"s", 6}, {"109:6 s"}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(m_wire.Send(CharTestRecv(c.id, c.fields)));
        // Taking the list empties it for the next case. Comparing whole lists also catches a
        // message that broadcasts twice.
        EXPECT_EQ(std::exchange(s_seen, {}), c.expected) << c.id;
    }
}

// A hint id with the client's own bit is refused, not shown.
TEST_F(CharRelayTest, HintWithTheClientBitIsRefused) {
    // 0x10000001 is an otherwise small id with the client's bit set. The message itself is
    // accepted by the wire; the handler refuses it and leaves one log line.
    ASSERT_TRUE(m_wire.Send(CharTestRecv(122, {0x10000001, u"", 1, 1, 1})));
    EXPECT_TRUE(s_seen.empty());
    auto log = m_world.TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Character message 122 dropped"), std::string::npos);
}

}  // namespace
