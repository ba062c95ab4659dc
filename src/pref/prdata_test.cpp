#include <cstring>
#include <vector>

#include "base/services/bitio.h"
#include "engine/frame/frkey.h"
#include "main/testsupport/nbrecord.h"
#include "pref/prconst.h"
#include "pref/print.h"
#include "pref/testsupport/prfixture.h"

namespace {
using Bytes = std::vector<uint8_t>;

class PrefData : public PrefFixture {
protected:
    void SetUp() override {
        PrefFixture::SetUp();
        InContext([] { PrefInitialize(); });
    }
};

Bytes Build(uint32_t location) {
    TArray<uint8_t> block;
    PrefDataBuild(location, &block);
    return Bytes(block.Ptr(), block.Ptr() + block.Count());
}

void Read(uint32_t location, const Bytes &block) {
    PrefDataRead(location, uint32_t(block.size()), block.data());
}

// The payload of the first record of a type, found by walking the lengths.
Bytes Payload(const Bytes &block, char type) {
    size_t at = 2;
    while (at + 3 <= block.size()) {
        uint32_t length = block[at + 1] | (block[at + 2] << 8);
        if (block[at] == uint8_t(type))
            return Bytes(block.begin() + long(at) + 3, block.begin() + long(at + 3 + length));
        at += 3 + length;
    }
    return {};
}

// Rows used below.
constexpr uint32_t V_DISTRICT_A = 3;  // id 29
constexpr uint32_t V_DISTRICT_B = 4;  // id 30
constexpr uint32_t V_DISTRICT_C = 5;  // id 31
constexpr uint32_t V_DISTRICT_D = 6;  // id 32
constexpr uint32_t V_PARTY_SORT = 0;  // id 27, mapped
}  // namespace

TEST_F(PrefData, ValuesUseTheNarrowestWidthCode) {
    InContext([] {
        PrefSetValue(V_DISTRICT_A, 7);
        PrefSetValue(V_DISTRICT_B, 8);
        PrefSetValue(V_DISTRICT_C, 200);
        PrefSetValue(V_DISTRICT_D, 40000);
        PrefSetValue(V_PARTY_SORT, 2);

        Bytes v = Payload(Build(PREF_LOCATION_ACCT), 'v');
        ASSERT_GE(v.size(), 9u);
        EXPECT_EQ(v[0], 8);  // highest account value id 40: two words
        CBitReader reader;
        BitReaderInit(&reader);
        BitReaderAttachBytes(&reader, v.data() + 9, uint32_t(v.size() - 9));
        std::vector<uint32_t> codes;
        std::vector<uint32_t> values;
        for (uint32_t id = 0; id < 64; ++id) {
            if (!((v[1 + id / 8] >> (id % 8)) & 1))
                continue;
            uint32_t c = BitReaderRead(&reader, 2);
            codes.push_back(c);
            values.push_back(BitReaderRead(&reader, 4u << c));
        }
        EXPECT_FALSE(reader.overrun);
        // Ids 24-27, 29-33 and 40 in order.
        ASSERT_EQ(values.size(), 10u);
        EXPECT_EQ(values[3], 2u);  // the party sort, stored as the window uses it
        EXPECT_EQ(std::vector<uint32_t>(codes.begin() + 4, codes.begin() + 8), (std::vector<uint32_t>{0, 1, 2, 3}));
        EXPECT_EQ(std::vector<uint32_t>(values.begin() + 4, values.begin() + 8),
                  (std::vector<uint32_t>{7, 8, 200, 40000}));
    });
}

