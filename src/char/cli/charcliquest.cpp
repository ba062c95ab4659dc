/*
 * Holds the quest log in a property slot of its own and keeps it in step with server messages.
 * Handlers change a record first and then broadcast a notice, while the public functions read
 * records, choose the active quest and send requests. The active quest id and the quest bits live
 * in the character context, not in the log. The slot's creation also installs the handlers, so the
 * slot must exist before messages can be handled.
 */
#include "char/cli/charcliquest.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charclidialog.h"
#include "char/cli/charcliintlist.h"
#include "char/cli/charclirelay.h"
#include "char/cli/charclititle.h"
#include "char/cli/charclimarker.h"
#include "char/cli/charcliprogress.h"
#include "char/cli/charclistat.h"
#include "char/cli/charclitext.h"
#include "const/constids.h"

namespace {

// A record without a place holds AGENT_INVALID_POSITION and MISSIONS. The two desc texts count
// only while questFlags has the DESC_FILLED flag.
struct Quest {
    uint32_t questId;
    uint32_t questFlags;
    std::u16string name, logText, text3;
    uint32_t value;
    AgentPoint position;
    uint32_t missionId;
    std::u16string desc1, desc2;
};

// The order is what the binary search depends on, so records must go in at the position it
// returns.
struct QuestLog {
    std::vector<Quest> quests;  // ascending by id
};

// The slot's creation puts in the handlers of the character client's quest,
// progress, marker, text, dialog, relay, title and statistic messages.
void *CreateProc() {
    CharCliQuestInstall();
    CharCliProgressInstall();
    CharCliMarkerInstall();
    CharCliTextInstall();
    CharCliStatInstall();
    CharCliIntListInstall();
    CharCliDialogInstall();
    CharCliRelayInstall();
    CharCliTitleInstall();
    // The slot takes ownership; DestroyProc casts the value back to this type and deletes it.
    return new QuestLog;
}

void DestroyProc(void *value) {
    delete static_cast<QuestLog *>(value);
}

// The variable exists for its initializer: the comma expression registers both procedures during
// static initialization.
[[maybe_unused]] const bool s_registered = (PropRegisterCreateProc(CHAR_QUEST_PROP_SLOT, CreateProc),
                                            PropRegisterDestroyProc(CHAR_QUEST_PROP_SLOT, DestroyProc), true);

// The slot must already hold a log, since the value is dereferenced without a test.
std::vector<Quest> &Quests() {
    return static_cast<QuestLog *>(PropGetValue(CHAR_QUEST_PROP_SLOT))->quests;
}

// The first record whose id is not below questId: the match or the place to insert.
size_t LowerBound(uint32_t questId) {
    const std::vector<Quest> &q = Quests();
    // Searches the half-open range from lo to hi. For ids 10, 20, 30 and questId 25, mid 1 moves
    // lo to 2, mid 2 moves hi to 2, and the result is 2.
    size_t lo = 0, hi = q.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (q[mid].questId < questId)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The pointer is good only until a record is inserted or erased, as either can move the vector's
// elements.
Quest *Find(uint32_t questId) {
    size_t at = LowerBound(questId);
    std::vector<Quest> &q = Quests();
    return at < q.size() && q[at].questId == questId ? &q[at] : nullptr;
}

// For ids passed in by client code, where a missing quest is a programming error. Message handlers
// use Known instead.
Quest &Must(uint32_t questId) {
    Quest *q = Find(questId);
    ASSERTMSG(q, "ptr");
    return *q;
}

Quest &FindOrInsert(uint32_t questId, bool *inserted) {
    size_t at = LowerBound(questId);
    std::vector<Quest> &q = Quests();
    *inserted = !(at < q.size() && q[at].questId == questId);
    // A new record starts with no place and goes in where the search ended, which keeps the order.
    if (*inserted) {
        Quest fresh{};
        fresh.questId = questId;
        fresh.missionId = MISSIONS;
        fresh.position = AGENT_INVALID_POSITION;
        q.insert(q.begin() + ptrdiff_t(at), fresh);
    }
    return q[at];
}

std::u16string Text(const char16_t *t) {
    return t ? std::u16string(t) : std::u16string();
}

// Only positive infinity in both coordinates means no position; one finite coordinate is enough to
// count.
bool HasPosition(const AgentPoint &p) {
    return !(std::isinf(p.x) && p.x > 0) || !(std::isinf(p.y) && p.y > 0);
}

// Flags are a separate argument because an update reports the message's flags, which can differ
// from those stored.
void Notify(uint32_t msgId, const Quest &q, uint32_t flags) {
    CharQuestNotice notice = {q.questId, q.position, q.missionId, flags};
    CharCliBroadcast(msgId, &notice);
}

// The first word is the message number, and the size is given in bytes: three words make 12.
void Send(std::initializer_list<uint32_t> words) {
    std::vector<uint32_t> record(words);
    CharCliSend(record.data(), uint32_t(record.size() * 4));
}

// Messages naming a quest the log lacks are the server's error: logged and
// dropped rather than ending the client.
Quest *Known(uint32_t msgId, uint32_t questId) {
    Quest *q = Find(questId);
    if (!q)
        LogMsgA(2, "Character message %u dropped: quest %u not in the log", msgId, questId);
    return q;
}

void OnUpdate(const CharMsgArgs &a) {
    uint32_t id = CharMsgU32(a, 0);
    bool inserted;
    Quest &q = FindOrInsert(id, &inserted);
    uint32_t flags = CharMsgU32(a, 3);
    // Only a new record takes the flags. An existing one keeps its own, including bits added by
    // later messages, though the notice below still carries the message's.
    if (inserted)
        q.questFlags = flags;
    q.position = *CharMsgPoint(a, 1);
    q.missionId = CharMsgU32(a, 2);
    q.name = Text(CharMsgText(a, 4));
    q.logText = Text(CharMsgText(a, 5));
    q.text3 = Text(CharMsgText(a, 6));
    q.value = CharMsgU32(a, 7);
    // An update also makes its quest the active one, unlike message 80.
    CharCliContextGet()->activeQuest = id;
    Notify(UI_MSG_QUEST_UPDATED, q, flags);
}

void OnDescribe(const CharMsgArgs &a) {
    uint32_t id = CharMsgU32(a, 0);
    uint32_t flags = CharMsgU32(a, 1);
    // This flag is set here by message 76 when the texts arrive. Accepting it from message 80
    // would mark descriptions as present without their texts.
    if (flags & CHAR_CHALLENGE_FLAG_DESC_FILLED) {
        LogMsgA(2, "Character message 80 dropped: quest %u flags %#x", id, flags);
        return;
    }
    bool inserted;
    Quest &q = FindOrInsert(id, &inserted);
    // Replaces all flags, so a known quest loses its filled mark and CharCliQuestGetDesc returns
    // false until message 76 comes again.
    q.questFlags = flags;
    q.name = Text(CharMsgText(a, 2));
    q.logText = Text(CharMsgText(a, 3));
    q.text3 = Text(CharMsgText(a, 4));
    q.value = CharMsgU32(a, 5);
    q.position = AGENT_INVALID_POSITION;
    q.missionId = MISSIONS;
    Notify(UI_MSG_QUEST_UPDATED, q, flags);
}

// Message 76 brings both texts and marks them filled. The other message replaces only the second,
// and is ignored without a notice while the mark is missing.
void OnDesc(const CharMsgArgs &a) {
    Quest *q = Known(a.id, CharMsgU32(a, 0));
    if (!q)
        return;
    if (a.id == 76) {
        q->questFlags |= CHAR_CHALLENGE_FLAG_DESC_FILLED;
        q->desc1 = Text(CharMsgText(a, 1));
        q->desc2 = Text(CharMsgText(a, 2));
    } else if (q->questFlags & CHAR_CHALLENGE_FLAG_DESC_FILLED) {
        q->desc2 = Text(CharMsgText(a, 1));
    } else {
        return;
    }
    Notify(UI_MSG_QUEST_DESC, *q, q->questFlags);
}

// All three messages store the place; they differ in what follows. 77 marks the quest as placed,
// 81 gives notice only for the active quest, and 83 makes the quest active.
void OnPosition(const CharMsgArgs &a) {
    Quest *q = Known(a.id, CharMsgU32(a, 0));
    if (!q)
        return;
    q->position = *CharMsgPoint(a, 1);
    q->missionId = CharMsgU32(a, 2);
    uint32_t &active = CharCliContextGet()->activeQuest;
    switch (a.id) {
    case 77:
        q->questFlags |= CHAR_CHALLENGE_FLAG_PLACED;
        Notify(UI_MSG_QUEST_PLACED, *q, q->questFlags);
        break;
    case 81:
        if (active == q->questId)
            Notify(UI_MSG_QUEST_ACTIVE_MOVED, *q, q->questFlags);
        break;
    default:  // 83
        // Set before the notice, so a listener asking for the active quest gets this one.
        active = q->questId;
        Notify(UI_MSG_QUEST_ACTIVATED, *q, q->questFlags);
        break;
    }
}

// Message 74 also records the id in the quest bits. The bit and the notice do not depend on the
// quest being in the log.
void OnRemove(const CharMsgArgs &a) {
    uint32_t id = CharMsgU32(a, 0);
    if (a.id == 74)
        CharCliContextGet()->questBits.BitArraySetBit(id);
    // Uses the index search rather than Find because erasing needs a position.
    size_t at = LowerBound(id);
    std::vector<Quest> &q = Quests();
    if (at < q.size() && q[at].questId == id)
        q.erase(q.begin() + ptrdiff_t(at));
    uint32_t &active = CharCliContextGet()->activeQuest;
    if (active == id)
        active = 0;
    CharCliBroadcast(UI_MSG_QUEST_REMOVED, &id);
}

void OnBits(const CharMsgArgs &a) {
    CBitArray &bits = CharCliContextGet()->questBits;
    // Cuts the count to whole words; with none left the bits stay cleared.
    uint32_t bytes = CharMsgU32(a, 0) & ~3u;
    bits.Clear();
    if (bytes)
        bits.BitArraySetBytes(CharMsgWords(a, 1), bytes);
}

}  // namespace

// Start with index 0 and call until -1 comes back; ids come in ascending order. Removing a quest
// between calls shifts later ones down, so one can be missed.
int32_t CharCliQuestEnum(uint32_t *index) {
    const std::vector<Quest> &q = Quests();
    if (*index >= q.size())
        return -1;
    return int32_t(q[(*index)++].questId);
}

// The returned texts point into the record, so copy them before anything changes the log.
void CharCliQuestGetInfo(uint32_t questId, CharQuestInfo *info) {
    const Quest &q = Must(questId);
    *info = {q.name.c_str(), q.logText.c_str(), q.questFlags};
}

// On false, desc is left untouched.
bool CharCliQuestGetDesc(uint32_t questId, CharQuestDesc *desc) {
    const Quest &q = Must(questId);
    if (!(q.questFlags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return false;
    *desc = {q.desc1.c_str(), q.desc2.c_str(), q.text3.c_str(), q.value};
    return true;
}

// Each output may be null. When the active id has no record, the outputs get 0, the invalid
// position and MISSIONS.
bool CharCliQuestGetActive(uint32_t *questId, AgentPoint *position, uint32_t *missionId) {
    const Quest *q = Find(CharCliContextGet()->activeQuest);
    if (questId)
        *questId = q ? q->questId : 0;
    if (position)
        *position = q ? q->position : AGENT_INVALID_POSITION;
    if (missionId)
        *missionId = q ? q->missionId : MISSIONS;
    return q != nullptr;
}

void CharCliQuestSetActive(uint32_t questId) {
    const Quest &q = Must(questId);
    CharCliContextGet()->activeQuest = questId;
    // A quest with a known position is announced at once and sent with a last word of 0. Without
    // one there is no local notice and the last word is 1.
    if (HasPosition(q.position)) {
        Notify(UI_MSG_QUEST_ACTIVE_MOVED, q, q.questFlags);
        Send({22, questId, 0});
    } else {
        Send({22, questId, 1});
    }
}

void CharCliQuestClearActive() {
    // Removal and reset store 0 here instead. Either way no quest is reported as active unless a
    // record has that id.
    CharCliContextGet()->activeQuest = CHAR_QUEST_NO_ACTIVE;
    CharCliBroadcast(UI_MSG_QUEST_ACTIVE_CLEARED, nullptr);
    Send({20});
}

// Only sends the request; the log changes when a server message says so.
void CharCliQuestSend18(uint32_t questId) {
    ASSERTMSG(Find(questId), "context->challengeSortArray.Find(challenge)");
    Send({18, questId});
}

void CharCliQuestSend19(uint32_t questId) {
    ASSERTMSG(Find(questId), "context->challengeSortArray.Find(challenge)");
    Send({19, questId});
}

CBitArray *CharCliQuestBits() {
    return &CharCliContextGet()->questBits;
}

// Empties the log but keeps its slot, and leaves the quest bits as they are.
void CharCliQuestReset() {
    // The log lives in its own slot, which a character context may have without.
    if (PropGetValue(CHAR_QUEST_PROP_SLOT))
        Quests().clear();
    CharCliContextGet()->activeQuest = 0;
}

// Shared handlers branch on the message id. OnPosition treats any id other than 77 and 81 as 83,
// so registering another one there needs its own case.
void CharCliQuestInstall() {
    CharCliMsgSetHandler(73, OnUpdate);
    CharCliMsgSetHandler(80, OnDescribe);
    CharCliMsgSetHandler(76, OnDesc);
    CharCliMsgSetHandler(84, OnDesc);
    CharCliMsgSetHandler(77, OnPosition);
    CharCliMsgSetHandler(81, OnPosition);
    CharCliMsgSetHandler(83, OnPosition);
    CharCliMsgSetHandler(82, OnRemove);
    CharCliMsgSetHandler(74, OnRemove);
    CharCliMsgSetHandler(75, OnBits);
}
