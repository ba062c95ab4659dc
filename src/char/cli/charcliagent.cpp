/*
 * Keeps what the client knows about agents that are characters and applies the server's messages
 * to it. Setters check ids first, log and drop what is out of range, then change the tables and
 * tell the view or the interface. Getters join several sources: overrides indexed by agent, the
 * character object, and monster or player tables reached through its class word. The display and
 * watch lists are sorted by agent id and searched by halving, so inserts must use the position the
 * search returns.
 */
#include "char/cli/charcliagent.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclihero.h"
#include "char/cli/charclicomp.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliskill.h"
#include "agentview/avapi.h"
#include "const/consthero.h"
#include "const/constview.h"
#include "const/programmer/constcostume.h"
#include "engine/agent/agapi.h"
#include "engine/model/mdlapi.h"
#include "engine/agent/agmsg.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "mission/cli/mscliapi.h"
#include "mission/msnteam.h"
#include "party/cli/pycliparty.h"

namespace {

// Part 7 is looked up as a body costume and any other part as a hat, so callers pass 7 or 8. An
// unknown item or costume gives CHAR_AURA_NONE.
uint32_t CostumeValue(uint32_t part, uint32_t item) {
    // A costume is found by the item's model file id.
    const ItemCliData *data = CharCliItemData(item);
    if (!data)
        return CHAR_AURA_NONE;
    if (part == 7) {
        uint32_t set = ConstCostumeFindBody(data->fileId, 0);
        return set ? ConstCostumeGetBodyValue(set) : CHAR_AURA_NONE;
    }
    uint32_t set = ConstCostumeFindHat(data->fileId, 0);
    return set ? ConstCostumeGetHatValue(set) : CHAR_AURA_NONE;
}

// Returned for classes without data, so a caller can read any data word without testing for null.
const uint32_t s_zeroData[CHAR_DATA_WORDS] = {};

// For agents that must be characters: a wrong id stops the program here. Message handlers use
// EquipTarget instead, which logs and drops.
CCharCliChar *CharAsserted(uint32_t agent) {
    uint32_t def;
    void *data;
    bool found = AgentGetClientData(agent, &def, &data);
    ASSERTMSG(found && data, "result");
    ASSERTMSG(def == KS_AGENTDEF_CHAR, "targetDef == KS_AGENTDEF_CHAR");
    return static_cast<CCharCliChar *>(data);
}

// A zero override means none. The override changes which class data is read but leaves classWord
// intact, so the original form can come back.
uint32_t EffectiveClass(const CCharCliChar *c) {
    return c->classOverride ? c->classOverride : c->classWord;
}

// Sets index even when the agent is missing, to the place where it belongs: with agents 3, 7 and
// 9, a search for 8 returns null and index 2. The returned pointer goes into the table, so do not
// keep it across an insert or delete.
CharCliDisplay *FindDisplay(CharCliContext *context, uint32_t agent, uint32_t *index) {
    TArray<CharCliDisplay> &table = context->agentDisplayTable;
    uint32_t lo = 0, hi = table.Count();
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (table[mid].agent < agent)
            lo = mid + 1;
        else
            hi = mid;
    }
    *index = lo;
    return lo < table.Count() && table[lo].agent == agent ? &table[lo] : nullptr;
}

bool FindWatch(CharCliContext *context, uint32_t agent, uint32_t *index) {
    TArray<uint32_t> &list = context->agentWatchList;
    uint32_t lo = 0, hi = list.Count();
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (list[mid] < agent)
            lo = mid + 1;
        else
            hi = mid;
    }
    *index = lo;
    return lo < list.Count() && list[lo] == agent;
}

void ForEachParty(uint32_t partyKey, uint32_t agent, bool add) {
    // One key can name several parties; they are asked for by rising number until the lookup
    // returns zero.
    for (uint32_t i = 0;; ++i) {
        uint32_t party = MissionCliPartyFind(partyKey, i);
        if (!party)
            break;
        if (add)
            PartyCliPartyAddTeamAgent(party, agent);
        else
            PartyCliPartyRemoveTeamAgent(party, agent);
    }
}

