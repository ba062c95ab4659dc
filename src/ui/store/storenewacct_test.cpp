/*
 * Tests the two account pages at two levels. The first group calls the rule functions directly
 * with tables of inputs. The fixture group then builds a real page under a fixed date, changes its
 * child controls and sends the notices a player's input would cause. Results are read back three
 * ways: the requirement bits through message 90, the completeness from the recorded notifications,
 * and the stored values through message 70 into a zeroed record. The last tests measure the
 * laid-out rectangles, so they call Update() before reading any.
 */
#include "ui/store/storenewacct.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/os/ostime.h"
#include "base/rtl/rtltime.h"
#include "const/constview.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlsmall.h"
#include "ui/account/testsupport/actdlgtest.h"
#include "ui/store/storereq.h"

namespace {

uint64_t Day(uint32_t y, uint32_t m, uint32_t d) {
    const OsTimeDesc desc{y, m, d, 0, 12, 0, 0};
    return OsTimeFromDesc(&desc);
}

std::u16string Str(const char16_t *s) {
    return s;
}

// The cases surround the birthday. Born 2013-12-16 gives 2026 - 2013 = 13, while one day later
// gives 12 because the birthday is still to come. 2013-11-30 gives 13 although day 30 is greater
// than 16, so days may be compared only when the months are equal. A birth date in the future must
// give 0; the result is unsigned, and a plain subtraction would wrap to a huge age.
TEST(StoreNewAccountRulesTest, AgeCountsAFullYearOnlyFromTheBirthday) {
    struct Case {
        uint32_t y, m, d;
        uint32_t age;
    };
    // Today is 2026-12-16.
    for (const Case &c : {Case{2013, 12, 16, 13}, Case{2013, 12, 17, 12}, Case{2013, 11, 30, 13},
                          Case{2014, 1, 1, 12}, Case{1900, 1, 1, 126}, Case{2026, 12, 16, 0}, Case{2030, 1, 1, 0}})
        EXPECT_EQ(StoreNewAccountAge(2026, 12, 16, c.y, c.m, c.d), c.age) << c.y << "-" << c.m << "-" << c.d;
}

// Spaces, brackets, hyphen, plus, both slashes and x in either case survive, while dots and other
// punctuation go. The digit count covers only 0-9: "+44/12\X3" keeps all its characters but counts
// 4, 4, 1, 2, 3, which is 5.
TEST(StoreNewAccountRulesTest, TheTelephoneKeepsOnlyItsCharacters) {
    struct Case {
        const char16_t *typed;
        const char16_t *kept;
        uint32_t digits;
        bool changed;
    };
    const Case cases[] = {
        {u"(012) 345-6 x7", u"(012) 345-6 x7", 8, false},
        {u"012.345.678.9", u"0123456789", 10, true},
        {u"01#?!23;;45", u"012345", 6, true},
        {u"+44/12\\X3", u"+44/12\\X3", 5, false},
        {u"", u"", 0, false},
    };
    for (const Case &c : cases) {
        char16_t text[32];
        // The extra character copies the terminator. The filter edits its argument in place, so it
        // needs this writable copy and not the literal.
        std::copy_n(c.typed, std::char_traits<char16_t>::length(c.typed) + 1, text);
        // Starts at a value none of the cases expects, so the empty text passes only if the filter
        // really writes 0.
        uint32_t digits = 99;
        EXPECT_EQ(StoreNewFilterPhone(text, &digits), c.changed) << CtlTestNarrow(c.typed);
        EXPECT_EQ(Str(text), Str(c.kept));
        EXPECT_EQ(digits, c.digits) << CtlTestNarrow(c.typed);
    }
}

// Each refused value breaks one condition. "1abcd" has the same five characters' length as the
// accepted "a1234" but begins with a digit, and "abcd" is one character short. For passwords,
// "abcdefgh" has only letters, "1abcdefg" begins with the digit, and "abcdef1" has seven
// characters where eight pass. "a-cdefgh" passes without a digit, so a hyphen is enough to satisfy
// the non-letter condition.
TEST(StoreNewAccountRulesTest, LoginNamesAndPasswords) {
    EXPECT_TRUE(StoreNewLoginNameOk(u"a1234"));
    EXPECT_FALSE(StoreNewLoginNameOk(u"1abcd"));
    EXPECT_FALSE(StoreNewLoginNameOk(u"abcd"));
    struct Case {
        const char16_t *password, *repeated;
        bool ok;
    };
    const Case cases[] = {
        {u"abcdefg1", u"abcdefg1", true},
        // The repetition is compared exactly: case matters.
        {u"abcdefg1", u"ABCDEFG1", false},
        {u"abcdefgh", u"abcdefgh", false},
        {u"1abcdefg", u"1abcdefg", false},
        {u"abcdef1", u"abcdef1", false},
        {u"abcdefg1", u"abcdefg2", false},
        {u"a-cdefgh", u"a-cdefgh", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StoreNewPasswordOk(c.password, c.repeated), c.ok)
            << CtlTestNarrow(c.password) << " / " << CtlTestNarrow(c.repeated);
}

TEST(StoreNewAccountRulesTest, CountriesSortTheFirstCodesFirstThenByName) {
    struct Item {
        const char16_t *name;
        const char *code;
    };
    // The mixed capitals are deliberate input: compared by raw character values, "aruba" would
    // land after "Belgium", since lower-case letters follow all capitals. Ignoring case it comes
    // before "Austria", because r precedes u.
    std::vector<Item> items = {{u"germany", "DE"}, {u"Austria", "AT"}, {u"United States", "US"},
                               {u"Choose", "__"},  {u"spain", "ES"},   {u"Canada", "CA"},
                               {u"Belgium", "BE"}, {u"Italy", "IT"},   {u"France", "FR"},
                               {u"United Kingdom", "GB"}, {u"aruba", "AW"}};
    // StoreCountryOrder answers "A belongs after B", whereas the sort wants "a goes before b".
    // Passing b first turns one into the other. Negating the result instead would make equal items
    // each precede the other, which breaks the strict ordering std::stable_sort requires.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return StoreCountryOrder(b.name, StoreCountryPackA(b.code), a.name, StoreCountryPackA(a.code)) != 0;
    });
    std::vector<std::string> codes;
    for (const Item &i : items)
        codes.push_back(i.code);
    EXPECT_EQ(codes, (std::vector<std::string>{"__", "CA", "FR", "DE", "IT", "ES", "GB", "US", "AW", "AT", "BE"}));
}

