// The demo game server's play on the sample world: the arrival (map
// information and the world's file list, which the client downloads), the
// map load at the start point once the download is done, the player's agent
// and a few others walking back and forth on their paths, and the answers
// to the player's moves and skill uses. The records are laid out by the
// client's own receive tables.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/os/exe/exelookup.h"
#include "net/msg/testsupport/msgtestpeer.h"

using AuthDemoRecord = std::vector<uint8_t>;

// A received record's words after its id, or false (logged) when it does not
// carry `count`.
bool AuthDemoWords(const MsgTestPeer::Message &m, uint32_t count, uint32_t *out);
// A float sent as its bits.
float AuthDemoFloat(uint32_t bits);
// A server's text as the client takes it: coded, here the literal text.
std::u16string AuthDemoCoded(const char16_t *literal);

// A vendor transaction (messages AUTH_DEMO_MSG_VENDOR and _COUNTED): what
// the player gives (items with the quantities he expects) and the gold he
// gives, what he asks for (items with quantities) and the gold he asks for.
inline constexpr uint32_t AUTH_DEMO_TRANSACT_MAX = 16;
struct AuthDemoTransaction {
    uint32_t kind;
    uint32_t goldGiven;
    uint32_t givenCount;
    uint32_t given[AUTH_DEMO_TRANSACT_MAX];
    uint32_t givenQuantity[AUTH_DEMO_TRANSACT_MAX];  // 0: the whole item
    uint32_t goldAsked;
    uint32_t askedCount;
    uint32_t asked[AUTH_DEMO_TRANSACT_MAX];
    uint32_t askedQuantity[AUTH_DEMO_TRANSACT_MAX];
};
// False (logged) when the record is short or its counts do not fit.
bool AuthDemoReadTransaction(const MsgTestPeer::Message &m, AuthDemoTransaction *t);
// A service's transaction refused (the trade's refusal code).
AuthDemoRecord AuthDemoRefused(uint32_t service);
// A travel (or a watch of a match) refused with the travel refusal.
AuthDemoRecord AuthDemoTravelRefused();

// The player's number and his agent on the demo map.
inline constexpr uint32_t AUTH_DEMO_PLAYER = 1;
inline constexpr uint32_t AUTH_DEMO_AGENT = 1;
inline constexpr uint32_t AUTH_DEMO_TEAM = 0x51;
// The other agents: ids AUTH_DEMO_AGENT + 1 onwards.
inline constexpr uint32_t AUTH_DEMO_WALKERS = 3;
// The skill bar: an attack (sent as message 46) and a spell.
inline constexpr uint32_t AUTH_DEMO_SKILL_ATTACK = 1;
inline constexpr uint32_t AUTH_DEMO_SKILL_SPELL = 2;
// The effect shown on the target of a skill.
inline constexpr uint32_t AUTH_DEMO_SKILL_EFFECT = 1;
// A walker turns at each end of his path after this long.
inline constexpr uint32_t AUTH_DEMO_WALK_MS = 4000;
// Each agent time step sent while the player is on the map.
inline constexpr uint32_t AUTH_DEMO_STEP_MS = 100;

// Client messages the play answers.
inline constexpr uint32_t AUTH_DEMO_MSG_DOWNLOADED = 143;  // the world's files are in the archive
inline constexpr uint32_t AUTH_DEMO_MSG_MAP_LOADED = 152;
inline constexpr uint32_t AUTH_DEMO_MSG_MAP_FAILED = 147;
// The client's goodbye on leaving a game server: the server closes.
inline constexpr uint32_t AUTH_DEMO_MSG_GOODBYE = 9;
// Travel requests of the party client: to a place by its key, to a map,
// to the player's own place.
inline constexpr uint32_t AUTH_DEMO_MSG_TRAVEL_BY_KEY = 184;
inline constexpr uint32_t AUTH_DEMO_MSG_TRAVEL_TO_MAP = 185;
inline constexpr uint32_t AUTH_DEMO_MSG_TRAVEL_OWN_PLACE = 186;
// The party's entries into the outpost's mission (the party window's
// Enter: the outpost's own mission, or one chosen from its list) and its
// acceptance of a redirection: an entry from the outpost leads to the
// sample world's mission (authdemomission.h); the demo refuses the others
// as a travel it cannot make.
inline constexpr uint32_t AUTH_DEMO_MSG_MISSION_ENTER = 173;
inline constexpr uint32_t AUTH_DEMO_MSG_MISSION_ENTER_CHOSEN = 174;
inline constexpr uint32_t AUTH_DEMO_MSG_REDIRECT_ACCEPT = 175;
// The party result code of a travel the demo cannot make (there is no such
// place on the shard): the server's "not now" code.
inline constexpr uint32_t AUTH_DEMO_TRAVEL_REFUSED = 42;
// The server's line in the chat log on each arrival, on the notice channel.
inline constexpr char16_t AUTH_DEMO_GREETING[] = u"Welcome to the sample world.";

