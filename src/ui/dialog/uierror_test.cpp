/*
 * Pins down the coded texts for failed requests and the message boxes that show them. The text
 * tests fill a result record, pass it to UiErrorText with a context and compare the result with a
 * string built by TextEncode, so they check text ids and parameters, not translated words. The box
 * tests create a box under the fixture's parent, read styles and text back from the frames, then
 * send button and link notifications and look at the codes the parent got. The game server address
 * is shared mission state, which a test has to set and reset itself.
 */
#include "ui/dialog/uierror.h"

#include <cstring>
#include <string>

#include "base/services/url.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/testsupport/texttestctx.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscligame.h"
#include "net/cli/gctrans.h"
#include "ui/account/actdefs.h"
#include "ui/controls/uictldlg.h"
#include "ui/uidefs.h"

namespace {

using Words = std::u16string;
constexpr uint32_t N1 = TEXT_PARAM_NUM1, S1 = TEXT_PARAM_STR1, S2 = S1 + 1, S3 = TEXT_PARAM_STR3;
constexpr uint32_t C1 = TEXT_PARAM_CODED1, C2 = C1 + 1, C3 = TEXT_PARAM_CODED3;

// Copies the coded text into a string of its own, so that comparisons go by content and not by
// pointer.
Words W(const char16_t *coded) {
    return coded;
}
Words Id(uint32_t id) {
    return TextEncodeId(id);
}

ExeAddr Addr(const char16_t *text) {
    ExeAddr a{};
    EXPECT_TRUE(ExeAddrFromString(&a, text, 0));
    return a;
}

// A null address means not connected. The stored bytes are cleared first, so no address from an
// earlier call is left behind.
void ConnectGameServer(const ExeAddr *address) {
    MissionCliContext *c = MissionCliContextGet();
    c->playerFlags = address ? PLAYER_FLAG_CONNECTED : 0;
    std::memset(c->transfer.server, 0, sizeof(c->transfer.server));
    if (address)
        std::memcpy(c->transfer.server, address, sizeof(*address));
}

Words Text(uint32_t context, const void *record, uint32_t *code = nullptr) {
    uint32_t shown = 0;
    Words text = UiErrorText(context, record, &shown);
    if (code)
        *code = shown;
    return text;
}

class UiErrorTextTest : public ::testing::Test {
protected:
    CTextTestContext ctx;
};

// Minutes are rounded up to started hours: 59 and 60 give 1, 61 gives 2. 525600 minutes are 365
// days or 8760 hours, and from there the text has no number; one hour less, 8759, is still
// counted. Zero minutes give a plain text as well.
TEST_F(UiErrorTextTest, SuspensionsCountStartedHoursAndAYearIsPermanent) {
    struct Case {
        uint32_t minutes, reason;
        Words want;
    } cases[] = {
        {0, 1, Id(1271)},
        {59, 1, W(TextEncode(1319, N1, 1u, 0u))},
        {60, 99, W(TextEncode(1323, N1, 1u, 0u))},
        {61, 2, W(TextEncode(1321, N1, 2u, 0u))},
        {120, 25, W(TextEncode(79423, C1, TextEncodeId(81877), N1, 2u, 0u))},
        {8759 * 60, 4, W(TextEncode(1322, N1, 8759u, 0u))},
        {525600, 4, Id(1315)},
        {525600, 30, Id(88053)},
        {525600, 1, Id(1310)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(W(UiErrorSuspensionText(c.minutes, c.reason)), c.want) << c.minutes << " " << c.reason;

    // A login refused for a suspension reads it from the result.
    GcLoginResult r{};
    // The minutes come from eulaVersion and the reason from finishValue: 59 minutes for reason 5
    // make text 1318 with 1 hour.
    r.error = 45;
    r.eulaVersion = 59;
    r.finishValue = 5;
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_LOGIN, &r), W(TextEncode(1318, N1, 1u, 0u)));
}

TEST_F(UiErrorTextTest, LoginStatusWordsEndTheTextInBrackets) {
    GcLoginResult r{};
    // The status words are still zero here, so no bracket is added.
    r.error = 5;
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_LOGIN, &r), Id(1258));
    // The first word prints as a signed 16-bit number, so 0xFFFF shows as -1.
    const uint16_t status[4] = {0xFFFF, 2, 3, 4};
    std::memcpy(r.status, status, sizeof(status));
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_LOGIN, &r), W(TextConcatLiteral(TextEncodeId(1258), u"\n\n[-1:2:3:4]")));
    // Only the first word decides; the others print unsigned.
    const uint16_t high[4] = {7, 0xFFFF, 0, 0x8000};
    std::memcpy(r.status, high, sizeof(high));
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_LOGIN, &r), W(TextConcatLiteral(TextEncodeId(1258), u"\n\n[7:65535:0:32768]")));
}

