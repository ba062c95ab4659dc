/*
 * Remembers a 0 or 1 state for groups in the skill list, kept separately for the controlled agent
 * and each hero. Callers mostly pass an agent, which is mapped to a user slot that holds a table
 * of group states and a bit set of attributes with a nonzero base value. Only groups that have
 * departed from their default get a table entry, so a missing entry means the default. Attribute
 * updates compare against the bit set and feed crossings between zero and nonzero into the group
 * states. State changes made by a toggle or a set are broadcast as a frame message, while clearing
 * is silent.
 */
#include "ui/game/controls/gmctlsklistcontext.h"

#include <cstddef>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlbits.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "const/constids.h"
#include "engine/frame/frapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/controls/gmctlsklist.h"

namespace {

constexpr uint32_t HERO_NO_USER = CHAR_HEROES;  // hero index without a user
constexpr uint32_t LOG_WARNING = 2;

struct GroupKey {
    uint32_t m_prefType = 0;
    uint32_t m_sortMethod = 0;
    uint32_t m_value = 0;

    // Packs the words low byte first, so the hash doesn't depend on the machine's byte order. For
    // i = 5, the byte is bits 8 to 15 of m_sortMethod.
    uint32_t GetHash() const {
        uint8_t bytes[12];
        const uint32_t words[3] = {m_prefType, m_sortMethod, m_value};
        for (uint32_t i = 0; i < 12; ++i)
            bytes[i] = uint8_t(words[i / 4] >> (8 * (i % 4)));
        return HashBytes(bytes, sizeof(bytes));
    }
    bool Equals(const GroupKey &other) const {
        return m_prefType == other.m_prefType && m_sortMethod == other.m_sortMethod && m_value == other.m_value;
    }
};

// The entry is its own key through the base class, so the three key fields must not change while
// it is linked in a table.
struct GroupState : GroupKey {
    GroupState(const GroupKey &key, uint32_t initial) : GroupKey(key), state(initial) {
        ASSERTMSG(m_prefType < GM_CTL_SKILL_LIST_PREF_TYPES, "m_prefType < GM_CTL_SKILL_LIST_PREF_TYPES");
        ASSERTMSG(m_sortMethod < GM_CTL_SKILL_LIST_SORT_METHODS, "m_sortMethod < SKILL_LIST_SORT_METHODS");
    }
    THashLink link;
    uint32_t state;
};

using GroupTable = THashTable<GroupState, GroupKey>;

struct User {
    GroupTable groups{LIST_LINK_OFFSET(GroupState, link)};
    CBitArray attributes;

    ~User() { Clear(); }
    void Clear() {
        // The link lives inside the entry, so it must be unlinked before the delete. Head is read
        // afresh each round until the table is empty.
        while (GroupState *entry = groups.Head()) {
            groups.Remove(entry);
            delete entry;
        }
        attributes.Clear();
    }
};

void AssertUser(uint32_t user) {
    ASSERTMSG(user < CSkillListContext::SKILL_LIST_USERS, "skillListUser < SkillListContext::SKILL_LIST_USERS");
}

void Broadcast(uint32_t agent, const GroupKey &key, uint32_t state) {
    const UiMsgSkillListGroupState msg{agent, key.m_prefType, key.m_sortMethod, key.m_value, state};
    FrameBroadcastMsg(UI_MSG_SKILL_LIST_GROUP_STATE, &msg, nullptr);
}

}  // namespace

struct CSkillListContext::Impl {
    User users[SKILL_LIST_USERS];

    User &At(uint32_t user) {
        ASSERTMSG(user < SKILL_LIST_USERS, "index < m_count");
        return users[user];
    }
};