class StoreNewAccountTest : public ActDlgTest {
protected:
    void SetUp() override {
        ActDlgTest::SetUp();
        // Fixes today for the pages. The thirteen-year rule and the last entry of the year list
        // both depend on it, so the expected values below would otherwise drift with the real
        // clock.
        TimeSetContext(Day(2026, 12, 16), 1);
    }
    uint32_t Flags(FrameId page) const {
        // Stays 0 if the page does not answer the message, which reads as no requirement met.
        uint32_t flags = 0;
        FrameSendMsg(page, STORE_NEW_MSG_GET_FLAGS, nullptr, &flags);
        return flags;
    }
    // What the player does: the control changes and tells the page.
    static void Type(FrameId page, int32_t code, const char16_t *text) {
        const FrameId edit = FrameGetChild(page, code);
        CtlEditSetText(edit, text);
        // Sent by hand once the text is in place, so a page that reads the field on this notice
        // finds the new text. The page may rewrite the field in response, as it does with the
        // telephone, so read it back with Edit() instead of assuming the typed text.
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_TEXT, 0, 0);
    }
    // INDEX is a position in the list, not item data. The message carries it as the pointer value
    // itself, so nothing is dereferenced and index 0 travels as a null pointer.
    static void Choose(FrameId page, int32_t code, int32_t index) {
        const FrameId list = FrameGetChild(page, code);
        FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, reinterpret_cast<const void *>(intptr_t(index)), nullptr);
        FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTED, index, 0);
    }
    // Finds the position of the first item with this data, or -1 if there is none. Tests look
    // countries up this way because the list is sorted, so a country's position depends on the
    // names around it.
    static int32_t IndexOfData(FrameId page, int32_t code, uint32_t data) {
        const FrameId list = FrameGetChild(page, code);
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            if (CtlDropListGetItemData(list, i) == data)
                return int32_t(i);
        return -1;
    }
    static std::u16string Edit(FrameId page, int32_t code) {
        // Longer than the largest field limit, 255 characters plus terminator, so the read itself
        // does not cut a text short and hide a wrong limit.
        char16_t text[300];
        CtlEditGetText(FrameGetChild(page, code), text, 300);
        return text;
    }
    // The completeness the page last reported.
    intptr_t Reported() const {
        for (auto it = notices.rbegin(); it != notices.rend(); ++it)
            if (it->code == 6)
                return it->param1;
        return -1;
    }
};

