/*
 * Turns the result record of a failed request into a text and shows it in a message box.
 * UiErrorText picks the record type by context, copies the record out, chooses a text id and hands
 * the result to UiErrorAppendAddress; UiErrorBoxCreate then adds the number and picks a holder
 * frame. The text pointer travels as the holder's create parameter, and the holder's procedure
 * builds the real message box as its child 0. That procedure later turns button presses into a
 * notification to the parent and destroys the holder. Nothing is remembered between calls: the
 * tables are constant.
 */
#include "ui/dialog/uierror.h"

#include <cstring>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscligame.h"
#include "net/cli/gcapi.h"
#include "net/cli/gctrans.h"
#include "ui/controls/uictldlg.h"
#include "ui/account/actdefs.h"
#include "ui/uidefs.h"

namespace {

// UI_ERROR_BOX_STYLES with UI_ERROR_BOX_STYLE_WIDE added: 0xA0 | 0x2000. UiErrorBoxProc reads the
// wide bit back when it builds the inner box.
constexpr uint32_t BOX_STYLES_227 = 0x20A0;
constexpr uint32_t CONFIRM_HOLDER_STYLES = 0x80;
constexpr uint32_t SPECIAL_HOLDER_STYLES = 0x80;
constexpr uint32_t INNER_STYLES = 0x188000;          // icon, OK, stays open
constexpr uint32_t INNER_STYLES_NO_ICON = 0x108000;
constexpr uint32_t INNER_STYLE_WIDE = 0x400000;
constexpr uint32_t CONFIRM_INNER_STYLES = 0x49000;   // icon, OK and a second button
constexpr uint32_t TEXT_OK = 23;
constexpr uint32_t TEXT_RETRY = 24;
constexpr uint32_t TEXT_WITH_CODE = 1240;
constexpr uint32_t TEXT_WITH_ADDRESS = 1241;
constexpr uint32_t TEXT_WITH_TWO_ADDRESSES = 38864;
constexpr uint32_t TEXT_UNKNOWN = 1272;
constexpr uint32_t TEXT_TERRITORY = 1295;
constexpr uint32_t TEXT_TERRITORY_ADDRESS = 1296;
constexpr uint32_t TEXT_TERRITORY_HINT = 17;
constexpr uint32_t ADDRESS_CHARS = 32;
constexpr uint32_t LITERAL_CHARS = 65;  // the longest server text (an e-mail) and its end
// The longest suspension still told in hours. One hour more is 8760, which is 365 days of 24
// hours, and gets a permanent text.
constexpr uint32_t HOURS_PERMANENT = 8759;
// The digit in a parameter tag is its place in the text, so the second coded text and the second
// string are one above the first. Parameter lists passed to TextEncode end with 0u.
constexpr uint32_t CODED2 = TEXT_PARAM_CODED1 + 1;
constexpr uint32_t STR2 = TEXT_PARAM_STR1 + 1;

// One error code and its text. A nested text is encoded on its own and passed as the outer text's
// first coded parameter.
struct CodeText {
    uint32_t code;
    uint32_t textId;
    uint32_t nestedId;  // 0: none
};

// Sorted by code.
constexpr CodeText s_codeTexts[] = {
    {3, 1262, 0},    {4, 1262, 0},    {5, 1258, 0},    {6, 1255, 0},    {7, 1257, 0},     {9, 1283, 0},
    {10, 1262, 0},   {11, 1265, 0},   {12, 1256, 0},   {13, 1262, 0},   {15, 1262, 0},    {16, 1262, 0},
    {17, 1279, 0},   {19, 1262, 0},   {20, 1262, 0},   {24, 1262, 0},   {26, 1264, 0},    {34, 1302, 0},
    {35, 1282, 0},   {40, 1262, 0},   {41, 1266, 0},   {42, 1262, 0},   {43, 1267, 0},    {44, 1268, 0},
    {45, 1271, 0},   {46, 1262, 0},   {47, 1281, 0},   {48, 1262, 0},   {49, 1263, 0},    {50, 1262, 0},
    {56, 1262, 0},   {57, 1262, 0},   {58, 1253, 0},   {72, 1262, 0},   {93, 1284, 0},    {94, 1299, 0},
    {95, 1300, 0},   {102, 1244, 0},  {103, 1243, 0},  {104, 1246, 0},  {105, 1247, 0},   {107, 1254, 0},
    {109, 1262, 0},  {116, 1288, 0},  {119, 1250, 0},  {120, 1248, 0},  {121, 1249, 0},   {122, 1251, 0},
    {125, 1297, 0},  {126, 1298, 0},  {127, 1262, 0},  {128, 81872, 81862}, {133, 1245, 0}, {140, 1306, 0},
    {141, 1305, 0},  {164, 1259, 0},  {165, 1260, 0},  {167, 31413, 31412}, {180, 61773, 0}, {181, 41983, 0},
    {186, 47358, 0}, {207, 59815, 0}, {223, 81475, 0}, {241, 1262, 0},  {247, 99707, 0},
};

// Store details: a..b map to first, first + 1, ...
struct DetailRange {
    // Both ends belong to the range.
    uint32_t a;
    uint32_t b;
    uint32_t first;
};
// The ranges don't overlap, so the first match is the only one. Detail 1010 lies in 1009..1021 and
// gives 39388 + 1 = 39389. Details in the gaps, such as 1034, have no text of their own and fall
// back to the text of the error code.
constexpr DetailRange s_storeDetails[] = {
    {1001, 1008, 39379}, {1009, 1021, 39388}, {1022, 1022, 38529}, {1023, 1032, 39401}, {1036, 1048, 39411},
    {1049, 1049, 39425}, {1051, 1071, 39425}, {1072, 1072, 40463}, {1073, 1078, 39446}, {1079, 1080, 38534},
    {1081, 1082, 39452}, {1083, 1087, 39372}, {1088, 1089, 39454}, {1090, 1090, 39377}, {1091, 1092, 39456},
    {1093, 1093, 39378}, {1094, 1110, 39458}, {1111, 1111, 39387}, {1112, 1125, 39475}, {1126, 1126, 40833},
    {1129, 1129, 78168}, {1131, 1131, 38529}, {1132, 1132, 77601}, {1133, 1133, 77643}, {1175, 1175, 58887},
    {1187, 1187, 68153}, {1188, 1188, 77602}, {1189, 1189, 81086}, {1190, 1203, 81326}, {1204, 1204, 81088},
    {1205, 1238, 81340}, {1239, 1240, 81089}, {1241, 1252, 81374}, {1253, 1253, 81091}, {1254, 1255, 81386},
    {1256, 1257, 81092}, {1258, 1288, 81388}, {1289, 1289, 81094}, {1290, 1296, 81419}, {1297, 1297, 81095},
    {1298, 1322, 81426}, {1323, 1323, 81096}, {1324, 1338, 81451}, {1339, 1339, 81087}, {1340, 1346, 81466},
};

struct ReasonText {
    uint32_t reason;
    uint32_t textId;
};
// Suspension reasons for terms above HOURS_PERMANENT. These texts are encoded without a number,
// while those of s_hours take the hours, so an entry can't simply be moved between the tables.
constexpr ReasonText s_permanent[] = {{4, 1315},   {5, 1309},   {6, 1308},   {7, 1307},   {16, 1311},
                                      {17, 1312},  {18, 1313},  {19, 1314},  {20, 81870}, {26, 81875},
                                      {27, 81874}, {29, 88053}, {30, 88053}};
constexpr uint32_t PERMANENT_OTHER = 1310;
constexpr ReasonText s_hours[] = {{1, 1319},  {2, 1321},  {4, 1322},  {5, 1318},  {6, 1317},  {7, 1316},
                                  {10, 1320}, {12, 1324}, {13, 1325}, {14, 1326}, {15, 1327}, {16, 1328},
                                  {17, 1329}, {18, 1330}, {19, 1331}, {21, 1333}, {22, 1334}, {25, 79423},
                                  {28, 85985}, {29, 88053}, {30, 88053}};
constexpr uint32_t HOURS_OTHER = 1323;
// The text of this reason has a place for another text besides the hours, so UiErrorSuspensionText
// must pass both.
constexpr uint32_t HOURS_NESTED_REASON = 25;
constexpr uint32_t HOURS_NESTED_TEXT = 81877;

// Searches from the front, so the reason tables need no order, unlike s_codeTexts. The table's
// length comes from its type, and a reason that isn't listed gives `other`.
template <size_t N>
uint32_t ReasonLookup(const ReasonText (&table)[N], uint32_t reason, uint32_t other) {
    for (const ReasonText &r : table) {
        if (r.reason == reason)
            return r.textId;
    }
    return other;
}

// Link numbers of the boxes' mark-up texts and the URL ids they open.
constexpr uint32_t s_linkUrls[] = {0, 17, 8, 37, 13, 14, 16, 18, 11, 12};

// An address counts as present when at least one of its bytes is not zero. Null and an all-zero
// address are both treated as none, so callers can pass a record's address field without testing
// it first.
bool AddressPresent(const ExeAddr *address) {
    if (!address)
        return false;
    const auto *bytes = reinterpret_cast<const uint8_t *>(address);
    for (size_t i = 0; i < sizeof(*address); ++i) {
        if (bytes[i])
            return true;
    }
    return false;
}

// Text from a server record: bounded, ended and fit to be a literal.
struct Literal {
    char16_t text[LITERAL_CHARS];
};
// The source need not be terminated: copying stops at `chars`, at the first zero or after 64
// characters, whichever comes first, which leaves room for the end. A null source gives an empty
// text. The text is ended before TextCleanLiteral gets it.
Literal CleanLiteral(const char16_t *source, uint32_t chars) {
    Literal l{};
    uint32_t n = 0;
    if (source) {
        for (; n < chars && n + 1 < LITERAL_CHARS && source[n]; ++n)
            l.text[n] = source[n];
    }
    l.text[n] = 0;
    TextCleanLiteral(l.text);
    return l;
}

// Copies the bytes instead of casting the pointer, so the record may be unaligned. T must be
// trivially copyable, and the caller must supply at least sizeof(T) bytes: a context that doesn't
// fit its record reads the wrong fields or past the end.
template <class T>
T ReadRecord(const void *record) {
    T copy;
    std::memcpy(&copy, record, sizeof(copy));
    return copy;
}

const CodedString *WithLiteral(uint32_t textId, const Literal &literal) {
    return TextEncode(textId, TEXT_PARAM_STR1, literal.text, 0u);
}

// Chooses the text of a failed login and sets `address` to the one still to be appended. That
// pointer leads into `r`, so it is good only as long as the caller's record. Codes not handled
// here go through the common table.
const CodedString *LoginText(const GcLoginResult &r, const ExeAddr **address) {
    *address = &r.address;
    const Literal literal = CleanLiteral(r.accountName, GC_EMAIL_CHARS);
    switch (r.error) {
    case 8:
        *address = nullptr;  // the territory text holds it
        return UiErrorTerritoryText(int32_t(r.territory), &r.address);
    case 18:
        return TextEncodeId(1280);
    case 21:
        return WithLiteral(1277, literal);
    case 32:
        return TextEncodeId(1261);
    case 45:
        // For this error the record's eulaVersion is read as the minutes and finishValue as the
        // reason. With zero minutes the result is text 1271, the same as the common table gives
        // for 45.
        return UiErrorSuspensionText(r.eulaVersion, r.finishValue);
    case 128:
        return TextEncode(81872, TEXT_PARAM_CODED1, TextEncodeId(81862), 0u);
    case 224:
        return TextEncodeId(81871);
    case 225:
        return TextEncode(81873, TEXT_PARAM_CODED1, TextEncodeId(81864), 0u);
    case 226:
        return TextEncodeId(82873);
    case 227:
        return TextEncodeId(89055);
    case 244:
        return WithLiteral(99708, literal);
    case 249:
        return TextEncodeId(TEXT_UNKNOWN);
    default:
        return UiErrorTextForCode(r.error);
    }
}

// The bracketed status words the login service sent with a failure.
const CodedString *AppendSuffix(const GcLoginResult &r, const CodedString *text) {
    // Zero in the first word means there is nothing to add. The cast makes the word signed, so
    // 0xFFFF is shown as -1; words 5, 1, 2 and 3 give "[5:1:2:3]" after an empty line.
    const auto first = int16_t(r.status[0]);
    if (!first)
        return text;
    char16_t suffix[64];
    StrPrintf(suffix, 64, u"\n\n[%d:%u:%u:%d]", int(first), unsigned(r.status[1]), unsigned(r.status[2]),
              int(r.status[3]));
    return TextConcatLiteral(text, suffix);
}

// Texts that quote the name the player asked for. Null means the code has no such text, and both
// callers then fall back to UiErrorTextForCode.
const CodedString *NameText(uint32_t code, const Literal &name) {
    switch (code) {
    case 25:
        return WithLiteral(1273, name);
    case 29:
        return WithLiteral(1274, name);
    case 31:
        return WithLiteral(1275, name);
    default:
        return nullptr;
    }
}

// Pads to three digits, so 7 is shown as 007, while a longer store number such as 1751010 is shown
// whole. The largest 32-bit number has ten digits and fits the buffer.
const CodedString *WithCode(const CodedString *text, uint32_t code) {
    char16_t number[16];
    StrPrintf(number, 16, u"%03u", code);
    return TextEncode(TEXT_WITH_CODE, TEXT_PARAM_CODED1, text, STR2, number, 0u);
}

// The message box inside a holder, its button 5 labelled OK.
FrameId CreateBox(FrameId holder, uint32_t styles, const CodedString *text) {
    // The create record is on the stack, so the pointer passed with it is good only until
    // FrameCreate returns. The box gets child code 0, by which the holders find it and recognise
    // its notifications.
    const DlgMsgCreate create{text};
    const FrameId box =
        FrameCreate(holder, styles, 0, UiCtlMsgDlgProc, reinterpret_cast<uintptr_t>(&create), nullptr);
    if (FrameIsValid(box))
        FramePushClass(box, UiCtlDlgProc, 0);
    // Asked again because pushing the class runs between the two tests; the label is sent only to
    // a box that is still there.
    if (FrameIsValid(box))
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_5, TextEncodeId(TEXT_OK), nullptr);
    return box;
}

