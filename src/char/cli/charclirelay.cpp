/*
 * Turns server messages into user interface notifications. Each handler reads the message's fields
 * by index, fills a small payload on its own stack and broadcasts it, and the install function
 * ties the handlers to their message numbers. The order of the fields in a message often differs
 * from the order in the payload, so the indexes matter. Nothing is kept between messages, and
 * payloads with texts or pairs hold pointers rather than copies.
 */
#include "char/cli/charclirelay.h"

#include <algorithm>

#include "account/cli/acctclictx.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclimsg.h"

namespace {

using A = CharMsgArgs;

uint32_t U(const A &a, uint32_t i) {
    return CharMsgU32(a, i);
}

// Folds a missing and an empty text into null, so a receiver has one case to test for.
const char16_t *NonEmpty(const char16_t *text) {
    return text && *text ? text : nullptr;
}

void OnServerText(const A &a) {
    CharCliBroadcast(UI_MSG_SERVER_TEXT_28, CharMsgText(a, 0));
}

void OnShowText(const A &a) {
    UiShowText n = {NonEmpty(CharMsgText(a, 0)), NonEmpty(CharMsgText(a, 1)), U(a, 2), -1.0f, U(a, 3)};
    CharCliBroadcast(UI_MSG_SHOW_TEXT, &n);
}

void OnPoint70(const A &a) {
    UiPoint70 n = {CharMsgF32(a, 0), CharMsgF32(a, 1)};
    CharCliBroadcast(UI_MSG_POINT_70, &n);
}

void OnPoint72(const A &a) {
    UiPoint72 n = {CharMsgF32(a, 0), CharMsgF32(a, 1), U(a, 2)};
    CharCliBroadcast(UI_MSG_POINT_72, &n);
}

void OnPoint73(const A &a) {
    // Field 2 is a whole point. Coordinates 100 and 200 on plane 2 become pointX, pointY and
    // plane.
    const AgentPoint *p = CharMsgPoint(a, 2);
    UiPoint73 n = {CharMsgF32(a, 0), CharMsgF32(a, 1), p->x, p->y, p->plane, 0};
    CharCliBroadcast(UI_MSG_POINT_73, &n);
}

void OnValue34(const A &a) {
    // The fields change places: a message with 12 and 7 gives value 7 and scaled 12 / 5 = 2.4.
    UiValue34 n = {U(a, 1), float(U(a, 0)) / 5};
    CharCliBroadcast(UI_MSG_VALUE_34, &n);
}

// A hint id with the client's bit would be mistaken for one the client
// raised itself: refused.
void OnHint(const A &a) {
    uint32_t hintId = U(a, 0);
    if (hintId & UI_MSG_HINT_ID_BIT_CLIENT) {
        LogMsgA(2, "Character message 122 dropped: hint id %#x has the client's bit", hintId);
        return;
    }
    // Computed in 64 bits because the product can pass 32: 3 seconds give 3500, while 0xFFFFFFFF
    // seconds would wrap. The next line holds such a result at UINT32_MAX.
    uint64_t ms = uint64_t(U(a, 2)) * 1000 + 500;
    UiHint n = {hintId, CharMsgText(a, 1), U(a, 3), uintptr_t(std::min<uint64_t>(ms, UINT32_MAX)), U(a, 4)};
    CharCliBroadcast(UI_MSG_HINT, &n);
}

void OnHintClose(const A &a) {
    uint32_t hintId = U(a, 0);
    CharCliBroadcast(UI_MSG_HINT_CLOSE, &hintId);
}

void OnRecordA1(const A &a) {
    UiRecordA1 n = {U(a, 0), CharMsgText(a, 1), U(a, 2), U(a, 3)};
    CharCliBroadcast(UI_MSG_RECORD_A1, &n);
}

void OnSignal(const A &a) {
    uint32_t agent = U(a, 0), flags = U(a, 2);
    // Field 1 picks the notification, and the meaning of the flags depends on it. Values above 5
    // are ignored without a log line.
    switch (U(a, 1)) {
    case 0: {
        // The bits are masked but not shifted: flags 3 give 1 and 2, not 1 and 1.
        UiSignal40 n = {agent, flags & 1, flags & 2};
        CharCliBroadcast(UI_MSG_SIGNAL_40, &n);
        break;
    }
    case 1:
        CharCliBroadcast(UI_MSG_SIGNAL_41, &agent);
        break;
    case 2: {
        uint32_t n[2] = {agent, flags};
        CharCliBroadcast(UI_MSG_SIGNAL_42, n);
        break;
    }
    case 3:
    case 4:
    case 5:
        // Kinds 3, 4 and 5 map to 0x10000043, 0x10000044 and 0x10000045 and carry no payload.
        CharCliBroadcast(0x10000043 + U(a, 1) - 3, nullptr);
        break;
    default:
        break;
    }
}

void OnMinimapDrawing(const A &a) {
    // An array field takes two indexes, its count at 2 and its data at 3. No more than 16 knots
    // are announced, whatever the count.
    UiMinimapDrawing n = {U(a, 0), U(a, 1), std::min(U(a, 2), 16u), CharMsgPairs(a, 3)};
    CharCliBroadcast(UI_MSG_MINIMAP_DRAWING, &n);
}

void OnRecord9D(const A &a) {
    // The packed pair on the wire is read as two signed fields: 0x8000FFFF gives x -1 from the low
    // half and y -32768 from the high half.
    UiRecord9D n = {CharMsgI32(a, 0), CharMsgI32(a, 1), U(a, 2)};
    CharCliBroadcast(UI_MSG_RECORD_9D, &n);
}

void OnRecord0C(const A &a) {
    UiRecord0C n = {U(a, 0), CharMsgText(a, 1), CharMsgText(a, 3), 0, U(a, 2)};
    CharCliBroadcast(UI_MSG_RECORD_0C, &n);
}

void OnRecord17(const A &a) {
    UiRecord17 n = {U(a, 0), CharMsgText(a, 1), {0, 0}};
    CharCliBroadcast(UI_MSG_RECORD_17, &n);
}

void OnCountdown(const A &) {
    // The message has no fields to read, so the three words are fixed.
    uint32_t n[3] = {0, 0, 1};
    CharCliBroadcast(UI_MSG_COUNTDOWN_UPDATE, n);
}

void OnRecord158(const A &a) {
    UiRecord158 n = {U(a, 0), CharMsgText(a, 3), U(a, 1), CharMsgText(a, 4), U(a, 2)};
    CharCliBroadcast(UI_MSG_RECORD_158, &n);
}

void OnRecordBB(const A &a) {
    uint32_t n[2] = {U(a, 0), U(a, 1)};
    CharCliBroadcast(UI_MSG_RECORD_BB, n);
}

void OnRecord6D(const A &a) {
    UiRecord6D n = {U(a, 1), CharMsgText(a, 0)};
    CharCliBroadcast(UI_MSG_RECORD_6D, &n);
}

}  // namespace

// The message numbers here must match the field layout each handler reads by index.
void CharCliRelayInstall() {
    CharCliMsgSetHandler(52, OnServerText);
    CharCliMsgSetHandler(61, OnShowText);
    CharCliMsgSetHandler(69, OnPoint70);
    CharCliMsgSetHandler(70, OnPoint72);
    CharCliMsgSetHandler(71, OnPoint73);
    CharCliMsgSetHandler(107, OnValue34);
    CharCliMsgSetHandler(122, OnHint);
    CharCliMsgSetHandler(123, OnHintClose);
    CharCliMsgSetHandler(126, OnRecordA1);
    CharCliMsgSetHandler(131, OnSignal);
    CharCliMsgSetHandler(146, OnMinimapDrawing);
    CharCliMsgSetHandler(147, OnRecord9D);
    CharCliMsgSetHandler(159, OnRecord0C);
    CharCliMsgSetHandler(166, OnRecord17);
    CharCliMsgSetHandler(185, OnCountdown);
    CharCliMsgSetHandler(193, OnRecord158);
    CharCliMsgSetHandler(248, OnRecordBB);
    CharCliMsgSetHandler(254, OnRecord6D);
}
