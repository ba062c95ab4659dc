/*
 * Stores mission and location bits from server messages in the character context and passes reward
 * data on to the user interface. Mission arrays 0 and 1 form one pair, 2 and 3 another, and 4
 * stands alone. Messages reach the handlers only after the install function has registered them.
 */
#include "char/cli/charcliprogress.h"

#include "base/rtl/rtlbits.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclimsg.h"

namespace {

// With mission 12 set in both arrays the result is 3; in the second alone it is 1.
uint32_t Progress(uint32_t first, uint32_t missionId) {
    return (CharCliGetMissionBits(first)->BitTest(missionId) ? 2u : 0u) |
           (CharCliGetMissionBits(first + 1)->BitTest(missionId) ? 1u : 0u);
}

// Counts arrive in bytes; whole words are taken and trailing zero words dropped.
void Replace(CBitArray *bits, uint32_t bytes, const uint32_t *words) {
    bits->Clear();
    // Rounds down to whole words: 7 bytes become 4, and fewer than 4 leave the array empty.
    bytes &= ~3u;
    if (bytes)
        bits->BitArraySetBytes(words, bytes);
}

void Put(CBitArray *bits, uint32_t bit, bool set) {
    if (set)
        bits->BitArraySetBit(bit);
    else
        bits->BitClear(bit);
}

// The list and its entry live on this stack frame, so a receiver must copy what it wants to keep.
void Relay(uint32_t msgId, uint32_t a, uint32_t b, uint32_t c, bool entry, uint32_t flagsA = 0,
           uint32_t flagsB = 0) {
    UiRewardEntry e = {UI_REWARD_KIND, a, b, c};
    UiRewardList list = {0, entry ? 1u : 0u, entry ? &e : nullptr, flagsA, flagsB};
    CharCliBroadcast(msgId, &list);
}

void OnAll(const CharMsgArgs &a) {
    // Arguments alternate between byte count and words: array 3 reads arguments 6 and 7.
    for (uint32_t i = 0; i < 5; ++i)
        Replace(CharCliGetMissionBits(i), CharMsgU32(a, 2 * i), CharMsgWords(a, 2 * i + 1));
    CharCliBroadcast(UI_MSG_MISSION_PROGRESS, nullptr);
}

// Flag 4 selects the second pair. Flags 1 and 2 are both written each time, so an absent flag
// clears its bit.
void OnOne(const CharMsgArgs &a) {
    uint32_t m = CharMsgU32(a, 0), flags = CharMsgU32(a, 1);
    uint32_t first = flags & 4 ? 2 : 0;
    Put(CharCliGetMissionBits(first), m, flags & 1);
    Put(CharCliGetMissionBits(first + 1), m, flags & 2);
    CharCliBroadcast(UI_MSG_MISSION_PROGRESS, nullptr);
}

// Only sets the bit; the second word is not stored, just passed on in the notice.
void OnBit4(const CharMsgArgs &a) {
    uint32_t notice[2] = {CharMsgU32(a, 0), CharMsgU32(a, 1)};
    CharCliGetMissionBits(4)->BitArraySetBit(notice[0]);
    CharCliBroadcast(UI_MSG_MISSION_BIT4, notice);
}

void OnLocations(const CharMsgArgs &a) {
    Replace(&CharCliContextGet()->locationBits, CharMsgU32(a, 0), CharMsgWords(a, 1));
}

void OnLocation(const CharMsgArgs &a) {
    CharCliContextGet()->locationBits.BitArraySetBit(CharMsgU32(a, 0));
    Relay(UI_MSG_REWARD_LIST_D, CharMsgU32(a, 1), 0, CharMsgU32(a, 2), true);
}

void OnReward(const CharMsgArgs &a) {
    uint32_t x = CharMsgU32(a, 0), y = CharMsgU32(a, 1), z = CharMsgU32(a, 2);
    // The last two values swap places: 1, 2, 3 is relayed as 1, 3, 2. Three zeros send an empty
    // list.
    Relay(a.id == 78 ? UI_MSG_REWARD_LIST_A : UI_MSG_REWARD_LIST_B, x, z, y, x || y || z);
}

void OnRewardFlags(const CharMsgArgs &a) {
    uint32_t f1 = CharMsgU32(a, 0), f2 = CharMsgU32(a, 1);
    uint32_t x = CharMsgU32(a, 2), y = CharMsgU32(a, 3), z = CharMsgU32(a, 4);
    // The second value alone makes no entry. The flag words are swapped and cut to two bits: 0x7
    // and 0x6 arrive as flagsA 2 and flagsB 3.
    Relay(UI_MSG_REWARD_LIST_C, x, z, y, x || z, f2 & 3, f1 & 3);
}

}  // namespace

uint32_t CharCliMissionGetProgress(uint32_t missionId) {
    return Progress(0, missionId);
}

uint32_t CharCliMissionGetProgressAlt(uint32_t missionId) {
    return Progress(2, missionId);
}

CBitArray *CharCliMissionBits0() {
    return CharCliGetMissionBits(0);
}
CBitArray *CharCliMissionBits1() {
    return CharCliGetMissionBits(1);
}
CBitArray *CharCliMissionBits2() {
    return CharCliGetMissionBits(2);
}
CBitArray *CharCliMissionBits3() {
    return CharCliGetMissionBits(3);
}
CBitArray *CharCliMissionBits4() {
    return CharCliGetMissionBits(4);
}
CBitArray *CharCliLocationBits() {
    return &CharCliContextGet()->locationBits;
}

void CharCliProgressInstall() {
    CharCliMsgSetHandler(149, OnAll);
    CharCliMsgSetHandler(150, OnOne);
    CharCliMsgSetHandler(154, OnBit4);
    CharCliMsgSetHandler(251, OnLocations);
    CharCliMsgSetHandler(252, OnLocation);
    CharCliMsgSetHandler(78, OnReward);
    CharCliMsgSetHandler(108, OnReward);
    CharCliMsgSetHandler(151, OnRewardFlags);
}
