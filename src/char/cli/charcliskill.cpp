/*
 * Keeps the client's skill bars, one per agent and sorted by agent id, with the owned-skill bits
 * and copy counts beside them in the character context. Player actions check local state and send
 * a message; bar edits also change the bar at once, without waiting for an answer. Functions fed
 * by server messages check ids that index tables before they change anything, then update the
 * state. A skill use adds a pending entry that a later server message releases, while recharge and
 * adrenaline live in the slot. Adrenaline gains become visible later, through a queue of agents
 * worked off by callbacks.
 */
#include "char/cli/charcliskill.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "agentview/avapi.h"
#include "const/constids.h"
#include "const/constskill.h"
#include "const/constview.h"
#include "engine/agent/agapi.h"
#include "engine/model/mdlapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"

namespace {

// Skills of these two types are refused by CharCliSkillUse before anything is sent.
constexpr uint32_t SKILL_TYPE_NONE = 0;
constexpr uint32_t SKILL_TYPE_UNUSABLE = 17;
// Results of a use refused for the skill itself.
constexpr uint32_t SKILL_USE_UNUSABLE = 2;

// The message structs are sent as raw memory with their full size. Field order and the 32-bit
// width are therefore the message layout, with the message id first. Using skill 12, copy 0, on
// agent 9 with announce set gives 46, 12, 0, 9, 1 for an attack.
struct MsgSkillUse {
    uint32_t id, skill, copy, target, announce;
};
struct MsgHeroSkillUse {
    uint32_t id, agent, skill, copy, target;
};
struct MsgHeroSkillUseActive {
    uint32_t id, agent, skill, copy;
};
struct MsgSendSlot {
    uint32_t id, agent, hotKey;
};
struct MsgSetSkill {
    uint32_t id, agent, hotKey, skill, copy;
};
// Goes out at its full size whatever the count is; entries past the count are zero.
struct MsgSetAll {
    uint32_t id, agent, count, skills[CHAR_SKILL_HOTKEYS];
};
struct MsgSwap {
    uint32_t id, agent, skill1, copy1, skill2, copy2;
};
// Moves one skill into an empty slot; hotKey is the destination, and the source is named by skill
// and copy.
struct MsgMove {
    uint32_t id, agent, skill, copy, hotKey;
};

// Notification payloads start here. Receivers get a bare pointer, so a changed field order must be
// changed on their side too.
struct AgentSkill {
    uint32_t agent, skill, copy;
};
// The flag is 1 when a state begins and 0 when it ends, for both the pending and the active
// notification.
struct AgentSkillFlag {
    uint32_t agent, skill, copy, flag;
};
struct SkillRecharge {
    uint32_t agent, skill, copy;
    float seconds, total;
};

TArray<HotKeyState> &Bars() {
    return CharCliContextGet()->skill.bars;
}

// Binary search for the first bar whose agent is not below the given one. The index is useful even
// when nothing is found, as the place where an insert keeps the order: with agents 3, 7 and 9,
// agent 7 gives 1 and found, agent 8 gives 2 and not found.
uint32_t FindBarIndex(TArray<HotKeyState> &bars, uint32_t agent, bool *found) {
    uint32_t lo = 0, hi = bars.Count();
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (bars[mid].agent < agent)
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = lo < bars.Count() && bars[lo].agent == agent;
    return lo;
}

// Queries take agent 0 only for synthetic clients.
HotKeyState *QueryBar(uint32_t agent, uint32_t hotKey) {
    ASSERTMSG(agent || (CharCliContextGet()->clientFlags & CHAR_CLIENT_FLAG_SYNTH),
              "agent || (context->clientFlags & CHAR_CLIENT_FLAG_SYNTH)");
    ASSERTMSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    return CharCliSkillbarFind(agent);
}

// Puts the skill in the high half so entries sort by skill, then by copy: skill 12, copy 1 gives
// 0xC0001. This order holds for copies below 65536.
uint32_t PendingKey(uint32_t skill, uint32_t copy) {
    return (skill << 16) + copy;
}

// Same search as FindBarIndex, over the raw pending list. The index is set on a miss too, and
// AddPending inserts there.
SkillPending *FindPending(HotKeyState *bar, uint32_t key, uint32_t *index) {
    auto *list = static_cast<SkillPending *>(bar->pendingList.m_data);
    uint32_t lo = 0, hi = bar->pendingList.m_count;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (list[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    *index = lo;
    return lo < bar->pendingList.m_count && list[lo].key == key ? &list[lo] : nullptr;
}

// Counts uses that are still open for one skill copy. Only the first one broadcasts; further ones
// raise the count, and each needs its own CharCliSkillPendingDone.
void AddPending(HotKeyState *bar, uint32_t skill, uint32_t copy) {
    uint32_t index;
    if (SkillPending *pending = FindPending(bar, PendingKey(skill, copy), &index)) {
        ++pending->refCount;
        return;
    }
    // The index comes from the failed search above, which keeps the list sorted for the next
    // binary search.
    auto *pending = static_cast<SkillPending *>(ArrayInsertRaw(&bar->pendingList, sizeof(SkillPending), index));
    *pending = {PendingKey(skill, copy), 1};
    AgentSkillFlag data{bar->agent, skill, copy, 1};
    CharCliBroadcast(UI_MSG_SKILL_PENDING, &data);
}

// Finds a slot by skill and copy, since server messages name a skill and not a hot key. The hotKey
// output is written only on a match.
HotKeySlot *FindSlot(HotKeyState *bar, uint32_t skill, uint32_t copy, uint32_t *hotKey = nullptr) {
    for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i) {
        if (bar->hotKey[i].skill == skill && bar->hotKey[i].copy == copy) {
            if (hotKey)
                *hotKey = i;
            return &bar->hotKey[i];
        }
    }
    return nullptr;
}

// Turns a duration into an end time. 0 means no recharge and CHAR_RECHARGE_DISABLED means no end,
// so a sum that lands on either is replaced by 1. At clock 0xFFFFFF00, a recharge of 256 ms wraps
// to 0 and is stored as 1.
uint32_t RechargeEnd(uint32_t ms) {
    uint32_t end = TimeGetMs() + ms;
    return end == 0 || end == CHAR_RECHARGE_DISABLED ? 1 : end;
}

// Loads the models of a skill's effects ahead of use. Effect ids outside the table and effects
// without a model file are skipped, so an unused entry in the record does no harm.
void PreloadEffects(uint32_t skill) {
    const ConstSkill &record = ConstSkillGet(skill);
    for (uint32_t effect : record.effect) {
        if (effect >= CONST_EFFECTS)
            continue;
        uint32_t file = ConstEffectGet(effect).modelFileId;
        if (!file)
            continue;
        char16_t path[3];
        BuildArchiveFilePath(file, path);
        ModelPreload(path);
    }
}

void BroadcastAgent(uint32_t msgId, uint32_t agent) {
    CharCliBroadcast(msgId, &agent);
}

// Sends the time left and the full length apart, because a timed recharge can start partway
// through.
void BroadcastRecharge(uint32_t agent, uint32_t skill, uint32_t copy, float seconds, float total) {
    SkillRecharge data{agent, skill, copy, seconds, total};
    CharCliBroadcast(UI_MSG_SKILL_RECHARGE, &data);
}

// Server fields that index tables are checked before anything changes.
bool DropBadAgent(uint32_t agent, uint32_t msgId) {
    if (CharCliAgentIdValid(agent))
        return false;
    LogMsgA(2, "Character message %u dropped: agent id %u out of range", msgId, agent);
    return true;
}

bool DropBadSkill(uint32_t skill, uint32_t msgId) {
    if (skill < SKILLS)
        return false;
    LogMsgA(2, "Character message %u dropped: skill %u out of range", msgId, skill);
    return true;
}

bool DropBadHotKey(uint32_t hotKey, uint32_t msgId) {
    if (hotKey < CHAR_SKILL_HOTKEYS)
        return false;
    LogMsgA(2, "Character message %u dropped: hot key %u out of range", msgId, hotKey);
    return true;
}

// The bar a server message about one skill copy names; null (and a log line
// for a bad field) when nothing is to change.
HotKeyState *ServerBar(uint32_t agent, uint32_t skill, uint32_t msgId) {
    if (DropBadAgent(agent, msgId) || DropBadSkill(skill, msgId))
        return nullptr;
    return CharCliSkillbarFind(agent);
}

// Resets recharge and adrenaline along with skill and copy, so callers must set the new skill
// afterwards.
void ClearSlot(HotKeySlot *slot) {
    *slot = {};
}

SortedPair *FindCopies(uint32_t skill, uint32_t *index) {
    return SortedArrayFind(&CharCliContextGet()->skill.m_inventoryCountSortArray, skill, index);
}

// Replaces the count instead of adding to it. The index from the failed search keeps the array
// sorted by skill.
void SetCopyPair(uint32_t skill, uint32_t copies) {
    uint32_t index;
    SortedPair *pair = FindCopies(skill, &index);
    if (!pair)
        pair = SortedArrayInsertAt(&CharCliContextGet()->skill.m_inventoryCountSortArray, skill, index);
    pair->value = copies;
}

// Does nothing when the skill has no count entry, which is the normal state of a skill with one
// copy.
void RemoveCopyPair(uint32_t skill) {
    uint32_t index;
    if (FindCopies(skill, &index))
        CharCliContextGet()->skill.m_inventoryCountSortArray.Delete(index);
}

// Bars may be changed only where the map value is 0, except by synthetic clients. On refusal the
// result holds what the caller returns: the map value, or 0 for an agent without a bar.
bool CanAlterBar(const HotKeyState *bar, uint32_t *result) {
    if (!bar) {
        *result = 0;
        return false;
    }
    uint32_t map = MissionCliGetMap();
    if (map != 0 && !(CharCliContextGet()->clientFlags & CHAR_CLIENT_FLAG_SYNTH)) {
        *result = map;
        return false;
    }
    return true;
}

// Runs once per queued gain and takes the oldest agent. It copies the adrenaline as it stands now,
// so after two quick gains the first run already shows both. A bar removed in the meantime is
// skipped, but its queue entry is still used up.
void CommitAdrenaline() {
    CharCliSkillState &state = CharCliContextGet()->skill;
    ASSERTMSG(state.skillAdrenalineUpdateArray.Count(), "context->skillAdrenalineUpdateArray.Count()");
    uint32_t agent = state.skillAdrenalineUpdateArray[0];
    state.skillAdrenalineUpdateArray.Delete(0);
    if (HotKeyState *bar = CharCliSkillbarFind(agent)) {
        for (HotKeySlot &slot : bar->hotKey)
            slot.adrenalineShown = slot.adrenaline;
        BroadcastAgent(UI_MSG_SKILL_ADRENALINE, agent);
    }
}

}  // namespace

// The pointer goes into the sorted array of bars. Adding or removing a bar moves the entries, so
// look it up again after that instead of keeping it.
HotKeyState *CharCliSkillbarFind(uint32_t agent) {
    TArray<HotKeyState> &bars = Bars();
    bool found;
    uint32_t index = FindBarIndex(bars, agent, &found);
    return found ? &bars[index] : nullptr;
}

void CharCliSkillbarGetSkill(uint32_t agent, uint32_t hotKey, uint32_t *skill, uint32_t *copy) {
    const HotKeyState *bar = QueryBar(agent, hotKey);
    *skill = bar ? bar->hotKey[hotKey].skill : 0;
    *copy = bar ? bar->hotKey[hotKey].copy : 0;
}

// Gives the shown value, which trails the real one until CommitAdrenaline has run for this agent.
uint32_t CharCliSkillbarGetAdrenaline(uint32_t agent, uint32_t hotKey) {
    const HotKeyState *bar = QueryBar(agent, hotKey);
    return bar ? bar->hotKey[hotKey].adrenalineShown : 0;
}

uint32_t CharCliSkillbarIsDisabled(uint32_t agent, uint32_t hotKey) {
    const HotKeyState *bar = QueryBar(agent, hotKey);
    return bar ? (bar->disabledMask >> hotKey) & 1 : 0;
}

// Asks about the skill copy now in the slot, not about the slot: a pending use follows its skill
// when the skill moves to another key.
uint32_t CharCliSkillbarIsPending(uint32_t agent, uint32_t hotKey) {
    HotKeyState *bar = QueryBar(agent, hotKey);
    if (!bar)
        return 0;
    uint32_t index;
    const HotKeySlot &slot = bar->hotKey[hotKey];
    return FindPending(bar, PendingKey(slot.skill, slot.copy), &index) ? 1 : 0;
}

uint32_t CharCliSkillbarIsActive(uint32_t agent, uint32_t hotKey) {
    const HotKeyState *bar = QueryBar(agent, hotKey);
    return bar && bar->activeHotKey == hotKey ? 1 : 0;
}

// Milliseconds left, with 0 for a slot that is ready. A recharge whose time has run out still
// gives 1, because only a server message clears the end time, and until then CharCliSkillUse keeps
// refusing.
uint32_t CharCliSkillbarGetRecharge(uint32_t agent, uint32_t hotKey) {
    const HotKeyState *bar = QueryBar(agent, hotKey);
    if (!bar)
        return 0;
    uint32_t end = bar->hotKey[hotKey].rechargeEnd;
    if (!end)
        return 0;
    if (end == CHAR_RECHARGE_DISABLED)
        return 0x7FFFFFFF;
    // The signed difference survives the wrap of the millisecond clock: end 100 at clock
    // 0xFFFFFFF0 gives 116.
    int32_t left = int32_t(end - TimeGetMs());
    return left > 0 ? uint32_t(left) : 1;
}

// Steps through the owned skills in id order. Start the cursor at 0 and pass it back unchanged;
// the call moves it past the skill it found. At the end it returns 0 and zeroes both outputs.
uint32_t CharCliSkillEnumOwned(uint32_t *cursor, uint32_t *skill, uint32_t *copies) {
    const CBitArray &owned = CharCliContextGet()->skill.ownedSkillBits;
    // The cursor splits into a word and a mask that hides lower bits: cursor 37 starts in word 1
    // from bit 5. The range test comes first, so an empty array or a cursor past the last word is
    // not searched.
    int32_t found = *cursor < owned.WordCount() * 32
                        ? owned.BitArrayFindNextSet(*cursor >> 5, 0xFFFFFFFFu << (*cursor & 31))
                        : -1;
    if (found < 0) {
        *skill = *copies = 0;
        return 0;
    }
    *skill = uint32_t(found);
    ASSERTMSG(*skill, "*skill");
    *copies = CharCliSkillGetCopies(*skill);
    ASSERTMSG(*copies, "*copies");
    *cursor = *skill + 1;
    return 1;
}

// The owned bit decides first, so a count left behind for a skill that is not owned reads as 0. An
// owned skill without a count entry has one copy.
uint32_t CharCliSkillGetCopies(uint32_t skill) {
    if (!CharCliContextGet()->skill.ownedSkillBits.BitTest(skill))
        return 0;
    uint32_t index;
    const SortedPair *pair = FindCopies(skill, &index);
    return pair ? pair->value : 1;
}

// Tells whether an agent fits a skill's target type, judged from the controlled character, which
// must exist. Agents that are not characters or have no client data fit no type.
uint32_t CharCliSkillCanTarget(uint32_t targetType, uint32_t target) {
    ASSERTMSG(target, "targetAgent");
    uint32_t def;
    void *data;
    if (!AgentGetClientData(target, &def, &data) || def != KS_AGENTDEF_CHAR || !data)
        return 0;
    uint32_t controlled = CharCliAgentGetControlled();
    ASSERTMSG(controlled, "controlledAgent");
    ASSERTMSG(CharCliCharGet(controlled), "agentDef == KS_AGENTDEF_CHAR");
    const auto *t = static_cast<const CCharCliChar *>(data);
    bool self = target == controlled;
    uint32_t relation = CharCliAgentGetRelation(target);
    bool hostile = relation == 3;
    bool friendly = CharCliRelationIsNotEnemy(relation);
    bool alive = !t->IsDead();
    uint32_t flags = CharCliClassGetData(t->classWord)[CHAR_DATA_FLAGS];
    bool player = t->IsPlayer();
    switch (targetType) {
    case 0:
        return self && alive;
    case 1:
        return alive;
    case 2:
        return alive && !self;
    case 3:
        return friendly && alive;
    case 4:
        return friendly && alive && !self;
    case 5:
    case 16:
        return hostile && alive;
    // Accepts a dead member of the party other than oneself. Players are looked up by the player
    // number in the low part of the class word, others by agent id.
    case 6:
        if (alive || self)
            return 0;
        return (player ? PartyCliPartyGetMemberByPlayer(0, t->classWord & ~CHAR_CLASS_BASE_MASK)
                       : PartyCliPartyGetMemberByAgent(0, target)) != nullptr;
    // A dead pet whose owner is the controlled character.
    case 7:
        return !alive && CharCliPetGetOwner(target) == controlled;
    // These two types accept no agent at all.
    case 8:
    case 10:
        return 0;
    case 9:
        return alive && (flags & 0x200);
    case 11:
        return !alive && !(t->m_status & 0x4) && (flags & 0x8);
    case 12:
        return alive && player;
    case 13:
        return alive && player && !self;
    case 14:
        return friendly && alive && (flags & 0x100);
    case 15:
        return friendly && !alive && !self;
    case 18:
        return friendly && alive && (flags & 0x4000);
    case 19:
        return alive && (flags & 0x4000);
    default:
        ASSERTMSG(false, "No valid case for switch variable 'targetType'");
        return 0;
    }
}

// Checks from the general to the particular: map, character, life, slot, recharge, type. Each
// refusal is logged and sends nothing. The result 0 stands for a sent use but also for an empty
// slot, so it does not prove that a message went out.
uint32_t CharCliSkillUse(uint32_t agent, uint32_t hotKey, uint32_t target, uint32_t announce) {
    ASSERTMSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < CHAR_SKILL_HOTKEYS");
    uint32_t map = MissionCliGetMap();
    if (map != 1) {
        LogMsgA(0, "Skill of hot key %u not used: not on a game map", hotKey);
        return map;
    }
    CCharCliChar *c = CharCliContextGet()->playerControlledChar;
    if (!c) {
        LogMsgA(0, "Skill of hot key %u not used: no controlled character", hotKey);
        return 1;
    }
    if (c->IsDead()) {
        LogMsgA(0, "Skill of hot key %u not used: the character is dead", hotKey);
        return ~(c->m_status >> 4);
    }
    uint32_t skill, copy;
    CharCliSkillbarGetSkill(agent, hotKey, &skill, &copy);
    if (!skill) {
        LogMsgA(0, "Skill of hot key %u not used: the slot is empty", hotKey);
        return 0;
    }
    // The remaining time doubles as the result, so a caller learns how long to wait: 6000 for six
    // seconds left.
    if (uint32_t ms = CharCliSkillbarGetRecharge(agent, hotKey)) {
        LogMsgA(0, "Skill %u not used: recharging for %u ms", skill, ms);
        return ms;
    }
    const ConstSkill &record = ConstSkillGet(skill);
    if (record.type == SKILL_TYPE_NONE || record.type == SKILL_TYPE_UNUSABLE) {
        LogMsgA(0, "Skill %u not used: skills of type %u cannot be used", skill, record.type);
        return SKILL_USE_UNUSABLE;
    }
    // Stopping comes before the use is sent. Types that allow movement and skills with the
    // SKILLFLAG_TYPE_ALT flag leave the character walking.
    if (!ConstSkillTypeKeepsMoving(record.type) && !(record.flags & SKILLFLAG_TYPE_ALT))
        c->StopMoving();
    // The bar exists here, since a missing bar reads as skill 0 and was turned away above. The
    // entry stays until the server's message 227 releases it.
    AddPending(CharCliSkillbarFind(agent), skill, copy);
    MsgSkillUse msg{record.type == SKILL_TYPE_ATTACK ? CHAR_MSG_SKILL_USE_ATTACK : CHAR_MSG_SKILL_USE, skill, copy,
                    target, announce};
    CharCliSend(&msg, sizeof(msg));
    return 0;
}

// Sends a use for another agent's bar. Unlike CharCliSkillUse it makes no check of recharge or
// type and adds no pending entry; message 229 can add that later.
uint32_t CharCliHeroSkillUse(uint32_t agent, uint32_t hotKey, uint32_t target) {
    HotKeyState *bar = QueryBar(agent, hotKey);
    if (!bar)
        return 0;
    uint32_t map = MissionCliGetMap();
    if (map != 1)
        return map;
    const HotKeySlot &slot = bar->hotKey[hotKey];
    MsgHeroSkillUse msg{CHAR_MSG_HERO_SKILL_USE, agent, slot.skill, slot.copy, target};
    CharCliSend(&msg, sizeof(msg));
    return 0;
}

// The same as CharCliHeroSkillUse, but without a target in the message.
uint32_t CharCliHeroSkillUseActive(uint32_t agent, uint32_t hotKey) {
    HotKeyState *bar = QueryBar(agent, hotKey);
    if (!bar)
        return 0;
    uint32_t map = MissionCliGetMap();
    if (map != 1)
        return map;
    const HotKeySlot &slot = bar->hotKey[hotKey];
    MsgHeroSkillUseActive msg{CHAR_MSG_HERO_SKILL_USE_ACTIVE, agent, slot.skill, slot.copy};
    CharCliSend(&msg, sizeof(msg));
    return 0;
}

// Only sends; the local bar is not read or changed, and the agent need not have one.
uint32_t CharCliSkillbarSendSlot(uint32_t agent, uint32_t hotKey) {
    ASSERTMSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < CHAR_SKILL_HOTKEYS");
    MsgSendSlot msg{CHAR_MSG_SKILLBAR_SEND_SLOT, agent, hotKey};
    CharCliSend(&msg, sizeof(msg));
    return 0;
}

// Puts the skill in the slot at once, without waiting for the server. Recharge, adrenaline and the
// disabled bit of the old skill go with it.
uint32_t CharCliSkillbarSetSkill(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
    HotKeyState *bar = QueryBar(agent, hotKey);
    uint32_t result;
    if (!CanAlterBar(bar, &result))
        return result;
    MsgSetSkill msg{CHAR_MSG_SKILLBAR_SET_SKILL, agent, hotKey, skill, copy};
    CharCliSend(&msg, sizeof(msg));
    HotKeySlot &slot = bar->hotKey[hotKey];
    ClearSlot(&slot);
    slot.skill = skill;
    slot.copy = copy;
    bar->disabledMask &= ~(1u << hotKey);
    BroadcastAgent(UI_MSG_SKILLBAR_CHANGED, agent);
    return 0;
}

// Replaces the whole bar and enables every key. Slots past count end up empty.
uint32_t CharCliSkillbarSetAll(uint32_t agent, uint32_t count, const uint32_t *skills) {
    ASSERT(count <= CHAR_SKILL_HOTKEYS);
    HotKeyState *bar = QueryBar(agent, 0);
    uint32_t result;
    if (!CanAlterBar(bar, &result))
        return result;
    MsgSetAll msg{CHAR_MSG_SKILLBAR_SET_ALL, agent, count, {}};
    for (uint32_t i = 0; i < count; ++i)
        msg.skills[i] = skills[i];
    CharCliSend(&msg, sizeof(msg));
    for (HotKeySlot &slot : bar->hotKey)
        ClearSlot(&slot);
    for (uint32_t i = 0; i < count; ++i) {
        // The message has no copies, so they are numbered by position: a copy is the number of
        // equal skills before it. Skills 5, 7, 5 get copies 0, 0, 1.
        uint32_t copy = 0;
        for (uint32_t j = 0; j < i; ++j)
            copy += skills[j] == skills[i];
        bar->hotKey[i].skill = skills[i];
        bar->hotKey[i].copy = copy;
    }
    bar->disabledMask = 0;
    BroadcastAgent(UI_MSG_SKILLBAR_CHANGED, agent);
    return 0;
}

// Exchanges two slots with their recharge and adrenaline. The server is told before the local
// swap, because the messages name the skills as they stood. Two filled slots are a swap, one
// filled slot is a move to the other key, and two empty ones send nothing.
uint32_t CharCliSkillbarSwap(uint32_t agent, uint32_t hotKey1, uint32_t hotKey2) {
    HotKeyState *bar = QueryBar(agent, hotKey1);
    ASSERTMSG(hotKey2 < CHAR_SKILL_HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
    if (!bar)
        return 0;
    HotKeySlot &a = bar->hotKey[hotKey1];
    HotKeySlot &b = bar->hotKey[hotKey2];
    if (a.skill && b.skill) {
        MsgSwap msg{CHAR_MSG_SKILLBAR_SWAP, agent, a.skill, a.copy, b.skill, b.copy};
        CharCliSend(&msg, sizeof(msg));
    } else if (a.skill || b.skill) {
        const HotKeySlot &filled = a.skill ? a : b;
        MsgMove msg{CHAR_MSG_SKILLBAR_MOVE, agent, filled.skill, filled.copy, a.skill ? hotKey2 : hotKey1};
        CharCliSend(&msg, sizeof(msg));
    }
    std::swap(a, b);
    // Both bits are read before either is cleared. With keys 0 and 2 and mask 001, key 0's bit
    // moves over and the mask becomes 100.
    uint32_t bit1 = (bar->disabledMask >> hotKey1) & 1, bit2 = (bar->disabledMask >> hotKey2) & 1;
    bar->disabledMask &= ~((1u << hotKey1) | (1u << hotKey2));
    bar->disabledMask |= (bit1 << hotKey2) | (bit2 << hotKey1);
    BroadcastAgent(UI_MSG_SKILLBAR_CHANGED, agent);
    return 0;
}

// Broadcasts even when the bit already had this value, unlike the mask version below.
void CharCliSkillbarSetDisabled(uint32_t agent, uint32_t hotKey, uint32_t value) {
    if (DropBadAgent(agent, 100) || DropBadHotKey(hotKey, 100))
        return;
    HotKeyState *bar = CharCliSkillbarFind(agent);
    if (!bar)
        return;
    if (value)
        bar->disabledMask |= 1u << hotKey;
    else
        bar->disabledMask &= ~(1u << hotKey);
    uint32_t data[3] = {agent, hotKey, value};
    CharCliBroadcast(UI_MSG_SKILLBAR_DISABLED, data);
}

void CharCliSkillbarSetDisabledMask(uint32_t agent, uint32_t mask) {
    if (DropBadAgent(agent, 101))
        return;
    HotKeyState *bar = CharCliSkillbarFind(agent);
    if (!bar)
        return;
    // The exclusive or leaves just the keys that differ: from 0011 to 0110, keys 0 and 2 are
    // announced. The new mask is stored first, so a receiver that asks back during the loop sees
    // the final state.
    uint32_t changed = bar->disabledMask ^ mask;
    bar->disabledMask = mask;
    for (uint32_t k = 0; k < CHAR_SKILL_HOTKEYS; ++k) {
        if (changed & (1u << k)) {
            uint32_t data[3] = {agent, k, (mask >> k) & 1};
            CharCliBroadcast(UI_MSG_SKILLBAR_DISABLED, data);
        }
    }
}

void CharCliSkillbarSetActive(uint32_t agent, uint32_t skill, uint32_t copy) {
    HotKeyState *bar = ServerBar(agent, skill, 104);
    uint32_t hotKey;
    // The order of the tests matters: hotKey has no value until FindSlot succeeds. A skill that is
    // already active causes no notification.
    if (!bar || !FindSlot(bar, skill, copy, &hotKey) || hotKey == bar->activeHotKey)
        return;
    // The end of the old active skill is announced before the new one begins, so receivers see one
    // active skill at a time.
    if (bar->activeHotKey != CHAR_HOTKEY_NONE) {
        const HotKeySlot &old = bar->hotKey[bar->activeHotKey];
        AgentSkillFlag data{agent, old.skill, old.copy, 0};
        CharCliBroadcast(UI_MSG_SKILLBAR_ACTIVE, &data);
    }
    bar->activeHotKey = hotKey;
    AgentSkillFlag data{agent, skill, copy, 1};
    CharCliBroadcast(UI_MSG_SKILLBAR_ACTIVE, &data);
}

void CharCliSkillbarClearActive(uint32_t agent) {
    if (DropBadAgent(agent, 105))
        return;
    HotKeyState *bar = CharCliSkillbarFind(agent);
    if (!bar || bar->activeHotKey == CHAR_HOTKEY_NONE)
        return;
    const HotKeySlot &old = bar->hotKey[bar->activeHotKey];
    // Cleared before the broadcast, so a receiver that asks finds no active key. The reference to
    // the slot stays good, as the slot itself does not change.
    bar->activeHotKey = CHAR_HOTKEY_NONE;
    AgentSkillFlag data{agent, old.skill, old.copy, 0};
    CharCliBroadcast(UI_MSG_SKILLBAR_ACTIVE, &data);
}

// Raises the real adrenaline at once but leaves the shown value to CommitAdrenaline. Empty slots,
// recharging slots and skills without an adrenaline cost gain nothing.
void CharCliSkillAdrenalineGain(uint32_t agent, uint32_t amount) {
    if (DropBadAgent(agent, 208))
        return;
    HotKeyState *bar = CharCliSkillbarFind(agent);
    if (!bar)
        return;
    bool changed = false;
    for (HotKeySlot &slot : bar->hotKey) {
        if (slot.rechargeEnd || !slot.skill)
            continue;
        uint32_t cost = ConstSkillGet(slot.skill).adrenaline;
        if (!cost)
            continue;
        // The value stops at the skill's cost: 90 plus 25 at a cost of 100 gives 100. A sum that
        // wraps around is smaller than before and also counts as full.
        uint32_t value = slot.adrenaline + amount < slot.adrenaline ? cost : std::min(cost, slot.adrenaline + amount);
        changed |= value != slot.adrenaline;
        slot.adrenaline = value;
    }
    if (!changed)
        return;
    struct {
        uint32_t agent;
        float amount;
    } data{agent, 25.0f};
    CharCliBroadcast(UI_MSG_SKILL_ADRENALINE_GAIN, &data);
    // One queue entry goes with one callback; CommitAdrenaline asserts that it finds an entry, so
    // keep these two lines together.
    CharCliContextGet()->skill.skillAdrenalineUpdateArray.Add(agent);
    AvCharQueueCallback(CommitAdrenaline);
}

void CharCliSkillAdrenalineClear(uint32_t agent) {
    if (DropBadAgent(agent, 209))
        return;
    HotKeyState *bar = CharCliSkillbarFind(agent);
    if (!bar)
        return;
    // Sets the real and the shown value together, so the loss is visible at once. A commit still
    // queued then copies 0 again.
    for (HotKeySlot &slot : bar->hotKey)
        slot.adrenaline = slot.adrenalineShown = 0;
    BroadcastAgent(UI_MSG_SKILL_ADRENALINE, agent);
}

// Changes one skill copy and shows the value at once, past the queue.
void CharCliSkillAdrenalineSet(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t value) {
    HotKeyState *bar = ServerBar(agent, skill, 210);
    HotKeySlot *slot = bar ? FindSlot(bar, skill, copy) : nullptr;
    if (!slot)
        return;
    slot->adrenaline = slot->adrenalineShown = value;
    BroadcastAgent(UI_MSG_SKILL_ADRENALINE, agent);
}

// Applies the use of an adrenaline skill: the used copy drops to 0 and every other filled slot
// loses one strike.
void CharCliSkillAdrenalineSpend(uint32_t agent, uint32_t skill, uint32_t copy) {
    if (!skill) {
        LogMsgA(2, "Character message 211 dropped: no skill");
        return;
    }
    HotKeyState *bar = ServerBar(agent, skill, 211);
    if (!bar)
        return;
    for (HotKeySlot &slot : bar->hotKey) {
        if (!slot.skill)
            continue;
        if (slot.skill == skill && slot.copy == copy) {
            slot.adrenaline = slot.adrenalineShown = 0;
            continue;
        }
        // Compared before subtracting, because the values are unsigned: less than a strike ends at
        // 0 instead of wrapping. The shown value is reduced on its own, as it may still trail the
        // real one.
        slot.adrenaline = slot.adrenaline > CHAR_ADRENALINE_STRIKE ? slot.adrenaline - CHAR_ADRENALINE_STRIKE : 0;
        slot.adrenalineShown =
            slot.adrenalineShown > CHAR_ADRENALINE_STRIKE ? slot.adrenalineShown - CHAR_ADRENALINE_STRIKE : 0;
    }
    BroadcastAgent(UI_MSG_SKILL_ADRENALINE, agent);
}

// Replaces the whole set and sends no notification.
void CharCliSkillSetExtraBits(uint32_t bytes, const void *data) {
    CBitArray &bits = CharCliContextGet()->skill.skillBitsExtra;
    bits.Clear();
    if (bytes)  // an empty set copies nothing into an array without storage
        bits.BitArraySetBytes(data, bytes);
}

// Turns one copy of a skill into the first copy of another. With three copies of skill 20,
// changing copy 1 into skill 30 leaves two copies of 20, puts 30 with copy 0 in its slot, and
// renumbers the old copy 2 to 1.
void CharCliSkillTransform(uint32_t targetSkill, uint32_t sourceSkill, uint32_t sourceCopy) {
    if (DropBadSkill(targetSkill, 215) || DropBadSkill(sourceSkill, 215))
        return;
    CharCliSkillState &state = CharCliContextGet()->skill;
    uint32_t index;
    uint32_t sourceCopies = CharCliSkillGetCopies(sourceSkill);
    // The server keeps the counts consistent; a message that does not is refused whole.
    if (targetSkill == sourceSkill || FindCopies(targetSkill, &index) || sourceCopy >= sourceCopies) {
        LogMsgA(2, "Character message 215 dropped: skill %u copy %u cannot become skill %u", sourceSkill, sourceCopy,
                targetSkill);
        return;
    }
    state.ownedSkillBits.BitArraySetBit(targetSkill);
    int32_t added[3] = {int32_t(targetSkill), 0, -1};
    CharCliBroadcast(UI_MSG_SKILL_COPY_ADDED, added);

    SortedPair *pair = FindCopies(sourceSkill, &index);
    // Above one copy only the count drops. The last copy takes both the count entry and the owned
    // bit with it.
    if (pair && pair->value >= 2) {
        --pair->value;
    } else {
        if (pair)
            state.m_inventoryCountSortArray.Delete(index);
        state.ownedSkillBits.BitClear(sourceSkill);
    }
    uint32_t removed[2] = {sourceSkill, sourceCopy};
    CharCliBroadcast(UI_MSG_SKILL_COPY_REMOVED, removed);

    uint32_t controlled = CharCliAgentGetControlled();
    if (HotKeyState *bar = controlled ? CharCliSkillbarFind(controlled) : nullptr) {
        for (HotKeySlot &slot : bar->hotKey) {
            if (slot.skill != sourceSkill)
                continue;
            if (slot.copy == sourceCopy) {
                ClearSlot(&slot);
                slot.skill = targetSkill;
            } else if (slot.copy > sourceCopy) {
                // Copy numbers have no gaps, so the copies above the removed one move down by one.
                --slot.copy;
            }
        }
    }
    PreloadEffects(targetSkill);
    BroadcastAgent(UI_MSG_SKILLBAR_CHANGED, controlled);
    CharCliBroadcast(UI_MSG_SKILL_TRANSFORMED, &targetSkill);
}

// The server's counterpart of CharCliSkillbarSetSkill. Recharge and adrenaline are reset, and the
// effects are preloaded only on a game map.
void CharCliSkillbarSetSlot(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
    if (DropBadHotKey(hotKey, 218))
        return;
    HotKeyState *bar = ServerBar(agent, skill, 218);
    if (!bar)
        return;
    HotKeySlot &slot = bar->hotKey[hotKey];
    ClearSlot(&slot);
    slot.skill = skill;
    slot.copy = copy;
    if (skill && MissionCliGetMap() == 1)
        PreloadEffects(skill);
    BroadcastAgent(UI_MSG_SKILLBAR_CHANGED, agent);
}

// Sets a whole bar from the server. With create set, a missing bar is made and the slots start
// fresh; without it, a missing bar is left alone and skills already on the bar keep their state.
// Pending uses survive in both cases.
void CharCliSkillbarSetBar(uint32_t agent, uint32_t skillCount, const uint32_t *skills, uint32_t copyCount,
                           const uint32_t *copies, uint32_t create) {
    if (DropBadAgent(agent, 219))
        return;
    // Counts beyond the bar's length are cut, so surplus entries are ignored rather than refused.
    // A single bad skill id among the rest drops the whole message.
    skillCount = std::min(skillCount, CHAR_SKILL_HOTKEYS);
    copyCount = std::min(copyCount, CHAR_SKILL_HOTKEYS);
    for (uint32_t i = 0; i < skillCount; ++i) {
        if (DropBadSkill(skills[i], 219))
            return;
    }
    TArray<HotKeyState> &bars = Bars();
    bool found;
    uint32_t index = FindBarIndex(bars, agent, &found);
    if (!found) {
        if (!create)
            return;
        // Inserted at the place the search gave, since every lookup relies on bars sorted by
        // agent.
        HotKeyState *bar = bars.Insert(index);
        *bar = {};
        bar->agent = agent;
        bar->pendingList.m_chunk = 32;
        bar->activeHotKey = CHAR_HOTKEY_NONE;
    }
    // Taken again by index, which serves both the bar just inserted and the one that was there.
    HotKeyState *bar = &bars[index];
    HotKeySlot old[CHAR_SKILL_HOTKEYS];
    // Saved before the slots are cleared; the loop below takes recharge and adrenaline from this
    // copy.
    for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i)
        old[i] = bar->hotKey[i];
    bar->activeHotKey = CHAR_HOTKEY_NONE;
    bar->disabledMask = 0;
    for (HotKeySlot &slot : bar->hotKey)
        ClearSlot(&slot);
    bool onGame = MissionCliGetMap() == 1;
    for (uint32_t i = 0; i < skillCount; ++i) {
        HotKeySlot &slot = bar->hotKey[i];
        slot.skill = skills[i];
        slot.copy = i < copyCount ? copies[i] : 0;
        if (!create) {
            // A skill that changed keys brings its state along: when 11, 12 becomes 12, 11, the
            // new first slot gets the recharge end of the old second one.
            for (const HotKeySlot &o : old) {
                if (o.skill == slot.skill && o.copy == slot.copy) {
                    slot = o;
                    break;
                }
            }
        }
        if (slot.skill && onGame)
            PreloadEffects(slot.skill);
    }
    BroadcastAgent(UI_MSG_SKILLBAR_CHANGED, agent);
}

// Replaces the owned bits as a whole. Copy counts are left as they are, and the set may be empty.
void CharCliSkillSetOwned(uint32_t wordCount, const uint32_t *words) {
    CBitArray &bits = CharCliContextGet()->skill.ownedSkillBits;
    bits.Clear();
    if (wordCount)
        bits.BitArraySetBytes(words, wordCount * 4);
    CharCliBroadcast(UI_MSG_SKILLS_OWNED_CHANGED, nullptr);
}

// The copies value is the new total, not an increase. A total of 3 is stored as 3 and announced as
// copy 2, the highest copy number.
void CharCliSkillAddCopies(uint32_t skill, uint32_t copies) {
    if (DropBadSkill(skill, 221))
        return;
    if (!copies) {
        LogMsgA(2, "Character message 221 dropped: skill %u with no copies", skill);
        return;
    }
    CharCliContextGet()->skill.ownedSkillBits.BitArraySetBit(skill);
    SetCopyPair(skill, copies);
    int32_t data[3] = {int32_t(skill), int32_t(copies - 1), -1};
    CharCliBroadcast(UI_MSG_SKILL_COPY_ADDED, data);
}

// Sets a total without a notification. 0 clears the bit and the entry, 1 keeps the bit alone, and
// 2 or more keep both.
void CharCliSkillSetCopies(uint32_t skill, uint32_t copies) {
    if (DropBadSkill(skill, 222))
        return;
    CBitArray &bits = CharCliContextGet()->skill.ownedSkillBits;
    if (copies)
        bits.BitArraySetBit(skill);
    else
        bits.BitClear(skill);
    if (copies > 1)
        SetCopyPair(skill, copies);
    else
        RemoveCopyPair(skill);
}

void CharCliSkillRemove(uint32_t skill) {
    if (DropBadSkill(skill, 223))
        return;
    CharCliContextGet()->skill.ownedSkillBits.BitClear(skill);
    uint32_t index;
    // A skill without a count entry is treated as having one copy.
    uint32_t n = 1;
    if (SortedPair *pair = FindCopies(skill, &index)) {
        n = pair->value;
        CharCliContextGet()->skill.m_inventoryCountSortArray.Delete(index);
    }
    // Announces the copies from the highest down, 2, 1, 0 for three. The test comes before the
    // decrement, so the unsigned counter stops after copy 0. The state is already cleared when the
    // first one goes out.
    for (uint32_t copy = n; copy-- > 0;) {
        uint32_t data[2] = {skill, copy};
        CharCliBroadcast(UI_MSG_SKILL_COPY_REMOVED, data);
    }
}

// Releases one use. The entry is deleted and the end announced only when the last open use of this
// copy is done, so two uses need two of these messages.
void CharCliSkillPendingDone(uint32_t agent, uint32_t skill, uint32_t copy) {
    HotKeyState *bar = ServerBar(agent, skill, 227);
    uint32_t index;
    SkillPending *pending = bar ? FindPending(bar, PendingKey(skill, copy), &index) : nullptr;
    if (!pending) {
        LogMsgA(2, "Pending skill %u copy %d not found", skill, int32_t(copy));
        return;
    }
    ASSERTMSG(pending->refCount, "pending->refCount");
    if (--pending->refCount)
        return;
    ArrayDeleteRaw(&bar->pendingList, sizeof(SkillPending), index, 1);
    AgentSkillFlag data{agent, skill, copy, 0};
    CharCliBroadcast(UI_MSG_SKILL_PENDING, &data);
}

void CharCliSkillPendingAdd(uint32_t agent, uint32_t skill, uint32_t copy) {
    HotKeyState *bar = ServerBar(agent, skill, 229);
    // The controlled agent's entry was already made by CharCliSkillUse. Counting it again would
    // leave the skill pending after its single release.
    if (!bar || agent == CharCliAgentGetControlled())
        return;
    AddPending(bar, skill, copy);
}

void CharCliSkillRecharge(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t seconds) {
    HotKeyState *bar = ServerBar(agent, skill, 230);
    HotKeySlot *slot = bar ? FindSlot(bar, skill, copy) : nullptr;
    if (!slot)
        return;
    // Remembered before the reset, so receivers are told about adrenaline only if something
    // visible changed.
    bool shown = slot->adrenalineShown != 0;
    slot->adrenaline = slot->adrenalineShown = 0;
    if (shown)
        BroadcastAgent(UI_MSG_SKILL_ADRENALINE, agent);
    // From 2147484 seconds on, the milliseconds would pass 0x7FFFFFFF, so they are held there. A
    // longer time would look negative, and so finished, to the signed difference in
    // CharCliSkillbarGetRecharge. Zero seconds mean no recharge.
    slot->rechargeEnd = seconds ? RechargeEnd(seconds > 0x7FFFFFFF / 1000 ? 0x7FFFFFFF : seconds * 1000) : 0;
    BroadcastRecharge(agent, skill, copy, float(seconds), float(seconds));
}

// Ends the recharge without a notification; from here on the slot can be used again.
void CharCliSkillRecharged(uint32_t agent, uint32_t skill, uint32_t copy) {
    HotKeyState *bar = ServerBar(agent, skill, 231);
    if (HotKeySlot *slot = bar ? FindSlot(bar, skill, copy) : nullptr)
        slot->rechargeEnd = 0;
}

// Blocks the skill without an end time. Queries then give 0x7FFFFFFF ms, and the notification
// carries infinity for both times.
void CharCliSkillRechargeDisable(uint32_t agent, uint32_t skill, uint32_t copy) {
    HotKeyState *bar = ServerBar(agent, skill, 232);
    HotKeySlot *slot = bar ? FindSlot(bar, skill, copy) : nullptr;
    if (!slot)
        return;
    bool shown = slot->adrenalineShown != 0;
    slot->adrenaline = slot->adrenalineShown = 0;
    if (shown)
        BroadcastAgent(UI_MSG_SKILL_ADRENALINE, agent);
    slot->rechargeEnd = CHAR_RECHARGE_DISABLED;
    BroadcastRecharge(agent, skill, copy, INFINITY, INFINITY);
}

// Starts a recharge with a given time left out of a total. Unlike CharCliSkillRecharge it leaves
// the adrenaline alone.
void CharCliSkillRechargeTimed(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t total, float seconds) {
    HotKeyState *bar = ServerBar(agent, skill, 233);
    HotKeySlot *slot = bar ? FindSlot(bar, skill, copy) : nullptr;
    if (!slot)
        return;
    // The seconds travel as a float: anything but a finite value in range is refused.
    if (!(seconds >= 0 && seconds <= 2000000.0f)) {
        LogMsgA(2, "Character message 233 dropped: recharge of %g seconds", double(seconds));
        return;
    }
    // 0.25 seconds give 250 ms. A tiny value that rounds to 0 ms still sets an end time, so the
    // slot counts as recharging until it is cleared.
    slot->rechargeEnd = seconds != 0 ? RechargeEnd(MathRoundUnsigned(seconds * 1000.0f)) : 0;
    BroadcastRecharge(agent, skill, copy, seconds, float(total));
}

void CharCliSkillRemoveAgent(uint32_t agent) {
    TArray<HotKeyState> &bars = Bars();
    bool found;
    uint32_t index = FindBarIndex(bars, agent, &found);
    if (!found)
        return;
    // The pending list has its own storage and must go first: after the delete, this index no
    // longer means the same bar.
    ArrayFree(&bars[index].pendingList);
    bars.Delete(index);
}

// Empties all skill state of the given context. The pending lists are freed while the bars that
// hold them still exist.
void CharCliSkillReset(CharCliContext *context) {
    CharCliSkillState &state = context->skill;
    for (uint32_t i = 0; i < state.bars.Count(); ++i)
        ArrayFree(&state.bars[i].pendingList);
    state.bars.Free();
    state.skillAdrenalineUpdateArray.Free();
    state.ownedSkillBits.Clear();
    state.skillBitsExtra.Clear();
    state.m_inventoryCountSortArray.Free();
}

// The argument is an index into the price steps: 0 gives 50, 6 gives 125, and from 20 on the price
// stays at 1000.
uint32_t CharCliSkillGetPrice(uint32_t spent) {
    static constexpr uint32_t PRICES[] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                          300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};
    constexpr uint32_t LAST = uint32_t(sizeof(PRICES) / sizeof(PRICES[0])) - 1;
    return PRICES[spent < LAST ? spent : LAST];
}