// The merchant standing near the start point (a player number and agent
// after the walkers'), and what the player trades with him.
inline constexpr uint32_t AUTH_DEMO_MERCHANT = AUTH_DEMO_AGENT + 1 + AUTH_DEMO_WALKERS;
inline constexpr uint32_t AUTH_DEMO_MERCHANT_PLAYER = AUTH_DEMO_PLAYER + 1 + AUTH_DEMO_WALKERS;
// Beside the start point, off the camera's first view and the walkers' paths.
inline constexpr float AUTH_DEMO_MERCHANT_DX = 60;
inline constexpr float AUTH_DEMO_MERCHANT_DY = -200;
inline constexpr uint32_t AUTH_DEMO_INVENTORY = 7;
inline constexpr uint32_t AUTH_DEMO_PACK = 100;
inline constexpr uint32_t AUTH_DEMO_PACK_SLOTS = 10;
inline constexpr uint32_t AUTH_DEMO_EQUIPMENT_SLOTS = 9;
inline constexpr uint32_t AUTH_DEMO_GOLD = 500;
// The merchant's goods are sold at twice their value (factor 1); what the
// player sells fetches its value.
inline constexpr uint32_t AUTH_DEMO_STOCK_COUNT = 3;
inline constexpr uint32_t AUTH_DEMO_STOCK_FIRST = 0x900;
inline constexpr uint32_t AUTH_DEMO_CARRIED_COUNT = 2;
inline constexpr uint32_t AUTH_DEMO_CARRIED_FIRST = 0x910;
// Items bought are new items from here on.
inline constexpr uint32_t AUTH_DEMO_BOUGHT_FIRST = 0x1000;
// The service types of the merchant's pages, and the error of a refused
// transaction.
inline constexpr uint32_t AUTH_DEMO_SERVICE_BUY = 1;
inline constexpr uint32_t AUTH_DEMO_SERVICE_SELL = 11;
inline constexpr uint32_t AUTH_DEMO_TRADE_REFUSED = 1;
// Client messages of the merchant: talk to an agent, and a vendor
// transaction in its short and its counted form.
inline constexpr uint32_t AUTH_DEMO_MSG_TALK = 64;
inline constexpr uint32_t AUTH_DEMO_MSG_VENDOR = 81;
inline constexpr uint32_t AUTH_DEMO_MSG_VENDOR_COUNTED = 84;

// The merchant also trains skills: the ones he teaches, the skill points
// the player starts with, the service type of the trainer's page, and the
// client message that answers a dialog (here: learn skill n as
// AUTH_DEMO_LEARN_ANSWER | n). A purchase costs the price of the next
// skill for the points spent; refused with AUTH_DEMO_TRADE_REFUSED.
inline constexpr uint32_t AUTH_DEMO_TRAINER_SKILLS[] = {4, 5};
inline constexpr uint32_t AUTH_DEMO_SKILL_POINTS = 2;
inline constexpr uint32_t AUTH_DEMO_SERVICE_LEARN = 10;
inline constexpr uint32_t AUTH_DEMO_MSG_DIALOG_ANSWER = 66;
inline constexpr uint32_t AUTH_DEMO_LEARN_ANSWER = 0x0A000000;