// Returns true when the message must be dropped, and has then logged it already.
bool DropBadAgent(uint32_t agent, uint32_t msgId) {
    if (CharCliAgentIdValid(agent))
        return false;
    LogMsgA(2, "Character message %u dropped: agent id %u out of range", msgId, agent);
    return true;
}

// The aura a costume item shows (CHAR_AURA_NONE when none, and for a value
// the aura table does not hold).
uint32_t CostumeAura(uint32_t part, uint32_t item) {
    uint32_t aura = CostumeValue(part, item);
    return aura < CONST_AURAS ? aura : CHAR_AURA_NONE;
}

void SetEquipSlot(CCharCliChar *c, uint32_t slot, uint32_t item) {
    uint32_t agent = c->m_agent;
    uint32_t old0 = c->equipment[0];
    // Read before SetEquipment overwrites the slot; the old item is still needed to end its aura
    // and to notice a dropped bundle.
    uint32_t prev = c->equipment[slot];
    c->SetEquipment(slot, item);
    if (slot == 0 && item != old0) {
        const ItemCliData *now = CharCliItemData(item);
        const ItemCliData *before = CharCliItemData(old0);
        // Replacing one bundle with another sends the picked-up message alone; dropped is sent
        // when something else, or nothing, takes the bundle's place.
        if (now && now->type == CHAR_ITEM_TYPE_BUNDLE) {
            // {agent, item} and the slot as the extra value.
            uint32_t data[3] = {agent, item, slot};
            CharCliBroadcast(UI_MSG_BUNDLE_PICKED_UP, data);
        } else if (before && before->type == CHAR_ITEM_TYPE_BUNDLE) {
            CharCliBroadcast(UI_MSG_BUNDLE_DROPPED, &agent);
        }
    }
    uint32_t part = EQUIP_SLOT_TO_PART[slot];
    bool costume = part == 7 || part == 8;
    // The old aura is queued off before the new one is queued on, so a change of costume ends with
    // the new aura showing.
    if (costume && prev) {
        uint32_t aura = CostumeAura(part, prev);
        if (aura != CHAR_AURA_NONE)
            AvCharQueueAura(agent, aura, 0);
    }
    if (item) {
        if (costume) {
            uint32_t aura = CostumeAura(part, item);
            if (aura != CHAR_AURA_NONE) {
                char16_t path[3];
                BuildArchiveFilePath(ConstAuraGet(aura).words[1], path);
                // Preloading comes before the aura is queued, so the model is already requested
                // when the view reaches it.
                ModelPreload(path);
                AvCharQueueAura(agent, aura, 1);
            }
        }
        AvCharQueueHeldItem(agent, part, item);
    } else {
        AvCharQueueHeldItemClear(agent, part);
    }
}

CCharCliChar *EquipTarget(uint32_t agent, uint32_t msgId) {
    if (DropBadAgent(agent, msgId))
        return nullptr;
    CCharCliChar *c = CharCliCharGet(agent);
    if (!c)
        LogMsgA(2, "Character message %u dropped: agent %u is no character", msgId, agent);
    return c;
}

}  // namespace

bool CharCliAgentIdValid(uint32_t agent) {
    return agent < AGENT_MAX_ID;
}

// The table is indexed directly by agent id. Asking for agent 5 with 3 entries grows it to 6 and
// clears entries 3 to 5. Null means the id is out of range. Growing may move the table, so use the
// pointer before the next call.
CharCliOverride *CharCliOverrideGrow(uint32_t agent) {
    if (!CharCliAgentIdValid(agent))
        return nullptr;
    TArray<CharCliOverride> &table = CharCliContextGet()->agentOverrideTable;
    if (agent >= table.Count()) {
        uint32_t old = table.Count();
        table.SetCount(agent + 1);
        for (uint32_t i = old; i <= agent; ++i)
            table[i] = {};
    }
    return &table[agent];
}