TEST_F(PrefData, AccountBlockRoundTrip) {
    Bytes block;
    InContext([&] {
        uint32_t keys[PREF_KEYS];
        memcpy(keys, PrefGetKeys(), sizeof(keys));
        keys[5] = 0x1234;
        PrefSetKeys(PREF_KEYS, keys);
        PrefSetFlag(0, 1);
        PrefSetFlag(23, 0);
        PrefSetValue(V_DISTRICT_D, 40000);
        PrefSetValue(V_PARTY_SORT, 1);
        PrefSetValue(17, 0);
        PrefSetString(1, u"slot order");
        PrefSetWindow(4, PrefWindow{0x1, 10, 0, 300, 0});
        PrefSetWindow(5, PrefWindow{0x2 | 0x4 | 0x20, -20, 40, 50, 20});
        block = Build(PREF_LOCATION_ACCT);
        EXPECT_EQ(block[0] | (block[1] << 8), 8);
        Bytes k = Payload(block, 'K');
        EXPECT_EQ(k, (Bytes{1, 0, 5, 0, 0x34, 0x12}));

        PrefResetServerLocations();
        EXPECT_EQ(PrefGetFlag(0), 0u);
        NbRecordsClear();
        PrefLoadAccountData(uint32_t(block.size()), block.data());
        EXPECT_EQ(PrefGetKeys()[5], 0x1234u);
        EXPECT_EQ(PrefGetFlag(0), 1u);
        EXPECT_EQ(PrefGetFlag(23), 0u);
        EXPECT_EQ(PrefGetValue(V_DISTRICT_D), 40000u);
        EXPECT_EQ(PrefGetValue(V_PARTY_SORT), 1u);
        EXPECT_EQ(PrefGetValue(17), 0u);
        EXPECT_EQ(std::u16string(PrefGetString(1)), u"slot order");
        PrefWindow w;
        PrefGetWindow(4, &w);
        EXPECT_TRUE(PrefWindowEqual(w, PrefWindow{0x1, 10, 0, 300, 0}));
        PrefGetWindow(5, &w);
        EXPECT_TRUE(PrefWindowEqual(w, PrefWindow{0x4 | 0x20, -20, 40, 50, 20}));  // 0x2 is not stored
        uint32_t routed[FRAME_KEYS];
        FrameKeyGetRemapTable(FRAME_KEYS, routed);
        EXPECT_EQ(routed[5], 0x1234u);  // the frame system routes by the loaded keys
        EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_ACCT));  // loading never schedules a write
    });
}

// A server's message may carry an empty block: its field still has an
// address, and nothing is read from it.
TEST_F(PrefData, AnEmptyServerBlockKeepsTheDefaults) {
    InContext([] {
        const uint8_t none[1] = {0xFF};
        const uint32_t flag0 = PrefGetFlag(0), sort = PrefGetValue(V_PARTY_SORT);
        PrefLoadAccountData(0, none);
        PrefLoadCharacterData(0, none);
        EXPECT_EQ(PrefGetFlag(0), flag0);
        EXPECT_EQ(PrefGetValue(V_PARTY_SORT), sort);
        EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_ACCT));
    });
}

TEST_F(PrefData, WindowPacking) {
    InContext([] {
        // Row 4 is id 3, row 5 id 58; every other account window keeps 0x3 or 0x2.
        PrefSetWindow(4, PrefWindow{0x3, 0, 0, 0, 0});
        PrefSetWindow(5, PrefWindow{0x1, 10, 0, 300, 0});
        Bytes w = Payload(Build(PREF_LOCATION_ACCT), 'w');
        ASSERT_EQ(w[0], 16);
        EXPECT_FALSE(w[1 + 3 / 8] & (1 << 3));  // flags 0x3: absent
        EXPECT_TRUE(w[1 + 58 / 8] & (1 << (58 % 8)));
        // Hidden default windows (0x2) come first by id; find id 58's record:
        // every record before it is a default hidden window, 0x40|0x20 compact, 5 bytes.
        uint32_t before = 0;
        for (uint32_t id = 0; id < 58; ++id)
            before += (w[1 + id / 8] >> (id % 8)) & 1;
        const uint8_t *rec = w.data() + 17 + 5 * before;
        EXPECT_EQ(rec[0], 0x1 | 0x40);        // shown, pair B compact, pair A wide
        EXPECT_EQ(rec[1] | (rec[2] << 8), 10);  // pair A (10, 310) in four bytes
        EXPECT_EQ(rec[3] | (rec[4] << 8), 310);
    });
}

TEST_F(PrefData, BlocksThatChangeNothing) {
    InContext([] {
        PrefSetWindow(18, PrefWindow{0x1, 5, 5, 5, 5});
        Bytes before = Build(PREF_LOCATION_ACCT);
        Read(PREF_LOCATION_ACCT, Bytes{8, 0});
        Read(PREF_LOCATION_ACCT, Bytes{9, 0, 'f', 0, 0});  // too new
        Read(PREF_LOCATION_ACCT, Bytes{0, 0});              // version 0 cannot be upgraded
        Read(PREF_LOCATION_ACCT, Bytes{8});                 // too short
        PrefDataRead(PREF_LOCATION_ACCT, 0, nullptr);
        Read(PREF_LOCATION_CHAR, Bytes{1, 0, 1, 2});
        EXPECT_EQ(Build(PREF_LOCATION_ACCT), before);
    });
}

