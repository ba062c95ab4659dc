// Skill list context: which groups of the skill lists are open, for the
// controlled character and each hero, kept while the windows come and go.
// A group is keyed by the list's preference type, its sort method and the
// group's value. Attribute groups follow the agent: they open when the
// attribute gains its first point and close when it loses its last.
#pragma once
#include <cstdint>
#include <memory>

// Broadcast on every change of a group's state.
inline constexpr uint32_t UI_MSG_SKILL_LIST_GROUP_STATE = 0x100001B3;
struct UiMsgSkillListGroupState {
    uint32_t agent;
    uint32_t prefType;
    uint32_t sortMethod;
    uint32_t value;
    uint32_t state;
};

// Preference types 0..4 key the states; 5 stands for none and is never
// stored.
inline constexpr uint32_t GM_CTL_SKILL_LIST_PREF_TYPES = 5;
inline constexpr uint32_t GM_CTL_SKILL_LIST_PREF_TYPE_NONE = 5;
// The attribute groups: preference type 1 under sort method 0, whose values
// are attribute ids; they start collapsed, every other group expanded.
inline constexpr uint32_t GM_CTL_SKILL_LIST_PREF_TYPE_ATTRIBUTES = 1;
inline constexpr uint32_t GM_CTL_SKILL_LIST_SORT_BY_ATTRIBUTE = 0;

class CSkillListContext {
public:
    // User 0 is the controlled character, user h + 1 the hero of index h.
    static constexpr uint32_t SKILL_LIST_USERS = 39;
    static constexpr uint32_t SKILL_LIST_NO_USER = SKILL_LIST_USERS;

    CSkillListContext();
    ~CSkillListContext();
    CSkillListContext(const CSkillListContext &) = delete;
    CSkillListContext &operator=(const CSkillListContext &) = delete;

    // 1 expanded, 0 collapsed; agent 0 or preference type 5 answers 1.
    uint32_t GetGroupState(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t value);
    void ToggleGroupState(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t value);
    void SetGroupState(uint32_t user, uint32_t prefType, uint32_t sortMethod, uint32_t value, uint32_t state,
                       uint32_t agent);
    // An attribute of an agent changed; agents that are neither the
    // character nor a hero are ignored.
    void OnAttributeChange(uint32_t agent, uint32_t attribute);
    void UpdateAttribute(uint32_t user, uint32_t attribute, uint32_t agent);
    void UpdateAllAttributes(uint32_t agent);
    // Every attribute of the character and of every active hero.
    void RefreshAll();
    // A party record {agent, owner player, ...}: the attributes of the
    // agent when the player is this client's.
    void OnPlayerRecord(uint32_t agent, uint32_t playerId);
    // Forgets every state and attribute.
    void Reset();

    // The user of an agent, SKILL_LIST_NO_USER when none.
    static uint32_t UserOf(uint32_t agent);
    // Whether the stored attribute bit of a user is set, and the words its
    // bit array holds.
    bool HasAttributeBit(uint32_t user, uint32_t attribute) const;
    uint32_t AttributeWords(uint32_t user) const;
    // Entries stored for a user.
    uint32_t EntryCount(uint32_t user) const;

    static uint32_t DefaultState(uint32_t prefType, uint32_t sortMethod, uint32_t value);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The one context of the game UI.
CSkillListContext &GmCtlSkillListContext();
