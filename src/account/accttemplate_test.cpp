/*
 * Tests the account template codec, which packs a skill or equipment template into a bit stream
 * and spells it with a 64-character alphabet. Fixed strings pin the format, round trips pin that
 * the reader restores what the writer packed, and hand-packed streams hold values just past the id
 * tables. The small helpers turn writer output into strings and build zeroed templates, so a test
 * fills in only the fields it cares about. Every test runs on the fixture's skill table, because
 * whether a skill code is accepted depends on which profession its skills belong to.
 */
#include "account/accttemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "const/constattrib.h"
#include "account/testsupport/accttesttemplate.h"
#include "const/testsupport/constskilltable.h"

namespace {
// The writer's array counts its terminating zero. The zero is checked and then left off, so the
// result compares equal to a plain string literal.
std::u16string Text(const TArray<char16_t> &code) {
    EXPECT_GT(code.Count(), 0u);
    EXPECT_EQ(code.Ptr()[code.Count() - 1], u'\0');
    return std::u16string(code.Ptr(), code.Count() - 1);
}

std::u16string SkillCode(const AccountTemplateDataSkill &data) {
    TArray<char16_t> code;
    AccountTemplateSkillToCode(data, &code);
    return Text(code);
}

std::u16string EquipCode(const AccountTemplateDataEquip &data) {
    TArray<char16_t> code;
    AccountTemplateEquipToCode(data, &code);
    return Text(code);
}

// Zeroes the skill bar and the attribute lists as well as setting the professions. The round trip
// compares whole structures byte by byte, so leftover values in unused entries would fail it.
AccountTemplateDataSkill Skills(uint32_t primary, uint32_t secondary) {
    AccountTemplateDataSkill data{};
    data.profPrimary = primary;
    data.profSecondary = secondary;
    return data;
}

// The primary attribute of a profession, from the table.
uint32_t PrimaryOf(uint32_t profession) {
    // The enumeration keeps its place in this cursor, so it must start at 0 and be left alone
    // between calls.
    uint32_t cursor = 0;
    // CHAR_ATTRIBS marks the end of the enumeration. It is also what this function returns when
    // the profession has no primary attribute.
    for (uint32_t a; (a = ConstAttribEnumerate(profession, &cursor)) != CHAR_ATTRIBS;)
        if (ConstAttribIsPrimary(a))
            return a;
    return CHAR_ATTRIBS;
}

// Fixture whose skill table is refilled before each test, since googletest builds a new fixture
// object every time.
class AccountTemplate : public testing::Test {
protected:
    CTestSkillTable skills;
    void SetUp() override { AccountTestTemplateSkills(&skills); }
};
}  // namespace

TEST_F(AccountTemplate, KnownCodes) {
    // Fields are packed from the lowest bit up, six bits to a character. O is 14, the skill type
    // nibble followed by two zero version bits. Q is 16: four zero bits finish the version and the
    // profession width, and bit 4 starts the primary profession, giving 1.
    EXPECT_EQ(SkillCode(Skills(1, 0)), u"OQAAAAAAAAAAAAAA");

    // Attribute 22 needs five bits, so the width field holds 1 above a base of 4. Each entry then
    // takes 5 + 4 bits, and the code grows from 94 to 112 bits, or from 16 to 19 characters.
    AccountTemplateDataSkill two = Skills(1, 2);
    two.attribCount = 2;
    two.attrib[0] = 17;
    two.attribValue[0] = 12;
    two.attrib[1] = 22;
    two.attribValue[1] = 3;
    EXPECT_EQ(SkillCode(two), u"OQISEZ7AAAAAAAAAAAA");

    // P is 15, the equipment type nibble with two zero version bits. The remaining characters hold
    // the two id widths, 9 and 9, and a piece count of 0 in three bits.
    EXPECT_EQ(EquipCode(AccountTemplateDataEquip{}), u"PkJA");
}