TEST_F(PrefData, OlderVersionsResetTheirWindowsAndSkipUnknownRecords) {
    InContext([] {
        PrefSetWindow(18, PrefWindow{0x1, 5, 5, 5, 5});
        PrefSetWindow(56, PrefWindow{0x1, 5, 5, 5, 5});
        PrefSetWindow(7, PrefWindow{0x1, 5, 5, 5, 5});
        // An unknown record 'x' of 3 bytes is skipped; the flag record after it is read.
        Bytes block{8, 0, 'x', 3, 0, 1, 2, 3, 'f', 3, 0, 1, 0x20, 0x20};
        Read(PREF_LOCATION_ACCT, block);
        EXPECT_EQ(PrefGetFlag(22), 1u);  // id 5
        EXPECT_FALSE(PrefIsWindowDefault(18));
        EXPECT_FALSE(PrefIsWindowDefault(7));

        block[0] = 4;
        Read(PREF_LOCATION_ACCT, block);
        EXPECT_TRUE(PrefIsWindowDefault(18));
        EXPECT_TRUE(PrefIsWindowDefault(56));
        EXPECT_FALSE(PrefIsWindowDefault(7));
        block[0] = 5;
        Read(PREF_LOCATION_ACCT, block);
        EXPECT_TRUE(PrefIsWindowDefault(7));

        // A record that fails stops reading before the resets.
        PrefSetWindow(73, PrefWindow{0x1, 5, 5, 5, 5});
        Read(PREF_LOCATION_ACCT, Bytes{6, 0, 'f', 3, 0, 4});
        EXPECT_FALSE(PrefIsWindowDefault(73));
    });
}

TEST_F(PrefData, AccountUpgradesFromEveryOlderVersion) {
    InContext([] {
        // Version 1: flag bits 0x38 become ids 3-5 on and id 6 presence.
        Bytes v1{1, 0, 'f', 0, 0, 'k', 1, 7, 9};
        Read(PREF_LOCATION_ACCT, v1);
        EXPECT_EQ(PrefGetFlag(23), 0u);  // id 3
        EXPECT_EQ(PrefGetFlag(47), 0u);  // id 4
        EXPECT_EQ(PrefGetFlag(22), 0u);  // id 5
        EXPECT_EQ(PrefGetKeys()[7], 9u);
        v1[3] = 0x38;
        Read(PREF_LOCATION_ACCT, v1);
        EXPECT_EQ(PrefGetFlag(23), 1u);
        EXPECT_EQ(PrefGetFlag(22), 1u);

        // Version 2: {u16 presence, u16 values}.
        Read(PREF_LOCATION_ACCT, Bytes{2, 0, 'f', 0x20, 0, 0, 0});
        EXPECT_EQ(PrefGetFlag(22), 0u);

        // Version 3: a window of row 51 (id 68) loses its shown bit, row 4 (id 3) keeps it.
        Bytes v3{3, 0, 's', 2, 'a', 0, 0, 0, 'w', 16};
        Bytes mask(16, 0);
        mask[3 / 8] |= 1 << 3;
        mask[68 / 8] |= 1 << (68 % 8);
        v3.insert(v3.end(), mask.begin(), mask.end());
        Bytes rec{0x1 | 0x20 | 0x40, 5, 10, 6, 12};
        v3.insert(v3.end(), rec.begin(), rec.end());
        v3.insert(v3.end(), rec.begin(), rec.end());
        TArray<uint8_t> out;
        EXPECT_EQ(PrefDataUpgrade(PREF_LOCATION_ACCT, uint32_t(v3.size()), v3.data(), &out), 8u);
        Read(PREF_LOCATION_ACCT, v3);
        EXPECT_EQ(std::u16string(PrefGetString(1)), u"a");
        PrefWindow w;
        PrefGetWindow(4, &w);
        EXPECT_TRUE(PrefWindowEqual(w, PrefWindow{0x1, 5, 6, 5, 6}));
        PrefGetWindow(51, &w);
        EXPECT_EQ(w.flags, 0u);

        // A stage that meets a type it does not know fails the chain.
        Bytes bad{2, 0, 'v', 0, 0, 0, 0};
        EXPECT_EQ(PrefDataUpgrade(PREF_LOCATION_ACCT, uint32_t(bad.size()), bad.data(), &out), 2u);
    });
}