TEST_F(UiErrorTextTest, LostConnectionNamesTheGameServerWhenItDiffers) {
    const ExeAddr login = Addr(u"10.0.0.1:6112");
    const ExeAddr game = Addr(u"10.0.0.2:9112");
    GcEnterResult r{};
    // Error 7 is the one here that looks at the connected game server as well as at the record's
    // address. Text 1241 takes one address and 38864 takes two.
    r.error = 7;
    r.address = login;
    const Words lost = Id(1257);
    ConnectGameServer(nullptr);
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_ENTER_GAME, &r), W(TextEncode(1241, C1, lost.c_str(), S2, u"10.0.0.1:6112", 0u)));
    // The same address in both places is named once.
    ConnectGameServer(&login);
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_ENTER_GAME, &r), W(TextEncode(1241, C1, lost.c_str(), S2, u"10.0.0.1:6112", 0u)));
    ConnectGameServer(&game);
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_ENTER_GAME, &r),
              W(TextEncode(38864, C1, lost.c_str(), S2, u"10.0.0.1:6112", S3, u"10.0.0.2:9112", 0u)));
    // Without an address of its own the game server's is the only one.
    r.address = ExeAddr{};
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_ENTER_GAME, &r), W(TextEncode(1241, C1, lost.c_str(), S2, u"10.0.0.2:9112", 0u)));
    // Another error names its own server only; none at all leaves the text.
    r.error = 5;
    r.address = login;
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_ENTER_GAME, &r), W(TextEncode(1241, C1, TextEncodeId(1258), S2, u"10.0.0.1:6112", 0u)));
    r.address = ExeAddr{};
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_ENTER_GAME, &r), Id(1258));
    // The mission context outlives this test body, so the connection is taken back for whatever
    // runs next.
    ConnectGameServer(nullptr);
}

// A known detail changes both the text and the shown code, which is error * 10000 + detail: 175
// and 1001 give 1751001. Details in the gaps or past the ends, such as 1000, 1033, 1050 and 1347,
// give text 1272 and the bare error. Errors 173, 174 and 125 keep their own text and code whatever
// the detail is.
TEST_F(UiErrorTextTest, StoreDetailsMapByRangeAndUnknownOnesFallBack) {
    struct Case {
        uint32_t error, detail;
        uint32_t textId, code;
    } cases[] = {
        {175, 1001, 39379, 1751001}, {175, 1008, 39386, 1751008}, {179, 1009, 39388, 1791009},
        {175, 1021, 39400, 1751021}, {175, 1049, 39425, 1751049}, {175, 1051, 39425, 1751051},
        {175, 1339, 81087, 1751339}, {175, 1346, 81472, 1751346}, {175, 1000, 1272, 175},
        {175, 1033, 1272, 175},      {175, 1050, 1272, 175},      {179, 1347, 1272, 179},
        {173, 1001, 40825, 173},     {174, 0, 41252, 174},        {125, 1001, 1297, 125},
    };
    // The three store contexts must agree on each case.
    for (uint32_t context : {UI_ERROR_CONTEXT_STORE, UI_ERROR_CONTEXT_STORE_PURCHASE, UI_ERROR_CONTEXT_STORE_QUOTE}) {
        for (const Case &c : cases) {
            const UiErrorStoreRecord r{c.error, c.detail};
            uint32_t code = 0;
            EXPECT_EQ(Text(context, &r, &code), Id(c.textId)) << c.error << " " << c.detail;
            EXPECT_EQ(code, c.code);
        }
    }
    // Outside the store the detail means nothing.
    const UiErrorStoreRecord r{175, 1001};
    uint32_t code = 0;
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_GAME_LEFT, &r, &code), Id(1272));
    EXPECT_EQ(code, 175u);
}