TEST_F(AccountTemplate, KnownCodesReadBack) {
    AccountTemplateDataSkill data;
    // Starts at a value the reader is not expected to report, so the check below proves that
    // success writes the error too.
    uint32_t error = 99;
    ASSERT_TRUE(AccountTemplateSkillFromCode(u"OQISEZ7AAAAAAAAAAAA", &data, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    EXPECT_EQ(data.profPrimary, 1u);
    EXPECT_EQ(data.profSecondary, 2u);
    ASSERT_EQ(data.attribCount, 2u);
    EXPECT_EQ(data.attrib[1], 22u);
    EXPECT_EQ(data.attribValue[1], 3u);

    AccountTemplateDataEquip equip;
    ASSERT_TRUE(AccountTemplateEquipFromCode(u"PkJA", &equip, &error));
    EXPECT_EQ(equip.count, 0u);

    EXPECT_EQ(AccountTemplateCodeGetType(u"OQAAAAAAAAAAAAAA"), ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(AccountTemplateCodeGetType(u"PkJA"), ACCOUNT_TEMPLATE_TYPE_EQUIP);
    // Codes pasted from text may carry a line end. Reading the type stops at the white space, so
    // whatever follows it does not matter.
    EXPECT_EQ(AccountTemplateCodeGetType(u"OQAAAAAAAAAAAAAA \r\n"), ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(AccountTemplateCodeGetType(u"PkJA\n garbage"), ACCOUNT_TEMPLATE_TYPE_EQUIP);
}

TEST_F(AccountTemplate, SkillTemplatesRoundTrip) {
    AccountTemplateDataSkill data = Skills(1, 2);
    data.attribCount = 2;
    data.attrib[0] = 21;
    data.attribValue[0] = 12;
    data.attrib[1] = PrimaryOf(1);
    data.attribValue[1] = 0;
    // Covers the highest skill id, which decides the width shared by all eight slots, along with
    // empty slots between used ones and the same skill in two slots.
    const uint32_t bar[8] = {1, 2, 3, 0, SKILLS - 1, 0, 0, 1};
    std::copy(bar, bar + 8, data.skill);
    std::u16string code = SkillCode(data);

    AccountTemplateDataSkill back;
    uint32_t error;
    ASSERT_TRUE(AccountTemplateSkillFromCode(code.c_str(), &back, &error));
    // The target was never initialised, so byte equality also requires the reader to clear the
    // attribute entries and slots that the code does not fill.
    EXPECT_EQ(std::memcmp(&back, &data, sizeof(data)), 0);
    AccountTemplateDataEquip wrong;
    // The type nibble alone tells the two kinds apart, so each reader must turn away the other's
    // codes.
    EXPECT_FALSE(AccountTemplateEquipFromCode(code.c_str(), &wrong, &error));
}

TEST_F(AccountTemplate, EquipTemplatesRoundTrip) {
    const AccountTemplateDataEquip data = AccountTestTemplateEquip();
    std::u16string code = EquipCode(data);
    AccountTemplateDataEquip back;
    uint32_t error;
    ASSERT_TRUE(AccountTemplateEquipFromCode(code.c_str(), &back, &error));
    EXPECT_EQ(std::memcmp(&back, &data, sizeof(data)), 0);
    EXPECT_EQ(AccountTemplateCodeGetType(code.c_str()), ACCOUNT_TEMPLATE_TYPE_EQUIP);

    AccountTemplateDataSkill wrong;
    EXPECT_FALSE(AccountTemplateSkillFromCode(code.c_str(), &wrong, &error));
}

TEST_F(AccountTemplate, InvalidSkillCodesFailAndClear) {
    // The writer accepts all of these templates, because it checks ranges and not whether a skill
    // or attribute fits the professions. That check belongs to the reader, which is what the cases
    // below exercise.
    auto code = [](AccountTemplateDataSkill data) { return SkillCode(data); };
    AccountTemplateDataSkill otherProfession = Skills(1, 2);
    otherProfession.skill[3] = 4;
    AccountTemplateDataSkill notOwnable = Skills(1, 0);
    notOwnable.skill[0] = 5;
    AccountTemplateDataSkill foreignAttrib = Skills(1, 0);
    foreignAttrib.attribCount = 1;
    foreignAttrib.attrib[0] = 22;
    AccountTemplateDataSkill noneAttrib = Skills(1, 2);
    noneAttrib.attribCount = 1;
    noneAttrib.attrib[0] = 45;
    AccountTemplateDataSkill secondaryPrimary = Skills(1, 2);
    secondaryPrimary.attribCount = 1;
    secondaryPrimary.attrib[0] = PrimaryOf(2);

    const std::u16string full = code(Skills(1, 0));
    // The name of each case is printed when it fails. The shortened code keeps 14 characters, 84
    // bits of the 94 needed. The wide character is 0x151, whose low byte 0x51 is the letter Q, so
    // a reader that narrowed characters to a byte before looking them up would accept it.
    const struct {
        const char *what;
        std::u16string text;
    } cases[] = {
        {"primary profession 0", code(Skills(0, 0))},
        {"skill of another profession", code(otherProfession)},
        {"skill not ownable", code(notOwnable)},
        {"attribute of another profession", code(foreignAttrib)},
        {"attribute of no profession", code(noneAttrib)},
        {"primary attribute of the secondary profession", code(secondaryPrimary)},
        {"cut short", full.substr(0, full.size() - 2)},
        {"empty", u""},
        {"one character", u"O"},
        {"outside the alphabet at once", u"=OQAAAAAAAAAAAAAA"},
        {"wide character aliasing a letter", u"O\u0151AAAAAAAAAAAAAA"},
        {"version 1", u"ORAAAAAAAAAAAAAA"},
        {"equipment code", u"PkJA"},
    };
    for (const auto &c : cases) {
        AccountTemplateDataSkill data;
        // Fills the target with a non-zero pattern, so the zero check below can pass only if the
        // failing reader clears the data itself.
        std::memset(&data, 0x5A, sizeof(data));
        uint32_t error = 99;
        EXPECT_FALSE(AccountTemplateSkillFromCode(c.text.c_str(), &data, &error)) << c.what;
        EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_INVALID) << c.what;
        EXPECT_EQ(data.profPrimary | data.attribCount | data.skill[0] | data.skill[7], 0u) << c.what;
        // Finding the type validates the whole code and not just its first nibble: a well-formed
        // header with a bad skill still yields ACCOUNT_TEMPLATE_TYPES, the value for no type.
        EXPECT_EQ(AccountTemplateCodeGetType(c.text.c_str()),
                  c.text == u"PkJA" ? ACCOUNT_TEMPLATE_TYPE_EQUIP : ACCOUNT_TEMPLATE_TYPES)
            << c.what;
    }
}

// Hand-made streams name ids the writer would refuse; the reader must turn
// them away without looking past its tables.
TEST_F(AccountTemplate, IdsPastTheTablesAreRefused) {
    // Packs {bit count, value} pairs the way the writer does, but without its range checks. A
    // value must fit its bit count, or it would spill into the next field.
    auto encode = [](std::initializer_list<std::pair<uint32_t, uint32_t>> fields) {
        TArray<uint8_t> bytes;
        uint64_t rack = 0;
        uint32_t bits = 0;
        for (auto [count, value] : fields) {
            rack |= uint64_t(value) << bits;
            bits += count;
            // Fewer than eight bits stay in the rack between fields, so the next value is shifted
            // by 7 at most. For example {4, 14} and {4, 0} leave as the single byte 0x0E.
            while (bits >= 8) {
                bytes.Add(uint8_t(rack));
                rack >>= 8;
                bits -= 8;
            }
        }
        if (bits)
            bytes.Add(uint8_t(rack));
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::u16string text;
        for (uint32_t at = 0; at < bytes.Count() * 8; at += 6) {
            uint32_t v = 0;
            // The byte count need not be a multiple of three, so the last character may have fewer
            // than six bits behind it; the missing ones stay zero.
            for (uint32_t b = 0; b < 6 && at + b < bytes.Count() * 8; ++b)
                v |= ((bytes.Ptr()[(at + b) / 8] >> ((at + b) % 8)) & 1u) << b;
            text += char16_t(alphabet[v]);
        }
        return text;
    };
    // Skill header, P 0, professions 1 and 0.
    auto skillCode = [&](uint32_t attrib, uint32_t attribWidth, uint32_t skill, uint32_t skillWidth) {
        // Widths are stored less their minimum: 6 bits for attributes is written as 2, and 8 bits
        // for skills as 0. Four bits therefore reach 4 + 15 = 19 and 8 + 15 = 23, the widest ids
        // tried below. Seven empty slots follow the one skill.
        return encode({{4, 14}, {4, 0}, {2, 0}, {4, 1}, {4, 0}, {4, 1}, {4, attribWidth - 4}, {attribWidth, attrib},
                       {4, 1}, {4, skillWidth - 8}, {skillWidth, skill}, {skillWidth, 0}, {skillWidth, 0},
                       {skillWidth, 0}, {skillWidth, 0}, {skillWidth, 0}, {skillWidth, 0}, {skillWidth, 0}});
    };
    AccountTemplateDataSkill data;
    uint32_t error;
    // The accepted baseline. Each refused stream after it changes one id and its width, so the
    // refusal comes from that id.
    EXPECT_TRUE(AccountTemplateSkillFromCode(skillCode(17, 6, 1, 8).c_str(), &data, &error));
    EXPECT_FALSE(AccountTemplateSkillFromCode(skillCode(CHAR_ATTRIBS, 6, 1, 8).c_str(), &data, &error));
    EXPECT_FALSE(AccountTemplateSkillFromCode(skillCode((1u << 19) - 1, 19, 1, 8).c_str(), &data, &error));
    EXPECT_FALSE(AccountTemplateSkillFromCode(skillCode(17, 6, SKILLS, 12).c_str(), &data, &error));
    EXPECT_FALSE(AccountTemplateSkillFromCode(skillCode(17, 6, (1u << 23) - 1, 23).c_str(), &data, &error));
    // Twelve attribute entries or more.
    EXPECT_FALSE(AccountTemplateSkillFromCode(
        encode({{4, 14}, {4, 0}, {2, 0}, {4, 1}, {4, 0}, {4, 15}, {4, 0}}).c_str(), &data, &error));
    // Professions past 10 in the widest profession field.
    EXPECT_FALSE(AccountTemplateSkillFromCode(
        encode({{4, 14}, {4, 0}, {2, 3}, {10, 1023}, {10, 0}, {4, 0}, {4, 0}, {4, 0}, {64, 0}}).c_str(), &data,
        &error));

    auto equipCode = [&](uint32_t item, uint32_t itemWidth, uint32_t color, uint32_t unlock, uint32_t unlockWidth) {
        // Unlike in skill codes, the two widths are stored as they are. The fields carry one piece
        // with one unlock, and the colour sits between the unlock count and the unlock ids.
        return encode({{4, 15}, {4, 0}, {4, itemWidth}, {4, unlockWidth}, {3, 1}, {3, 2}, {itemWidth, item}, {2, 1},
                       {4, color}, {unlockWidth, unlock}});
    };
    AccountTemplateDataEquip equip;
    // Pins the edges of the tables: item 339 and unlock 389 pass while 340 and 390 fail. Of the
    // colours tried, 0, 2 and 13 pass while 1 and 14 fail.
    EXPECT_TRUE(AccountTemplateEquipFromCode(equipCode(339, 9, 13, 389, 9).c_str(), &equip, &error));
    EXPECT_EQ(equip.piece[0].unlock[0], 389u);
    EXPECT_TRUE(AccountTemplateEquipFromCode(equipCode(1, 9, 0, 1, 9).c_str(), &equip, &error));
    EXPECT_TRUE(AccountTemplateEquipFromCode(equipCode(1, 9, 2, 1, 9).c_str(), &equip, &error));
    EXPECT_FALSE(AccountTemplateEquipFromCode(equipCode(340, 9, 0, 1, 9).c_str(), &equip, &error));
    EXPECT_FALSE(AccountTemplateEquipFromCode(equipCode(0x7FFF, 15, 0, 1, 9).c_str(), &equip, &error));
    EXPECT_FALSE(AccountTemplateEquipFromCode(equipCode(1, 9, 1, 1, 9).c_str(), &equip, &error));
    EXPECT_FALSE(AccountTemplateEquipFromCode(equipCode(1, 9, 14, 1, 9).c_str(), &equip, &error));
    EXPECT_FALSE(AccountTemplateEquipFromCode(equipCode(1, 9, 0, 390, 9).c_str(), &equip, &error));
    // Earlier successful reads put one piece into this same object, so the zero shows that a
    // refused code clears it.
    EXPECT_EQ(equip.count, 0u);
    // The old form: a first nibble of 1 and no version.
    std::u16string old = encode({{4, 1}, {4, 9}, {4, 9}, {3, 0}});
    EXPECT_EQ(AccountTemplateCodeGetType(old.c_str()), ACCOUNT_TEMPLATE_TYPE_EQUIP);
    EXPECT_TRUE(AccountTemplateEquipFromCode(old.c_str(), &equip, &error));
    // An old skill code: a first nibble other than 1, 14 and 15, then the body.
    std::u16string oldSkill = encode({{4, 0}, {2, 0}, {4, 1}, {4, 0}, {4, 0}, {4, 0}, {4, 0}, {64, 0}});
    EXPECT_EQ(AccountTemplateCodeGetType(oldSkill.c_str()), ACCOUNT_TEMPLATE_TYPE_SKILL);
}

TEST_F(AccountTemplate, SecondaryProfessionIsTrimmedWhenUnused) {
    AccountTemplateDataSkill data = Skills(1, 2);
    data.skill[0] = 1;
    EXPECT_FALSE(AccountTemplateSkillUsesSecondary(data));
    AccountTemplateSkillTrimSecondary(&data);
    EXPECT_EQ(data.profSecondary, 0u);

    data = Skills(1, 2);
    data.skill[5] = 2;
    EXPECT_TRUE(AccountTemplateSkillUsesSecondary(data));
    // With the skill gone, only the attribute is left to keep the secondary profession. Its value
    // is still 0, so being listed is enough to count as use.
    data.skill[5] = 0;
    data.attribCount = 1;
    data.attrib[0] = 23;
    EXPECT_TRUE(AccountTemplateSkillUsesSecondary(data));
    AccountTemplateSkillTrimSecondary(&data);
    EXPECT_EQ(data.profSecondary, 2u);
}

TEST_F(AccountTemplate, WritingDataOutOfRangeAsserts) {
    AccountTemplateDataSkill data = Skills(11, 0);
    TArray<char16_t> code;
    // The death check runs the statement in a child process, so this test goes on with its own
    // data intact. The patterns match the text of the assertions, brackets escaped, and must
    // change along with them.
    EXPECT_DEATH(AccountTemplateSkillToCode(data, &code), "profession");
    data = Skills(1, 0);
    data.skill[2] = SKILLS;
    EXPECT_DEATH(AccountTemplateSkillToCode(data, &code), "data.skill\\[index\\] < SKILLS");
    data = Skills(1, 0);
    data.attribCount = 12;
    EXPECT_DEATH(AccountTemplateSkillToCode(data, &code), "data.attribCount < arrsize\\(data.attrib\\)");
}
