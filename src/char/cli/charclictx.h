// The character client's state for one event context, kept in property
// slot 11: players, monsters, per-agent records, the character objects, the
// controlled character and the skill bars. Every operation of the character
// client fetches it with CharCliContextGet; none keeps state in globals.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlbits.h"
#include "char/cli/charclimsg.h"  // class words, hot keys
#include "engine/agent/agmove.h"
#include "engine/agent/charpool.h"
#include "engine/sound/sndmain.h"

class CCharCliChar;
class CCharCliObserver;
struct CharCliAttribState;
struct CharCliBuffState;

inline constexpr uint32_t CHAR_CLIENT_FLAG_SYNTH = 0x2;
inline constexpr uint32_t CHAR_DATA_WORDS = 8;
inline constexpr uint32_t MONSTER_COMPOSITE_MAX_DWORDS = 8;
inline constexpr uint32_t CHAR_EQUIP_SLOTS = 9;
inline constexpr uint32_t CHAR_STATS = 15;

// Ids from the server that index a table grow it on demand; beyond these
// bounds they are refused, so one bad message cannot claim gigabytes.
inline constexpr uint32_t CHAR_PLAYER_ID_LIMIT = 0x10000;
inline constexpr uint32_t CHAR_MONSTER_LIMIT = 0x10000;

// Words of a character data block (a monster record or a player's data).
enum : uint32_t {
    CHAR_DATA_MODEL_WORD = 2,
    CHAR_DATA_APPEARANCE = 3,
    CHAR_DATA_FLAGS = 4,
    CHAR_DATA_PROF_PRIMARY = 5,
    CHAR_DATA_PROF_SECONDARY = 6,
    CHAR_DATA_LEVEL = 7,
};

// An owned text: null until the server sends one (then at least the
// terminator).
using CharCliText = char16_t *;

struct CharCliPlayer {
    uint32_t agentId;
    uint32_t data[CHAR_DATA_WORDS];
    CharCliText displayName;  // coded string 2729 with the name
    CharCliText charName;
    uint32_t observeLink;
    uint32_t titleTier;
    uint32_t leader, leaderValue;  // observe members: this player as a leader
    ArrayRaw observeMembers;  // u32, growth 64
};

struct CharCliMonster {
    uint32_t data[CHAR_DATA_WORDS];
    CharCliText name;
    ArrayRaw composite;  // u32, at most MONSTER_COMPOSITE_MAX_DWORDS
};

struct CharCliOverride {
    uint32_t modelOverride;
    uint32_t overrideA[5];
    uint32_t overrideB[5];
    uint32_t levelOverride;
    uint32_t modelWordOverride;  // active when its top byte is not 0
    CharCliText nameOverride;
};

struct CharCliDisplay {
    uint32_t agent;
    uint32_t partyKey;
    uint32_t classWord;
};

// Per-agent regenerating values; the character client keeps the status
// bits here so that an object created later starts with them.
struct CharCliAgentPool {
    CharPool pool[3];
    uint32_t poolFlags;
};

struct CharCliAgentNumber {
    uint32_t agent;
    uint32_t number;
};

struct HotKeySlot {
    uint32_t adrenaline;
    uint32_t adrenalineShown;
    uint32_t rechargeEnd;  // TimeGetMs; 0 ready, 0xFFFFFFFF until the server says
    uint32_t skill;        // 0 = empty
    uint32_t copy;
};

struct SkillPending {
    uint32_t key;  // skill << 16 + copy
    uint32_t refCount;
};

struct HotKeyState {
    uint32_t agent;
    HotKeySlot hotKey[CHAR_SKILL_HOTKEYS];
    uint32_t disabledMask;
    ArrayRaw pendingList;  // SkillPending, sorted by key, growth 32
    uint32_t activeHotKey;  // CHAR_SKILL_HOTKEYS = none
};

struct CharCliSkillState {
    TArray<HotKeyState> bars{64};  // sorted by agent
    TArray<uint32_t> skillAdrenalineUpdateArray{64};
    CBitArray ownedSkillBits{64};
    CBitArray skillBitsExtra{64};
    TSortedArray m_inventoryCountSortArray{32};  // {skill, copies}
};

// The account name and its six values, once the server has sent them.
struct CharCliAcctName {
    CharCliText name;
    uint32_t values[6];
};

// A title the character holds: eight values (the second, titleValue, shows
// progress) and its two names.
struct CharCliTitle {
    uint32_t values[8];
    CharCliText titleName;
    CharCliText titleName2;
};

// A tier of a title track; tierFlags bit 0 shows the rank with one decimal.
struct CharCliTitleTier {
    uint32_t tierFlags;
    uint32_t tierRank;
    CharCliText tierName;
};

struct CharCliRecordAccum {
    uint32_t words[8];  // four values in the first four words
};

struct CharCliTextEntry {
    uint32_t value;
    CharCliText text;
};

struct CharCliKeyedText {
    uint32_t id;
    CharCliText text;
    uint32_t flags;
};

// An agent's professions (server messages 183, 184).
struct CharCliProfession {
    uint32_t agent;
    uint32_t primary;    // 1-10, 0 none
    uint32_t secondary;  // 1-10, 0 none
    uint32_t secondaryBits;
    uint32_t flag;
};

// A hero active on the map.
struct CharCliHeroActive {
    uint32_t hero;
    uint32_t agent;
    uint32_t inventoryId;
    uint32_t aiMode;
    AgentPoint movePoint;  // x and y +infinity: no order
    uint32_t commandTarget;
};