TEST_F(UiErrorTextTest, CodeTableAndTheContextsOwnTexts) {
    EXPECT_EQ(W(UiErrorTextForCode(3)), Id(1262));
    EXPECT_EQ(W(UiErrorTextForCode(247)), Id(99707));
    // Some codes wrap a second coded text as a parameter, so a plain id comparison would not do
    // for them.
    EXPECT_EQ(W(UiErrorTextForCode(128)), W(TextEncode(81872, C1, TextEncodeId(81862), 0u)));
    EXPECT_EQ(W(UiErrorTextForCode(167)), W(TextEncode(31413, C1, TextEncodeId(31412), 0u)));
    // Values below, between and just past the known codes share the fallback text, as does the
    // largest 32-bit value.
    for (uint32_t unknown : {0u, 2u, 248u, 0xFFFFFFFFu})
        EXPECT_EQ(W(UiErrorTextForCode(unknown)), Id(1272)) << unknown;

    const ExeAddr server = Addr(u"1.2.3.4:80");
    // Error 19 has two texts, chosen by the value field: 1289 for 0 and 1290 for 1. Both are
    // wrapped with the server's address.
    MissionCliConnectResult connect{19, {}, 0};
    std::memcpy(connect.server, &server, sizeof(server));
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_CONNECT, &connect), W(TextEncode(1241, C1, TextEncodeId(1289), S2, u"1.2.3.4:80", 0u)));
    connect.value = 1;
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_CONNECT, &connect), W(TextEncode(1241, C1, TextEncodeId(1290), S2, u"1.2.3.4:80", 0u)));

    GcRenameResult rename{};
    rename.error = 29;
    // 18 bytes are the eight characters of the name and its terminator, two bytes each.
    std::memcpy(rename.newName, u"New Name", 18);
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_RENAME, &rename), W(TextEncode(1274, S1, u"New Name", 0u)));
    // Code 232 has a text in the paid rename context only; the plain rename falls back to 1272.
    rename.error = 232;
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_RENAME, &rename), Id(1272));
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_PAID_RENAME, &rename), W(TextEncode(88054, S1, u"New Name", 0u)));
}

// The territory text has a variant with a slot for the address. It therefore must not be wrapped
// in text 1241 as other errors are, or the address would show twice. With the address in slot 2,
// the last coded parameter moves from slot 2 to slot 3.
TEST_F(UiErrorTextTest, TerritoryTextHoldsTheAddressOnce) {
    GcLoginResult r{};
    r.error = 8;
    r.territory = 3;
    const Words name = Id(UiTerritoryGetTextId(3));
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_LOGIN, &r), W(TextEncode(1295, C1, name.c_str(), C2, TextEncodeId(17), 0u)));
    r.address = Addr(u"5.6.7.8:6112");
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_LOGIN, &r),
              W(TextEncode(1296, C1, name.c_str(), S2, u"5.6.7.8:6112", C3, TextEncodeId(17), 0u)));
    // An out-of-range territory from the server is only a name without text.
    r.territory = 0x7FFFFFFF;
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_LOGIN, &r),
              W(TextEncode(1296, C1, TextEncodeId(100298), S2, u"5.6.7.8:6112", C3, TextEncodeId(17), 0u)));
}

