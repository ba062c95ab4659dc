/*
 * Checks the time texts together with the key, account, guild, observer and view tables. Coded
 * strings are rendered by ConstTestDescribeCoded and compared as text such as "id(key:value,...)",
 * so both the chosen pattern and its parameters are visible. Table lookups are probed at known
 * entries and around their limits, where some functions return a fallback and others end the
 * process with an assertion. The cases share no state and can run in any order.
 */
#include "const/programmer/consttime.h"

#include <gtest/gtest.h>

#include <string>

#include "base/os/osdialog.h"
#include "base/os/osinput.h"
#include "base/os/ostime.h"
#include "const/programmer/constaccount.h"
#include "const/programmer/constkey.h"
#include "const/constview.h"
#include "const/testsupport/consttextdescribe.h"

namespace {
// Seconds and the remaining fields stay zero, so the result falls on an exact minute.
uint64_t FileTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute) {
    OsTimeDesc d{};
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.minute = minute;
    return OsFileTimeFromDate(d);
}

std::string Describe(const CodedString *s) {
    return ConstTestDescribeCoded(s);
}

// The parameter list of a described segment, "(...)" and all.
std::string Params(const CodedString *s) {
    // Dropping the pattern id lets a case check parameters alone. A string without parameters
    // gives an empty text, which the command-name table below relies on.
    std::string d = Describe(s);
    size_t open = d.find('(');
    return open == std::string::npos ? "" : d.substr(open);
}
}  // namespace

TEST(ConstTime, ClockFlags) {
    // Five past midnight exercises the hour 0: it must show as 12 on the 12-hour clock, 0 on the
    // 24-hour clock and 00 with two digits. The universal flag keeps the machine's time zone out
    // of the result.
    uint64_t t = FileTime(2024, 3, 9, 0, 5);
    EXPECT_EQ(Describe(ConstTimeFormatClock(t, CONST_TIME_UNIVERSAL)), "100275(7:'12',8:'05',12:[1632])");
    EXPECT_EQ(Params(ConstTimeFormatClock(t, CONST_TIME_UNIVERSAL | CONST_TIME_24HOUR)), "(7:'0',8:'05',12:[1632])");
    EXPECT_EQ(Params(ConstTimeFormatClock(t, CONST_TIME_UNIVERSAL | CONST_TIME_24HOUR | CONST_TIME_2DIGIT_HOUR)),
              "(7:'00',8:'05',12:[1632])");
    // An evening hour shows the reduction, 19 to 7, while the half must still be 1633, the PM
    // text.
    uint64_t evening = FileTime(2024, 3, 9, 19, 40);
    EXPECT_EQ(Describe(ConstTimeFormatClock(evening, CONST_TIME_UNIVERSAL | CONST_TIME_AMPM)),
              "1634(7:'7',8:'40',12:[1633])");
    // Death tests take a regular expression, so the bars of the assertion's text are escaped.
    EXPECT_DEATH(ConstTimeFormatClock(t, CONST_TIME_24HOUR | CONST_TIME_AMPM), "!showAmPm \\|\\| !use24");
}

TEST(ConstTime, DurationsAndElapsedTimes) {
    EXPECT_EQ(Params(ConstTimeFormatDuration(65)), "(7:'01',8:'05')");
    // 3 * 3600 + 62 seconds is 3 hours, 1 minute and 2 seconds, enough to move to the pattern with
    // hours.
    EXPECT_EQ(Describe(ConstTimeFormatDuration(3 * 3600 + 62)).substr(0, 5), "31895");
    EXPECT_EQ(Params(ConstTimeFormatDuration(3 * 3600 + 62)), "(7:'03',8:'01',9:'02')");
    EXPECT_EQ(Describe(ConstTimeFormatHoursMinutes(2 * 3600 + 7 * 60)), "59835(1:2,10:[1638],2:7,11:[1637])");
    SimpleElapsedDesc desc{TIME_UNIT_DAYS, 3};
    // The comparison stops before the unit's own id, so replacing the placeholder unit names does
    // not break it.
    EXPECT_EQ(Describe(ConstTimeFormatElapsedDesc(desc)).substr(0, 11), "1635(1:3,10");
    // 604800 seconds are one week, so two of them must be described in weeks and not as 14 days.
    EXPECT_EQ(Describe(ConstTimeFormatElapsed(2 * 604800)), Describe(ConstTimeFormatElapsedDesc({TIME_UNIT_WEEKS, 2})));
    // Seven is the first unit past the table, whose units run from 0 to 6.
    EXPECT_DEATH(ConstTimeFormatElapsedDesc({7, 1}), "simpleElapsedDesc.timeUnit < arrsize\\(s_unitStrs\\)");
    EXPECT_DEATH(ConstTimeGetMonthName(13, false), "month < arrsize\\(s_monthStr\\)");
    // Month 0 would otherwise read the filler entry of the name table.
    EXPECT_DEATH(ConstTimeGetMonthName(0, false), "month");
    EXPECT_NE(Describe(ConstTimeGetMonthName(1, false)), Describe(ConstTimeGetMonthName(1, true)));
}