// The merchant's dialogue offers his services as its options (their answers
// below): his wares (the buy, sell and trainer's pages), the player's
// storage, which the answer opens (one pane: a storage bag at bag slot 7),
// and his trader's page, where a material is bought one batch at the price
// the trader quotes. An answer the demo has no service for is refused with
// AUTH_DEMO_TRADE_REFUSED.
inline constexpr uint32_t AUTH_DEMO_ANSWER_WARES = 0x100;
inline constexpr uint32_t AUTH_DEMO_ANSWER_STORAGE = 0x101;
inline constexpr uint32_t AUTH_DEMO_ANSWER_TRADER = 0x102;
inline constexpr uint32_t AUTH_DEMO_STORAGE = 101;
inline constexpr uint32_t AUTH_DEMO_STORAGE_SLOTS = 20;
inline constexpr uint32_t AUTH_DEMO_MATERIAL = 0x920;
inline constexpr uint32_t AUTH_DEMO_MATERIAL_BATCH = 10;
inline constexpr uint32_t AUTH_DEMO_MATERIAL_QUOTE = 40;
inline constexpr uint32_t AUTH_DEMO_SERVICE_TRADE_BUY = 12;
// The crafter: his option, what he makes and its formula (one material, of
// the ingots' element, 5 units a piece, and 2 gold), and the ingots the
// player carries from his arrival for one piece (in the pack's last slot).
inline constexpr uint32_t AUTH_DEMO_ANSWER_CRAFTER = 0x103;
inline constexpr uint32_t AUTH_DEMO_SERVICE_CRAFT = 3;
inline constexpr uint32_t AUTH_DEMO_CRAFTED = 0x930;
inline constexpr uint32_t AUTH_DEMO_CRAFT_FORMULA = 6;
inline constexpr uint32_t AUTH_DEMO_CRAFT_MULTIPLIER = 5;
inline constexpr uint32_t AUTH_DEMO_MATERIAL_ELEMENT = 0;
inline constexpr uint32_t AUTH_DEMO_CARRIED_MATERIAL = 0x912;
// The collector: his option; the trophies he wants (a definition item,
// whose quantity is the count wanted) and the one reward he gives for
// them; the trophies the player carries from his arrival (in the pack's
// last slot but one).
inline constexpr uint32_t AUTH_DEMO_ANSWER_COLLECTOR = 0x104;
inline constexpr uint32_t AUTH_DEMO_SERVICE_COLLECT = 2;
inline constexpr uint32_t AUTH_DEMO_TROPHY = 0x940;
inline constexpr uint32_t AUTH_DEMO_TROPHIES_WANTED = 3;
inline constexpr uint32_t AUTH_DEMO_REWARD = 0x941;
inline constexpr uint32_t AUTH_DEMO_CARRIED_TROPHIES = 0x913;
// The client's request for a trader's quote (service, lookup flag, what is
// given, what is asked).
inline constexpr uint32_t AUTH_DEMO_MSG_QUOTE = 83;
// The trader's sell page: he buys the common material the player carries
// from his arrival (two batches of planks, in the pack's last slot but two)
// one batch at a time at his quote; his price look-ups name that quote for
// a stack that holds a batch and none (0) for anything else.
inline constexpr uint32_t AUTH_DEMO_SERVICE_TRADE_SELL = 13;
inline constexpr uint32_t AUTH_DEMO_CARRIED_PLANKS = 0x914;
inline constexpr uint32_t AUTH_DEMO_PLANK_BATCHES = 2;
inline constexpr uint32_t AUTH_DEMO_PLANK_QUOTE = 15;

// The guild registrar: his option opens his registration page and the
// tabard's (each with its cost). A guild founded with a name and a tag for
// the registration's gold makes the player its leader; the leader buys a
// tabard (the guild's cape, seven words) for the tabard's gold. The
// client's messages: the registration (cost, name, tag) and the tabard
// (cost, the seven words).
inline constexpr uint32_t AUTH_DEMO_ANSWER_REGISTRAR = 0x105;
inline constexpr uint32_t AUTH_DEMO_SERVICE_GUILD_REGISTER = 8;
inline constexpr uint32_t AUTH_DEMO_SERVICE_GUILD_TABARD = 9;
inline constexpr uint32_t AUTH_DEMO_GUILD_COST = 100;
inline constexpr uint32_t AUTH_DEMO_TABARD_COST = 50;
inline constexpr uint32_t AUTH_DEMO_MSG_GUILD_REGISTER = 61;
inline constexpr uint32_t AUTH_DEMO_MSG_GUILD_TABARD = 63;
inline constexpr uint32_t AUTH_DEMO_GUILD = 1;
inline constexpr uint32_t AUTH_DEMO_GUILD_LEADER_RANK = 5;