CSkillListContext::CSkillListContext() : m_impl(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
CSkillListContext::~CSkillListContext() = default;

// Slot 0 is the controlled agent and hero index n takes slot n + 1, so hero 2 uses slot 3. Agent 0
// and unknown agents get SKILL_LIST_NO_USER, which callers must check for before indexing.
uint32_t CSkillListContext::UserOf(uint32_t agent) {
    if (agent && agent == CharCliAgentGetControlled())
        return 0;
    const CharCliHeroActive *hero = agent ? CharCliHeroGetByAgent(agent) : nullptr;
    if (!hero || hero->hero >= HERO_NO_USER)
        return SKILL_LIST_NO_USER;
    return hero->hero + 1;
}

// Attribute groups start at 0, matching an empty attribute bit set. Any other combination,
// including an attribute value of CHAR_ATTRIBS or more, starts at 1.
uint32_t CSkillListContext::DefaultState(uint32_t prefType, uint32_t sortMethod, uint32_t value) {
    const bool attributeGroup = prefType == GM_CTL_SKILL_LIST_PREF_TYPE_ATTRIBUTES &&
                                sortMethod == GM_CTL_SKILL_LIST_SORT_BY_ATTRIBUTE && value < CHAR_ATTRIBS;
    return attributeGroup ? 0 : 1;
}

uint32_t CSkillListContext::GetGroupState(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t value) {
    // Answered before the user lookup, so a list with no agent doesn't reach the assertion.
    if (!agent || prefType == GM_CTL_SKILL_LIST_PREF_TYPE_NONE)
        return 1;
    const uint32_t user = UserOf(agent);
    AssertUser(user);
    if (const GroupState *entry = m_impl->At(user).groups.Find(GroupKey{prefType, sortMethod, value}))
        return entry->state;
    return DefaultState(prefType, sortMethod, value);
}

void CSkillListContext::ToggleGroupState(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t value) {
    const uint32_t user = UserOf(agent);
    AssertUser(user);
    const GroupKey key{prefType, sortMethod, value};
    GroupTable &groups = m_impl->At(user).groups;
    GroupState *entry = groups.Find(key);
    // The entry starts from the default and is then flipped, so a first toggle stores 1 for an
    // attribute group and 0 for others. It stays in the table even when later toggled back to its
    // default.
    if (!entry) {
        entry = new GroupState(key, DefaultState(prefType, sortMethod, value));
        groups.Add(entry);
    }
    entry->state = entry->state ? 0 : 1;
    Broadcast(agent, key, entry->state);
}

void CSkillListContext::SetGroupState(uint32_t user, uint32_t prefType, uint32_t sortMethod, uint32_t value,
                                      uint32_t state, uint32_t agent) {
    AssertUser(user);
    const GroupKey key{prefType, sortMethod, value};
    GroupTable &groups = m_impl->At(user).groups;
    GroupState *entry = groups.Find(key);
    const uint32_t initial = DefaultState(prefType, sortMethod, value);
    if (!entry) {
        // A missing entry already reads as the default, so there is nothing to store or announce.
        if (state == initial)
            return;
        entry = new GroupState(key, initial);
        groups.Add(entry);
    }
    if (entry->state == state)
        return;
    entry->state = state;
    Broadcast(agent, key, state);
}

void CSkillListContext::OnAttributeChange(uint32_t agent, uint32_t attribute) {
    const uint32_t user = UserOf(agent);
    if (user == SKILL_LIST_NO_USER)
        return;
    // The attribute comes from the server: a bad id loses this change only.
    if (attribute >= CHAR_ATTRIBS || !CharCliAttribHasState(agent)) {
        LogMsgA(LOG_WARNING, "Skill list: attribute %u of agent %u ignored", attribute, agent);
        return;
    }
    UpdateAttribute(user, attribute, agent);
}

void CSkillListContext::UpdateAttribute(uint32_t user, uint32_t attribute, uint32_t agent) {
    ASSERTMSG(agent, "currentAgentId");
    const uint32_t value = CharCliAttribGet(agent, attribute)->baseValue;
    CBitArray &bits = m_impl->At(user).attributes;
    // Only a crossing between zero and nonzero goes further. A rise from 3 to 4 leaves the group
    // alone, so a state the player toggled survives; a drop from 4 to 0 clears the bit and sets
    // the group to 0.
    if (bits.BitTest(attribute) == (value != 0))
        return;
    if (value)
        bits.BitArraySetBit(attribute);
    else
        bits.BitClear(attribute);
    SetGroupState(user, GM_CTL_SKILL_LIST_PREF_TYPE_ATTRIBUTES, GM_CTL_SKILL_LIST_SORT_BY_ATTRIBUTE, attribute,
                  value ? 1 : 0, agent);
}

void CSkillListContext::UpdateAllAttributes(uint32_t agent) {
    const uint32_t user = UserOf(agent);
    ASSERTMSG(user != SKILL_LIST_NO_USER, "SkillListContext::SKILL_LIST_USERS != skillListUser");
    if (!CharCliAttribHasState(agent)) {
        LogMsgA(LOG_WARNING, "Skill list: agent %u has no attributes", agent);
        return;
    }
    // The test comes before the decrement, so the body runs from CHAR_ATTRIBS - 1 down to 0 and
    // the unsigned counter never wraps inside it.
    for (uint32_t attribute = CHAR_ATTRIBS; attribute-- > 0;)
        UpdateAttribute(user, attribute, agent);
}

void CSkillListContext::RefreshAll() {
    if (const uint32_t agent = CharCliAgentGetControlled())
        UpdateAllAttributes(agent);
    uint32_t cursor = 0;
    while (const CharCliHeroActive *hero = CharCliHeroEnum(&cursor)) {
        // Skipped here because UpdateAllAttributes asserts that the agent has a user.
        if (UserOf(hero->agent) == SKILL_LIST_NO_USER) {
            LogMsgA(LOG_WARNING, "Skill list: hero %u on agent %u has no user", hero->hero, hero->agent);
            continue;
        }
        UpdateAllAttributes(hero->agent);
    }
}

void CSkillListContext::OnPlayerRecord(uint32_t agent, uint32_t playerId) {
    if (playerId != MissionCliGetPlayerId())
        return;
    // The party record comes from the server: an agent that is neither the
    // character nor one of its heroes is dropped, not asserted.
    if (UserOf(agent) == SKILL_LIST_NO_USER) {
        LogMsgA(LOG_WARNING, "Skill list: party record for agent %u ignored", agent);
        return;
    }
    UpdateAllAttributes(agent);
}

// Clears the bits together with the groups, so the next attribute update sees each nonzero
// attribute as new and sets its group to 1 again.
void CSkillListContext::Reset() {
    for (User &user : m_impl->users)
        user.Clear();
}

bool CSkillListContext::HasAttributeBit(uint32_t user, uint32_t attribute) const {
    return m_impl->At(user).attributes.BitTest(attribute);
}

uint32_t CSkillListContext::AttributeWords(uint32_t user) const {
    return m_impl->At(user).attributes.WordCount();
}

// Counts stored entries only; groups still at their untouched default are not included.
uint32_t CSkillListContext::EntryCount(uint32_t user) const {
    uint32_t count = 0;
    const GroupTable &groups = m_impl->At(user).groups;
    for (const GroupState *entry = groups.Head(); entry; entry = groups.Next(entry))
        ++count;
    return count;
}

CSkillListContext &GmCtlSkillListContext() {
    static CSkillListContext s_context;
    return s_context;
}