TEST_F(PrefData, CharacterBlocks) {
    InContext([this] {
        // Window 93 is hidden before character data is applied.
        PrefSetWindowShown(93, true);
        NbRecordsClear();
        PrefLoadCharacterData(2, "\x05\x00");
        EXPECT_FALSE(PrefGetWindowShown(93));
        EXPECT_EQ(Records("FrameBroadcastMsg").size(), 1u);

        // Version 2 is upgraded through 3 and 4 to 5.
        Bytes v2{2, 0, 0x7, 1, 2, 3, 4};
        TArray<uint8_t> out;
        EXPECT_EQ(PrefDataUpgrade(PREF_LOCATION_CHAR, uint32_t(v2.size()), v2.data(), &out), 5u);
        EXPECT_EQ(Bytes(out.Ptr(), out.Ptr() + out.Count()), (Bytes{5, 0, 'f', 5, 0, 2, 0x38, 0, 0x38, 0}));
        Read(PREF_LOCATION_CHAR, v2);

        // Version 3 flags: presence = values; ids 6 and 7 are character flags 48 and 49.
        Read(PREF_LOCATION_CHAR, Bytes{3, 0, 'f', 0x80, 0x00});
        EXPECT_EQ(PrefGetFlag(48), 1u);  // not present: unchanged
        EXPECT_EQ(PrefGetFlag(49), 1u);
        // Version 4 drops its key and window records.
        Read(PREF_LOCATION_CHAR, Bytes{4, 0, 'k', 1, 1, 1, 'w', 1, 3, 0x60, 1, 1, 1, 1, 'f', 0x40, 0, 0x00, 0});
        EXPECT_EQ(PrefGetFlag(48), 0u);

        // The current block: written and read back; with no character
        // client in this context nothing is sent.
        PrefSetFlag(13, 0);
        Bytes block = Build(PREF_LOCATION_CHAR);
        EXPECT_EQ(block[0], 5);
        EXPECT_TRUE(Payload(block, 'K').empty());
        PrefSetFlag(13, 1);
        Read(PREF_LOCATION_CHAR, block);
        EXPECT_EQ(PrefGetFlag(13), 0u);
        EXPECT_TRUE(PrefWriteServerLocation(PREF_LOCATION_CHAR));
    });
}

TEST_F(PrefData, LongSlotOrderKeepsTheBlockReadable) {
    InContext([] {
        std::u16string longText(255, u'x');
        PrefSetString(1, longText.c_str());
        PrefSetValue(V_DISTRICT_A, 99);
        Bytes block = Build(PREF_LOCATION_ACCT);
        Bytes s = Payload(block, 's');
        ASSERT_EQ(s.size(), 1u + 2 * 255);
        EXPECT_EQ(s[0], 255);
        PrefResetServerLocations();
        PrefSetValue(V_DISTRICT_A, 1);
        Read(PREF_LOCATION_ACCT, block);
        EXPECT_EQ(std::u16string(PrefGetString(1)), std::u16string(254, u'x'));
        EXPECT_EQ(PrefGetValue(V_DISTRICT_A), 99u);  // records after the string still read
    });
}

TEST_F(PrefData, KeyIndexesOutOfRangeAreNotApplied) {
    InContext([] {
        Read(PREF_LOCATION_ACCT, Bytes{8, 0, 'K', 10, 0, 2, 0, 2, 0, 0x55, 0, 200, 0, 1, 0});
        EXPECT_EQ(PrefGetKeys()[2], 0x55u);  // pairs before the bad one stay applied
        Read(PREF_LOCATION_ACCT, Bytes{8, 0, 'K', 6, 0, 1, 0, 2, 0});  // truncated pair
        EXPECT_EQ(PrefGetKeys()[2], 0x55u);
    });
}

// After any block the state is sound: every flag and enum holds a legal
// value, and the block built from it reads back to the same block. A refused
// block leaves the earlier state, which passes the same check.
void ExpectSound(uint32_t location, const Bytes &input) {
    for (uint32_t i = 0; PrefNextFlag(location, &i); ++i)
        ASSERT_LE(PrefGetFlag(i), 1u) << "flag " << i;
    for (uint32_t i = 0; PrefNextEnum(location, &i); ++i)
        ASSERT_LT(PrefGetEnumChoice(i), PrefGetEnumInfo(i).count) << "enum " << i;
    const Bytes built = Build(location);
    Read(location, built);
    ASSERT_EQ(Build(location), built) << "after a block of " << input.size() << " bytes";
}

TEST_F(PrefData, ArbitraryBlocksAreRefusedOrReadBackSound) {
    InContext([] {
        Bytes valid = Build(PREF_LOCATION_ACCT);
        uint32_t seed = 7;
        auto next = [&] {
            seed = seed * 214013 + 2531011;
            return (seed >> 16) & 0x7FFF;
        };
        for (int round = 0; round < 300; ++round) {
            for (uint32_t location : {PREF_LOCATION_ACCT, PREF_LOCATION_CHAR}) {
                Bytes b = valid;
                b[0] = uint8_t(next() % 9);
                for (int i = 0; i < 4; ++i)
                    b[2 + next() % (b.size() - 2)] = uint8_t(next());
                b.resize(2 + next() % (b.size() - 1));
                Read(location, b);
                ExpectSound(location, b);
                Bytes noise(next() % 64);
                for (uint8_t &x : noise)
                    x = uint8_t(next());
                if (noise.size() >= 2)
                    noise[1] = 0;
                Read(location, noise);
                ExpectSound(location, noise);
                if (testing::Test::HasFatalFailure())
                    return;
            }
        }
    });
}
