/*
 * Checks AuthDemoHostileStream and the parser of its seed, rate and servers option against
 * hand-made input. RunStream passes copies of the record from Wire through one stream and hands
 * back the resulting bytes with the stream's log; at rate 1 entry i of both belongs to the same
 * record. The tests read those bytes at fixed offsets, so Wire, s_cmds and the offsets must change
 * together. The last test gives a stream a whole write of packets instead.
 */
#include "ksauthdemo/authdemohostile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A record of every kind of field: a word, a string of at most 7
// characters, a block of at most 4 words and an array of at most 3 words.
const uint32_t s_cmds[] = {500,
                           MSG_FIELD(MSG_FIELD_DWORD, 0, 0),
                           MSG_FIELD(MSG_FIELD_STRING, 0, 8),
                           MSG_FIELD(MSG_FIELD_VAR_COUNT, 2, 4),
                           MSG_FIELD(MSG_FIELD_VAR_DATA, 0, 0),
                           MSG_FIELD(MSG_FIELD_STRUCT, 0, 3),
                           MSG_FIELD(MSG_FIELD_DWORD, 0, 0)};
const uint32_t s_other[] = {501, MSG_FIELD(MSG_FIELD_DWORD, 0, 0)};
// Each entry pairs a table with its number of words, 7 for s_cmds and 2 for s_other. The second
// record gives an id swap another known id to take.
const std::vector<MsgSendDef> s_defs = {{s_cmds, uint32_t(std::size(s_cmds))}, {s_other, 2}};

// Record 500 as the wire carries it: id 500, word 7, "ab", two words, one
// array element.
std::vector<uint8_t> Wire() {
    // By offset: the id at 0, the word at 2, the string's length at 6 and its text at 8, the
    // block's count at 12 and its words at 14, the array's one-byte count at 22 and its element at
    // 23, 27 bytes in all.
    return {0xF4, 0x01, 7, 0, 0, 0, 2, 0, 'a', 0, 'b', 0, 2, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 9, 0, 0, 0};
}

std::vector<std::vector<uint8_t>> RunStream(uint32_t seed, double rate, uint32_t records, std::vector<std::string> *log) {
    AuthDemoHostileOptions options;
    options.seed = seed;
    options.rate = rate;
    AuthDemoHostileStream stream("game", 2, options);
    std::vector<std::vector<uint8_t>> out;
    for (uint32_t i = 0; i < records; ++i) {
        // A new copy each time, since the stream changes it in place and damage would otherwise
        // pile up from record to record.
        std::vector<uint8_t> w = Wire();
        stream.MutateRecord(s_defs, &w);
        out.push_back(w);
    }
    *log = stream.Log();
    EXPECT_EQ(stream.Records(), records);
    EXPECT_EQ(stream.Mutations(), log->size());
    return out;
}

}  // namespace