TEST_F(UiErrorTextTest, ServerTextsAreBoundedAndCleanedBeforeEncoding) {
    GcEmailResult r{};
    r.error = 21;
    for (char16_t &c : r.email)
        c = u'a';  // no terminator
    r.email[3] = u'\t';
    r.email[4] = 1;
    // The tab becomes a space and the unit of value 1 is dropped. Of GC_EMAIL_CHARS units one less
    // remains, which is just what fits before a terminator, so the expected text has that length
    // and no gap at index 4.
    Words want(GC_EMAIL_CHARS - 1, u'a');
    want[3] = u' ';
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_PASSWORD_RESET, &r), W(TextEncode(1277, S1, want.c_str(), 0u)));
    // A result that claims success still gets a text.
    r.error = 0;
    EXPECT_EQ(Text(UI_ERROR_CONTEXT_PASSWORD_RESET, &r), Id(1272));
    EXPECT_TRUE(ctx.LogHas("is no error"));
}

// ------------------------------------------------------------------- boxes

class UiErrorBoxTest : public CtlTest {
protected:
    // The holder's child 0 is the dialog itself; the holder is the frame that the create functions
    // return.
    static FrameId Box(FrameId holder) { return FrameGetChild(holder, 0); }
    // The text control is the page of a view inside the dialog. Its array may end in a terminator,
    // which is cut off here because the expected strings do not count theirs; an empty array is
    // left alone.
    static Words BoxText(FrameId holder) {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(Box(holder), DLG_MSG_CODE_TEXT)), &coded);
        return Words(coded.Ptr(), coded.Count() && !*coded.Top() ? coded.Count() - 1 : coded.Count());
    }
    // Collects the styles by asking for one bit at a time. The loop ends when the top bit is
    // shifted out and the unsigned value becomes 0.
    static uint32_t Styles(FrameId f) {
        uint32_t styles = 0;
        for (uint32_t bit = 1; bit; bit <<= 1)
            styles |= FrameTestStyles(f, bit) ? bit : 0;
        return styles;
    }
};

// The two flags act independently. Wide adds 0x1000 to the holder and takes 0x80000 from the box;
// extra adds 0x2000 to the holder and 0x400000 to the box. Only bits 12 to 23 of the box are
// compared.
TEST_F(UiErrorBoxTest, HolderAndBoxStylesFollowTheFlags) {
    struct Case {
        int32_t wide, extra;
        uint32_t holder, box;
    } cases[] = {
        {0, 0, 0xA0, 0x188000},
        {1, 0, 0x10A0, 0x108000},
        {0, 1, 0x20A0, 0x588000},
        {1, 1, 0x30A0, 0x508000},
    };
    for (const Case &c : cases) {
        const FrameId h = UiMsgBoxCreate(parent, 4, TextEncodeId(9), c.wide, c.extra);
        EXPECT_EQ(Styles(h), c.holder) << c.wide << c.extra;
        EXPECT_EQ(Styles(Box(h)) & 0xFFF000, c.box) << c.wide << c.extra;
        EXPECT_TRUE(FrameHasClass(Box(h), UiCtlDlgProc));
        EXPECT_EQ(BoxText(h), Id(9));
        FrameDestroy(h);
    }
}