TEST(ConstTime, Dates) {
    // Noon keeps the local date equal to the universal one in every time zone but the farthest.
    uint64_t t = FileTime(2024, 3, 9, 12, 0);
    // The weekday and month ids are left out of the checks; the day of the month, the year and the
    // keys around them are enough to prove the order of the parameters.
    std::string d = Describe(ConstTimeFormatDate(t));
    EXPECT_EQ(d.substr(0, 5), "1631(");
    EXPECT_NE(d.find(",1:9,11:["), std::string::npos) << d;
    EXPECT_NE(d.find(",2:2024)"), std::string::npos) << d;
    EXPECT_EQ(Describe(ConstTimeFormatDateNumeric(t, 1)), "1630(1:9,2:3,3:2024)");
    EXPECT_EQ(Describe(ConstTimeFormatDateNumeric(t, 0)), "61774(1:9,2:3,3:2024)");
    // The largest file time still converts.
    EXPECT_EQ(Describe(ConstTimeFormatDate(~0ull)).substr(0, 5), "1631(");
}

TEST(ConstKey, CommandNamesCarryTheirNumbers) {
    // The expected parameters show where a family of commands starts counting: 171 carries 8 and
    // 166 carries 3, so both count from 164. Two numbers mean a family inside another, and an
    // empty text means a name without a number.
    struct Case {
        uint32_t command;
        const char *params;
    } cases[] = {
        {128, ""},       {129, "(1:1)"},      {132, "(1:4)"},      {150, "(1:1)"}, {166, "(1:3)"},
        {171, "(1:8)"},  {181, "(1:2)"},      {198, "(1:9)"},      {201, "(1:12)"}, {229, "(1:1,2:1)"},
        {240, "(1:4,2:2)"}, {252, "(1:8,2:3)"}, {262, "(1:1,2:4)"}, {293, "(1:8,2:7)"}, {294, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Params(ConstKeyGetCommandName(c.command)), c.params) << c.command;
    // 127 is refused and 128 accepted above, which pins the first command; CONST_KEY_TERM itself
    // is already outside.
    EXPECT_DEATH(ConstKeyGetCommandName(127), "key >= CONST_KEY_FIRST");
    EXPECT_DEATH(ConstKeyGetCommandName(CONST_KEY_TERM), "key < CONST_KEY_TERM");
}

TEST(ConstKey, KeyNames) {
    // Keys without a printable character are named from the table, numbered ones with their number.
    EXPECT_EQ(Params(ConstKeyGetName(97)), "(1:2)");  // a pad digit: never its character
    EXPECT_EQ(Params(ConstKeyGetName(OS_KEY_F4)), "(1:4)");
    EXPECT_EQ(Params(ConstKeyGetName(OS_KEY_A)), "(7:'A')");
    // A number in the command range gets the command's own name from the key lookup too.
    EXPECT_EQ(Describe(ConstKeyGetName(166)), Describe(ConstKeyGetCommandName(166)));
    EXPECT_EQ(Describe(ConstKeyGetName(120)), "100298");
    EXPECT_EQ(Describe(ConstKeyGetName(400)), "100298");
    // The table maps a key to a command, and an unbound key maps to its own number, as key 5 does.
    // Key 56, the eighth from 49, gets 171, the command whose name carries 8.
    const uint32_t *keys = ConstKeyGetDefaultBindings();
    EXPECT_EQ(keys[0], 137u);
    EXPECT_EQ(keys[5], 5u);  // unbound
    EXPECT_EQ(keys[44], 116u);
    EXPECT_EQ(keys[47], 116u);
    EXPECT_EQ(keys[56], 171u);  // the skill actions run along keys 49-56
    EXPECT_EQ(keys[115], 187u);
    EXPECT_EQ(keys[116], 116u);
}

TEST(ConstAccount, FeaturesPromotionsAndGuild) {
    EXPECT_EQ(ConstAccountGetFeatureNameId(1), 2073u);
    EXPECT_EQ(ConstAccountGetFeatureNameId(44), 2074u);
    EXPECT_EQ(ConstAccountGetFeatureNameId(45), 2075u);
    EXPECT_EQ(ConstAccountGetFeatureNameId(36), 78987u);
    // Features without a name of their own fall back to 100298, the same text the key lookup gives
    // for unnamed keys.
    EXPECT_EQ(ConstAccountGetFeatureNameId(6), 100298u);
    EXPECT_DEATH(ConstAccountGetFeatureNameId(132), "accountFeature < ACCOUNT_FEATURES");
    EXPECT_EQ(ConstAccountGetPromotionTitleId(3, 79), 82764u);
    EXPECT_EQ(ConstAccountGetPromotionTextId(3, 81), 88083u);
    EXPECT_EQ(ConstAccountGetPromotionTextId(3, 82), 88082u);
    EXPECT_EQ(ConstAccountGetPromotionKindTextId(78), 82404u);
    EXPECT_EQ(ConstAccountGetPromotionKindTextId(97), 82405u);
    EXPECT_EQ(ConstAccountGetPromotionKindTextId(98), 81955u);
    EXPECT_EQ(ConstAccountGetPromotionKindTextIdB(78), 82799u);
    EXPECT_EQ(ConstAccountGetPromotionKindTextIdC(80), 81954u);
    EXPECT_EQ(ConstAccountGetPromotionKindFileId(81), 359267u);
    // Zero means that the promotion kind has no file.
    EXPECT_EQ(ConstAccountGetPromotionKindFileId(83), 0u);
    EXPECT_DEATH(ConstAccountGetPromotionFileId(10), "promotion < ACCOUNT_PROMOTIONS");
    EXPECT_EQ(ConstObserveGetMatchTypeNameId(0), 100298u);
    EXPECT_NE(ConstObserveGetMatchTypeNameId(102), 100298u);
    EXPECT_EQ(ConstObserveGetMatchTypeNameId(103), 100298u);
    // The first value selects the pattern and the other two become its numbers.
    EXPECT_EQ(Describe(ConstObserveFormatMatch({2, 5, 3})), "73500(1:5,2:3)");
    EXPECT_EQ(Describe(ConstObserveFormatMatch({9, 0, 0})), "73496(1:0,2:0)");
    // The second cost starts at 9 so that the expected 0 proves the function wrote it.
    uint32_t cost, second = 9;
    ConstGuildGetServiceCost(2, &cost, &second);
    EXPECT_EQ(cost, 100000u);
    EXPECT_EQ(second, 0u);
    EXPECT_DEATH(ConstGuildGetServiceCost(15, &cost, &second), "service < GUILD_SERVICES");
    // Comparing addresses shows that an emblem out of range yields entry 0 itself, not an equal
    // copy.
    EXPECT_EQ(&ConstGuildGetEmblem(500), &ConstGuildGetEmblem(0));
    EXPECT_EQ(ConstGuildGetTabardShape(32), ConstGuildGetTabardShape(0));
    EXPECT_EQ(ConstGuildGetEmblemCount(), 174u);
    EXPECT_EQ(ConstGuildGetValidEmblemCount(), 172u);
}

TEST(ConstView, ManifestsLicencesAndCountries) {
    const uint32_t sizes[3] = {4711, 3659, 109};
    for (uint32_t m = 0; m < 3; ++m) {
        // Starting from 0 makes a count left unwritten fail the comparison.
        uint32_t count = 0;
        EXPECT_NE(ConstManifestGet(m, &count), nullptr);
        EXPECT_EQ(count, sizes[m]);
    }
    uint32_t count;
    EXPECT_DEATH(ConstManifestGet(3, &count), "No valid case for switch variable 'manifest'");
    EXPECT_EQ(ConstManifestGetExtraFileId(), 381201u);
    // Indexed by territory; the loop also checks that each record names the territory it was asked
    // for.
    const uint32_t versions[7] = {17, 1, 23, 10, 0, 0, 0};
    for (uint32_t t = 0; t < 7; ++t) {
        EXPECT_EQ(ConstEulaGet(t).territory, t);
        EXPECT_EQ(ConstEulaGet(t).version, versions[t]);
    }
    EXPECT_EQ(ConstEulaGet(0).fileIds[2], 151419u);
    EXPECT_EQ(ConstEulaGet(2).fileIds[10], 331960u);
    // 195 still has a code and 196 gives null, so a missing country is reported by null and not by
    // an assertion, unlike the effects and auras below.
    EXPECT_NE(ConstCountryGetCode(195), nullptr);
    EXPECT_EQ(ConstCountryGetCode(196), nullptr);
    EXPECT_EQ(ConstCountryGetName(196), nullptr);
    EXPECT_EQ(ConstStateGetCode(61), nullptr);
    EXPECT_NE(ConstStateGetName(60), nullptr);
    EXPECT_DEATH(ConstEffectGet(CONST_EFFECTS), "index < arrsize\\(s_effect\\)");
    EXPECT_DEATH(ConstAuraGet(CONST_AURAS), "index < arrsize\\(s_aura\\)");
}
