/*
 * Tests the template checks, the messages sent when a template is applied, the error texts and the
 * collecting of a build. The fixture sets up an outpost, a small skill table and two agents of
 * primary profession 1, and each test then changes only what it needs. Checks run as tables of
 * cases that compare the result with the out parameters. Apply tests first drain the queues of
 * sent messages, so that what they read afterwards comes from the call under test.
 */
#include "ui/game/templates/templatesapply.h"

#include <gtest/gtest.h>

#include "char/cli/charcliattrib.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliskill.h"
#include "const/constitempvp.h"
#include "const/constskill.h"
#include "const/programmer/constchar.h"
#include "ui/game/testsupport/gmtestvendor.h"

namespace {

// Stands for an agent other than the controlled one, for which the rules on secondaries and player
// flag 11 do not apply.
constexpr uint32_t HERO = 40;
// Skills of the test's table: a skill of profession 1 (attribute 2), one of
// profession 3 (attribute 9), a PvE skill and its PvP version.
constexpr uint32_t SKILL_P1 = 10, SKILL_P3 = 11, SKILL_PVE = 20, SKILL_PVP = 21;
constexpr uint32_t ATTRIB_P1 = 2, ATTRIB_P3 = 9;

// Adds skill, template and equipment builders to the vendor fixture.
class TemplatesApplyTest : public GmTestVendor {
protected:
    // The base set-up must run first, since the lines after it write into the client context and
    // the world it provides.
    void SetUp() override {
        GmTestVendor::SetUp();
        MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
        MissionCliContextGet()->playerFlags = 0;
        Skill(SKILL_P1, 1, ATTRIB_P1);
        Skill(SKILL_P3, 3, ATTRIB_P3);
        // The two versions are linked both ways and only the second has the variant flag, which
        // lets the collecting test expect 21 to be stored as 20.
        Skill(SKILL_PVE, 1, ATTRIB_P1).linkedSkill = SKILL_PVP;
        ConstSkill &pvp = Skill(SKILL_PVP, 1, ATTRIB_P1);
        pvp.linkedSkill = SKILL_PVE;
        pvp.flags |= SKILLFLAG_VARIANT;
        // Primary 1 and secondary 3, with both professions unlocked by the bits set next (0xA).
        CharCliProfessionSet(ME, 1, 3, 0);
        CharCliProfessionSetBits(ME, 1u << 1 | 1u << 3);
        CharCliProfessionSet(HERO, 1, 0, 0);
        // Drops whatever the set-up has sent, so tests see only their own messages.
        Sent();
    }
    // Returns a reference into the world's table, so callers can go on to set the link or the
    // flags.
    ConstSkill &Skill(uint32_t skill, uint8_t profession, uint8_t attribute) {
        ConstSkill &s = world->Skill(skill);
        s.profession = profession;
        s.attribute = attribute;
        return s;
    }
    // Slots not listed stay 0, as does the attribute count. The list must not be longer than the
    // template's skill array, as it is not checked.
    static AccountTemplateDataSkill SkillTemplate(uint32_t primary, uint32_t secondary,
                                                  std::initializer_list<uint32_t> skills) {
        AccountTemplateDataSkill data{};
        data.profPrimary = primary;
        data.profSecondary = secondary;
        uint32_t slot = 0;
        for (uint32_t s : skills)
            data.skill[slot++] = s;
        return data;
    }
    static void GiveFlag11(bool on) {
        // Changes just this one bit and keeps the player's other flags.
        uint32_t &flags = CharCliPlayerGrow(PLAYER)->data[CHAR_DATA_FLAGS];
        flags = on ? flags | CHAR_PLAYER_FLAG_11 : flags & ~CHAR_PLAYER_FLAG_11;
    }
    // A PvP piece of the built-in table whose profession is `profession`.
    static uint32_t PvpPiece(uint32_t profession) {
        // Starts at 1 because index 0 means "no piece" in a template entry. Entries with a fileId
        // of 0 are passed over.
        for (uint32_t i = 1; i < ITEM_PVP_ITEM_COUNT; ++i)
            if (ConstItemPvpGet(i).fileId && ConstItemPvpGet(i).profession == profession)
                return i;
        ADD_FAILURE() << "no PvP piece of profession " << profession;
        return 0;
    }
    // Unlocks of no particular profession.
    static uint32_t AnyUnlock(uint32_t nth) {
        // nth counts from 0 and goes down only on a match: AnyUnlock(1) passes over the first
        // fitting unlock and returns the second.
        for (uint32_t i = 1; i < ITEM_PVP_UNLOCK_COUNT; ++i)
            if (ConstItemPvpGetUnlock(i).profession == CHAR_PROFESSION_NONE && nth-- == 0)
                return i;
        ADD_FAILURE() << "too few unlocks of no profession";
        return 0;
    }
    // Fills the pieces from the front and counts them, so the entries are checked and applied in
    // the order written.
    static AccountTemplateDataEquip Equip(std::initializer_list<AccountTemplatePiece> pieces) {
        AccountTemplateDataEquip data{};
        for (const AccountTemplatePiece &p : pieces)
            data.piece[data.count++] = p;
        return data;
    }
    // An item worn in an equipment slot; a PvP item carries its piece index.
    void Wear(uint32_t item, uint32_t slot, uint32_t pvpIndex) {
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{item, 1000, 2, 0, 0, 0, 0, pvpIndex ? ITEM_FLAG_PVP : 0u, 1}));
        // The piece index goes into the low bits under 630. For a pvpIndex of 0 the code count
        // passed below is 0, so the item is a plain one without the PvP flag.
        const uint32_t code[] = {630u << 20 | pvpIndex};
        ASSERT_TRUE(ItemCliOnDetail(item, 0, 1, TextEncodeId(9001), code, pvpIndex ? 1 : 0));
        // Places the item in the equipment bag, where the inventory's slot lookup finds it.
        ServerItem(321, {INV, item, EQUIP_BAG, slot});
    }
};