TEST_F(StoreNewAccountTest, AHolderMustBeThirteenToday) {
    const FrameId page = Make(StoreNewAccountPageProc, 0, {0, 0, 600, 560}, 0, 9);
    // A new page reports itself incomplete without waiting for input; silence would give -1 here.
    EXPECT_EQ(Reported(), 0);
    struct Case {
        uint32_t y, m, d;
        bool ok;
    };
    for (const Case &c : {Case{2013, 12, 16, true}, Case{2013, 12, 17, false}, Case{1900, 1, 1, true},
                          Case{2013, 11, 17, true}}) {
        // Converts the date to list positions: months and days start at 1 and years at 1900, so
        // 2013-12-16 becomes 11, 15 and 113. The bit is read only after all three choices, since
        // the combinations in between mix two cases.
        Choose(page, STORE_NEW_MONTH, int32_t(c.m - 1));
        Choose(page, STORE_NEW_DAY, int32_t(c.d - 1));
        Choose(page, STORE_NEW_YEAR, int32_t(c.y - 1900));
        EXPECT_EQ((Flags(page) & STORE_NEW_BIRTH) != 0, c.ok) << c.y << "-" << c.m << "-" << c.d;
    }
    // The year list ends 13 years before today.
    EXPECT_EQ(CtlDropListGetCount(FrameGetChild(page, STORE_NEW_YEAR)), 2013u - 1900u + 1u);
}

TEST_F(StoreNewAccountTest, TheTelephoneFieldDropsWhatANumberMayNotHold) {
    const FrameId page = Make(StoreNewAccountPageProc, 0, {0, 0, 600, 560}, 0, 9);
    Type(page, STORE_NEW_PHONE_EDIT, u"(012) 345-6 x7");
    EXPECT_EQ(Edit(page, STORE_NEW_PHONE_EDIT), u"(012) 345-6 x7");
    // The text is kept unchanged, yet its 8 digits are too few. The 10 digits of the next number
    // are enough, so allowed characters and sufficient digits are separate conditions.
    EXPECT_EQ(Flags(page) & STORE_NEW_PHONE, 0u);
    Type(page, STORE_NEW_PHONE_EDIT, u"012.345.678.9");
    EXPECT_EQ(Edit(page, STORE_NEW_PHONE_EDIT), u"0123456789");
    EXPECT_EQ(Flags(page) & STORE_NEW_PHONE, STORE_NEW_PHONE);
}