// The player's belongings beyond the trade: an item moved to a slot of his
// pack (client message: item, bag, slot), a skill put on his bar (agent,
// slot, skill, copy) and the quest he chooses to follow (quest, flag). His
// quests: two, each with its marker on the map; the second arrives as the
// one followed.
inline constexpr uint32_t AUTH_DEMO_MSG_ITEM_MOVE = 121;
inline constexpr uint32_t AUTH_DEMO_MSG_SKILLBAR_SET = 99;
inline constexpr uint32_t AUTH_DEMO_MSG_QUEST_CHOOSE = 22;
inline constexpr uint32_t AUTH_DEMO_QUESTS[] = {31, 32};
// Their titles' text ids in the packed data; their group is the sample
// world's outpost, by its name.
inline constexpr uint32_t AUTH_DEMO_QUEST_TITLES[] = {98901, 98902};
inline constexpr uint32_t AUTH_DEMO_SKILLBAR_SLOTS = 8;

// The player's attributes: the points he starts with, and the client
// messages that raise and lower one (agent, sequence, attribute).
inline constexpr uint32_t AUTH_DEMO_ATTRIB_POINTS = 30;
// His health and energy maxima; he arrives with both full.
inline constexpr uint32_t AUTH_DEMO_HEALTH = 480;
inline constexpr uint32_t AUTH_DEMO_ENERGY = 30;
inline constexpr uint32_t AUTH_DEMO_MSG_ATTRIB_RAISE = 16;
inline constexpr uint32_t AUTH_DEMO_MSG_ATTRIB_LOWER = 14;
inline constexpr uint32_t AUTH_DEMO_ATTRIBS = 64;

// The player's attributes as the server keeps them.
struct AuthDemoAttribs {
    uint32_t points = AUTH_DEMO_ATTRIB_POINTS;
    uint32_t base[AUTH_DEMO_ATTRIBS] = {};
};
// A raise or lower of one of the player's attributes: answered with the
// attribute's level, the points left and the acknowledgement of its
// sequence; one that cannot be paid for, or lowers a level of 0, is answered
// with the unchanged level (the client's prediction is taken back). Empty
// for other messages and for one the play cannot read (logged and dropped).
std::vector<AuthDemoRecord> AuthDemoAttribAnswer(AuthDemoAttribs *attribs, const MsgTestPeer::Message &message);

struct AuthDemoGoods {
    uint32_t item;
    uint32_t type;
    uint32_t value;
    uint32_t quantity;
    const char16_t *name;
    uint32_t element = 41;  // a crafting material's element (41: none)
    uint32_t formula = 0;   // what crafting it costs: formula + 1 (0: none)
    uint32_t multiplier = 0;
    uint32_t def = 0;       // the definition items of one kind share
    uint32_t flags = 0;     // the item data's flags
};
// The merchant's stock and the player's carried items, by index.
const AuthDemoGoods &AuthDemoStock(uint32_t index);
// The item client's record of goods under an item id, with its crafting
// data and a coded name.
std::vector<uint8_t> AuthDemoItemRecord(uint32_t item, const AuthDemoGoods &goods, uint32_t quantity);
const AuthDemoGoods &AuthDemoCarried(uint32_t index);