// Grows like the override table, up to CHAR_MONSTER_LIMIT, so that a bad index from a message
// cannot demand a huge table.
CharCliMonster *CharCliMonsterGrow(uint32_t index) {
    if (index >= CHAR_MONSTER_LIMIT)
        return nullptr;
    TArray<CharCliMonster> &table = CharCliContextGet()->monsterTable;
    if (index >= table.Count()) {
        uint32_t old = table.Count();
        table.SetCount(index + 1);
        for (uint32_t i = old; i <= index; ++i)
            table[i] = {};
    }
    return &table[index];
}

// The base bits of the class word choose the table and the remaining bits are the index into it.
const uint32_t *CharCliClassGetData(uint32_t classWord) {
    uint32_t index = classWord & ~CHAR_CLASS_BASE_MASK;
    switch (classWord & CHAR_CLASS_BASE_MASK) {
    case CHAR_CLASS_MONSTER_BASE: {
        TArray<CharCliMonster> &table = CharCliContextGet()->monsterTable;
        return index < table.Count() ? table[index].data : s_zeroData;
    }
    case CHAR_CLASS_PLAYER_BASE:
        return CharCliPlayerIdValid(index) ? CharCliPlayerGetData(index) : s_zeroData;
    default:
        // Class words come from the server; one of no known class reads as zeros.
        return s_zeroData;
    }
}

const uint32_t *CharCliAgentGetData(uint32_t agent) {
    return CharCliClassGetData(EffectiveClass(CharAsserted(agent)));
}

// Ignores a class override, unlike CharCliAgentGetData, and so describes the character beneath a
// taken form.
const uint32_t *CharCliAgentGetBaseData(uint32_t agent) {
    return CharCliClassGetData(CharAsserted(agent)->classWord);
}