TEST_F(StoreNewAccountTest, AllFiveRulesMakeThePageCompleteAndFillTheRecord) {
    const FrameId page = Make(StoreNewAccountPageProc, 0, {0, 0, 600, 560}, 0, 9);
    Type(page, STORE_NEW_NAME1, u"Ada");
    Type(page, STORE_NEW_NAME2, u"Lovelace");
    // Positions again: 11, 9 and 80 stand for December, the 10th and 1980, which the record must
    // hold as real calendar values.
    Choose(page, STORE_NEW_MONTH, 11);
    Choose(page, STORE_NEW_DAY, 9);
    Choose(page, STORE_NEW_YEAR, 80);
    Type(page, STORE_NEW_ADDRESS1, u"1 Main Street");
    Type(page, STORE_NEW_ADDRESS3, u"Town");
    Type(page, STORE_NEW_ADDRESS_CODE, u"AB1");
    EXPECT_EQ(Flags(page) & STORE_NEW_ADDRESS, 0u);  // no country yet
    const uint32_t gb = StoreCountryPackA("GB");
    Choose(page, STORE_NEW_COUNTRY, IndexOfData(page, STORE_NEW_COUNTRY, gb));
    // Not the United States: no state list, no written-out state.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, STORE_NEW_STATE)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, STORE_NEW_STATE_TEXT)));
    EXPECT_EQ(Flags(page) & STORE_NEW_ADDRESS, STORE_NEW_ADDRESS);  // line 2 may stay empty
    Type(page, STORE_NEW_PHONE_EDIT, u"0123456789");
    // Four of the five rules hold at this point, and the page must still report incomplete until
    // the e-mail is typed.
    EXPECT_EQ(Reported(), 0);
    Type(page, STORE_NEW_EMAIL_EDIT, u"ada@example.org");
    EXPECT_EQ(Flags(page), STORE_NEW_ALL);
    EXPECT_EQ(Reported(), 1);
    // The placeholder country fails the address again.
    Choose(page, STORE_NEW_COUNTRY, IndexOfData(page, STORE_NEW_COUNTRY, StoreCountryPackA("__")));
    // Completeness is withdrawn as well as granted: losing one rule after a complete report must
    // send a new notice with 0.
    EXPECT_EQ(Reported(), 0);
    Choose(page, STORE_NEW_COUNTRY, IndexOfData(page, STORE_NEW_COUNTRY, gb));

    // Zeroed first, so a member this page leaves alone reads as empty. The login name check below
    // relies on that.
    StoreNewAccountRecord record{};
    FrameSendMsg(page, STORE_NEW_MSG_FILL, nullptr, &record);
    EXPECT_EQ(record.birthYear, 1980u);
    EXPECT_EQ(record.birthMonth, 12u);
    EXPECT_EQ(record.birthDay, 10u);
    EXPECT_EQ(Str(record.name1), u"Ada");
    EXPECT_EQ(Str(record.countryCode), u"GB");
    // With no state list shown the page still stores a state code, "Ot", and leaves the
    // written-out state empty.
    EXPECT_EQ(Str(record.stateCode), u"Ot");
    EXPECT_EQ(Str(record.stateText), u"");
    EXPECT_EQ(Str(record.phone), u"0123456789");
    EXPECT_EQ(Str(record.email), u"ada@example.org");
    EXPECT_EQ(Str(record.loginName), u"");  // the login page's
}

// Guards the match between each field's limit and its array in the record. If a field accepted
// more than the record keeps, the player would see text that is silently cut when stored; if the
// limits or arrays change, both must change together.
TEST_F(StoreNewAccountTest, EveryFieldTakesExactlyWhatTheRecordKeeps) {
    const FrameId page = Make(StoreNewAccountPageProc, 0, {0, 0, 600, 560}, 0, 9);
    const FrameId login = Make(StoreNewLoginPageProc, 0, {0, 0, 600, 560}, 0, 8);
    // Longer than every limit in the table, the largest being 255, so each field is forced to cut
    // it.
    const std::u16string longText(300, u'w');
    struct Case {
        FrameId page;
        int32_t code;
        uint32_t chars;
        const char16_t *(*field)(const StoreNewAccountRecord &);
    };
    const Case cases[] = {
        {page, STORE_NEW_NAME1, 27, [](const StoreNewAccountRecord &r) -> const char16_t * { return r.name1; }},
        {page, STORE_NEW_NAME2, 27, [](const StoreNewAccountRecord &r) -> const char16_t * { return r.name2; }},
        {page, STORE_NEW_ADDRESS1, 31, [](const StoreNewAccountRecord &r) -> const char16_t * { return r.address1; }},
        {page, STORE_NEW_ADDRESS2, 31, [](const StoreNewAccountRecord &r) -> const char16_t * { return r.address2; }},
        {page, STORE_NEW_ADDRESS3, 27, [](const StoreNewAccountRecord &r) -> const char16_t * { return r.address3; }},
        {page, STORE_NEW_ADDRESS_CODE, 11,
         [](const StoreNewAccountRecord &r) -> const char16_t * { return r.addressCode; }},
        {page, STORE_NEW_EMAIL_EDIT, 50, [](const StoreNewAccountRecord &r) -> const char16_t * { return r.email; }},
        {login, STORE_LOGIN_TEXT5, 255, [](const StoreNewAccountRecord &r) -> const char16_t * { return r.text5; }},
        {login, STORE_LOGIN_TEXT6, 31, [](const StoreNewAccountRecord &r) -> const char16_t * { return r.text6; }},
        {login, STORE_LOGIN_NAME_EDIT, 12,
         [](const StoreNewAccountRecord &r) -> const char16_t * { return r.loginName; }},
        {login, STORE_LOGIN_PASSWORD_EDIT, 13,
         [](const StoreNewAccountRecord &r) -> const char16_t * { return r.password; }},
    };
    for (const Case &c : cases) {
        Type(c.page, c.code, longText.c_str());
        const std::u16string shown = Edit(c.page, c.code);
        EXPECT_EQ(shown.size(), c.chars) << c.code;
        StoreNewAccountRecord record{};
        // Neither page is complete here, as no birth date or repeated password is entered. The
        // fill message therefore copies the fields whether or not the rules hold.
        FrameSendMsg(c.page, STORE_NEW_MSG_FILL, nullptr, &record);
        EXPECT_EQ(Str(c.field(record)), shown) << c.code;
    }
}

