/*
 * Gathers integer lists and four-word records that the server sends in pieces, then broadcasts
 * them to the UI when a closing message arrives. The append handlers fill two shared lists and one
 * record list in the character context; the closing handlers hand out pointers into that storage
 * and then free it. The server must therefore send all pieces before the closing message, and a
 * receiver that needs the values later must copy them during the broadcast.
 */
#include "char/cli/charcliintlist.h"

#include "base/rtl/rtllog.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclimsg.h"

namespace {

TArray<uint32_t> &List(uint32_t which) {
    return CharCliContextGet()->accumIntList[which];
}

void Append(uint32_t which, uint32_t count, const uint32_t *words) {
    if (count)
        List(which).AddRange(words, count);
}

void OnList0(const CharMsgArgs &a) {
    Append(0, CharMsgU32(a, 0), CharMsgWords(a, 1));
}

void OnList1(const CharMsgArgs &a) {
    Append(1, CharMsgU32(a, 0), CharMsgWords(a, 1));
}

// The first field picks the target: 0 appends to list 0, any other value to list 1.
void OnListEither(const CharMsgArgs &a) {
    Append(CharMsgU32(a, 0) ? 1 : 0, CharMsgU32(a, 1), CharMsgWords(a, 2));
}

void OnIntList(const CharMsgArgs &a) {
    TArray<uint32_t> &l0 = List(0);
    UiIntList notice = {CharMsgU32(a, 0), l0.Count(), l0.Ptr()};
    CharCliBroadcast(UI_MSG_INT_LIST, &notice);
    l0.Free();
}

// Pairs need two lists of one length; the server's mismatch is dropped.
void OnIntPairs(const CharMsgArgs &a) {
    TArray<uint32_t> &l0 = List(0), &l1 = List(1);
    if (l0.Count() != l1.Count()) {
        LogMsgA(2, "Character message 134 dropped: lists of %u and %u values", l0.Count(), l1.Count());
    } else {
        UiIntPairs notice = {CharMsgU32(a, 0), l0.Count(), l0.Ptr(), l1.Ptr()};
        CharCliBroadcast(UI_MSG_INT_PAIRS, &notice);
    }
    // Both lists are freed after a mismatch too, or their values would run into the next message's
    // lists.
    l0.Free();
    l1.Free();
}

void OnIntLists(const CharMsgArgs &a) {
    TArray<uint32_t> &l0 = List(0), &l1 = List(1);
    UiIntLists notice = {CharMsgU32(a, 0), l0.Count(), l0.Ptr(), l1.Count(), l1.Ptr()};
    CharCliBroadcast(UI_MSG_INT_LISTS, &notice);
    l0.Free();
    l1.Free();
}

// List 1 comes first in this payload, the reverse of OnIntLists.
void OnIntLists52(const CharMsgArgs &) {
    TArray<uint32_t> &l0 = List(0), &l1 = List(1);
    UiIntLists52 notice = {l1.Count(), l1.Ptr(), l0.Count(), l0.Ptr()};
    CharCliBroadcast(UI_MSG_INT_LISTS_52, &notice);
    l0.Free();
    l1.Free();
}

// Carries no payload and leaves both lists as they are.
void OnIntLists53(const CharMsgArgs &) {
    CharCliBroadcast(UI_MSG_INT_LISTS_53, nullptr);
}

void OnRecord(const CharMsgArgs &a) {
    CharCliRecordAccum r = {};
    for (uint32_t i = 0; i < 4; ++i)
        r.words[i] = CharMsgU32(a, i);
    CharCliContextGet()->recordAccumList.Add(r);
}

void OnRecordList(const CharMsgArgs &a) {
    TArray<CharCliRecordAccum> &records = CharCliContextGet()->recordAccumList;
    // With no records the pointer is null, which avoids reading words through an empty array's
    // storage.
    UiRecordList notice = {CharMsgText(a, 1), records.Count(),
                           records.Count() ? records.Ptr()->words : nullptr, CharMsgU32(a, 0)};
    CharCliBroadcast(UI_MSG_RECORD_LIST, &notice);
    records.Free();
}

}  // namespace

void CharCliIntListInstall() {
    CharCliMsgSetHandler(132, OnList0);
    CharCliMsgSetHandler(217, OnList1);
    CharCliMsgSetHandler(225, OnListEither);
    CharCliMsgSetHandler(133, OnIntList);
    CharCliMsgSetHandler(134, OnIntPairs);
    CharCliMsgSetHandler(226, OnIntLists);
    CharCliMsgSetHandler(213, OnIntLists52);
    CharCliMsgSetHandler(214, OnIntLists53);
    CharCliMsgSetHandler(153, OnRecord);
    CharCliMsgSetHandler(152, OnRecordList);
}