// Runs the skill check over one case per rule, including the two in which a locked secondary does
// no harm.
TEST_F(TemplatesApplyTest, SkillCheckFlagsFollowPlaceProfessionAndSecondary) {
    struct Case {
        const char *what;
        uint32_t agent;
        uint32_t map;
        uint32_t playerFlags;
        uint32_t bits;  // the player's secondary-profession bits
        AccountTemplateDataSkill data;
        uint32_t flags;
    };
    // Bits 0xA unlock professions 1 and 3, bits 0x2 only 1. The observing case also has the wrong
    // primary, yet expects the place flag alone, because that check returns early.
    const Case cases[] = {
        {"fits", ME, MISSION_MAP_OUTPOST, 0, 0xA, SkillTemplate(1, 3, {SKILL_P1, SKILL_P3}), 0},
        {"explorable", ME, 1, 0, 0xA, SkillTemplate(1, 3, {SKILL_P3}), TEMPLATE_APPLY_ERROR_PLACE},
        {"observing", ME, MISSION_MAP_OUTPOST, PLAYER_FLAG_OBSERVER, 0xA, SkillTemplate(2, 0, {}),
         TEMPLATE_APPLY_ERROR_PLACE},
        {"profession 2 on a character of 1", ME, MISSION_MAP_OUTPOST, 0, 0xA, SkillTemplate(2, 0, {}),
         TEMPLATE_APPLY_ERROR_PROFESSION},
        {"secondary not unlocked", ME, MISSION_MAP_OUTPOST, 0, 0x2, SkillTemplate(1, 3, {SKILL_P3}),
         TEMPLATE_APPLY_ERROR_SECONDARY},
        {"secondary unused", ME, MISSION_MAP_OUTPOST, 0, 0x2, SkillTemplate(1, 3, {SKILL_P1}), 0},
        {"a hero takes any secondary", HERO, MISSION_MAP_OUTPOST, 0, 0x2, SkillTemplate(1, 3, {SKILL_P3}), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Map, player flags and bits outlive a case, so each one sets all three again.
        MissionCliContextGet()->map = c.map;
        MissionCliContextGet()->playerFlags = c.playerFlags;
        CharCliProfessionSetBits(ME, c.bits);
        // A value the check could not produce, which shows that the flags are written even when
        // they end up 0.
        uint32_t flags = 0xDEAD;
        EXPECT_EQ(TemplatesSkillsCanApply(c.agent, c.data, &flags), c.flags == 0);
        EXPECT_EQ(flags, c.flags);
    }
}

TEST_F(TemplatesApplyTest, ProfessionMismatchNamesBothProfessionsAndTheCharacter) {
    // The character becomes profession 2 while the template asks for 1, so that swapped names in
    // the text would show.
    CharCliProfessionSet(ME, 2, 0, 0);
    const AccountTemplateDataSkill data = SkillTemplate(1, 0, {});
    uint32_t flags = 0;
    EXPECT_FALSE(TemplatesSkillsCanApply(ME, data, &flags));
    EXPECT_EQ(flags, 0x10u);
    TArray<char16_t> one, two, name;
    TextEncodeIdTo(&one, ConstCharGetProfessionNameId(1));
    TextEncodeIdTo(&two, ConstCharGetProfessionNameId(2));
    TextEncodeIdTo(&name, 0);
    // Kept as a string copy, so the comparison does not rely on the text buffer after further
    // encoding calls. The template's profession comes first, then the character's.
    const std::u16string expected = TextEncode(TEMPLATES_TEXT_ERROR_PROFESSION, TEXT_PARAM_CODED1, one.Ptr(),
                                               TEXT_PARAM_CODED1 + 1, two.Ptr(), TEXT_PARAM_CODED3,
                                               CharCliAgentGetName(ME), TEXT_PARAM_NONE);
    const char16_t *text = TemplatesGetApplyErrorText(ME, flags, 1, 0);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::u16string(text), expected);
    // Secondary: only for the player; a place failure has no text.
    EXPECT_EQ(std::u16string(TemplatesGetApplyErrorText(ME, TEMPLATE_APPLY_ERROR_SECONDARY, 1, 3)),
              std::u16string(TextEncode(TEMPLATES_TEXT_ERROR_SECONDARY, TEXT_PARAM_CODED1,
                                        TextEncodeId(ConstCharGetProfessionNameId(3)), TEXT_PARAM_NONE)));
    // Null for the hero with the same flag, as only the controlled character can lack an unlocked
    // secondary.
    EXPECT_EQ(TemplatesGetApplyErrorText(HERO, TEMPLATE_APPLY_ERROR_SECONDARY, 1, 3), nullptr);
    EXPECT_EQ(TemplatesGetApplyErrorText(ME, TEMPLATE_APPLY_ERROR_PLACE, 1, 0), nullptr);
    // The literal text numbers pin the mapping from type to text, which the constants alone would
    // not do.
    EXPECT_EQ(std::u16string(TemplatesGetTypeText(0, 0)), std::u16string(TextEncodeId(54246)));
    EXPECT_EQ(std::u16string(TemplatesGetTypeText(0, 1)), std::u16string(TextEncodeId(54245)));
    EXPECT_EQ(TemplatesGetTypeText(1, 0), nullptr);
}