// A hero of the player's pool.
struct CharCliHeroData {
    uint32_t hero;
    uint32_t agent;  // while active
    uint32_t level;
    uint32_t profPrimary, profSecondary;
    uint32_t modelFileId, partFileId;  // what the UI hands to CompositeCreateMonster
    uint32_t option;
    uint32_t flags;
    uint32_t mercenary;  // appearance word of the character copied, 0 none
    uint32_t items[5];
    uint32_t dyes[5];
    char16_t name[20];
};

struct CharCliPet {
    uint32_t agent;
    uint32_t owner;
    CharCliText name;
    uint32_t values[2];
    uint32_t aiMode;
    uint32_t commandTarget;
};

struct CharCliMorale {
    uint32_t agent;
    int32_t morale;
};

struct CharCliStat {
    int32_t value;
    int32_t reported;
};

struct CharCliContext {
    CharCliAcctName *acctNameData = nullptr;
    // Messages in pieces and per-agent lists.
    TArray<char16_t> serverTextBuffer{128};
    TArray<CharCliAgentPool> agentPoolTable{4};  // by agent id
    TArray<char16_t> dialogTextBuffer{128};
    TArray<uint32_t> accumIntList[2] = {TArray<uint32_t>{64}, TArray<uint32_t>{64}};
    ArrayRaw accumMapInitData = {nullptr, 0, 0, ARRAY_CHUNK_DEFAULT};  // bytes
    uint32_t accumMapInitDims[2] = {0, 0};
    uint32_t accumMapInitOffset = 0;
    TArray<CharCliRecordAccum> recordAccumList{8};
    TArray<uint32_t> scoreAccumList{64};
    TArray<CharCliDisplay> agentDisplayTable{21};
    float mapIndicator[2] = {INFINITY, INFINITY};
    uint32_t mapIndicatorWords[2] = {0, 0};
    CCharCliChar *charListHead = nullptr;  // intrusive list, link in each object
    CCharCliChar *charListTail = nullptr;
    TArray<CharCliTextEntry> textEntryList{32};
    uint32_t activeQuest = 0;
    uint32_t clientFlags = 0;
    TArray<uint32_t> prefetchFileList{64};  // sorted
    uint32_t pendingLook[5] = {0, 0, 0, 0, 0};
    TArray<CharCliKeyedText> keyedTextTable{21};  // sorted by id
    TArray<uint32_t> agentWatchList{64};  // sorted
    TArray<CharCliAgentNumber> agentNumberList{32};
    uint32_t lastValue10 = 0;
    uint32_t pendingStat = 0;
    uint32_t playerId = 0;
    CCharCliChar *playerControlledChar = nullptr;
    uint32_t controlledValueA = 0;
    uint32_t controlledValueB = 0;
    CharCliText ownName = nullptr;
    AgentPoint lastSentPos = AGENT_INVALID_POSITION;
    uint32_t lastValue64Agent = 0;
    uint32_t playerTeamToken = 0;
    CharCliSkillState skill;
    TArray<CharCliAttribState *> attribStates{16};  // sorted by agent
    TArray<CharCliProfession> professions{12};      // sorted by agent
    TArray<CharCliHeroActive> heroes{7};            // sorted by agent
    TArray<CharCliHeroData> heroData{2};            // sorted by hero
    TArray<CharCliPet> pets{9};                     // sorted by agent
    TArray<CharCliBuffState *> buffStates{16};      // sorted by agent
    TArray<CharCliMorale> morale{8};                // sorted by agent
    TArray<ArrayRaw> scoreSeries{4};                // samples of three u32, growth 21
    uint32_t timeSliceCount = 0;
    CCharCliObserver *observer = nullptr;  // made on first use
    TArray<HSound> soundList{64};
    CharCliStat stat[CHAR_STATS] = {};
    uint32_t factionMax[4] = {0, 0, 0, 0};
    uint32_t statsVisFlags = 0;
    TArray<CharCliOverride> agentOverrideTable{4};
    TArray<CharCliMonster> monsterTable{5};
    TArray<CharCliPlayer> playerTable{3};
    uint32_t rankValue = 0, rankValue2 = 0;
    TArray<CharCliTitle> titleTable{6};  // by title id
    // Persist across resets.
    CBitArray questBits{64};
    CBitArray mapBits{64};
    uint32_t mapDims[2] = {0, 0};
    CBitArray missionBits[5];
    CBitArray locationBits{64};
    TArray<CharCliTitleTier> titleTierTable{21};  // by tier index
};

CharCliContext *CharCliContextGet();
// Empties the state of the current game; the quest, map, mission and
// location bits stay.
void CharCliContextReset();

CBitArray *CharCliGetMissionBits(uint32_t index);
CBitArray *CharCliGetMapBits();
uint32_t *CharCliGetMapDims();

// Texts: copies (null stays null) and frees.
CharCliText CharCliTextCopy(const char16_t *text);
void CharCliTextFree(CharCliText *text);

// Sends a packed record on the game connection; logs and drops it when
// there is none.
void CharCliSend(const void *record, uint32_t bytes);
// Tests watch what goes out instead of the connection; null restores it.
using CharCliSendProc = void (*)(const void *record, uint32_t bytes);
void CharCliSetSendProc(CharCliSendProc proc);

// One UI notification (0x10000000 + n); the payload lives for the call.
void CharCliBroadcast(uint32_t msgId, const void *data);
