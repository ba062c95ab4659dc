#include "char/cli/charclidialog.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclimsg.h"
#include "engine/agent/agapi.h"

namespace {

CharCliDialogState s_dialog;

uintptr_t FloatWord(float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

// The controlled character faces the dialog partner, as for any turn
// toward another agent: not when it may not turn or stands on the spot.
void FaceAgent(uint32_t target) {
    CCharCliChar *c = CharCliContextGet()->playerControlledChar;
    if (!c || !AgentIsValid(target) || (c->m_flags & CHAR_FLAG_NO_TURN))
        return;
    float ox, oy, tx, ty;
    AgentGetPositionXY(c->m_agent, &ox, &oy);
    AgentGetPositionXY(target, &tx, &ty);
    if (ox == tx && oy == ty)
        return;
    AgentRotateTo(c->m_agent, std::atan2(ty - oy, tx - ox), 2.0943952f, 0);
}

void Broadcast(uint32_t kind, uintptr_t value, std::initializer_list<uintptr_t> words) {
    UiDialogRecord r = {kind, s_dialog.dialogAgent, value, s_dialog.dialogFlag, {}};
    uint32_t i = 0;
    for (uintptr_t w : words)
        r.word[i++] = w;
    CharCliBroadcast(UI_MSG_DIALOG, &r);
    s_dialog.dialogFlag = 0;
}

// What a service description carries beyond the type, value and flag.
// Each message builds one payload; the window reads each type's payload
// from fixed words, so a type may travel only in a message that builds its
// payload (types without one in any message), else a count would be read
// from a pointer or a pointer from a count.
enum Payload : uint8_t {
    PAYLOAD_NONE,     // nothing read beyond word 3
    PAYLOAD_ITEMS,    // float, count, item ids
    PAYLOAD_COLLECT,  // float, count, item ids, request text, trophy
    PAYLOAD_MASKS,    // two bit masks
    PAYLOAD_FACTION,  // one value
    PAYLOAD_SKILLS,   // count, {skill, flag} pairs
    PAYLOAD_TRADER,   // kind, batch, a third value
    PAYLOAD_WORDS,    // count, words (no type reads this)
};

constexpr uint32_t DIALOG_TYPES = 17;
constexpr Payload TYPE_PAYLOADS[DIALOG_TYPES] = {
    PAYLOAD_NONE,     // 0 account name
    PAYLOAD_ITEMS,    // 1 buy
    PAYLOAD_COLLECT,  // 2 collect
    PAYLOAD_ITEMS,    // 3 craft
    PAYLOAD_NONE,     // 4 customize (price in the value)
    PAYLOAD_MASKS,    // 5 guild services
    PAYLOAD_FACTION,  // 6 guild faction
    PAYLOAD_NONE,     // 7
    PAYLOAD_NONE,     // 8 guild registration (cost in the value)
    PAYLOAD_NONE,     // 9 tabard (cost in the value)
    PAYLOAD_SKILLS,   // 10 learn skill
    PAYLOAD_NONE,     // 11 sell
    PAYLOAD_TRADER,   // 12 trader buy
    PAYLOAD_TRADER,   // 13 trader sell
    PAYLOAD_NONE,     // 14 unlock hero
    PAYLOAD_NONE,     // 15 unlock item
    PAYLOAD_NONE,     // 16 unlock skill
};

// Whether a description of `kind` may travel in a message building `built`;
// logs the rest (the kind is the server's).
bool KindFits(uint32_t msgId, uint32_t kind, Payload built) {
    if (kind < DIALOG_TYPES && (TYPE_PAYLOADS[kind] == built || TYPE_PAYLOADS[kind] == PAYLOAD_NONE))
        return true;
    LogMsgA(2, "Character message %u dropped: service type %u does not travel in it", msgId, kind);
    return false;
}

void OnOpen(const CharMsgArgs &a) {
    FaceAgent(CharMsgU32(a, 0));
    s_dialog = {CharMsgU32(a, 0), 1};
}

void OnBodyPiece(const CharMsgArgs &a) {
    TArray<char16_t> &buffer = CharCliContextGet()->dialogTextBuffer;
    const char16_t *piece = CharMsgText(a, 0);
    uint32_t n = piece ? uint32_t(std::char_traits<char16_t>::length(piece)) : 0;
    uint32_t at = buffer.Count() ? buffer.Count() - 1 : 0;
    buffer.SetCount(at + n + 1);
    if (n)
        memcpy(&buffer[at], piece, n * sizeof(char16_t));
    buffer[at + n] = 0;
}

void OnBody(const CharMsgArgs &a) {
    uint32_t agent = CharMsgU32(a, 0);
    FaceAgent(agent);
    TArray<char16_t> &buffer = CharCliContextGet()->dialogTextBuffer;
    UiDialogBody body = {1, agent, buffer.Count() ? buffer.Ptr() : nullptr};
    CharCliBroadcast(UI_MSG_DIALOG_BODY, &body);
    buffer.Free();
}

void OnSkill(const CharMsgArgs &a) {
    uint32_t skill = CharMsgU32(a, 1);
    uint32_t owned = CharCliContextGet()->skill.ownedSkillBits.BitTest(skill) ? 1 : 0;
    uint32_t notice[3] = {skill, CharMsgU32(a, 0), owned};
    CharCliBroadcast(UI_MSG_DIALOG_SKILL, notice);
}

void OnValue(const CharMsgArgs &a) {
    if (KindFits(196, CharMsgU32(a, 0), PAYLOAD_NONE))
        Broadcast(CharMsgU32(a, 0), CharMsgU32(a, 1), {});
}

// The list's first entry heads it; the window gets the rest after it.
void OnList(const CharMsgArgs &a) {
    TArray<uint32_t> &list = CharCliContextGet()->accumIntList[0];
    if (!list.Count()) {
        LogMsgA(2, "Character message 198 dropped: no list entry");
        return;
    }
    if (!KindFits(198, CharMsgU32(a, 0), PAYLOAD_COLLECT)) {
        list.Free();
        return;
    }
    Broadcast(CharMsgU32(a, 0), 0,
              {FloatWord(1.0f), list.Count() - 1, MemWordOf(list.Ptr() + 1), MemWordOf(CharMsgText(a, 1)), list[0]});
    list.Free();
}

void OnValues(const CharMsgArgs &a) {
    if (KindFits(200, CharMsgU32(a, 0), PAYLOAD_WORDS))
        Broadcast(CharMsgU32(a, 0), CharMsgU32(a, 1), {CharMsgU32(a, 2), MemWordOf(CharMsgWords(a, 3))});
}

void OnValuePair(const CharMsgArgs &a) {
    if (KindFits(201, CharMsgU32(a, 0), PAYLOAD_MASKS))
        Broadcast(CharMsgU32(a, 0), 0, {CharMsgU32(a, 1), CharMsgU32(a, 2)});
}

void OnValueOnly(const CharMsgArgs &a) {
    if (KindFits(202, CharMsgU32(a, 0), PAYLOAD_FACTION))
        Broadcast(CharMsgU32(a, 0), 0, {CharMsgU32(a, 1)});
}

void OnFloatList(const CharMsgArgs &a) {
    TArray<uint32_t> &list = CharCliContextGet()->accumIntList[0];
    if (KindFits(203, CharMsgU32(a, 0), PAYLOAD_ITEMS))
        Broadcast(CharMsgU32(a, 0), 0, {uintptr_t(CharMsgU32(a, 1)), list.Count(), MemWordOf(list.Ptr())});
    list.Free();
}

// Kind 10's entries carry a flag in their top bit: the window gets pairs.
void OnPairs(const CharMsgArgs &a) {
    TArray<uint32_t> &list = CharCliContextGet()->accumIntList[0];
    if (CharMsgU32(a, 0) == 10) {
        std::vector<uint32_t> pairs;
        for (uint32_t i = 0; i < list.Count(); ++i) {
            pairs.push_back(list[i] & 0x7FFFFFFF);
            pairs.push_back(list[i] >> 31);
        }
        Broadcast(10, 0, {list.Count(), MemWordOf(pairs.data())});
    }
    list.Free();
}

void OnTriple(const CharMsgArgs &a) {
    uint32_t kind = CharMsgU32(a, 0);
    if (kind == 12)
        Broadcast(12, 0, {CharMsgU32(a, 1), CharMsgU32(a, 2), CharMsgU32(a, 3)});
    else if (kind == 13)
        Broadcast(13, 0, {CharMsgU32(a, 1), CharMsgU32(a, 2)});
}

void OnB4(const CharMsgArgs &a) {
    uint32_t notice[2] = {CharMsgU32(a, 0), CharMsgU32(a, 1)};
    CharCliBroadcast(UI_MSG_DIALOG_B4, notice);
}

void OnB9(const CharMsgArgs &a) {
    uint32_t value = CharMsgU32(a, 0);
    CharCliBroadcast(UI_MSG_DIALOG_B9, &value);
}

void OnBa(const CharMsgArgs &a) {
    uint32_t notice[3] = {15, CharMsgU32(a, 0), CharMsgU32(a, 1)};
    CharCliBroadcast(UI_MSG_DIALOG_BA, notice);
}

}  // namespace

const CharCliDialogState *CharCliDialogGet() {
    return &s_dialog;
}

void CharCliDialogClear() {
    s_dialog = {};
}

void CharCliDialogInstall() {
    CharCliMsgSetHandler(197, OnOpen);
    CharCliMsgSetHandler(128, OnBodyPiece);
    CharCliMsgSetHandler(129, OnBody);
    CharCliMsgSetHandler(130, OnSkill);
    CharCliMsgSetHandler(196, OnValue);
    CharCliMsgSetHandler(198, OnList);
    CharCliMsgSetHandler(200, OnValues);
    CharCliMsgSetHandler(201, OnValuePair);
    CharCliMsgSetHandler(202, OnValueOnly);
    CharCliMsgSetHandler(203, OnFloatList);
    CharCliMsgSetHandler(204, OnPairs);
    CharCliMsgSetHandler(206, OnTriple);
    CharCliMsgSetHandler(199, OnB4);
    CharCliMsgSetHandler(205, OnB9);
    CharCliMsgSetHandler(207, OnBa);
}