// Covers the armour filter, the profession that is answered and the flag 11 rule.
TEST_F(TemplatesApplyTest, EquipmentCheckLooksAtArmourOnlyAndNeedsFlag11ForThePlayer) {
    const uint32_t mine = PvpPiece(1), theirs = PvpPiece(2), any = PvpPiece(CHAR_PROFESSION_NONE);
    struct Case {
        const char *what;
        uint32_t agent;
        bool flag11;
        AccountTemplateDataEquip data;
        bool ok;
        uint32_t flags;
        uint32_t profession;
    };
    // Slots 0 and 1 are not armour, so a foreign weapon leaves the profession at 11. In the
    // two-piece mismatch case slot 4 sets the error and slot 5 then replaces profession 2 by 1,
    // without clearing the error.
    const Case cases[] = {
        {"weapons only", ME, true, Equip({{0, theirs, 0, {}, 0}, {1, theirs, 0, {}, 0}}), true, 0, 11},
        {"own armour", ME, true, Equip({{2, mine, 0, {}, 0}, {3, any, 0, {}, 0}}), true, 0, 1},
        {"other armour", ME, true, Equip({{4, theirs, 0, {}, 0}}), false, TEMPLATE_APPLY_ERROR_PROFESSION, 2},
        {"the last armour profession is kept", ME, true, Equip({{4, theirs, 0, {}, 0}, {5, mine, 0, {}, 0}}), false,
         TEMPLATE_APPLY_ERROR_PROFESSION, 1},
        {"player without flag 11", ME, false, Equip({{4, theirs, 0, {}, 0}}), false, 0, 0xBEEF},
        {"heroes always may", HERO, false, Equip({{2, mine, 0, {}, 0}}), true, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GiveFlag11(c.flag11);
        // Both values survive only if nothing writes them. The case without flag 11 expects 0 for
        // the flags but still 0xBEEF for the profession.
        uint32_t flags = 0xDEAD, profession = 0xBEEF;
        EXPECT_EQ(TemplatesEquipmentCanApply(c.agent, c.data, &flags, &profession), c.ok);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(profession, c.profession);
    }
    GiveFlag11(true);
    MissionCliContextGet()->map = 1;
    uint32_t flags = 0;
    // Even a template without pieces is refused outside an outpost.
    EXPECT_FALSE(TemplatesEquipmentCanApply(ME, Equip({}), &flags));
    EXPECT_EQ(flags, TEMPLATE_APPLY_ERROR_PLACE);
}

// Follows a full template to the messages that go out, then checks that a refused one sends none.
TEST_F(TemplatesApplyTest, ApplyingASkillTemplateSendsSecondaryAttributesAndBar) {
    // Applying needs attribute state; without it the template would be refused.
    CharCliAttribCreate(ME, 100, 100);
    // Using a skill of profession 3 makes the template need its secondary, which is why message 72
    // is expected below.
    AccountTemplateDataSkill data = SkillTemplate(1, 3, {SKILL_P1, SKILL_P3, 0, 0, 0, 0, 0, SKILL_PVE});
    data.attribCount = 2;
    data.attrib[0] = ATTRIB_P1;
    data.attribValue[0] = 12;
    data.attrib[1] = ATTRIB_P3;
    data.attribValue[1] = 9;
    const uint32_t bar[8] = {};
    CharCliSkillbarSetBar(ME, 8, bar, 0, nullptr, 1);
    Sent();
    // Skill bar messages arrive in the world's own queue, apart from those read by Sent, so both
    // must be emptied.
    world->TakeSent();
    TemplatesSkillsApply(ME, data);
    const std::vector<Words> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    // The secondary goes out ahead of the attributes.
    EXPECT_EQ(sent[0], (Words{72, ME, 3}));
    // 17 carries two blocks of 16 words: the ids, then the points.
    ASSERT_EQ(sent[1].size(), 3u + 16 + 1 + 16);
    // The message has 3 + 16 + 1 + 16 = 36 words. Words 0 to 2 hold 17, the agent and the count,
    // and the ids start at word 3.
    EXPECT_EQ(Words(sent[1].begin(), sent[1].begin() + 5), (Words{17, ME, 2, ATTRIB_P1, ATTRIB_P3}));
    // Word 19, just after the 16 id words, repeats the count; the points 12 and 9 follow it.
    EXPECT_EQ(Words(sent[1].begin() + 19, sent[1].begin() + 22), (Words{2, 12, 9}));
    const std::vector<CharTestWords> bar2 = world->TakeSent();
    ASSERT_EQ(bar2.size(), 1u);
    // All eight slots are sent, with empty ones as 0, so each skill keeps its position.
    EXPECT_EQ(bar2[0], (CharTestWords{100, ME, 8, SKILL_P1, SKILL_P3, 0, 0, 0, 0, 0, SKILL_PVE}));

    // A template that does not fit is refused with a log line and sends nothing.
    Log();
    // Template profession 2 against the character's 1 fails the check, before the secondary,
    // attributes or bar are touched.
    TemplatesSkillsApply(ME, SkillTemplate(2, 0, {}));
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(world->TakeSent().empty());
    EXPECT_FALSE(Log().empty());
}

// One template covers the four outcomes of an entry: kept, renewed, skipped and newly created.
TEST_F(TemplatesApplyTest, ApplyingEquipmentKeepsOwnItemsAndRenewsWornPvpPieces) {
    GiveFlag11(true);
    Inventory();
    const uint32_t mine = PvpPiece(1), other = PvpPiece(1) + 0;
    Wear(500, 2, 0);       // the player's own chest piece
    Wear(501, 3, mine);    // a PvP piece
    Sent();
    // Unlocks of no profession are chosen so that the entries with upgrades only cannot fail the
    // profession check.
    const uint32_t u0 = AnyUnlock(0), u1 = AnyUnlock(1), u2 = AnyUnlock(2);
    const AccountTemplateDataEquip data = Equip({
        {2, other, 0, {}, 5},     // slot holds a non-PvP item: left alone
        {3, 0, 2, {u0, u1}, 6},   // upgrades only: renewed on the worn PvP piece
        {4, 0, 1, {u2}, 0},       // upgrades only on an empty slot: nothing
        {5, mine, 1, {u0}, 3},    // a new piece
    });
    uint32_t flags = 0;
    EXPECT_TRUE(TemplatesEquipmentCanApply(ME, data, &flags)) << flags;
    EXPECT_EQ(TemplatesEquipmentApply(ME, data), INV) << ::testing::PrintToString(Log());
    std::vector<Words> sent = Sent();
    // Four entries give two messages: slot 2 holds the player's own item and slot 4 is empty,
    // which leaves slots 3 and 5.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][0], 141u);
    EXPECT_EQ(sent[0][1], INV);
    // The entry for slot 3 named no piece, so this index was read from the item worn there. The
    // next word is its number of upgrades, 2.
    EXPECT_EQ(sent[0][2], mine);
    EXPECT_EQ(sent[0][3], 2u);
    EXPECT_EQ(sent[1][2], mine);
    EXPECT_EQ(sent[1][3], 1u);
    // Without player flag 11 nothing is applied.
    GiveFlag11(false);
    // The same template now answers 0, as the refusal comes before the inventory is looked up.
    EXPECT_EQ(TemplatesEquipmentApply(ME, data), 0u);
    EXPECT_TRUE(Sent().empty());
}

// Collects a build twice, first without and then with something that uses secondary profession 3.
TEST_F(TemplatesApplyTest, CollectingStoresPveSkillsAndDropsAnUnusedSecondary) {
    CharCliAttribCreate(ME, 0, 200);
    const uint32_t ids[3] = {ATTRIB_P1, ATTRIB_P3, 30};
    // The middle attribute has no points and is skipped, so attribute 30 moves up to the second
    // place and the count is 2.
    const uint32_t bases[3] = {10, 0, 4};
    CharCliAttribSetList(ME, 3, ids, bases, bases);
    // The bar holds a PvP version, which is stored as its PvE skill 20, then 3068, which is stored
    // as 411, and an ordinary skill that stays unchanged.
    const uint32_t bar[8] = {SKILL_PVP, 3068, SKILL_P1, 0, 0, 0, 0, 0};
    CharCliSkillbarSetBar(ME, 8, bar, 0, nullptr, 1);
    AccountTemplateDataSkill data{};
    TemplatesSkillsCollect(ME, &data);
    EXPECT_EQ(data.profPrimary, 1u);
    EXPECT_EQ(data.profSecondary, 0u);  // profession 3 has no points and no skills here
    ASSERT_EQ(data.attribCount, 2u);
    EXPECT_EQ(data.attrib[0], ATTRIB_P1);
    EXPECT_EQ(data.attribValue[0], 10u);
    EXPECT_EQ(data.attrib[1], 30u);
    EXPECT_EQ(data.skill[0], SKILL_PVE);
    EXPECT_EQ(data.skill[1], 411u);
    EXPECT_EQ(data.skill[2], SKILL_P1);
    // With a skill of the secondary on the bar the secondary stays.
    const uint32_t bar2[8] = {SKILL_P3};
    CharCliSkillbarSetBar(ME, 8, bar2, 0, nullptr, 1);
    // Reuses the filled data, which works because collecting clears it first. Attribute 9 still
    // has no points, so the skill alone keeps the secondary.
    TemplatesSkillsCollect(ME, &data);
    EXPECT_EQ(data.profSecondary, 3u);
}

}  // namespace