const char16_t *CharCliAgentGetName(uint32_t agent) {
    CharCliContext *context = CharCliContextGet();
    // The sources are tried from most to least specific: the player's own name, an override, the
    // hero, then the class table. The test for agent 0 keeps it from matching when no agent is
    // controlled.
    if (agent && agent == CharCliAgentGetControlled() && context->ownName)
        return context->ownName;
    if (agent < context->agentOverrideTable.Count() && context->agentOverrideTable[agent].nameOverride)
        return context->agentOverrideTable[agent].nameOverride;
    if (uint32_t hero = CharCliHeroGetOnAgent(agent))
        return TextEncodeId(ConstHeroGetClientData(hero).nameId);
    // The server says what kind an agent is: a gadget or an item the
    // player targets has no character data and is named as unknown.
    const CCharCliChar *c = CharCliCharGet(agent);
    if (!c)
        return TextEncodeId(CHAR_NAME_UNKNOWN_STRING);
    uint32_t index = c->classWord & ~CHAR_CLASS_BASE_MASK;
    // Class words come from the server: one the tables do not (yet) know,
    // or one of no known class, is named as unknown.
    const char16_t *name = nullptr;
    if ((c->classWord & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_MONSTER_BASE) {
        if (index < context->monsterTable.Count())
            name = context->monsterTable[index].name;
    } else if ((c->classWord & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE) {
        if (index < context->playerTable.Count())
            name = context->playerTable[index].displayName;
    }
    return name ? name : TextEncodeId(CHAR_NAME_UNKNOWN_STRING);
}

uint32_t CharCliAgentGetLevel(uint32_t agent) {
    // The override table grows only for agents that were given one.
    const CharCliContext *context = CharCliContextGet();
    if (agent < context->agentOverrideTable.Count()) {
        // Zero means no override, so an override cannot set level 0.
        if (uint32_t level = context->agentOverrideTable[agent].levelOverride)
            return level;
    }
    return CharCliAgentGetData(agent)[CHAR_DATA_LEVEL];
}

// An override counts only for a monster class and only with something in its top byte: 0x00123456
// is ignored and 0x01000000 is used.
uint32_t CharCliAgentGetModelWord(uint32_t agent) {
    const CCharCliChar *c = CharAsserted(agent);
    uint32_t cls = EffectiveClass(c);
    if ((cls & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_MONSTER_BASE) {
        CharCliContext *context = CharCliContextGet();
        if (agent < context->agentOverrideTable.Count()) {
            uint32_t word = context->agentOverrideTable[agent].modelWordOverride;
            if (word >> 24)
                return word;
        }
    }
    return CharCliClassGetData(cls)[CHAR_DATA_MODEL_WORD];
}

// Asserts that the agent already has an override entry, where the two getters below return 0
// instead.
uint32_t CharCliAgentGetModelOverride(uint32_t agent) {
    CharCliContext *context = CharCliContextGet();
    ASSERTMSG(agent < context->agentOverrideTable.Count(), "index < m_count");
    return context->agentOverrideTable[agent].modelOverride;
}

uint32_t CharCliAgentGetOverrideA(uint32_t agent, uint32_t index) {
    ASSERTMSG(index < 5, "id < 5");
    CharCliContext *context = CharCliContextGet();
    return agent < context->agentOverrideTable.Count() ? context->agentOverrideTable[agent].overrideA[index] : 0;
}

uint32_t CharCliAgentGetOverrideB(uint32_t agent, uint32_t index) {
    ASSERTMSG(index < 5, "id < 5");
    CharCliContext *context = CharCliContextGet();
    return agent < context->agentOverrideTable.Count() ? context->agentOverrideTable[agent].overrideB[index] : 0;
}

// Translates a part number back to the slot that feeds it. A part that no slot feeds is a caller's
// error and asserts.
uint32_t CharCliAgentGetEquipProp(uint32_t agent, uint32_t prop) {
    const CCharCliChar *c = CharAsserted(agent);
    for (uint32_t slot = 0; slot < CHAR_EQUIP_SLOTS; ++slot) {
        if (EQUIP_SLOT_TO_PART[slot] == prop)
            return c->equipment[slot];
    }
    ASSERTMSG(false, "No valid case for switch variable 'prop'");
    return 0;
}

// Unlike CharCliAgentGetEquipProp, this may be asked about any agent: one that is no character, or
// a hand above 1, gives 0.
uint32_t CharCliAgentGetHeldItem(uint32_t agent, uint32_t hand) {
    const CCharCliChar *c = CharCliCharGet(agent);
    if (!c || hand > 1)
        return 0;
    // The hands are the equipment parts 0 and 1, as the view is given them.
    for (uint32_t slot = 0; slot < CHAR_EQUIP_SLOTS; ++slot) {
        if (EQUIP_SLOT_TO_PART[slot] == hand)
            return c->equipment[slot];
    }
    return 0;
}

uint32_t CharCliAgentGetBundle(uint32_t agent) {
    const CCharCliChar *c = CharCliCharGet(agent);
    return c && c->weaponType == CHAR_ITEM_TYPE_BUNDLE ? c->equipment[0] : 0;
}

// Start with index 0 and pass it back unchanged until the result is false; value is not written
// then.
bool CharCliAgentEnumComposite(uint32_t agent, uint32_t *index, uint32_t *value) {
    const CCharCliChar *c = CharAsserted(agent);
    uint32_t cls = EffectiveClass(c);
    if ((cls & CHAR_CLASS_BASE_MASK) != CHAR_CLASS_MONSTER_BASE)
        return false;
    CharCliContext *context = CharCliContextGet();
    uint32_t monster = cls & ~CHAR_CLASS_BASE_MASK;
    if (monster >= context->monsterTable.Count())
        return false;
    const ArrayRaw &list = context->monsterTable[monster].composite;
    const uint32_t *words = static_cast<const uint32_t *>(list.m_data);
    for (uint32_t i = *index; i < list.m_count; ++i) {
        // A set bit hides the word at that position. With three words and bit 1 set, the calls
        // give word 0, then word 2, then false. Bits repeat after 32, so words 0 and 32 share one.
        if (c->lastValue13 & (1u << (i % 32)))
            continue;
        *value = words[i];
        *index = i + 1;
        return true;
    }
    *index = list.m_count;
    return false;
}

uint32_t CharCliAgentGetRelation(uint32_t agent) {
    CharCliContext *context = CharCliContextGet();
    // A side effect of asking: a valid agent has an override entry from here on, which
    // CharCliAgentGetModelOverride requires.
    CharCliOverrideGrow(agent);
    uint32_t token = AgentGetTeamToken(agent);
    // Agents of another team are judged by their token alone and need not be characters. The code
    // below asserts that the agent is one.
    if (token != context->playerTeamToken) {
        if (token == CHAR_TEAM_ANIM)
            return 2;
        if (token == CHAR_TEAM_NONC || token == CHAR_TEAM_NONN)
            return 6;
        return 3;
    }
    const CCharCliChar *c = CharAsserted(agent);
    if (c->IsPlayer())
        return 1;
    // The flags come from the effective class, so a taken form can change the relation. The order
    // of the tests decides when several bits are set: 0x300 gives 6, not 5.
    uint32_t flags = CharCliAgentGetData(agent)[CHAR_DATA_FLAGS];
    if (flags & 0x30)
        return 1;
    if (flags & 0x200)
        return 6;
    if (flags & 0x100)
        return 5;
    return 4;
}

// Of the results of CharCliAgentGetRelation, just 3 counts as an enemy: another team with none of
// the special tokens.
bool CharCliRelationIsNotEnemy(uint32_t relation) {
    return relation == 1 || relation == 2 || relation == 4 || relation == 5 || relation == 6;
}

bool CharCliAgentHasDisplay(uint32_t agent) {
    uint32_t index;
    return FindDisplay(CharCliContextGet(), agent, &index) != nullptr;
}

// The agent must have a display entry with a monster class that is already in the monster table;
// otherwise this asserts. CharCliAgentHasDisplay answers the first condition.
const CharCliMonster *CharCliDisplayGetMonster(uint32_t agent) {
    CharCliContext *context = CharCliContextGet();
    uint32_t index;
    const CharCliDisplay *display = FindDisplay(context, agent, &index);
    ASSERTMSG(display, "display");
    ASSERTMSG(display->agent == agent, "display->agent == agent");
    ASSERTMSG((display->classWord & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_MONSTER_BASE,
              "baseClass == CHAR_CLASS_MONSTER_BASE");
    uint32_t monster = display->classWord & ~CHAR_CLASS_BASE_MASK;
    ASSERTMSG(monster < context->monsterTable.Count(), "index < m_count");
    return &context->monsterTable[monster];
}

// Start with index 0; a result of 0 ends the walk. Removing an agent already passed shifts the
// rest down, so the walk would then skip one.
uint32_t CharCliWatchListEnum(uint32_t *index) {
    TArray<uint32_t> &list = CharCliContextGet()->agentWatchList;
    if (*index >= list.Count())
        return 0;
    return list[(*index)++];
}

uint32_t CharCliAgentGetNumber(uint32_t agent) {
    TArray<CharCliAgentNumber> &list = CharCliContextGet()->agentNumberList;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (list[i].agent == agent)
            return list[i].number;
    }
    return 0;
}

void CharCliAgentRemove(uint32_t agent) {
    if (DropBadAgent(agent, 62))
        return;
    CharCliContext *context = CharCliContextGet();
    uint32_t index;
    if (CharCliDisplay *display = FindDisplay(context, agent, &index)) {
        // Done before the delete, because partyKey is read from the entry being removed.
        if (MissionCliGetMap() == 1)
            ForEachParty(display->partyKey, agent, false);
        context->agentDisplayTable.Delete(index);
    }
    AvCharResetData(agent);
    if (agent < context->agentOverrideTable.Count()) {
        CharCliOverride &o = context->agentOverrideTable[agent];
        // The entry owns its name, so the text is freed before the reset clears the only pointer
        // to it.
        CharCliTextFree(&o.nameOverride);
        o = {};
    }
    if (FindWatch(context, agent, &index)) {
        // Removed before the broadcast, so a listener that walks the watch list no longer finds
        // the agent.
        context->agentWatchList.Delete(index);
        CharCliBroadcast(UI_MSG_WATCH_AGENT_REMOVED, &agent);
    }
}

void CharCliMonsterSet(uint32_t index, const uint32_t values[5], uint32_t profession, uint32_t level,
                       const char16_t *name) {
    CharCliMonster *monster = CharCliMonsterGrow(index);
    if (!monster) {
        LogMsgA(2, "Character message 86 dropped: monster index %u out of range", index);
        return;
    }
    for (uint32_t i = 0; i < 5; ++i)
        monster->data[i] = values[i];
    // Written after the copied values, so these three win wherever they share a position with
    // them.
    monster->data[CHAR_DATA_PROF_PRIMARY] = profession;
    monster->data[CHAR_DATA_PROF_SECONDARY] = 0;
    monster->data[CHAR_DATA_LEVEL] = level;
    CharCliTextFree(&monster->name);
    monster->name = CharCliTextCopy(name ? name : u"");
    // A new definition empties the composite list but keeps its memory, so
    // CharCliMonsterSetComposite has to come after this call.
    monster->composite.m_count = 0;
}

void CharCliMonsterSetComposite(uint32_t index, uint32_t count, const uint32_t *words) {
    // Checked before the table grows, so a message with a bad count leaves no empty monster entry
    // behind.
    if (count > MONSTER_COMPOSITE_MAX_DWORDS) {
        LogMsgA(2, "Character message 87 dropped: %u composite words", count);
        return;
    }
    CharCliMonster *monster = CharCliMonsterGrow(index);
    if (!monster) {
        LogMsgA(2, "Character message 87 dropped: monster index %u out of range", index);
        return;
    }
    // The count goes back to zero first, so the words replace the old list and are not added to
    // it.
    monster->composite.m_count = 0;
    ArrayAddRangeRaw(&monster->composite, 4, words, count);
}

// The slot range is the caller's duty and asserts, while a bad agent is logged and dropped. The
// message number, 110 for a full set and 109 otherwise, is used for that log line alone.
void CharCliAgentSetEquipment(uint32_t agent, uint32_t firstSlot, uint32_t count, const uint32_t *items) {
    ASSERT(firstSlot + count <= CHAR_EQUIP_SLOTS);
    if (CCharCliChar *c = EquipTarget(agent, count == CHAR_EQUIP_SLOTS ? 110 : 109)) {
        for (uint32_t i = 0; i < count; ++i)
            SetEquipSlot(c, firstSlot + i, items[i]);
    }
}

void CharCliAgentSetEquipSlot(uint32_t agent, uint32_t slot, uint32_t item) {
    if (slot >= CHAR_EQUIP_SLOTS) {
        LogMsgA(2, "Character message 111 dropped: equipment slot %u out of range", slot);
        return;
    }
    if (CCharCliChar *c = EquipTarget(agent, 111))
        SetEquipSlot(c, slot, item);
}

void CharCliWatchListAdd(uint32_t agent) {
    if (DropBadAgent(agent, 113))
        return;
    CharCliContext *context = CharCliContextGet();
    uint32_t index;
    // An agent already watched is neither added again nor announced. Otherwise index is the place
    // that keeps the list sorted.
    if (FindWatch(context, agent, &index))
        return;
    *context->agentWatchList.Insert(index) = agent;
    CharCliBroadcast(UI_MSG_WATCH_AGENT_ADDED, &agent);
}

void CharCliAgentSetNumber(uint32_t agent, uint32_t number) {
    if (DropBadAgent(agent, 148))
        return;
    TArray<CharCliAgentNumber> &list = CharCliContextGet()->agentNumberList;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (list[i].agent == agent)
            list[i].number = number;
    }
    list.Add({agent, number});
    uint32_t data[2] = {agent, number};
    CharCliBroadcast(UI_MSG_AGENT_NUMBER, data);
}

void CharCliAgentSetModelWord(uint32_t agent, uint32_t value) {
    CharCliOverride *o = CharCliOverrideGrow(agent);
    if (!o) {
        // The grow fails only for an id out of range, so this call serves to write the log line.
        DropBadAgent(agent, 155);
        return;
    }
    o->modelWordOverride = value;
}

void CharCliAgentSetNameOverride(uint32_t agent, const char16_t *name) {
    CharCliOverride *o = CharCliOverrideGrow(agent);
    if (!o) {
        DropBadAgent(agent, 156);
        return;
    }
    if (!name)
        name = u"";
    // Compared before the old text is freed. A missing or empty old name counts as a change
    // whatever the new one is.
    bool changed = !o->nameOverride || !o->nameOverride[0] || StrCmp(o->nameOverride, name) != 0;
    CharCliTextFree(&o->nameOverride);
    o->nameOverride = CharCliTextCopy(name);
    if (changed && CharCliAgentHasDisplay(agent)) {
        struct {
            uint32_t agent;
            const char16_t *name;
        } data{agent, o->nameOverride};
        // The message carries the stored copy, not the caller's text. The copy lasts until the
        // next override or removal, so a listener that keeps the name must copy it.
        CharCliBroadcast(UI_MSG_AGENT_NAME_CHANGED, &data);
    }
}

void CharCliAgentSetDisplay(uint32_t agent, uint32_t partyKey, uint32_t classWord) {
    if (DropBadAgent(agent, 171))
        return;
    CharCliContext *context = CharCliContextGet();
    uint32_t index;
    // The first entry for an agent stays: a second message changes neither its party key nor its
    // class until the agent is removed.
    if (FindDisplay(context, agent, &index))
        return;
    *context->agentDisplayTable.Insert(index) = {agent, partyKey, classWord};
    // Mirrors the map test and the party loop in CharCliAgentRemove; change both together or
    // agents stay behind in parties.
    if (MissionCliGetMap() == 1)
        ForEachParty(partyKey, agent, true);
}

void CharCliAgentSetClassOverride(uint32_t agent, uint32_t monsterIndex) {
    if (monsterIndex >= CHAR_MONSTER_LIMIT) {
        LogMsgA(2, "Character message 175 dropped: monster index %u out of range", monsterIndex);
        return;
    }
    CCharCliChar *c = EquipTarget(agent, 175);
    if (!c)
        return;
    // Index 0 ends the override, so monster 0 cannot be taken as a form. The override is stored
    // before the view is told, so a view that asks back gets the new class.
    if (monsterIndex) {
        c->classOverride = CHAR_CLASS_MONSTER_BASE + monsterIndex;
        AvCharTakeForm(agent, c->classOverride);
    } else {
        c->classOverride = 0;
        AvCharRevertForm(agent);
    }
}

void CharCliAgentRefreshModel(uint32_t agent) {
    // Agent 0 is ignored without a log line; other bad ids are logged.
    if (!agent || DropBadAgent(agent, 191))
        return;
    AvCharReapplyAppearance(agent);
    if (agent == CharCliAgentGetControlled())
        CharCliBroadcast(UI_MSG_AGENT_VIEW_CHANGED, &agent);
}

void CharCliAgentForget(uint32_t agent) {
    if (DropBadAgent(agent, 249))
        return;
    CharCliComponentsRemoveAgent(agent);
    CharCliSkillRemoveAgent(agent);
    TArray<CharCliAgentNumber> &list = CharCliContextGet()->agentNumberList;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (list[i].agent == agent) {
            // The last entry fills the gap and the list shrinks by one, which is cheap but does
            // not keep the order.
            list[i] = list[list.Count() - 1];
            list.Reduce(list.Count() - 1);
            break;
        }
    }
}