// The rate must lie above 0 and be at most 1, so 1 passes while 0 and 1.5 fail. Without a third
// part all servers are meant, but a colon with nothing after it is refused.
TEST(AuthDemoHostileTest, ParsesSeedRateAndServers) {
    struct Case {
        const char *text;
        bool ok;
        uint32_t seed;
        double rate;
        uint32_t servers;
    } cases[] = {
        {"7:0.1", true, 7, 0.1, AUTH_DEMO_HOSTILE_ALL},
        {"42:1:g", true, 42, 1, AUTH_DEMO_HOSTILE_GAME},
        {"3:0.02:lf", true, 3, 0.02, AUTH_DEMO_HOSTILE_LOGIN | AUTH_DEMO_HOSTILE_FILE},
        {"7", false, 0, 0, 0},
        {"7:0", false, 0, 0, 0},
        {"7:1.5", false, 0, 0, 0},
        {"x:0.1", false, 0, 0, 0},
        {"7:0.1:q", false, 0, 0, 0},
        {"7:0.1:", false, 0, 0, 0},
        {"7:0.1x", false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        AuthDemoHostileOptions options;
        std::string why;
        EXPECT_EQ(AuthDemoHostileParse(c.text, &options, &why), c.ok) << c.text;
        EXPECT_EQ(why.empty(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(options.seed, c.seed) << c.text;
            EXPECT_DOUBLE_EQ(options.rate, c.rate) << c.text;
            EXPECT_EQ(options.servers, c.servers) << c.text;
        }
    }
}

TEST(AuthDemoHostileTest, ASeedReplaysItsMutationsAndAnotherSeedDiffers) {
    std::vector<std::string> logA, logB, logC;
    const auto a = RunStream(5, 0.3, 200, &logA);
    const auto b = RunStream(5, 0.3, 200, &logB);
    const auto c = RunStream(6, 0.3, 200, &logC);
    EXPECT_EQ(a, b);
    EXPECT_EQ(logA, logB);
    EXPECT_NE(a, c);
    // About the rate's share of the records, each logged with its number.
    EXPECT_GT(logA.size(), 30u);
    // A rate of 0.3 over 200 records gives about 60 mutations, so the bounds leave 30 either way
    // for the draw.
    EXPECT_LT(logA.size(), 90u);
    EXPECT_NE(logA[0].find("Hostile game server: record "), std::string::npos) << logA[0];
    uint32_t untouched = 0;
    for (const auto &w : a)
        untouched += w == Wire() ? 1 : 0;
    // At least, not exactly: a logged mutation may leave the bytes as they were, as when an id
    // swap draws 500 again, which the next test allows.
    EXPECT_GE(untouched, 200u - logA.size());
}

TEST(AuthDemoHostileTest, EveryKindIsDrawnAndPastLimitCountsExceedTheirLimits) {
    std::vector<std::string> log;
    const auto out = RunStream(9, 1.0, 400, &log);
    ASSERT_EQ(log.size(), 400u);
    // The space after the 0 keeps that entry from matching the lines for 0xFFFFFFFF and
    // 0x7FFFFFFF.
    for (const char *kind : {"bit flip", "word set to 0 ", "word set to 0xFFFFFFFF", "word set to 0x7FFFFFFF",
                             "truncated", "duplicated", "count past its limit", "id swapped"}) {
        bool seen = false;
        for (const std::string &line : log)
            seen = seen || line.find(kind) != std::string::npos;
        EXPECT_TRUE(seen) << kind;
    }
    const std::vector<uint8_t> plain = Wire();
    for (size_t i = 0; i < out.size(); ++i) {
        const std::vector<uint8_t> &w = out[i];
        if (log[i].find("count past its limit") != std::string::npos) {
            // The string's length (limit 7), the block's count (4) or the
            // array's count (3).
            ASSERT_EQ(w.size(), plain.size()) << log[i];
            // The size is unchanged, so the counts still lie at their plain offsets. The first two
            // are 16-bit, low byte first; the array's is a single byte.
            const uint32_t text = uint32_t(w[6] | w[7] << 8), block = uint32_t(w[12] | w[13] << 8), array = w[22];
            EXPECT_TRUE(text > 7 || block > 4 || array > 3) << log[i];
        } else if (log[i].find("duplicated") != std::string::npos) {
            std::vector<uint8_t> twice = plain;
            twice.insert(twice.end(), plain.begin(), plain.end());
            EXPECT_EQ(w, twice);
        } else if (log[i].find("truncated") != std::string::npos) {
            EXPECT_LT(w.size(), plain.size());
            EXPECT_TRUE(std::equal(w.begin(), w.end(), plain.begin()));
        } else if (log[i].find("id swapped") != std::string::npos) {
            const uint32_t id = uint32_t(w[0] | w[1] << 8);
            EXPECT_TRUE(id == 500 || id == 501) << log[i];
        } else {
            EXPECT_NE(w, plain) << log[i];
        }
    }
}

TEST(AuthDemoHostileTest, FilePacketsAreMutatedOneByOne) {
    // Three packets in one write: a header's 16-byte body, a data packet and
    // an empty one.
    std::vector<uint8_t> write = {1, 5, 20, 0};
    for (uint8_t b = 0; b < 16; ++b)
        write.push_back(b);
    // The third and fourth bytes of a packet hold its length, low byte first, with its own four
    // leading bytes included: 20, 8 and 4 here, 32 bytes for the write.
    write.insert(write.end(), {1, 6, 8, 0, 'd', 'a', 't', 'a', 1, 9, 4, 0});
    AuthDemoHostileOptions options;
    options.seed = 3;
    options.rate = 1.0;
    AuthDemoHostileStream stream("file", 3, options);
    std::vector<uint8_t> bytes = write;
    stream.MutatePackets(&bytes);
    EXPECT_EQ(stream.Records(), 3u);
    EXPECT_EQ(stream.Mutations(), 3u);
    EXPECT_NE(bytes, write);
    // Rate 0 (off for the stream's records) leaves the write as it was.
    options.rate = 0;
    AuthDemoHostileStream quiet("file", 3, options);
    bytes = write;
    quiet.MutatePackets(&bytes);
    EXPECT_EQ(bytes, write);
    EXPECT_EQ(quiet.Mutations(), 0u);
}