// The player's side of the trade as the server keeps it.
struct AuthDemoShop {
    uint32_t gold = AUTH_DEMO_GOLD;
    uint32_t pack[AUTH_DEMO_PACK_SLOTS] = {};      // the item in each slot, 0 when free
    uint32_t quantity[AUTH_DEMO_PACK_SLOTS] = {};  // and its quantity
    uint32_t value[AUTH_DEMO_PACK_SLOTS] = {};     // and its value
    // The storage pane's items, as the pack's.
    uint32_t stored[AUTH_DEMO_STORAGE_SLOTS] = {};
    uint32_t storedQuantity[AUTH_DEMO_STORAGE_SLOTS] = {};
    uint32_t storedValue[AUTH_DEMO_STORAGE_SLOTS] = {};
    std::set<uint32_t> materials;  // the player's items of the material
    std::set<uint32_t> trophies;   // and of the collector's trophy
    std::set<uint32_t> planks;     // and of the planks the trader buys
    uint32_t nextItem = AUTH_DEMO_BOUGHT_FIRST;
    uint32_t skillPoints = AUTH_DEMO_SKILL_POINTS;  // left to spend
    uint32_t skillsLearned = 0;                     // skills bought so far
    std::set<uint32_t> skillsKnown;                 // the skills bought
    // What the player put on his bar (skill per slot; 0: as it arrived) and
    // the quest he follows.
    uint32_t bar[AUTH_DEMO_SKILLBAR_SLOTS] = {};
    uint32_t quest = AUTH_DEMO_QUESTS[1];
    // The guild he founded (empty name: none) and its cape.
    std::u16string guildName, guildTag;
    uint32_t cape[7] = {};
    // What he wears in each equipment slot (0: nothing), and the item type
    // of each item he was given that he may wear.
    uint32_t worn[AUTH_DEMO_EQUIPMENT_SLOTS] = {};
    uint32_t wornValue[AUTH_DEMO_EQUIPMENT_SLOTS] = {};
    std::map<uint32_t, uint32_t> types;
};
// The merchant's goods (known to the item client, in no bag), the player's
// inventory with its pack, the carried items in it and the gold, the skills
// he owns (his bar's and those he learned, which he keeps from one arrival
// to the next as a character keeps them, as he keeps his guild) and his
// quests.
std::vector<AuthDemoRecord> AuthDemoShopOpen(AuthDemoShop *shop);
// The player's weapon (an item id no other item uses), the equipment bag
// that holds it and the weapon slot it is worn in.
inline constexpr uint32_t AUTH_DEMO_WEAPON = 0x950;
inline constexpr uint32_t AUTH_DEMO_EQUIPMENT = 102;
inline constexpr uint32_t AUTH_DEMO_WEAPON_SLOT = 0;
// The item data flag of a weapon the player attacks with.
inline constexpr uint32_t AUTH_DEMO_ITEM_FLAG_ATTACKS = 0x2000000;
// A profession's starting weapon as the sample world's figures hold it: its
// item type and model file.
struct AuthDemoWeapon {
    uint32_t type;
    uint32_t fileId;
    const char16_t *name;
};
// False when the profession starts with none.
bool AuthDemoStartingWeapon(uint32_t profession, AuthDemoWeapon *weapon);
// After the inventory (AuthDemoShopOpen): the equipment bag, and the
// profession's starting weapon worn in its weapon slot (kept in the shop).
std::vector<AuthDemoRecord> AuthDemoEquip(AuthDemoShop *shop, uint32_t profession);
// The weapons the other characters hold (item ids from here on, one per
// agent in the order the walkers and then the merchant enter): a walker
// his profession's starting weapon, or the sword when it has none; the
// merchant leans on the staff.
inline constexpr uint32_t AUTH_DEMO_OTHERS_WEAPONS = 0x958;
AuthDemoWeapon AuthDemoOtherWeapon(uint32_t agent, const std::u16string &name);
// After the placement: each other character's weapon, known to the item
// client (in no bag), and his visible equipment that puts it in his hand.
std::vector<AuthDemoRecord> AuthDemoArmOthers(const std::u16string &name);
// The character client's equipment requests of the controlled character:
// use of an item (item), which the demo takes as wearing an item of his
// pack that has an equipment slot, and taking off what a slot holds into a
// bag's slot (equipment slot, bag, slot; a slot past the bag's: its first
// free one). The hero forms are refused: the player has no heroes.
inline constexpr uint32_t AUTH_DEMO_MSG_ITEM_EQUIP = 55;
inline constexpr uint32_t AUTH_DEMO_MSG_HERO_ITEM_EQUIP = 56;
inline constexpr uint32_t AUTH_DEMO_MSG_ITEM_UNEQUIP = 86;
inline constexpr uint32_t AUTH_DEMO_MSG_HERO_ITEM_UNEQUIP = 87;
// Talk to the merchant opens his dialogue with its options; the wares'
// answer opens his dialog with the buy, the sell and the trainer's page; a
// purchase or sale is answered with the items and gold it moves and its
// success, or refused with its failure. The storage option opens the
// storage; the trader option opens the trader's page with his stock, a
// quote request is answered with his price and a purchase at that price
// with the batch; his sell page's price look-ups and quote requests are
// answered with his price for the planks, and a sale of a batch of them at
// that price takes the batch for the gold; the crafter option opens the crafter's page, and a craft
// paid with the formula's gold and material takes the material and gives
// the pieces; the collector option opens the collector's page, and the
// trophies he wants are taken for his reward; the registrar option opens
// the registration and tabard pages, a registration founds the player's
// guild and a tabard bought gives it its cape. A move of an item of the pack or the storage to a free
// slot of either puts it there; an item of the pack that has an equipment
// slot is worn there (what the slot held takes its place in the pack), and
// a worn item is taken off into a free slot of the pack or the storage,
// each with the player's visible equipment; a skill the
// player owns put on his bar is confirmed; a quest of his chosen is
// activated at its marker. Empty for other messages, and for one the shop
// cannot read or refuses (logged and dropped).
std::vector<AuthDemoRecord> AuthDemoShopAnswer(AuthDemoShop *shop, const MsgTestPeer::Message &message);