TEST_F(StoreNewAccountTest, ALanguageChangeAfterThePlaceholderRefillsWithoutIt) {
    const FrameId page = Make(StoreNewAccountPageProc, 0, {0, 0, 600, 560}, 0, 9);
    const FrameId country = FrameGetChild(page, STORE_NEW_COUNTRY);
    // One entry more than the country table: the placeholder "__", which sorts first and is
    // selected at the start.
    EXPECT_EQ(CtlDropListGetCount(country), CONST_COUNTRIES + 1);
    EXPECT_EQ(CtlDropListGetSelection(country), 0);
    Choose(page, STORE_NEW_COUNTRY, 0);
    const FrameMsgLanguage language{1, 0};
    FrameBroadcastSystemMsg(FRAME_MSG_LANGUAGE, &language, nullptr);
    // The refill on the language change leaves the placeholder out, so the count drops by exactly
    // one. Without such a change the placeholder stays selectable even after a country is chosen,
    // as the completeness test above uses.
    EXPECT_EQ(CtlDropListGetCount(country), CONST_COUNTRIES);
    // Item 1 was selected; the list keeps it selected as it sorts.
    EXPECT_GE(CtlDropListGetSelection(country), 0);
    EXPECT_EQ(IndexOfData(page, STORE_NEW_COUNTRY, StoreCountryPackA("__")), -1);
}

TEST_F(StoreNewAccountTest, TheLoginPageIsCompleteWithItsThreeRulesWhileEnabled) {
    const FrameId page = Make(StoreNewLoginPageProc, 0, {0, 0, 600, 560}, 0, 8);
    Type(page, STORE_LOGIN_NAME_EDIT, u"a1234");
    Type(page, STORE_LOGIN_PASSWORD_EDIT, u"abcdefg1");
    Type(page, STORE_LOGIN_REPEAT_EDIT, u"ABCDEFG1");
    // The repetition differs only in case, so the password bit stays clear, and the name bit
    // stands alone while both extra texts are empty.
    EXPECT_EQ(Flags(page), STORE_LOGIN_NAME);
    Type(page, STORE_LOGIN_REPEAT_EDIT, u"abcdefg1");
    Type(page, STORE_LOGIN_TEXT5, u"Pet");
    // One of the two extra texts is not enough; their shared bit needs both.
    EXPECT_EQ(Reported(), 0);
    Type(page, STORE_LOGIN_TEXT6, u"x");
    EXPECT_EQ(Flags(page), STORE_LOGIN_ALL);
    EXPECT_EQ(Reported(), 1);
    // Disabled, it reports nothing.
    FrameEnable(page, 0);
    // Cleared after disabling, so Reported() can only see notices sent from here on and -1 proves
    // silence.
    notices.clear();
    Type(page, STORE_LOGIN_TEXT6, u"");
    EXPECT_EQ(Reported(), -1);
    FrameEnable(page, 1);
    // Enabling alone brings a fresh report. It reflects the text emptied while the page was
    // disabled, so the store window does not keep the earlier complete state.
    EXPECT_EQ(Reported(), 0);
}