// Undoes the cast made by the functions that create the holders: the create message points to the
// parameter given to FrameCreate, which is the text pointer as an integer.
const CodedString *CreateText(const void *msg) {
    return reinterpret_cast<const CodedString *>(*static_cast<const uintptr_t *>(msg));
}

// The parent is told first, while the holder still exists. Its handler may destroy the holder
// itself, hence the test before FrameDestroy. The holder is gone afterwards, so callers must not
// touch it again.
void NotifyAndClose(FrameId holder, int32_t code) {
    FrameNotifyParent(holder, code, 0, 0);
    if (FrameIsValid(holder))
        FrameDestroy(holder);
}

// A press of `button` in the box closes the holder with `code`.
bool CloseOnButton(FrameId holder, const FrameMsgNotify *n, int32_t button, int32_t code) {
    // Only the inner box, child 0, counts. True means the holder has been destroyed, and the frame
    // procedure must return at once instead of passing the message on to FrameDefProc.
    if (n->childCode != 0 || n->notifyCode != button)
        return false;
    NotifyAndClose(holder, code);
    return true;
}

}  // namespace

// ------------------------------------------------------------------- texts

const CodedString *UiErrorTextForCode(uint32_t code) {
    // Finds the first entry whose code is not below the one asked for, which works only while
    // s_codeTexts stays sorted: an entry out of order could make itself or others unreachable.
    size_t lo = 0, hi = sizeof(s_codeTexts) / sizeof(s_codeTexts[0]);
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (s_codeTexts[mid].code < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The end must be tested before the entry is read: a code above 247 leaves lo one past the
    // table. For code 8, lo stops at the entry of 9, the codes differ and the unknown text is
    // used.
    if (lo == sizeof(s_codeTexts) / sizeof(s_codeTexts[0]) || s_codeTexts[lo].code != code)
        return TextEncodeId(TEXT_UNKNOWN);
    const CodeText &t = s_codeTexts[lo];
    if (t.nestedId)
        return TextEncode(t.textId, TEXT_PARAM_CODED1, TextEncodeId(t.nestedId), 0u);
    return TextEncodeId(t.textId);
}

// The plain error code is stored first and replaced only when a detail has its own text. Error 175
// with detail 1010 gives text 39389 and number 1751010. With an unlisted detail the number stays
// 175 and the text is the unknown one, since s_codeTexts has neither 175 nor 179.
const CodedString *UiErrorTextStore(const UiErrorStoreRecord *record, uint32_t *code) {
    *code = record->error;
    switch (record->error) {
    case 173:
        return TextEncodeId(40825);
    case 174:
        return TextEncodeId(41252);
    case 175:
    case 179:
        for (const DetailRange &r : s_storeDetails) {
            if (record->detail >= r.a && record->detail <= r.b) {
                *code = record->error * 10000 + record->detail;
                return TextEncodeId(r.first + (record->detail - r.a));
            }
        }
        break;
    default:
        break;
    }
    return UiErrorTextForCode(record->error);
}

// Names the territory and gives a hint, with the address between them when there is one. The
// address then takes place 2 and moves the hint to place 3, so the two texts need different
// parameter tags.
const CodedString *UiErrorTerritoryText(int32_t territory, const ExeAddr *address) {
    const CodedString *name = TextEncodeId(UiTerritoryGetTextId(territory));
    const CodedString *hint = TextEncodeId(TEXT_TERRITORY_HINT);
    if (!AddressPresent(address))
        return TextEncode(TEXT_TERRITORY, TEXT_PARAM_CODED1, name, CODED2, hint, 0u);
    char16_t text[ADDRESS_CHARS];
    ExeAddrToString(*address, text, ADDRESS_CHARS, 1);
    return TextEncode(TEXT_TERRITORY_ADDRESS, TEXT_PARAM_CODED1, name, STR2, text, TEXT_PARAM_CODED3,
                      hint, 0u);
}

// Zero minutes gives the general suspension text, whatever the reason. Otherwise the length
// decides which reason table is used, and so whether the hours are shown.
const CodedString *UiErrorSuspensionText(uint32_t minutes, uint32_t reason) {
    if (!minutes)
        return TextEncodeId(1271);
    // Rounds up, so 60 minutes are 1 hour and 61 are 2, and a suspension is never shown as 0
    // hours. Adding the remainder separately can't overflow, as minutes + 59 could.
    const uint32_t hours = minutes / 60 + (minutes % 60 ? 1 : 0);
    // 525540 minutes are 8759 hours and still shown in hours; one minute more rounds up to 8760
    // and counts as permanent.
    if (hours > HOURS_PERMANENT)
        return TextEncodeId(ReasonLookup(s_permanent, reason, PERMANENT_OTHER));
    const uint32_t textId = ReasonLookup(s_hours, reason, HOURS_OTHER);
    if (reason == HOURS_NESTED_REASON)
        return TextEncode(textId, TEXT_PARAM_CODED1, TextEncodeId(HOURS_NESTED_TEXT), TEXT_PARAM_NUM1, hours, 0u);
    return TextEncode(textId, TEXT_PARAM_NUM1, hours, 0u);
}

// Both buffers start empty, and an empty one means there is no address to show. With neither
// filled the text is returned as it came.
const CodedString *UiErrorAppendAddress(uint32_t code, const ExeAddr *address, const CodedString *text) {
    char16_t s[ADDRESS_CHARS] = {};
    char16_t q[ADDRESS_CHARS] = {};
    if (AddressPresent(address))
        ExeAddrToString(*address, s, ADDRESS_CHARS, 1);
    if (code == GC_ERROR_CONNECTION_LOST) {
        ExeAddr game;
        MissionCliGetServerAddress(&game);
        // The game server's address takes the first free buffer: `s` when the record had no
        // address, otherwise `q`. If both addresses are equal it is skipped, so the same one isn't
        // shown twice. `q` is thus filled only when `s` is.
        if (AddressPresent(&game) && (!AddressPresent(address) || !ExeAddrEqual(game, *address)))
            ExeAddrToString(game, s[0] ? q : s, ADDRESS_CHARS, 1);
    }
    if (s[0] && q[0])
        return TextEncode(TEXT_WITH_TWO_ADDRESSES, TEXT_PARAM_CODED1, text, STR2, s,
                          TEXT_PARAM_STR3, q, 0u);
    if (s[0])
        return TextEncode(TEXT_WITH_ADDRESS, TEXT_PARAM_CODED1, text, STR2, s, 0u);
    return text;
}

// Cases that hold an address return from inside their block, because the address points into a
// local copy that ends with the block. Cases without one break to the common end.
const CodedString *UiErrorText(uint32_t context, const void *record, uint32_t *code) {
    ASSERTMSG(record, "record");
    ASSERTMSG(code, "code");
    // The error is read before the record's type is chosen, so each record passed here must start
    // with its 32-bit code. Only the store contexts later replace the number put in `code`.
    const uint32_t error = ReadRecord<uint32_t>(record);
    *code = error;
    // Success is logged but not refused: the caller still gets a text, as it would for an error.
    if (!error)
        LogMsgA(2, "UiErrorText: result %u of context %u is no error", error, context);
    const ExeAddr *address = nullptr;
    const CodedString *text = nullptr;
    switch (context) {
    case UI_ERROR_CONTEXT_CREATE_ACCOUNT: {
        const auto r = ReadRecord<GcCreateAccountResult>(record);
        address = &r.address;
        text = error == 22 ? WithLiteral(1270, CleanLiteral(r.email, GC_EMAIL_CHARS)) : UiErrorTextForCode(error);
        return UiErrorAppendAddress(error, address, text);
    }
    case UI_ERROR_CONTEXT_LOGIN: {
        const auto r = ReadRecord<GcLoginResult>(record);
        // LoginText must run before the address is used, since it sets it, or clears it for error
        // 8. The status words go on before the address, so they stand inside the text that the
        // address is added to.
        text = AppendSuffix(r, LoginText(r, &address));
        return UiErrorAppendAddress(error, address, text);
    }
    case UI_ERROR_CONTEXT_CHANGE_EMAIL: {
        const auto r = ReadRecord<GcChangeEmailResult>(record);
        if (error == 22)
            text = WithLiteral(1270, CleanLiteral(r.newEmail, GC_EMAIL_CHARS));
        else
            text = error == 70 ? TextEncodeId(1252) : UiErrorTextForCode(error);
        break;
    }
    case UI_ERROR_CONTEXT_PASSWORD_RESET: {
        const auto r = ReadRecord<GcEmailResult>(record);
        const Literal literal = CleanLiteral(r.email, GC_EMAIL_CHARS);
        text = error == 21 ? WithLiteral(1277, literal)
             : error == 67 ? WithLiteral(1278, literal)
             : error == 68 ? TextEncodeId(1269)
                           : UiErrorTextForCode(error);
        break;
    }
    case UI_ERROR_CONTEXT_SERVER:
    case UI_ERROR_CONTEXT_ENTER_GAME: {
        // Both records have the address in different places.
        ExeAddr own;
        // Only the address is taken from the record, into one local that serves both layouts; the
        // text depends on the error alone.
        if (context == UI_ERROR_CONTEXT_SERVER)
            own = ReadRecord<UiErrorServerRecord>(record).address;
        else
            own = ReadRecord<GcEnterResult>(record).address;
        return UiErrorAppendAddress(error, &own, UiErrorTextForCode(error));
    }
    case UI_ERROR_CONTEXT_CONNECT: {
        const auto r = ReadRecord<MissionCliConnectResult>(record);
        ExeAddr server;
        // The record's server field is not an ExeAddr itself, so its bytes are copied into one
        // before it is compared or printed.
        std::memcpy(&server, r.server, sizeof(server));
        text = error == 19 ? TextEncodeId(r.value ? 1290 : 1289)
             : error == 33 ? TextEncodeId(1291)
                           : UiErrorTextForCode(error);
        return UiErrorAppendAddress(error, &server, text);
    }
    case UI_ERROR_CONTEXT_PLAY: {
        const auto r = ReadRecord<GcSelectResult>(record);
        // The territory text already shows the record's address, so null is passed to keep it from
        // being added again. The territory comes from the signed-in account, as the code takes
        // none from this record.
        if (error == 8)
            return UiErrorAppendAddress(error, nullptr,
                                        UiErrorTerritoryText(int32_t(GcApiGetAccountTerritory()), &r.address));
        return UiErrorAppendAddress(error, &r.address, UiErrorTextForCode(error));
    }
    case UI_ERROR_CONTEXT_RENAME:
    case UI_ERROR_CONTEXT_PAID_RENAME: {
        const auto r = ReadRecord<GcRenameResult>(record);
        const Literal literal = CleanLiteral(r.newName, GC_NAME_CHARS);
        text = NameText(error, literal);
        // Codes 232 and 235 have texts of their own only for a paid rename. In a plain rename they
        // are not in s_codeTexts either and end as the unknown text.
        if (!text && context == UI_ERROR_CONTEXT_PAID_RENAME && error == 232)
            text = WithLiteral(88054, literal);
        if (!text && context == UI_ERROR_CONTEXT_PAID_RENAME && error == 235)
            text = WithLiteral(87738, literal);
        if (!text)
            text = UiErrorTextForCode(error);
        break;
    }
    case UI_ERROR_CONTEXT_STORE:
    case UI_ERROR_CONTEXT_STORE_PURCHASE:
    case UI_ERROR_CONTEXT_STORE_QUOTE: {
        const auto r = ReadRecord<UiErrorStoreRecord>(record);
        // May replace `code` with the combined number, while `error` keeps the plain one for the
        // address step below.
        text = UiErrorTextStore(&r, code);
        break;
    }
    default:
        text = UiErrorTextForCode(error);
        break;
    }
    // No address is known here, but a lost connection still gets the game server's address if
    // there is one.
    return UiErrorAppendAddress(error, nullptr, text);
}

// ------------------------------------------------------------------- boxes

FrameId UiMsgBoxCreate(FrameId parent, int32_t childCode, const char16_t *codedText, int32_t wide, int32_t extra) {
    // Shows the text without an error number. `wide` leads to the inner box without an icon and
    // `extra` to the one with the wide style; both travel as holder styles because the create
    // parameter is taken by the text.
    ASSERTMSG(codedText, "codedText");
    uint32_t styles = UI_ERROR_BOX_STYLES;
    if (wide)
        styles |= UI_ERROR_BOX_STYLE_NO_ICON;
    if (extra)
        styles |= UI_ERROR_BOX_STYLE_WIDE;
    return FrameCreate(parent, styles, childCode, UiErrorBoxProc, reinterpret_cast<uintptr_t>(codedText), nullptr);
}

// Passes no text: the create parameter is 0, so UiError14BoxProc must not read one from it.
FrameId UiErrorBoxCreateSpecial(FrameId parent, int32_t childCode) {
    return FrameCreate(parent, SPECIAL_HOLDER_STYLES, childCode, UiError14BoxProc, 0, nullptr);
}

// Sorts errors by the box they need. The login state error gets its own dialog and ignores the
// text, though the text must still not be null. Code 104 gets the two-button box without a number.
// The rest get the number and the plain box, wide for 227.
FrameId UiErrorBoxCreate(FrameId parent, int32_t childCode, const CodedString *codedText, uint32_t code) {
    ASSERTMSG(codedText, "codedText");
    if (code == GC_ERROR_LOGIN_STATE)
        return UiErrorBoxCreateSpecial(parent, childCode);
    if (code == 104)
        return FrameCreate(parent, CONFIRM_HOLDER_STYLES, childCode, UiErrorConfirmBoxProc,
                           reinterpret_cast<uintptr_t>(codedText), nullptr);
    const CodedString *text = WithCode(codedText, code);
    return FrameCreate(parent, code == 227 ? BOX_STYLES_227 : UI_ERROR_BOX_STYLES, childCode, UiErrorBoxProc,
                       reinterpret_cast<uintptr_t>(text), nullptr);
}

FrameId UiMsgBoxCreateForError(FrameId parent, int32_t childCode, uint32_t errorContext, const void *errorRecord) {
    // UiErrorText must fill `code` first, because it both chooses the box and is shown in it. For
    // a store detail it is the combined number.
    uint32_t code = 0;
    const CodedString *text = UiErrorText(errorContext, errorRecord, &code);
    return UiErrorBoxCreate(parent, childCode, text, code);
}

// There is no record here, so no address is added, not even the game server's after a lost
// connection.
FrameId UiMsgBoxCreateForCode(FrameId parent, int32_t childCode, uint32_t code) {
    return UiErrorBoxCreate(parent, childCode, UiErrorTextForCode(code), code);
}

// For errors about a name the player typed, which is cut to 64 characters; null counts as an empty
// name. Code 104 also gets the two-button box here, but with its number, which UiErrorBoxCreate
// leaves out.
FrameId UiErrorBoxCreateWithName(FrameId parent, int32_t childCode, uint32_t code, const char16_t *literal) {
    const Literal name = CleanLiteral(literal, LITERAL_CHARS);
    const CodedString *text = NameText(code, name);
    if (!text)
        text = UiErrorTextForCode(code);
    text = WithCode(text, code);
    return FrameCreate(parent, CONFIRM_HOLDER_STYLES, childCode, code == 104 ? UiErrorConfirmBoxProc : UiErrorBoxProc,
                       reinterpret_cast<uintptr_t>(text), nullptr);
}

// Holder of the one-button box. Pressing OK closes it with UI_NOTIFY_DONE, while following a link
// leaves it open.
int32_t UiErrorBoxProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        uint32_t styles = (hdr->styles & UI_ERROR_BOX_STYLE_NO_ICON) ? INNER_STYLES_NO_ICON : INNER_STYLES;
        if (hdr->styles & UI_ERROR_BOX_STYLE_WIDE)
            styles |= INNER_STYLE_WIDE;
        CreateBox(id, styles, CreateText(msg));
        break;
    }
    case FRAME_MSG_ACTIVATE:
        // The holder passes its activation on to the box inside it. A zero value, and a holder
        // whose box doesn't exist, are left to the default handling.
        if (FrameMsgValue(msg)) {
            if (const FrameId box = FrameGetChild(id, 0))
                FrameActivate(box);
        }
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (CloseOnButton(id, n, DLG_MSG_NOTIFY_BTN_5, UI_NOTIFY_DONE))
            return 0;
        if (n->childCode == 0 && n->notifyCode == DLG_MSG_NOTIFY_ANCHOR) {
            const intptr_t link = n->param1;
            // Link 0 and numbers past the table are ignored, so the table's first entry only keeps
            // the numbering: link 1 opens URL id 17 and link 9 opens 12. An ignored link still
            // counts as handled.
            if (link > 0 && size_t(link) < sizeof(s_linkUrls) / sizeof(s_linkUrls[0]))
                UiLaunchUrlId(s_linkUrls[link]);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Holder of the two-button box. Its parent must tell the two answers apart by the notification
// code, since either button closes the holder.
int32_t UiErrorConfirmBoxProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const FrameId box = CreateBox(id, CONFIRM_INNER_STYLES, CreateText(msg));
        // CreateBox has already labelled button 5; only the second button's label is missing.
        if (FrameIsValid(box))
            FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_2, TextEncodeId(TEXT_RETRY), nullptr);
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // The second test runs only if the first didn't match, so the holder is never used after
        // button 5 has destroyed it.
        if (CloseOnButton(id, n, DLG_MSG_NOTIFY_BTN_5, UI_NOTIFY_CANCEL) ||
            CloseOnButton(id, n, DLG_MSG_NOTIFY_BTN_2, UI_NOTIFY_DONE))
            return 0;
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