// The creatures near the start point of the explorable map (agents after
// the outpost's henchmen and hero, so that none shares an id with a party
// member who travels along; the outpost has none): the figure world's wolf and spider
// (CPS_WORLD_CREATURE_*), each a monster of its own class (the monster
// record names its model) on a hostile team, entering at its den off the
// camera's first view and wandering about it.
inline constexpr uint32_t AUTH_DEMO_CREATURES = 2;
inline constexpr uint32_t AUTH_DEMO_CREATURE_FIRST = AUTH_DEMO_MERCHANT + 16;
inline constexpr uint32_t AUTH_DEMO_CREATURE_TEAM = 0x70;
inline constexpr float AUTH_DEMO_WANDER_RADIUS = 90;
struct AuthDemoCreature {
    uint32_t monster;  // the monster table's index of its class
    uint32_t kind;     // CPS_WORLD_CREATURE_*
    uint32_t name;  // its name's text id in the packed data
    uint32_t level;
    float dx, dy;  // its den, relative to the start point
    float speed;
};
const AuthDemoCreature &AuthDemoCreatureOf(uint32_t index);
// The monster records and the creatures entering at their dens.
std::vector<AuthDemoRecord> AuthDemoCreaturesEnter(uint32_t mission = 0);
// Leg n of the creatures' wandering: each heads for a point within
// AUTH_DEMO_WANDER_RADIUS of its den, another on each leg.
std::vector<AuthDemoRecord> AuthDemoWander(uint32_t leg, uint32_t mission = 0);

// The world's file ids in order, listed once: building the world uses the
// graphics library's shared tables, so the thread that starts the demo lists
// them before its servers' threads may ask.
const std::vector<uint32_t> &AuthDemoWorldIds();
// Whether the demo has a place for the map: the sample world's own and its
// second place.
bool AuthDemoHasPlace(uint32_t mission);
// The map information and the world's file list for a client that entered
// the game server to play on the map (the sample world's own when the demo
// has no place for it).
// An observer's arrival says so in the map information.
std::vector<AuthDemoRecord> AuthDemoArrival(uint32_t mission = 0, bool observing = false);
// The map load: the world's map at the place's start point.
AuthDemoRecord AuthDemoMapLoad(uint32_t mission = 0);
// The answer to a travel request on the game connection: for a place the
// demo has, the server transfer to the game server at `game` (and
// *destination is the map); any other travel is refused with its code.
// Empty for other messages and for one it cannot read (logged and dropped).
// Where the player arrives on a place.
void AuthDemoStartPoint(uint32_t mission, float *x, float *y);
// The server transfer that sends the client to a place's game server.
AuthDemoRecord AuthDemoTransfer(const ExeAddr &game, uint32_t mission, uint32_t *destination);
std::vector<AuthDemoRecord> AuthDemoTravelAnswer(const MsgTestPeer::Message &message, const ExeAddr &game,
                                                 uint32_t *destination);