TEST_F(StoreNewAccountTest, BothPagesLayTheirRowsOutTopDownInsideThePage) {
    // The headings' texts are not in the test's strings and take no room.
    struct Case {
        FrameProc proc;
        std::vector<int32_t> rows;
    };
    // Rows stand in their order on screen, not in child-number order: the country is child 1 but
    // sits below the address lines.
    const Case cases[] = {
        {StoreNewAccountPageProc,
         {STORE_NEW_NAME1, STORE_NEW_NAME2, STORE_NEW_MONTH, STORE_NEW_OPTION_A,
          STORE_NEW_ADDRESS1, STORE_NEW_ADDRESS2, STORE_NEW_ADDRESS3, STORE_NEW_COUNTRY, STORE_NEW_ADDRESS_CODE,
          STORE_NEW_PHONE_EDIT, STORE_NEW_REQ_FIRST, STORE_NEW_REQ_FIRST + 1, STORE_NEW_REQ_FIRST + 2}},
        {StoreNewLoginPageProc,
         {STORE_LOGIN_NAME_EDIT, STORE_LOGIN_PASSWORD_EDIT, STORE_LOGIN_REPEAT_EDIT, STORE_LOGIN_TEXT5, STORE_LOGIN_TEXT6, STORE_LOGIN_CHECK, STORE_LOGIN_REQ_FIRST,
          STORE_LOGIN_REQ_FIRST + 1, STORE_LOGIN_REQ_FIRST + 2}},
    };
    for (const Case &c : cases) {
        const FrameId page = Make(c.proc, 0, {0, 0, 600, 700}, 0, 9);
        Update();
        const FrameRect bounds = FrameGetFrameRect(page);
        // Vertical coordinates grow upwards, so y1 is a row's top edge and going down the page
        // means falling values. Starting one unit above the page lets the first row touch the top
        // edge and still pass the strict comparison.
        float above = bounds.y1 + 1;
        for (int32_t code : c.rows) {
            const FrameRect r = FrameGetFrameRect(FrameGetChild(page, code));
            EXPECT_GT(r.y1 - r.y0, 0) << code;
            EXPECT_GE(r.x0, bounds.x0) << code;
            EXPECT_LE(r.x1, bounds.x1 + 0.5f) << code;
            // Each row starts below the top of the one before it.
            EXPECT_LT(r.y1, above) << code;
            above = r.y1;
        }
        EXPECT_GE(FrameGetFrameRect(FrameGetChild(page, c.rows.back())).y0, bounds.y0) << "fits";
        FrameDestroy(page);
    }
}

TEST_F(StoreNewAccountTest, ALabelDecodedLateMovesTheWholeFieldColumn) {
    const FrameId page = Make(StoreNewLoginPageProc, 0, {0, 0, 600, 700}, 0, 8);
    Update();
    const int32_t fields[] = {STORE_LOGIN_NAME_EDIT, STORE_LOGIN_PASSWORD_EDIT, STORE_LOGIN_REPEAT_EDIT,
                              STORE_LOGIN_TEXT5, STORE_LOGIN_TEXT6};
    // Each login field is a wrapper holding a label and an edit, so the edit's rectangle is two
    // levels below the page. Measuring the wrapper would not show where the edit begins.
    auto editOf = [&](int32_t code) {
        return FrameGetFrameRect(FrameGetChild(FrameGetChild(page, code), UI_CTL_LABELLED_EDIT_CHILD_EDIT));
    };
    const float before = editOf(STORE_LOGIN_NAME_EDIT).x0;
    const FrameId label = FrameGetChild(FrameGetChild(page, STORE_LOGIN_REPEAT_EDIT), UI_CTL_LABELLED_EDIT_CHILD_LABEL);
    // Lengthens the label of the repetition field only. The name field is measured before and
    // after, so its move proves that the widest label sets one column for all five fields, not
    // just for its own row.
    Decoded(label, 0, u" once more, exactly as typed above, letter for letter");
    Update();
    const float column = editOf(STORE_LOGIN_NAME_EDIT).x0;
    EXPECT_GT(column, before + 50);
    EXPECT_GE(column, FrameGetFrameRect(label).x1);
    for (int32_t code : fields)
        EXPECT_FLOAT_EQ(editOf(code).x0, column) << code;
    FrameDestroy(page);
}