TEST_F(UiErrorBoxTest, ErrorsShowTheirNumberAnd227IsWide) {
    const FrameId h = UiMsgBoxCreateForCode(parent, 5, 5);
    EXPECT_EQ(FrameGetChildCode(h), 5);
    // The number is padded to at least three digits, so 5 shows as 005; a store code such as
    // 1751290 is shown in full.
    EXPECT_EQ(BoxText(h), W(TextEncode(1240, C1, TextEncodeId(1258), S2, u"005", 0u)));
    EXPECT_EQ(Styles(h), 0xA0u);

    GcLoginResult r{};
    r.error = 227;
    const FrameId wide = UiMsgBoxCreateForError(parent, 6, UI_ERROR_CONTEXT_LOGIN, &r);
    // The same holder styles as the extra flag gives in the test above.
    EXPECT_EQ(Styles(wide), 0x20A0u);
    EXPECT_TRUE(FrameTestStyles(Box(wide), DLG_MSG_STYLE_WIDE));
    EXPECT_EQ(BoxText(wide), W(TextEncode(1240, C1, TextEncodeId(89055), S2, u"227", 0u)));

    const UiErrorStoreRecord store{175, 1290};
    const FrameId detail = UiMsgBoxCreateForError(parent, 7, UI_ERROR_CONTEXT_STORE, &store);
    EXPECT_EQ(BoxText(detail), W(TextEncode(1240, C1, TextEncodeId(81419), S2, u"1751290", 0u)));

    const FrameId named = UiErrorBoxCreateWithName(parent, 8, 25, u"Some\tName");
    EXPECT_EQ(Styles(named), 0x80u);
    // The name is cleaned before it is encoded, so its tab arrives as a space. The finished text
    // is then nested in the one that adds the number.
    EXPECT_EQ(BoxText(named), W(TextEncode(1240, C1, TextEncode(1273, S1, u"Some Name", 0u), S2, u"025", 0u)));
}

TEST_F(UiErrorBoxTest, OkClosesTheHolderAndLinksOpenTheirPages) {
    FrameTestRecorder urls({UI_MSG_LAUNCH_URL}, 64);
    const FrameId h = UiMsgBoxCreate(parent, 3, TextEncodeId(9), 0, 0);
    // None of these link values opens a page, and none may close the box.
    for (intptr_t link : {0, 10, -1})
        FrameNotifyParent(Box(h), DLG_MSG_NOTIFY_ANCHOR, link, 0);
    EXPECT_TRUE(urls.notices.empty());
    FrameNotifyParent(Box(h), DLG_MSG_NOTIFY_ANCHOR, 3, 0);
    ASSERT_EQ(urls.notices.size(), 1u);
    char want[256];
    UrlGet(37, sizeof(want), want);
    // The recorder was given 64 bytes for a message, so the address is compared up to 63
    // characters and a terminator.
    EXPECT_STREQ(reinterpret_cast<const char *>(urls.notices[0].bytes.data()), std::string(want).substr(0, 63).c_str());
    EXPECT_TRUE(FrameIsValid(h));
    EXPECT_TRUE(TakeCodes().empty());

    FrameNotifyParent(Box(h), DLG_MSG_NOTIFY_BTN_5, 0, 0);
    EXPECT_EQ(TakeCodes(), std::vector<int32_t>{UI_NOTIFY_DONE});
    EXPECT_FALSE(FrameIsValid(h));
}

// Button 5 reports UI_NOTIFY_DONE from a plain box but UI_NOTIFY_CANCEL from this one, where
// button 2 is the one that reports done. Code 104 is what selects the confirm box.
TEST_F(UiErrorBoxTest, ConfirmBoxTellsItsParentTheOtherWayRound) {
    struct Case {
        int32_t button;
        int32_t told;
    } cases[] = {{DLG_MSG_NOTIFY_BTN_5, UI_NOTIFY_CANCEL}, {DLG_MSG_NOTIFY_BTN_2, UI_NOTIFY_DONE}};
    for (const Case &c : cases) {
        // A box is made for each case because either button destroys the holder.
        const FrameId h = UiMsgBoxCreateForCode(parent, 9, 104);
        EXPECT_TRUE(FrameHasClass(h, UiErrorConfirmBoxProc));
        EXPECT_EQ(Styles(Box(h)) & 0xFFF000, 0x49000u);
        EXPECT_EQ(BoxText(h), Id(1246));  // no number
        FrameNotifyParent(Box(h), c.button, 0, 0);
        EXPECT_EQ(TakeCodes(), std::vector<int32_t>{c.told});
        EXPECT_FALSE(FrameIsValid(h));
    }
}

}  // namespace