// The player's agent at the place's start point with his skill bar, the
// walkers at the start of their paths (around the start point), the
// merchant, the creatures at their dens and the server's greeting.
struct AgentTestEnter;

// A figure the demo plays: his player record (looks, secondary profession,
// the player's flags, name), then his agent's arrival as that player.
void AuthDemoFigureEnter(std::vector<AuthDemoRecord> &out, uint32_t player, uint32_t appearance, uint32_t secondary,
                         const char16_t *name, AgentTestEnter enter, uint32_t flags = 0);
std::vector<AuthDemoRecord> AuthDemoPlacement(const std::u16string &name, uint32_t mission = 0);
// Leg n of the walkers on the map: each heads for the other end of his path.
std::vector<AuthDemoRecord> AuthDemoWalk(uint32_t leg, uint32_t mission = 0);
// The answers to one client message of the play (moves 68, 69, 78, skill
// 46); empty for a message the play does not answer, and for one it cannot
// read (logged and dropped).
std::vector<AuthDemoRecord> AuthDemoAnswer(const MsgTestPeer::Message &message);

// The henchmen waiting in the outpost (the second place): agents after the
// merchant's, with player numbers after his, each on the server's watch
// list (the party search lists them). The party's leader hires one into
// his party and dismisses one from it (client messages: the agent); the
// party holds at most AUTH_DEMO_PARTY_MAX members.
inline constexpr uint32_t AUTH_DEMO_HENCHMEN = 2;
inline constexpr uint32_t AUTH_DEMO_HENCHMAN_FIRST = AUTH_DEMO_MERCHANT + 1;
inline constexpr uint32_t AUTH_DEMO_HENCHMAN_PLAYER_FIRST = AUTH_DEMO_MERCHANT_PLAYER + 1;
inline constexpr uint32_t AUTH_DEMO_PARTY_MAX = 4;
inline constexpr uint32_t AUTH_DEMO_MSG_HENCHMAN_HIRE = 167;
inline constexpr uint32_t AUTH_DEMO_MSG_HENCHMAN_DISMISS = 176;
// The own party's id as the server names it.
inline constexpr uint32_t AUTH_DEMO_PARTY = 1;
struct AuthDemoHenchman {
    const char16_t *name;
    uint32_t profession;
    uint32_t level;
};
const AuthDemoHenchman &AuthDemoHenchmanOf(uint32_t index);

// The account's hero: the one of its pool, told in the outpost, where he
// joins the party (client messages: add and kick, by hero) as an agent
// after the henchmen's, with a player number after theirs. His name is the
// packed data's text of that hero.
inline constexpr uint32_t AUTH_DEMO_HERO = 1;
inline constexpr uint32_t AUTH_DEMO_HERO_AGENT = AUTH_DEMO_HENCHMAN_FIRST + AUTH_DEMO_HENCHMEN;
inline constexpr uint32_t AUTH_DEMO_HERO_PLAYER = AUTH_DEMO_HENCHMAN_PLAYER_FIRST + AUTH_DEMO_HENCHMEN;
inline constexpr uint32_t AUTH_DEMO_HERO_PROFESSION = 3;
inline constexpr uint32_t AUTH_DEMO_HERO_LEVEL = 15;
inline constexpr char16_t AUTH_DEMO_HERO_NAME[] = u"Corin Ashby";
inline constexpr uint32_t AUTH_DEMO_MSG_HERO_ADD = 33;
inline constexpr uint32_t AUTH_DEMO_MSG_HERO_KICK = 34;

// The player's party as the server keeps it on one map.
struct AuthDemoParty {
    uint32_t mission = 0;        // the place played
    std::set<uint32_t> henchmen;  // the agents hired
    bool hero = false;           // the hero joined
};
// A hire of a henchman of the place, not yet in the party, while it has
// room, is answered with his joining (agent and name); a dismissal of one
// hired with his leaving. The hero's addition in the outpost, while the
// party has room, brings his agent in, activates him on it and adds him to
// the party; his kick takes him out of it and his agent away. Empty for
// other messages, and for one the party cannot read or refuses (logged and
// dropped).
std::vector<AuthDemoRecord> AuthDemoPartyAnswer(AuthDemoParty *party, const MsgTestPeer::Message &message);