TEST_F(StoreNewAccountTest, TheUnitedStatesAskForAStateAndOtherStatesAreWrittenOut) {
    const FrameId page = Make(StoreNewAccountPageProc, 0, {0, 0, 600, 560}, 0, 9);
    // The tables may not name these codes; the lists take them as the
    // tables would give them.
    const uint32_t us = StoreCountryPackA("US"), other = StoreCountryPackA("Ot"), ca = StoreCountryPackA("CA");
    CtlDropListAddItem(FrameGetChild(page, STORE_NEW_COUNTRY), TextEncodeId(89500), us);
    CtlDropListAddItem(FrameGetChild(page, STORE_NEW_STATE), TextEncodeId(89501), other);
    CtlDropListAddItem(FrameGetChild(page, STORE_NEW_STATE), TextEncodeId(89502), ca);
    const FrameId state = FrameGetChild(page, STORE_NEW_STATE), stateText = FrameGetChild(page, STORE_NEW_STATE_TEXT);
    Type(page, STORE_NEW_ADDRESS1, u"1 Main Street");
    Type(page, STORE_NEW_ADDRESS3, u"Town");
    Type(page, STORE_NEW_ADDRESS_CODE, u"12345");
    Choose(page, STORE_NEW_COUNTRY, IndexOfData(page, STORE_NEW_COUNTRY, us));
    EXPECT_TRUE(FrameIsShown(state));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, STORE_NEW_STATE_LABEL)));
    // "Ot" brings up the written-out state, and the address bit then depends on that field too.
    Choose(page, STORE_NEW_STATE, IndexOfData(page, STORE_NEW_STATE, other));
    EXPECT_TRUE(FrameIsShown(stateText));
    // With "Ot" the written-out state must be filled.
    EXPECT_EQ(Flags(page) & STORE_NEW_ADDRESS, 0u);
    Type(page, STORE_NEW_STATE_TEXT, u"Guam");
    EXPECT_EQ(Flags(page) & STORE_NEW_ADDRESS, STORE_NEW_ADDRESS);
    StoreNewAccountRecord record{};
    FrameSendMsg(page, STORE_NEW_MSG_FILL, nullptr, &record);
    EXPECT_EQ(Str(record.countryCode), u"US");
    EXPECT_EQ(Str(record.stateCode), u"Ot");
    EXPECT_EQ(Str(record.stateText), u"Guam");
    // "Guam" is still in the written-out field, which is now hidden. The record must come back
    // with an empty state text, so the fill goes by the selected state and not by what the field
    // contains.
    Choose(page, STORE_NEW_STATE, IndexOfData(page, STORE_NEW_STATE, ca));
    EXPECT_FALSE(FrameIsShown(stateText));
    // Reset so that the "Guam" from the previous fill cannot remain in the record.
    record = {};
    FrameSendMsg(page, STORE_NEW_MSG_FILL, nullptr, &record);
    EXPECT_EQ(Str(record.stateCode), u"CA");
    EXPECT_EQ(Str(record.stateText), u"");
    // Another country hides the state list; the record holds "Ot".
    Choose(page, STORE_NEW_COUNTRY, IndexOfData(page, STORE_NEW_COUNTRY, StoreCountryPackA("GB")));
    EXPECT_FALSE(FrameIsShown(state));
    EXPECT_FALSE(FrameIsShown(stateText));
    record = {};
    FrameSendMsg(page, STORE_NEW_MSG_FILL, nullptr, &record);
    EXPECT_EQ(Str(record.countryCode), u"GB");
    EXPECT_EQ(Str(record.stateCode), u"Ot");
}

}  // namespace