// A trade with the second player the demo plays, as the server keeps it
// (authdemotrade.h).
struct AuthDemoTrade {
    bool open = false;
    std::vector<std::pair<uint32_t, uint32_t>> offered;  // the player's items and quantities
    bool goldOffered = false;                            // his offer is submitted
    uint32_t gold = 0;
    bool partnerOffered = false;    // the second player answered it
    bool partnerItemGiven = false;  // he traded his item away on this arrival
    // The session ends; what he gave stays given.
    void Close();
};

// The fight on one arrival: each creature's health, whether it has turned
// on the player, his own health, the creature he attacks, and where he
// stands (as his moves say)
// (authdemofight.h).
struct AuthDemoFight {
    uint32_t health[AUTH_DEMO_CREATURES] = {};
    bool engaged[AUTH_DEMO_CREATURES] = {};
    uint32_t playerHealth = AUTH_DEMO_HEALTH;
    uint32_t attacking = 0;  // the creature the player last attacked
    float x = 0, y = 0;
};

// The sample world's mission as the server keeps it (authdemomission.h).
struct AuthDemoMission {
    bool done = false;
};

// The crafts as the server keeps them on one arrival (authdemocraft.h): the
// belt pouch's items, the weapon customized, the item the salvage kit was
// used on (0: none), the kit's uses left.
inline constexpr uint32_t AUTH_DEMO_POUCH_SLOTS = 4;
struct AuthDemoCraft {
    uint32_t pouch[AUTH_DEMO_POUCH_SLOTS] = {};
    bool customized = false;
    uint32_t salvaging = 0;
    uint32_t kitUses = 0;
};

// The arena as the server keeps it for one client (authdemoarena.h): a
// watch of the match asked for leads the next arrival there.
inline constexpr uint32_t AUTH_DEMO_PVP_ITEM_FIRST = 0x1800;
struct AuthDemoArena {
    bool observeNext = false;  // the next arrival watches the match
    bool observing = false;    // this arrival watches it
    uint32_t slices = 0;       // score slices the observer has
    uint32_t sliceAt = 0;
    uint32_t nextItem = AUTH_DEMO_PVP_ITEM_FIRST;  // the next PvP piece made
    // Takes the arrival: true when it is the observer's.
    bool Begin();
};

// The game server's side of one play: what it sends on each step. Driven by
// the demo's server thread.
class AuthDemoPlay {
public:
    // A connection for play on a map: the arrival is sent.
    void Begin(MsgTestPeer &peer, const std::u16string &name, uint32_t mission, uint32_t nowMs);
    // The address travels send the client to.
    void SetGameAddress(const ExeAddr &game) { m_game = game; }
    // True when the message belonged to the play.
    bool OnMessage(MsgTestPeer &peer, const MsgTestPeer::Message &message, uint32_t nowMs);
    // The map a travel the play accepted leads to (0: none yet).
    uint32_t Destination() const { return m_destination; }
    // The map of the play (0: none begun).
    uint32_t Mission() const { return m_playing ? m_mission : 0; }
    // The map the account's listing shows the character on (0: none yet):
    // where a travel he took leads, else the place he last played. A watch
    // of a match moves him nowhere, and a mission is left for the outpost
    // it was entered from.
    uint32_t Listed() const;
    // The client said goodbye: what the arrival sent stops (the observer's
    // scores), until the next arrival.
    void End();
    // Walkers and agent time while the player is on the map.
    void Tick(MsgTestPeer &peer, uint32_t nowMs);

private:
    std::u16string m_name;
    uint32_t m_mission = 0;
    uint32_t m_destination = 0;
    uint32_t m_standing = 0;  // the place last played, not watched
    ExeAddr m_game{};
    bool m_playing = false;
    bool m_placed = false;
    uint32_t m_stepAt = 0;
    uint32_t m_walkAt = 0;
    uint32_t m_leg = 0;
    AuthDemoShop m_shop;
    AuthDemoAttribs m_attribs;
    AuthDemoParty m_party;
    AuthDemoTrade m_trade;
    AuthDemoFight m_fight;
    AuthDemoMission m_missionState;
    AuthDemoCraft m_craft;
    AuthDemoArena m_arena;
};
