#include "ksauthdemo/authdemoplay.h"

#include "ksauthdemo/authdemo.h"
#include "ksauthdemo/authdemocraft.h"
#include "ksauthdemo/authdemoarena.h"
#include "ksauthdemo/authdemofight.h"
#include "ksauthdemo/authdemomission.h"
#include "ksauthdemo/authdemotrade.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliskill.h"
#include "char/cli/charclistat.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "composite/write/cpsworldwrite.h"
#include "const/constitem.h"
#include "const/constmission.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclimsg.h"
#include "guild/cli/guclimsg.h"
#include "ksworld/demoworld.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscliman.h"
#include "mission/cli/msclimsg.h"
#include "mission/cli/msclitables.h"
#include "engine/text/textapi.h"
#include "party/cli/pyclimsg.h"

namespace {

// Mission messages: map information, the manifest's phase, data and start,
// the map load.
constexpr uint32_t MSG_MAP_INFO = 415;
constexpr uint32_t MSG_MANIFEST_PHASE = 414;
constexpr uint32_t MSG_MANIFEST_DATA = 412;
constexpr uint32_t MSG_MANIFEST_START = 413;
constexpr uint32_t MSG_MAP_LOAD = 411;
constexpr uint32_t MANIFEST_PHASE_FILES = 1;
constexpr uint32_t MANIFEST_BLOB_BYTES = 1024;
// Character messages: the player's team, his record, the skill bar, an
// agent's value, a skill's end.
constexpr uint32_t MSG_PLAYER_TEAM = 243;
constexpr uint32_t MSG_PLAYER = 89;
constexpr uint32_t MSG_SKILLBAR = 219;
constexpr uint32_t MSG_AGENT_VALUE = 161;
constexpr uint32_t MSG_SKILL_DONE = 227;
// Character message: the display flags changed {bits, mask}; the four
// two-bit fields of cape, helm and costume pieces are all there are.
constexpr uint32_t MSG_DISPLAY_FLAGS = 240;
constexpr uint32_t DISPLAY_FLAGS_ALL = 0xFF;
// Character messages of a server's line: its text, then its post (the
// sender, 0 for the server, and the channel).
constexpr uint32_t MSG_TEXT_PIECE = 93;
constexpr uint32_t MSG_TEXT_POST = 94;
constexpr uint32_t CHANNEL_NOTICE = 10;
// The text "%str1%": a server's line of literal text.
constexpr uint32_t TEXT_LITERAL = 8;
// Mission message: the played character's name, which the client keeps
// per game connection; character message: an agent's professions.
constexpr uint32_t MSG_CHARACTER_NAME = 387;
constexpr uint32_t MSG_PROFESSIONS = 184;
// Character messages of the attributes: their state with the points, the
// points left, one attribute's level, a change's acknowledgement.
constexpr uint32_t MSG_ATTRIB_CREATE = 56;
constexpr uint32_t MSG_ATTRIB_POINTS = 57;
constexpr uint32_t MSG_ATTRIB_ONE = 60;
constexpr uint32_t MSG_ATTRIB_ACK = 55;
// Mission message: the server sends the client to another game server; and
// the party message of a refused travel.
constexpr uint32_t MSG_SERVER_TRANSFER = 427;
constexpr uint32_t MSG_TRAVEL_REFUSED = 489;
// The player's own party: built (start, a player, commit), then named his.
constexpr uint32_t MSG_PARTY_SET = 440;
constexpr uint32_t MSG_PARTY_PLAYER_ADD = 465;
constexpr uint32_t MSG_PARTY_BUILD_START = 472;
constexpr uint32_t MSG_PARTY_BUILD_COMMIT = 473;
constexpr uint32_t OWN_PARTY = AUTH_DEMO_PARTY;
// A henchman joins and leaves the party {party, agent, name, two values}
// {party, agent}; character message: an agent watched.
constexpr uint32_t MSG_PARTY_HENCHMAN_ADD = 453;
constexpr uint32_t MSG_PARTY_HENCHMAN_REMOVE = 454;
constexpr uint32_t MSG_WATCH_AGENT = 113;
// The account's hero: his pool record {hero, level, professions, model and
// part files, option, disabled}, his activation on an agent {hero, agent,
// inventory, behaviour} and its end {agent}; his joining and leaving the
// party {party, owner, agent, two values} {party, owner, agent}.
constexpr uint32_t MSG_HERO_POOL = 115;
constexpr uint32_t MSG_HERO_ACTIVATE = 114;
constexpr uint32_t MSG_HERO_DEACTIVATE = 117;
constexpr uint32_t MSG_PARTY_HERO_ADD = 456;
constexpr uint32_t MSG_PARTY_HERO_REMOVE = 457;
constexpr uint32_t TERRITORY_CURRENT = 0xFD;
// Values of message 161: a skill's activation and an effect on an agent.
constexpr uint32_t VALUE_SKILL_ACTIVATE = 50;
constexpr uint32_t VALUE_EFFECT = 20;
// Value of message 161: an agent's level, told without a level-up's show.
constexpr uint32_t VALUE_LEVEL = 36;
// Values of message 161: the energy and health maxima; of message 164: the
// share of each that is full.
constexpr uint32_t MSG_AGENT_FLOAT_VALUE = 164;
constexpr uint32_t VALUE_ENERGY_MAX = 41, VALUE_HEALTH_MAX = 42;
constexpr uint32_t VALUE_ENERGY_SHARE = 33, VALUE_HEALTH_SHARE = 34;
// Character messages of the merchant: the dialog's opening, its body in pieces and its end, the list the buy page offers,
// service descriptions with a price factor and with a value, and a
// transaction's failure and success.
constexpr uint32_t MSG_DIALOG_OPEN = 197;
constexpr uint32_t MSG_DIALOG_BODY_PIECE = 128;
constexpr uint32_t MSG_DIALOG_BODY = 129;
constexpr uint32_t MSG_LIST = 132;
constexpr uint32_t MSG_SERVICE_FACTOR = 203;
constexpr uint32_t MSG_SERVICE_VALUE = 196;
constexpr uint32_t MSG_TRANSACTION_FAILED = 199;
constexpr uint32_t MSG_TRANSACTION_DONE = 205;
// Character messages of the trainer: the skills he offers (after their
// list), the player's statistics, a skill's copies added; the statistics
// of the skill points left and of all earned.
constexpr uint32_t MSG_SERVICE_SKILLS = 204;
constexpr uint32_t MSG_STATS = 234;
constexpr uint32_t MSG_SKILL_COPIES = 221;
constexpr uint32_t STAT_SKILL_POINTS = 13;
constexpr uint32_t STAT_SKILL_POINTS_TOTAL = 14;
constexpr uint32_t STATS = 15;
// Item messages: an item with its name and quantity, the inventory, a bag,
// an item into a bag slot, gold gained and spent, an item replaced (here by
// none: destroyed).
constexpr uint32_t MSG_ITEM = 357;
// The agent's visible equipment: agent, equipment slot, item.
constexpr uint32_t MSG_AGENT_EQUIPMENT = 111;
constexpr uint32_t MSG_INVENTORY = 327;
constexpr uint32_t MSG_BAG = 322;
constexpr uint32_t MSG_ITEM_PLACE = 321;
constexpr uint32_t MSG_GOLD_GAIN = 323;
constexpr uint32_t MSG_GOLD_SPEND = 338;
constexpr uint32_t MSG_ITEM_REPLACE = 353;
// Item message: two items exchange their places {inventory, item, item}.
constexpr uint32_t MSG_ITEM_EXCHANGE = 341;
// The equipment bag's kind and its slots.
constexpr uint32_t BAG_KIND_EQUIPMENT = 2;
constexpr uint32_t EQUIPMENT_SLOTS = AUTH_DEMO_EQUIPMENT_SLOTS;
constexpr uint32_t WEAPON_VALUE = 10;
// Item message: a stack's new quantity {item, quantity}.
constexpr uint32_t MSG_ITEM_QUANTITY = 316;
// Character messages of the player's belongings: the skills he owns (their
// bits), a slot of his bar set; a quest added with its marker, and the quest
// followed at its marker.
constexpr uint32_t MSG_SKILLS_OWNED = 220;
constexpr uint32_t MSG_SKILLBAR_SLOT = 218;
constexpr uint32_t MSG_QUEST = 73;
constexpr uint32_t MSG_QUEST_ACTIVATED = 83;
constexpr uint32_t BAG_KIND_PACK = 1;
// The storage: a bag of the storage kind at the first pane's bag slot; the
// character message that opens it (signal kind 0, no material page).
constexpr uint32_t BAG_KIND_STORAGE = 4;
constexpr uint32_t STORAGE_BAG_SLOT = 7;
constexpr uint32_t MSG_SIGNAL = 131;
constexpr uint32_t SIGNAL_STORAGE = 0;
// Character messages of the dialogue's options: one answer (its type, text,
// answer and a type's extra); the type of a plain answer.
constexpr uint32_t MSG_DIALOG_OPTION = 126;
constexpr uint32_t OPTION_TYPE_PLAIN = 11;
// Character messages of the trader: his page's description (service, trader
// kind, batch, a third value), the second list of a pair of lists, the pairs
// (here the stock and its prices) and a quote {item, price}. His kind deals
// in common materials (item type 11).
constexpr uint32_t MSG_SERVICE_TRADER = 206;
constexpr uint32_t MSG_LIST_SECOND = 217;
constexpr uint32_t MSG_PAIRS = 134;
constexpr uint32_t MSG_QUOTE = 248;
constexpr uint32_t TRADER_KIND_MATERIALS = 11;
constexpr uint32_t ITEM_TYPE_MATERIAL = 11;
// The item data flags of a common material, the kind his sell page lists,
// and of a stackable item.
constexpr uint32_t ITEM_FLAG_COMMON_MATERIAL = 0x20;
constexpr uint32_t ITEM_FLAG_STACKABLE = 0x80000;
// Character message of the collector's page (service, his request), after
// his list: the trophy, then the rewards.
constexpr uint32_t MSG_COLLECTOR = 198;
// Guild messages: a guild's record, the player's place in his guild.
constexpr uint32_t MSG_GUILD_INFO = 291;
constexpr uint32_t MSG_GUILD_MEMBER = 283;
// The registration as the client's send table lays it out: cost, then the
// name's and the tag's slots of 16-bit characters; the tabard: cost, then
// the cape's seven words.
constexpr uint32_t GUILD_NAME_SLOT = 32, GUILD_TAG_SLOT = 6;
constexpr uint32_t REGISTER_BYTES = 8 + 2 * (GUILD_NAME_SLOT + GUILD_TAG_SLOT);
constexpr uint32_t CAPE_WORDS = 7;
// The shortest name and tag the registrar takes.
constexpr size_t GUILD_NAME_MIN = 3, GUILD_TAG_MIN = 2;
// The item modifier that names a material's element.
constexpr uint32_t ITEM_MODIFIER_ELEMENT = 592;
// The quote request as the client's send table lays it out: service, flag,
// then two counted blocks of 16 words, each after its gold.
constexpr uint32_t QUOTE_BYTES = 156;
constexpr float MERCHANT_PRICE_FACTOR = 1.0f;
// The goods' model file: the sample world has none (nor is it asked for),
// the item client only wants an id.
constexpr uint32_t ITEM_FILE = 0x7E000;
// The transaction's sizes as the client's send tables lay it out: a count,
// then room for AUTH_DEMO_TRANSACT_MAX words (item ids) or bytes
// (quantities) a block.
constexpr uint32_t TRANSACT_MAX = AUTH_DEMO_TRANSACT_MAX;
constexpr uint32_t TRANSACT_SHORT_BYTES = 152;
constexpr uint32_t TRANSACT_COUNTED_BYTES = 192;

const AuthDemoGoods s_stock[AUTH_DEMO_STOCK_COUNT] = {
    {AUTH_DEMO_STOCK_FIRST, 10, 10, 1, u"Healing Draught"},
    {AUTH_DEMO_STOCK_FIRST + 1, 2, 25, 1, u"Iron Shortsword"},
    {AUTH_DEMO_STOCK_FIRST + 2, 24, 40, 1, u"Oak Shield"},
};
const AuthDemoGoods s_material = {AUTH_DEMO_MATERIAL, ITEM_TYPE_MATERIAL, 2, AUTH_DEMO_MATERIAL_BATCH,
                                   u"Iron Ingot", AUTH_DEMO_MATERIAL_ELEMENT};
const AuthDemoGoods s_carriedMaterial = {AUTH_DEMO_CARRIED_MATERIAL, ITEM_TYPE_MATERIAL, 2, AUTH_DEMO_CRAFT_MULTIPLIER,
                                         u"Iron Ingot", AUTH_DEMO_MATERIAL_ELEMENT};
// Trophies share their definition with the collector's; the item data flag
// that would match them by loot definition stays clear.
constexpr uint32_t TROPHY_DEF = 0x51;
const AuthDemoGoods s_trophy = {AUTH_DEMO_TROPHY, 12, 5, AUTH_DEMO_TROPHIES_WANTED, u"Bone Charm", 41, 0, 0, TROPHY_DEF};
const AuthDemoGoods s_carriedTrophies = {AUTH_DEMO_CARRIED_TROPHIES, 12, 5, AUTH_DEMO_TROPHIES_WANTED, u"Bone Charm",
                                         41, 0, 0, TROPHY_DEF};
const AuthDemoGoods s_reward = {AUTH_DEMO_REWARD, 24, 60, 1, u"Warded Shield"};
const AuthDemoGoods s_carriedPlanks = {AUTH_DEMO_CARRIED_PLANKS, ITEM_TYPE_MATERIAL, 2,
                                       AUTH_DEMO_PLANK_BATCHES * AUTH_DEMO_MATERIAL_BATCH, u"Wood Plank", 41, 0, 0, 0,
                                       ITEM_FLAG_COMMON_MATERIAL | ITEM_FLAG_STACKABLE};
const AuthDemoGoods s_crafted = {AUTH_DEMO_CRAFTED, 2, 25, 1, u"Iron Dagger", 41, AUTH_DEMO_CRAFT_FORMULA + 1,
                                 AUTH_DEMO_CRAFT_MULTIPLIER};
const AuthDemoGoods s_carried[AUTH_DEMO_CARRIED_COUNT] = {
    {AUTH_DEMO_CARRIED_FIRST, 10, 15, 3, u"Wolf Pelt"},
    {AUTH_DEMO_CARRIED_FIRST + 1, 2, 30, 1, u"Rusty Axe"},
};

// A quest's texts are coded ids of the packed data (its fields hold no
// literal text of any length).
struct DemoQuest {
    uint32_t id;
    float x, y;  // its marker on the sample world's outpost
    uint32_t title;
};
const DemoQuest s_quests[] = {
    {AUTH_DEMO_QUESTS[0], 400, 300, AUTH_DEMO_QUEST_TITLES[0]},
    {AUTH_DEMO_QUESTS[1], -300, 500, AUTH_DEMO_QUEST_TITLES[1]},
};
static_assert(std::size(s_quests) == std::size(AUTH_DEMO_QUESTS));

// Character message: a monster class's record (index, its model and skin
// files, model word, appearance, flags, profession, level, name).
constexpr uint32_t MSG_MONSTER = 86;
// Off the camera's first view (it looks along +x from the start point),
// left and right of it.
const AuthDemoCreature s_creatures[AUTH_DEMO_CREATURES] = {
    {1, CPS_WORLD_CREATURE_WOLF, 98930, 3, -40, 380, 140},
    {2, CPS_WORLD_CREATURE_SPIDER, 98931, 2, 140, -430, 90},
};

// A move in a direction is answered with a move to where that direction
// leads in this many seconds.
constexpr float DIRECTION_LEAD_SECONDS = 1.0f;

struct WalkPath {
    float dx0, dy0, dx1, dy1;  // ends, relative to the start point
};
const WalkPath s_paths[AUTH_DEMO_WALKERS] = {
    {-300, 200, 300, 200},
    {250, -350, 250, 350},
    {-350, -250, -100, -400},
};

uint32_t Bits(float f) {
    return CharTestBits(f);
}

bool Finite(float a, float b) {
    return std::isfinite(a) && std::isfinite(b);
}

struct Place {
    uint32_t mission;
    uint32_t map;  // map kind: the sample world's own map is played as a game map
    float x, y;
};

Place PlaceOf(uint32_t mission) {
    if (mission == DEMO_WORLD_SECOND_MAP)
        return {DEMO_WORLD_SECOND_MAP, MISSION_MAP_OUTPOST, DEMO_WORLD_SECOND_X, DEMO_WORLD_SECOND_Y};
    if (mission == DEMO_WORLD_MISSION)
        return {DEMO_WORLD_MISSION, MISSION_MAP_GAME, DEMO_WORLD_MISSION_X, DEMO_WORLD_MISSION_Y};
    return {DEMO_WORLD_MAP, MISSION_MAP_GAME, DEMO_WORLD_START_X, DEMO_WORLD_START_Y};
}

AuthDemoRecord Move(uint32_t agent, float x, float y, uint32_t plane) {
    return AgentTestMessage(AGENT_MSG_MOVE, {agent, Bits(x), Bits(y), plane, plane});
}

// A weapon of a type the sample world's figures hold takes that held
// model, so that a bought blade worn shows in the hand; the rest the goods'
// file.
uint32_t ModelFileOf(uint32_t type) {
    for (uint32_t k = 0; k < CPS_WORLD_HELD_ITEMS; ++k)
        if (CpsWorldHeldItemOf(k).itemType == type)
            return CpsWorldHeldItemOf(k).fileId;
    return ITEM_FILE;
}

// An item's base name is a coded text: the item client builds no name from
// plain text.
AuthDemoRecord Item(uint32_t item, uint32_t type, uint32_t value, uint32_t quantity, const char16_t *name) {
    const std::u16string coded = AuthDemoCoded(name);
    return CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM, {item, ModelFileOf(type), type, 0u, 0u, 0u, 0u, 0u, value, 0u,
                                                         quantity, coded.c_str(), 0u});
}

// Goods with their crafting data: a material's element as its modifier, a
// crafted piece's formula.
AuthDemoRecord Item(uint32_t item, const AuthDemoGoods &g, uint32_t quantity) {
    const std::u16string coded = AuthDemoCoded(g.name);
    // The modifiers: their count, then each (the modifier's id and its
    // argument).
    if (g.element < 41)
        return CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM,
                                  {item, ModelFileOf(g.type), g.type, 0u, 0u, g.formula, g.multiplier, g.flags, g.value, g.def,
                                   quantity, coded.c_str(), 1u, ITEM_MODIFIER_ELEMENT << 20 | g.element << 8});
    return CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM,
                              {item, ModelFileOf(g.type), g.type, 0u, 0u, g.formula, g.multiplier, g.flags, g.value, g.def,
                               quantity, coded.c_str(), 0u});
}

uint32_t Le(const std::vector<uint8_t> &r, size_t at) {
    uint32_t v;
    memcpy(&v, r.data() + at, 4);
    return v;
}


// An option of the dialogue the player may choose.
AuthDemoRecord OptionRecord(uint32_t answer, const char16_t *text) {
    const std::u16string coded = AuthDemoCoded(text);
    return CharTestRecv(MSG_DIALOG_OPTION, {OPTION_TYPE_PLAIN, coded.c_str(), answer, 0u});
}

const AuthDemoGoods *StockFind(uint32_t item) {
    for (const AuthDemoGoods &g : s_stock)
        if (g.item == item)
            return &g;
    return nullptr;
}

// One of the merchant's goods, in the quantity asked, for its price.
std::vector<AuthDemoRecord> Buy(AuthDemoShop *shop, const AuthDemoTransaction &t) {
    const AuthDemoGoods *goods = t.askedCount == 1 && t.givenCount == 0 ? StockFind(t.asked[0]) : nullptr;
    const uint32_t quantity = t.askedQuantity[0];
    if (!goods || !quantity) {
        LogMsgA(2, "Demo game: purchase refused: not the merchant's goods");
        return {AuthDemoRefused(AUTH_DEMO_SERVICE_BUY)};
    }
    const uint32_t price = uint32_t(std::lround(2.0f * MERCHANT_PRICE_FACTOR * float(goods->value))) * quantity;
    uint32_t slot = 0;
    while (slot < AUTH_DEMO_PACK_SLOTS && shop->pack[slot])
        ++slot;
    if (t.goldGiven != price || price > shop->gold || slot == AUTH_DEMO_PACK_SLOTS) {
        LogMsgA(2, "Demo game: purchase refused: %u gold offered for %u, %u held", t.goldGiven, price, shop->gold);
        return {AuthDemoRefused(AUTH_DEMO_SERVICE_BUY)};
    }
    const uint32_t item = shop->nextItem++;
    shop->pack[slot] = item;
    shop->quantity[slot] = quantity;
    shop->value[slot] = goods->value;
    shop->types[item] = goods->type;
    shop->gold -= price;
    return {Item(item, goods->type, goods->value, quantity, goods->name),
            CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_PLACE, {AUTH_DEMO_INVENTORY, item, AUTH_DEMO_PACK, slot}),
            CharTestEncodeRecv(g_itemRecvDefs, MSG_GOLD_SPEND, {AUTH_DEMO_INVENTORY, price}),
            CharTestRecv(MSG_TRANSACTION_DONE, {AUTH_DEMO_SERVICE_BUY})};
}

// An item of the pack, whole, for its value.
std::vector<AuthDemoRecord> Sell(AuthDemoShop *shop, const AuthDemoTransaction &t) {
    uint32_t slot = 0;
    while (t.givenCount == 1 && slot < AUTH_DEMO_PACK_SLOTS && (!t.given[0] || shop->pack[slot] != t.given[0]))
        ++slot;
    if (t.givenCount != 1 || t.askedCount || slot == AUTH_DEMO_PACK_SLOTS) {
        LogMsgA(2, "Demo game: sale refused: not an item of the pack");
        return {AuthDemoRefused(AUTH_DEMO_SERVICE_SELL)};
    }
    const uint64_t price = uint64_t(shop->value[slot]) * shop->quantity[slot];
    if ((t.givenQuantity[0] && t.givenQuantity[0] != shop->quantity[slot]) || t.goldAsked != price || shop->gold + price > UINT32_MAX) {
        LogMsgA(2, "Demo game: sale refused: %u gold asked for %u of item %u", t.goldAsked, t.givenQuantity[0],
                t.given[0]);
        return {AuthDemoRefused(AUTH_DEMO_SERVICE_SELL)};
    }
    const uint32_t item = shop->pack[slot];
    shop->pack[slot] = shop->quantity[slot] = shop->value[slot] = 0;
    shop->gold += uint32_t(price);
    return {CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_REPLACE, {0u, item}),
            CharTestEncodeRecv(g_itemRecvDefs, MSG_GOLD_GAIN, {AUTH_DEMO_INVENTORY, uint32_t(price)}),
            CharTestRecv(MSG_TRANSACTION_DONE, {AUTH_DEMO_SERVICE_SELL})};
}

// The player's statistics as the shop keeps them: the skill points.
AuthDemoRecord Stats(const AuthDemoShop &shop) {
    static_assert(STAT_SKILL_POINTS == 13 && STAT_SKILL_POINTS_TOTAL == 14 && STATS == 15);
    return CharTestRecv(MSG_STATS, {0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, shop.skillPoints,
                                    AUTH_DEMO_SKILL_POINTS});
}

// The price of the next skill, as trainers ask it: by the skills bought.
uint32_t SkillPrice(uint32_t learned) {
    return CharCliSkillGetPrice(learned);
}

// A skill the trainer teaches, for a skill point and its price.
std::vector<AuthDemoRecord> Learn(AuthDemoShop *shop, uint32_t skill) {
    const bool taught = std::find(std::begin(AUTH_DEMO_TRAINER_SKILLS), std::end(AUTH_DEMO_TRAINER_SKILLS), skill) !=
                        std::end(AUTH_DEMO_TRAINER_SKILLS);
    const uint32_t price = SkillPrice(shop->skillsLearned);
    const bool known = shop->skillsKnown.count(skill) != 0;
    if (!taught || known || !shop->skillPoints || price > shop->gold) {
        LogMsgA(2, "Demo game: skill %u not taught: %s", skill,
                !taught ? "not the trainer's" : known ? "known" : !shop->skillPoints ? "no skill point" : "too dear");
        return {AuthDemoRefused(AUTH_DEMO_SERVICE_LEARN)};
    }
    --shop->skillPoints;
    ++shop->skillsLearned;
    shop->skillsKnown.insert(skill);
    shop->gold -= price;
    return {CharTestRecv(MSG_SKILL_COPIES, {skill, 1u}), Stats(*shop),
            CharTestEncodeRecv(g_itemRecvDefs, MSG_GOLD_SPEND, {AUTH_DEMO_INVENTORY, price})};
}

// The skills the player owns: his bar's and those he learned.
std::set<uint32_t> OwnedSkills(const AuthDemoShop &shop) {
    std::set<uint32_t> owned = shop.skillsKnown;
    owned.insert({AUTH_DEMO_SKILL_ATTACK, AUTH_DEMO_SKILL_SPELL});
    return owned;
}

// The owned skills as the message carries them: bit n of word n / 32.
std::vector<uint32_t> OwnedSkillWords(const std::set<uint32_t> &owned) {
    std::vector<uint32_t> words(owned.empty() ? 0 : *owned.rbegin() / 32 + 1, 0);
    for (uint32_t skill : owned)
        words[skill / 32] |= 1u << skill % 32;
    return words;
}

// The slots of a bag the player keeps items in: the pack or the storage.
struct BagSlots {
    uint32_t bag;
    uint32_t count;
    uint32_t *item, *quantity, *value;
};
BagSlots BagOf(AuthDemoShop *shop, uint32_t bag) {
    if (bag == AUTH_DEMO_PACK)
        return {bag, AUTH_DEMO_PACK_SLOTS, shop->pack, shop->quantity, shop->value};
    if (bag == AUTH_DEMO_STORAGE)
        return {bag, AUTH_DEMO_STORAGE_SLOTS, shop->stored, shop->storedQuantity, shop->storedValue};
    return {bag, 0, nullptr, nullptr, nullptr};
}

// An item of the pack or the storage to a free slot of either.
std::vector<AuthDemoRecord> MoveItem(AuthDemoShop *shop, const MsgTestPeer::Message &m) {
    // Item, bag, slot.
    uint32_t w[3] = {};
    if (!AuthDemoWords(m, 3, w))
        return {};
    const uint32_t item = w[0], slot = w[2];
    const BagSlots to = BagOf(shop, w[1]);
    BagSlots from{};
    uint32_t at = 0;
    for (const uint32_t bag : {AUTH_DEMO_PACK, AUTH_DEMO_STORAGE}) {
        const BagSlots b = BagOf(shop, bag);
        for (uint32_t i = 0; item && !from.count && i < b.count; ++i)
            if (b.item[i] == item) {
                from = b;
                at = i;
            }
    }
    if (!to.count || slot >= to.count || !from.count || to.item[slot]) {
        LogMsgA(2, "Demo game: move of item %u to bag %u slot %u refused", item, w[1], slot);
        return {};
    }
    std::swap(from.item[at], to.item[slot]);
    std::swap(from.quantity[at], to.quantity[slot]);
    std::swap(from.value[at], to.value[slot]);
    return {CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_PLACE, {AUTH_DEMO_INVENTORY, item, to.bag, slot})};
}

// The player's visible equipment of one slot (0: empty).
AuthDemoRecord Visible(uint32_t slot, uint32_t item) {
    return CharTestRecv(MSG_AGENT_EQUIPMENT, {AUTH_DEMO_AGENT, slot, item});
}

// An item of the pack, one piece of a type that has an equipment slot, to
// that slot; what the slot held goes where the item lay.
std::vector<AuthDemoRecord> WearItem(AuthDemoShop *shop, const MsgTestPeer::Message &m) {
    uint32_t w[1] = {};
    if (!AuthDemoWords(m, 1, w))
        return {};
    const uint32_t item = w[0];
    uint32_t at = 0;
    while (at < AUTH_DEMO_PACK_SLOTS && (!item || shop->pack[at] != item))
        ++at;
    const auto type = shop->types.find(item);
    const uint32_t slot = at < AUTH_DEMO_PACK_SLOTS && type != shop->types.end() && shop->quantity[at] == 1
                              ? ItemCliTypeGetEquipSlot(type->second)
                              : ITEM_EQUIP_SLOT_NONE;
    if (slot >= EQUIPMENT_SLOTS) {
        LogMsgA(2, "Demo game: wearing item %u refused: no single piece of the pack with an equipment slot", item);
        return {};
    }
    std::vector<AuthDemoRecord> out;
    const uint32_t before = shop->worn[slot], beforeValue = shop->wornValue[slot];
    if (before)
        out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_EXCHANGE, {AUTH_DEMO_INVENTORY, item, before}));
    else
        out.push_back(
            CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_PLACE, {AUTH_DEMO_INVENTORY, item, AUTH_DEMO_EQUIPMENT, slot}));
    shop->worn[slot] = item;
    shop->wornValue[slot] = shop->value[at];
    shop->pack[at] = before;
    shop->quantity[at] = before ? 1 : 0;
    shop->value[at] = beforeValue;
    out.push_back(Visible(slot, item));
    return out;
}

// What an equipment slot holds to a free slot of the pack or the storage
// (a slot past the bag's: its first free one).
std::vector<AuthDemoRecord> TakeOff(AuthDemoShop *shop, const MsgTestPeer::Message &m) {
    uint32_t w[3] = {};
    if (!AuthDemoWords(m, 3, w))
        return {};
    const uint32_t slot = w[0];
    const BagSlots to = BagOf(shop, w[1]);
    uint32_t into = w[2];
    if (to.count && into >= to.count) {
        into = 0;
        while (into < to.count && to.item[into])
            ++into;
    }
    if (slot >= EQUIPMENT_SLOTS || !shop->worn[slot] || !to.count || into >= to.count || to.item[into]) {
        LogMsgA(2, "Demo game: taking off equipment slot %u to bag %u slot %u refused", slot, w[1], w[2]);
        return {};
    }
    const uint32_t item = shop->worn[slot];
    to.item[into] = item;
    to.quantity[into] = 1;
    to.value[into] = shop->wornValue[slot];
    shop->worn[slot] = shop->wornValue[slot] = 0;
    return {CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_PLACE, {AUTH_DEMO_INVENTORY, item, to.bag, into}),
            Visible(slot, 0)};
}

// Held item k as a weapon of the sample world.
AuthDemoWeapon HeldWeapon(uint32_t k) {
    static const char16_t *const NAMES[CPS_WORLD_HELD_ITEMS] = {u"Iron Sword", u"Hunting Bow", u"Ash Staff"};
    const CpsWorldHeldItem held = CpsWorldHeldItemOf(k % CPS_WORLD_HELD_ITEMS);
    return {held.itemType, held.fileId, NAMES[k % CPS_WORLD_HELD_ITEMS]};
}

// The first free slot of the pack (AUTH_DEMO_PACK_SLOTS: none).
uint32_t FreePackSlot(const AuthDemoShop &shop) {
    uint32_t slot = 0;
    while (slot < AUTH_DEMO_PACK_SLOTS && shop.pack[slot])
        ++slot;
    return slot;
}

// The pack slot of a stack of planks that holds a batch the trader buys
// (AUTH_DEMO_PACK_SLOTS: none).
uint32_t PlankSlot(const AuthDemoShop &shop, uint32_t item) {
    uint32_t slot = 0;
    while (slot < AUTH_DEMO_PACK_SLOTS && (!item || shop.pack[slot] != item))
        ++slot;
    return slot < AUTH_DEMO_PACK_SLOTS && shop.planks.count(item) && shop.quantity[slot] >= AUTH_DEMO_MATERIAL_BATCH
               ? slot
               : AUTH_DEMO_PACK_SLOTS;
}

// The sell page's requests: price look-ups of up to a block of the
// player's items (his price for planks, none for the rest) and the quote
// for one stack of planks.
std::vector<AuthDemoRecord> SellQuote(const AuthDemoShop &shop, const std::vector<uint8_t> &r) {
    const uint32_t lookup = Le(r, 8), givenCount = Le(r, 16), askedCount = Le(r, 88);
    constexpr uint32_t BLOCK = 16;
    if (lookup && givenCount && givenCount <= BLOCK && !askedCount) {
        std::vector<uint32_t> items, prices;
        for (uint32_t i = 0; i < givenCount; ++i) {
            items.push_back(Le(r, 20 + 4 * i));
            prices.push_back(PlankSlot(shop, items.back()) < AUTH_DEMO_PACK_SLOTS ? AUTH_DEMO_PLANK_QUOTE : 0);
        }
        return {CharTestRecv(MSG_LIST, {items}), CharTestRecv(MSG_LIST_SECOND, {prices}),
                CharTestRecv(MSG_PAIRS, {AUTH_DEMO_SERVICE_TRADE_SELL})};
    }
    if (lookup) {
        LogMsgA(2, "Demo game: price look-up of %u items dropped", givenCount);
        return {};
    }
    const uint32_t item = Le(r, 20);
    if (givenCount != 1 || askedCount || PlankSlot(shop, item) == AUTH_DEMO_PACK_SLOTS) {
        LogMsgA(2, "Demo game: quote for selling item %u refused: no batch of planks", givenCount ? item : 0);
        return {AuthDemoRefused(AUTH_DEMO_SERVICE_TRADE_SELL)};
    }
    return {CharTestRecv(MSG_QUOTE, {item, AUTH_DEMO_PLANK_QUOTE})};
}

// A request for the trader's quote: one batch of his material, asked for
// with nothing given; or one of his sell page's.
std::vector<AuthDemoRecord> Quote(const AuthDemoShop &shop, const MsgTestPeer::Message &m) {
    const std::vector<uint8_t> &r = m.record;
    if (r.size() < QUOTE_BYTES) {
        LogMsgA(2, "Demo game: quote request dropped: %zu bytes", r.size());
        return {};
    }
    const uint32_t service = Le(r, 4), lookup = Le(r, 8), givenCount = Le(r, 16), askedCount = Le(r, 88);
    if (service == AUTH_DEMO_SERVICE_TRADE_SELL)
        return SellQuote(shop, r);
    if (service != AUTH_DEMO_SERVICE_TRADE_BUY || lookup || givenCount || askedCount != 1 ||
        Le(r, 92) != AUTH_DEMO_MATERIAL) {
        LogMsgA(2, "Demo game: quote of service %u refused: not the trader's material", service);
        return {AuthDemoRefused(service)};
    }
    return {CharTestRecv(MSG_QUOTE, {AUTH_DEMO_MATERIAL, AUTH_DEMO_MATERIAL_QUOTE})};
}

// A new stack of goods in a free pack slot, told to the client.
uint32_t GiveStack(AuthDemoShop *shop, const AuthDemoGoods &goods, uint32_t quantity, std::vector<AuthDemoRecord> *out) {
    const uint32_t item = shop->nextItem++, slot = FreePackSlot(*shop);
    shop->pack[slot] = item;
    shop->quantity[slot] = quantity;
    shop->value[slot] = goods.value;
    shop->types[item] = goods.type;
    out->push_back(Item(item, goods, quantity));
    out->push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_PLACE, {AUTH_DEMO_INVENTORY, item, AUTH_DEMO_PACK, slot}));
    return item;
}

// Takes `taken` (0: all) from a pack slot's stack kept in `kind`; the
// client hears of the quantity left or of the stack's end.
void TakeFromStack(AuthDemoShop *shop, uint32_t slot, uint32_t taken, std::set<uint32_t> *kind,
                   std::vector<AuthDemoRecord> *out) {
    shop->quantity[slot] -= taken ? taken : shop->quantity[slot];
    if (shop->quantity[slot]) {
        out->push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_QUANTITY, {shop->pack[slot], shop->quantity[slot]}));
        return;
    }
    out->push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_REPLACE, {0u, shop->pack[slot]}));
    kind->erase(shop->pack[slot]);
    shop->pack[slot] = shop->value[slot] = 0;
}

// One batch of the trader's material at his quote, as a new stack.
std::vector<AuthDemoRecord> TradeBuy(AuthDemoShop *shop, const AuthDemoTransaction &t) {
    const uint32_t slot = FreePackSlot(*shop);
    if (t.givenCount || t.askedCount != 1 || t.asked[0] != AUTH_DEMO_MATERIAL ||
        t.goldGiven != AUTH_DEMO_MATERIAL_QUOTE || t.goldGiven > shop->gold || slot == AUTH_DEMO_PACK_SLOTS) {
        LogMsgA(2, "Demo game: trader's purchase refused: %u gold offered for item %u, %u held", t.goldGiven,
                t.askedCount ? t.asked[0] : 0, shop->gold);
        return {AuthDemoRefused(AUTH_DEMO_SERVICE_TRADE_BUY)};
    }
    std::vector<AuthDemoRecord> out;
    shop->materials.insert(GiveStack(shop, s_material, AUTH_DEMO_MATERIAL_BATCH, &out));
    shop->gold -= t.goldGiven;
    out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_GOLD_SPEND, {AUTH_DEMO_INVENTORY, t.goldGiven}));
    out.push_back(CharTestRecv(MSG_TRANSACTION_DONE, {AUTH_DEMO_SERVICE_TRADE_BUY}));
    return out;
}

// The demo guild's own id, as the guild client tells guilds apart.
std::vector<uint32_t> GuildGuid() {
    return {0x6B736764, AUTH_DEMO_GUILD, 0, 0};
}

// The player's guild as the guild client takes it (its record with its
// cape), and with `member` the player as its leader.
std::vector<AuthDemoRecord> GuildRecords(const AuthDemoShop &shop, bool member) {
    const uint32_t *c = shop.cape;
    std::vector<AuthDemoRecord> out{CharTestEncodeRecv(
        g_guildRecvDefs, MSG_GUILD_INFO,
        {AUTH_DEMO_GUILD, GuildGuid(), shop.guildName.c_str(), shop.guildTag.c_str(), 0u, c[0] & 0xFF, c[1] & 0xFF,
         c[2] & 0xFF, c[3] & 0xFF, c[4] & 0xFF, c[5] & 0xFFFF, c[6] & 0xFF, 0u, 0u, 0u})};
    if (member)
        out.push_back(CharTestEncodeRecv(g_guildRecvDefs, MSG_GUILD_MEMBER,
                                         {AUTH_DEMO_GUILD, GuildGuid(), AUTH_DEMO_GUILD_LEADER_RANK}));
    return out;
}

// The text of a slot of 16-bit characters, up to its terminator.
std::u16string SlotText(const std::vector<uint8_t> &r, size_t at, uint32_t chars) {
    std::u16string out;
    for (uint32_t i = 0; i + 1 < chars && at + 2 * i + 2 <= r.size(); ++i) {
        char16_t c;
        memcpy(&c, r.data() + at + 2 * i, 2);
        if (!c)
            break;
        out += c;
    }
    return out;
}

// A guild founded for the registrar's cost, with the player as its leader.
std::vector<AuthDemoRecord> RegisterGuild(AuthDemoShop *shop, const MsgTestPeer::Message &m) {
    const std::vector<uint8_t> &r = m.record;
    if (r.size() < REGISTER_BYTES) {
        LogMsgA(2, "Demo game: guild registration dropped: %zu bytes", r.size());
        return {};
    }
    const uint32_t cost = Le(r, 4);
    const std::u16string name = SlotText(r, 8, GUILD_NAME_SLOT);
    const std::u16string tag = SlotText(r, 8 + 2 * GUILD_NAME_SLOT, GUILD_TAG_SLOT);
    const auto printable = [](const std::u16string &t) {
        return std::all_of(t.begin(), t.end(), [](char16_t c) { return c >= 32 && c != 127; });
    };
    if (!shop->guildName.empty() || cost != AUTH_DEMO_GUILD_COST || cost > shop->gold || name.size() < GUILD_NAME_MIN ||
        tag.size() < GUILD_TAG_MIN || !printable(name) || !printable(tag)) {
        LogMsgA(2, "Demo game: guild registration refused: %u gold, a name of %zu and a tag of %zu characters%s", cost,
                name.size(), tag.size(), shop->guildName.empty() ? "" : ", in a guild");
        return {AuthDemoRefused(AUTH_DEMO_SERVICE_GUILD_REGISTER)};
    }
    shop->guildName = name;
    shop->guildTag = tag;
    std::fill(std::begin(shop->cape), std::end(shop->cape), 0u);
    shop->gold -= cost;
    std::vector<AuthDemoRecord> out = GuildRecords(*shop, true);
    out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_GOLD_SPEND, {AUTH_DEMO_INVENTORY, cost}));
    out.push_back(CharTestRecv(MSG_TRANSACTION_DONE, {AUTH_DEMO_SERVICE_GUILD_REGISTER}));
    return out;
}

// The guild's tabard, bought by its leader for the tabard's cost: the
// guild's record with its new cape.
std::vector<AuthDemoRecord> BuyTabard(AuthDemoShop *shop, const MsgTestPeer::Message &m) {
    uint32_t w[1 + CAPE_WORDS] = {};
    if (!AuthDemoWords(m, 1 + CAPE_WORDS, w))
        return {};
    if (shop->guildName.empty() || w[0] != AUTH_DEMO_TABARD_COST || w[0] > shop->gold) {
        LogMsgA(2, "Demo game: tabard refused: %u gold%s", w[0], shop->guildName.empty() ? ", in no guild" : "");
        return {AuthDemoRefused(AUTH_DEMO_SERVICE_GUILD_TABARD)};
    }
    std::copy(w + 1, w + 1 + CAPE_WORDS, shop->cape);
    shop->gold -= w[0];
    std::vector<AuthDemoRecord> out = GuildRecords(*shop, false);
    out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_GOLD_SPEND, {AUTH_DEMO_INVENTORY, w[0]}));
    out.push_back(CharTestRecv(MSG_TRANSACTION_DONE, {AUTH_DEMO_SERVICE_GUILD_TABARD}));
    return out;
}

// One batch of a stack of planks for the trader's quote.
std::vector<AuthDemoRecord> TradeSell(AuthDemoShop *shop, const AuthDemoTransaction &t) {
    const uint32_t slot = t.givenCount == 1 ? PlankSlot(*shop, t.given[0]) : AUTH_DEMO_PACK_SLOTS;
    if (slot == AUTH_DEMO_PACK_SLOTS || t.askedCount || t.goldGiven || t.goldAsked != AUTH_DEMO_PLANK_QUOTE ||
        (t.givenQuantity[0] && t.givenQuantity[0] != AUTH_DEMO_MATERIAL_BATCH) ||
        uint64_t(shop->gold) + t.goldAsked > UINT32_MAX) {
        LogMsgA(2, "Demo game: sale to the trader refused: %u gold asked for item %u", t.goldAsked,
                t.givenCount ? t.given[0] : 0);
        return {AuthDemoRefused(AUTH_DEMO_SERVICE_TRADE_SELL)};
    }
    std::vector<AuthDemoRecord> out;
    TakeFromStack(shop, slot, AUTH_DEMO_MATERIAL_BATCH, &shop->planks, &out);
    shop->gold += t.goldAsked;
    out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_GOLD_GAIN, {AUTH_DEMO_INVENTORY, t.goldAsked}));
    out.push_back(CharTestRecv(MSG_TRANSACTION_DONE, {AUTH_DEMO_SERVICE_TRADE_SELL}));
    return out;
}

// The answer to one of the dialogue's options: the storage opens; the
// trader's pages come with his stock and its prices, and the page where he
// buys.
std::vector<AuthDemoRecord> Option(uint32_t answer) {
    if (answer == AUTH_DEMO_ANSWER_WARES) {
        // The first page's description closes the dialogue.
        std::vector<uint32_t> goods;
        for (const AuthDemoGoods &g : s_stock)
            goods.push_back(g.item);
        return {CharTestRecv(MSG_DIALOG_OPEN, {AUTH_DEMO_MERCHANT}),
                CharTestRecv(MSG_LIST, {goods}),
                CharTestRecv(MSG_SERVICE_FACTOR, {AUTH_DEMO_SERVICE_BUY, Bits(MERCHANT_PRICE_FACTOR)}),
                CharTestRecv(MSG_SERVICE_VALUE, {AUTH_DEMO_SERVICE_SELL, 0u}),
                CharTestRecv(MSG_LIST, {std::vector<uint32_t>(std::begin(AUTH_DEMO_TRAINER_SKILLS),
                                                              std::end(AUTH_DEMO_TRAINER_SKILLS))}),
                CharTestRecv(MSG_SERVICE_SKILLS, {AUTH_DEMO_SERVICE_LEARN})};
    }
    if (answer == AUTH_DEMO_ANSWER_STORAGE)
        // A body without text closes the dialogue.
        return {CharTestRecv(MSG_DIALOG_BODY, {AUTH_DEMO_MERCHANT}),
                CharTestRecv(MSG_SIGNAL, {AUTH_DEMO_MERCHANT, SIGNAL_STORAGE, 0u})};
    if (answer == AUTH_DEMO_ANSWER_TRADER)
        return {CharTestRecv(MSG_DIALOG_OPEN, {AUTH_DEMO_MERCHANT}),
                CharTestRecv(MSG_SERVICE_TRADER,
                             {AUTH_DEMO_SERVICE_TRADE_BUY, TRADER_KIND_MATERIALS, AUTH_DEMO_MATERIAL_BATCH, 0u}),
                Item(s_material.item, s_material, s_material.quantity),
                CharTestRecv(MSG_LIST, {std::vector<uint32_t>{AUTH_DEMO_MATERIAL}}),
                CharTestRecv(MSG_LIST_SECOND, {std::vector<uint32_t>{AUTH_DEMO_MATERIAL_QUOTE}}),
                CharTestRecv(MSG_PAIRS, {AUTH_DEMO_SERVICE_TRADE_BUY}),
                CharTestRecv(MSG_SERVICE_TRADER,
                             {AUTH_DEMO_SERVICE_TRADE_SELL, TRADER_KIND_MATERIALS, AUTH_DEMO_MATERIAL_BATCH, 0u})};
    if (answer == AUTH_DEMO_ANSWER_CRAFTER)
        return {CharTestRecv(MSG_DIALOG_OPEN, {AUTH_DEMO_MERCHANT}), Item(s_crafted.item, s_crafted, 1),
                CharTestRecv(MSG_LIST, {std::vector<uint32_t>{AUTH_DEMO_CRAFTED}}),
                CharTestRecv(MSG_SERVICE_FACTOR, {AUTH_DEMO_SERVICE_CRAFT, Bits(MERCHANT_PRICE_FACTOR)})};
    if (answer == AUTH_DEMO_ANSWER_COLLECTOR) {
        // His list: the trophy first, then the rewards; his request.
        const std::u16string request = AuthDemoCoded(u"Bring me three bone charms and take a shield.");
        return {CharTestRecv(MSG_DIALOG_OPEN, {AUTH_DEMO_MERCHANT}), Item(s_trophy.item, s_trophy, s_trophy.quantity),
                Item(s_reward.item, s_reward, 1),
                CharTestRecv(MSG_LIST, {std::vector<uint32_t>{AUTH_DEMO_TROPHY, AUTH_DEMO_REWARD}}),
                CharTestRecv(MSG_COLLECTOR, {AUTH_DEMO_SERVICE_COLLECT, request.c_str()})};
    }
    if (answer == AUTH_DEMO_ANSWER_REGISTRAR)
        // His registration page and the tabard's, each with its cost.
        return {CharTestRecv(MSG_DIALOG_OPEN, {AUTH_DEMO_MERCHANT}),
                CharTestRecv(MSG_SERVICE_VALUE, {AUTH_DEMO_SERVICE_GUILD_REGISTER, AUTH_DEMO_GUILD_COST}),
                CharTestRecv(MSG_SERVICE_VALUE, {AUTH_DEMO_SERVICE_GUILD_TABARD, AUTH_DEMO_TABARD_COST})};
    LogMsgA(2, "Demo game: dialog answer %#x refused", answer);
    return {AuthDemoRefused(AUTH_DEMO_SERVICE_LEARN)};
}

// The collector's reward for exactly the trophies he wants, from the
// player's stacks of them (the last one maybe in part).
std::vector<AuthDemoRecord> Collect(AuthDemoShop *shop, const AuthDemoTransaction &t) {
    uint32_t slots[TRANSACT_MAX] = {};
    uint64_t given = 0;
    bool trophies = t.goldGiven == 0 && t.goldAsked == 0;
    for (uint32_t i = 0; trophies && i < t.givenCount; ++i) {
        uint32_t slot = 0;
        while (slot < AUTH_DEMO_PACK_SLOTS && (!t.given[i] || shop->pack[slot] != t.given[i]))
            ++slot;
        trophies = slot < AUTH_DEMO_PACK_SLOTS && shop->trophies.count(t.given[i]) != 0 &&
                   t.givenQuantity[i] <= shop->quantity[slot];
        slots[i] = slot;
        given += trophies ? (t.givenQuantity[i] ? t.givenQuantity[i] : shop->quantity[slot]) : 0;
    }
    const uint32_t free = FreePackSlot(*shop);
    if (!trophies || given != AUTH_DEMO_TROPHIES_WANTED || t.askedCount != 1 || t.asked[0] != AUTH_DEMO_REWARD ||
        free == AUTH_DEMO_PACK_SLOTS) {
        LogMsgA(2, "Demo game: collection refused: %llu trophies for item %u",
                static_cast<unsigned long long>(given), t.askedCount ? t.asked[0] : 0);
        return {AuthDemoRefused(AUTH_DEMO_SERVICE_COLLECT)};
    }
    std::vector<AuthDemoRecord> out;
    for (uint32_t i = 0; i < t.givenCount; ++i)
        TakeFromStack(shop, slots[i], t.givenQuantity[i], &shop->trophies, &out);
    GiveStack(shop, s_reward, 1, &out);
    out.push_back(CharTestRecv(MSG_TRANSACTION_DONE, {AUTH_DEMO_SERVICE_COLLECT}));
    return out;
}

// Pieces of what the crafter makes, paid with the formula's gold and the
// material stacks given (taken in their order, the last one maybe in part).
std::vector<AuthDemoRecord> Craft(AuthDemoShop *shop, const AuthDemoTransaction &t) {
    const ConstItemFormula &f = ConstItemGetFormula(AUTH_DEMO_CRAFT_FORMULA);
    const uint32_t pieces = t.askedCount == 1 && t.asked[0] == AUTH_DEMO_CRAFTED ? t.askedQuantity[0] : 0;
    uint64_t need = uint64_t(pieces) * AUTH_DEMO_CRAFT_MULTIPLIER * (f.elementCount ? f.elements[0].countPerUnit : 0);
    uint32_t slots[TRANSACT_MAX] = {}, free = 0;
    uint64_t held = 0;
    bool given = f.elementCount == 1 && f.elements[0].element == AUTH_DEMO_MATERIAL_ELEMENT;
    for (uint32_t i = 0; given && i < t.givenCount; ++i) {
        uint32_t slot = 0;
        while (slot < AUTH_DEMO_PACK_SLOTS && (!t.given[i] || shop->pack[slot] != t.given[i]))
            ++slot;
        given = slot < AUTH_DEMO_PACK_SLOTS && shop->materials.count(t.given[i]) != 0;
        slots[i] = slot;
        held += given ? shop->quantity[slot] : 0;
    }
    for (uint32_t slot = 0; slot < AUTH_DEMO_PACK_SLOTS; ++slot)
        free += shop->pack[slot] ? 0 : 1;
    if (!pieces || !given || !need || held < need || t.goldGiven != pieces * f.goldCost || t.goldGiven > shop->gold ||
        f.skillPointCost || pieces > free) {
        LogMsgA(2, "Demo game: craft refused: %u pieces for %u gold and %llu units", pieces, t.goldGiven,
                static_cast<unsigned long long>(held));
        return {AuthDemoRefused(AUTH_DEMO_SERVICE_CRAFT)};
    }
    std::vector<AuthDemoRecord> out;
    for (uint32_t i = 0; i < t.givenCount && need; ++i) {
        const uint32_t slot = slots[i], taken = uint32_t(std::min<uint64_t>(need, shop->quantity[slot]));
        need -= taken;
        TakeFromStack(shop, slot, taken, &shop->materials, &out);
    }
    for (uint32_t n = 0; n < pieces; ++n)
        GiveStack(shop, s_crafted, 1, &out);
    shop->gold -= t.goldGiven;
    out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_GOLD_SPEND, {AUTH_DEMO_INVENTORY, t.goldGiven}));
    out.push_back(CharTestRecv(MSG_TRANSACTION_DONE, {AUTH_DEMO_SERVICE_CRAFT}));
    return out;
}

// A skill the player owns to a slot of his bar.
std::vector<AuthDemoRecord> SetBarSlot(AuthDemoShop *shop, const MsgTestPeer::Message &m) {
    uint32_t w[4] = {};
    if (!AuthDemoWords(m, 4, w))
        return {};
    const uint32_t agent = w[0], slot = w[1], skill = w[2], copy = w[3];
    const bool owned = skill == 0 || OwnedSkills(*shop).count(skill) != 0;
    if (agent != AUTH_DEMO_AGENT || slot >= AUTH_DEMO_SKILLBAR_SLOTS || !owned || copy) {
        LogMsgA(2, "Demo game: skill %u to slot %u of agent %u refused", skill, slot, agent);
        return {};
    }
    shop->bar[slot] = skill;
    return {CharTestRecv(MSG_SKILLBAR_SLOT, {AUTH_DEMO_AGENT, slot, skill, 0u})};
}

// One of the player's quests becomes the one he follows, at its marker.
std::vector<AuthDemoRecord> ChooseQuest(AuthDemoShop *shop, const MsgTestPeer::Message &m) {
    uint32_t w[1] = {};
    if (!AuthDemoWords(m, 1, w))
        return {};
    for (const DemoQuest &q : s_quests) {
        if (q.id != w[0])
            continue;
        shop->quest = q.id;
        return {CharTestRecv(MSG_QUEST_ACTIVATED, {q.id, Bits(q.x), Bits(q.y), 0u, DEMO_WORLD_MAP})};
    }
    LogMsgA(2, "Demo game: quest %u is not the player's", w[0]);
    return {};
}

}  // namespace

float AuthDemoFloat(uint32_t bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

bool AuthDemoReadTransaction(const MsgTestPeer::Message &m, AuthDemoTransaction *t) {
    const bool counted = m.id == AUTH_DEMO_MSG_VENDOR_COUNTED;
    const std::vector<uint8_t> &r = m.record;
    if (r.size() < (counted ? TRANSACT_COUNTED_BYTES : TRANSACT_SHORT_BYTES)) {
        LogMsgA(2, "Demo game: transaction %u dropped: %zu bytes", m.id, r.size());
        return false;
    }
    *t = {};
    t->kind = Le(r, 4);
    t->goldGiven = Le(r, 8);
    t->givenCount = Le(r, 12);
    // The short form gives whole items (the quantities the client knows
    // are the server's: 0 here) and asks for one of each.
    const size_t givenQuantities = 80, askedAt = counted ? 100 : 80;
    t->goldAsked = Le(r, askedAt);
    t->askedCount = Le(r, askedAt + 4);
    const size_t askedQuantities = askedAt + 8 + 4 * TRANSACT_MAX;
    if (t->givenCount > TRANSACT_MAX || t->askedCount > TRANSACT_MAX ||
        (counted && (Le(r, givenQuantities) != t->givenCount || Le(r, askedQuantities) != t->askedCount))) {
        LogMsgA(2, "Demo game: transaction %u dropped: counts %u and %u", m.id, t->givenCount, t->askedCount);
        return false;
    }
    for (uint32_t i = 0; i < t->givenCount; ++i) {
        t->given[i] = Le(r, 16 + 4 * i);
        t->givenQuantity[i] = counted ? r[givenQuantities + 4 + i] : 0;
    }
    for (uint32_t i = 0; i < t->askedCount; ++i) {
        t->asked[i] = Le(r, askedAt + 8 + 4 * i);
        t->askedQuantity[i] = counted ? r[askedQuantities + 4 + i] : 1;
    }
    return true;
}

AuthDemoRecord AuthDemoTravelRefused() {
    return CharTestEncodeRecv(g_partyRecvDefs, MSG_TRAVEL_REFUSED, {AUTH_DEMO_TRAVEL_REFUSED});
}

AuthDemoRecord AuthDemoRefused(uint32_t service) {
    return CharTestRecv(MSG_TRANSACTION_FAILED, {service, AUTH_DEMO_TRADE_REFUSED});
}

bool AuthDemoWords(const MsgTestPeer::Message &m, uint32_t count, uint32_t *out) {
    if (m.record.size() < 4 * (count + 1)) {
        LogMsgA(2, "Demo game: message %u dropped: %zu bytes", m.id, m.record.size());
        return false;
    }
    memcpy(out, m.record.data() + 4, 4 * count);
    return true;
}

std::u16string AuthDemoCoded(const char16_t *literal) {
    TArray<char16_t> coded;
    TextEncodeTo(&coded, TEXT_LITERAL, TEXT_PARAM_STR1, literal, 0);
    std::u16string out(coded.Ptr());
    coded.Free();
    return out;
}

const AuthDemoGoods &AuthDemoStock(uint32_t index) {
    return s_stock[index % AUTH_DEMO_STOCK_COUNT];
}

std::vector<uint8_t> AuthDemoItemRecord(uint32_t item, const AuthDemoGoods &goods, uint32_t quantity) {
    return Item(item, goods, quantity);
}

const AuthDemoGoods &AuthDemoCarried(uint32_t index) {
    return s_carried[index % AUTH_DEMO_CARRIED_COUNT];
}

std::vector<AuthDemoRecord> AuthDemoShopOpen(AuthDemoShop *shop) {
    // The skills he learned stay his; the rest arrives afresh.
    const AuthDemoShop kept = *shop;
    *shop = {};
    shop->skillPoints = kept.skillPoints;
    shop->skillsLearned = kept.skillsLearned;
    shop->skillsKnown = kept.skillsKnown;
    shop->guildName = kept.guildName;
    shop->guildTag = kept.guildTag;
    std::copy(std::begin(kept.cape), std::end(kept.cape), shop->cape);
    std::vector<AuthDemoRecord> out;
    for (const AuthDemoGoods &g : s_stock)
        out.push_back(Item(g.item, g.type, g.value, g.quantity, g.name));
    out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_INVENTORY, {AUTH_DEMO_INVENTORY, 0u}));
    out.push_back(
        CharTestEncodeRecv(g_itemRecvDefs, MSG_BAG, {AUTH_DEMO_INVENTORY, BAG_KIND_PACK, 0u, AUTH_DEMO_PACK,
                                                     AUTH_DEMO_PACK_SLOTS, 0u}));
    out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_BAG,
                                     {AUTH_DEMO_INVENTORY, BAG_KIND_STORAGE, STORAGE_BAG_SLOT, AUTH_DEMO_STORAGE,
                                      AUTH_DEMO_STORAGE_SLOTS, 0u}));
    for (uint32_t i = 0; i < AUTH_DEMO_CARRIED_COUNT; ++i) {
        const AuthDemoGoods &g = s_carried[i];
        out.push_back(Item(g.item, g.type, g.value, g.quantity, g.name));
        out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_PLACE, {AUTH_DEMO_INVENTORY, g.item, AUTH_DEMO_PACK, i}));
        shop->pack[i] = g.item;
        shop->quantity[i] = g.quantity;
        shop->value[i] = g.value;
        shop->types[g.item] = g.type;
    }
    // Goods with their crafting data at the pack's end, each kind in the set
    // of its service: the ingots for one piece of the crafter's in the last
    // slot, the trophies the collector wants before them, the planks the
    // trader buys before those.
    const struct {
        const AuthDemoGoods &goods;
        std::set<uint32_t> AuthDemoShop::*kind;
    } atEnd[] = {{s_carriedMaterial, &AuthDemoShop::materials},
                 {s_carriedTrophies, &AuthDemoShop::trophies},
                 {s_carriedPlanks, &AuthDemoShop::planks}};
    uint32_t slot = AUTH_DEMO_PACK_SLOTS;
    for (const auto &e : atEnd) {
        const AuthDemoGoods &g = e.goods;
        --slot;
        out.push_back(Item(g.item, g, g.quantity));
        out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_PLACE, {AUTH_DEMO_INVENTORY, g.item, AUTH_DEMO_PACK, slot}));
        shop->pack[slot] = g.item;
        shop->quantity[slot] = g.quantity;
        shop->value[slot] = g.value;
        shop->types[g.item] = g.type;
        (shop->*e.kind).insert(g.item);
    }
    out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_GOLD_GAIN, {AUTH_DEMO_INVENTORY, shop->gold}));
    out.push_back(Stats(*shop));
    out.push_back(CharTestRecv(MSG_SKILLS_OWNED, {OwnedSkillWords(OwnedSkills(*shop))}));
    if (!shop->guildName.empty())
        for (AuthDemoRecord &r : GuildRecords(*shop, true))
            out.push_back(std::move(r));
    // The quests, each at its marker on the place; the last added is the
    // one followed.
    const std::u16string group = TextEncodeId(ConstMissionGetClientData(DEMO_WORLD_MAP).nameId);
    for (const DemoQuest &q : s_quests) {
        const std::u16string title = TextEncodeId(q.title);
        out.push_back(CharTestRecv(MSG_QUEST, {q.id, Bits(q.x), Bits(q.y), 0u, DEMO_WORLD_MAP, 0u, group.c_str(),
                                               title.c_str(), u"", 0u}));
    }
    return out;
}

bool AuthDemoStartingWeapon(uint32_t profession, AuthDemoWeapon *weapon) {
    // The held items of the figures the sample data draws.
    for (uint32_t k = 0; k < CPS_WORLD_HELD_ITEMS; ++k)
        if (CpsWorldHeldItemOf(k).profession == profession) {
            *weapon = HeldWeapon(k);
            return true;
        }
    return false;
}

std::vector<AuthDemoRecord> AuthDemoEquip(AuthDemoShop *shop, uint32_t profession) {
    std::vector<AuthDemoRecord> out;
    out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_BAG, {AUTH_DEMO_INVENTORY, BAG_KIND_EQUIPMENT, 0u,
                                                               AUTH_DEMO_EQUIPMENT, EQUIPMENT_SLOTS, 0u}));
    AuthDemoWeapon weapon{};
    if (!AuthDemoStartingWeapon(profession, &weapon)) {
        LogMsgA(1, "Demo game: profession %u starts with no weapon", profession);
        return out;
    }
    // Flagged as a weapon he attacks with: the interaction with a foe is
    // then an attack, not an approach.
    const std::u16string coded = AuthDemoCoded(weapon.name);
    out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM,
                                     {AUTH_DEMO_WEAPON, weapon.fileId, weapon.type, 0u, 0u, 0u, 0u,
                                      AUTH_DEMO_ITEM_FLAG_ATTACKS, WEAPON_VALUE, 0u, 1u, coded.c_str(), 0u}));
    out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_PLACE,
                                     {AUTH_DEMO_INVENTORY, AUTH_DEMO_WEAPON, AUTH_DEMO_EQUIPMENT, AUTH_DEMO_WEAPON_SLOT}));
    shop->worn[AUTH_DEMO_WEAPON_SLOT] = AUTH_DEMO_WEAPON;
    shop->wornValue[AUTH_DEMO_WEAPON_SLOT] = WEAPON_VALUE;
    shop->types[AUTH_DEMO_WEAPON] = weapon.type;
    // His figure holds it: the agent's visible equipment of slot 0 (the
    // held models carry the swing the agent view plays for a held weapon).
    out.push_back(CharTestRecv(MSG_AGENT_EQUIPMENT, {AUTH_DEMO_AGENT, 0u, AUTH_DEMO_WEAPON}));
    return out;
}

std::vector<AuthDemoRecord> AuthDemoShopAnswer(AuthDemoShop *shop, const MsgTestPeer::Message &m) {
    switch (m.id) {
    case AUTH_DEMO_MSG_TALK: {
        uint32_t w[2] = {};
        if (!AuthDemoWords(m, 2, w) || w[0] != AUTH_DEMO_MERCHANT)
            return {};
        // His dialogue: a greeting and the services as its options.
        const std::u16string body = AuthDemoCoded(u"Well met, traveller. What can I do for you?");
        return {CharTestRecv(MSG_DIALOG_OPEN, {AUTH_DEMO_MERCHANT}),
                CharTestRecv(MSG_DIALOG_BODY_PIECE, {body.c_str()}),
                CharTestRecv(MSG_DIALOG_BODY, {AUTH_DEMO_MERCHANT}),
                OptionRecord(AUTH_DEMO_ANSWER_WARES, u"Show me your wares."),
                OptionRecord(AUTH_DEMO_ANSWER_STORAGE, u"Open my storage."),
                OptionRecord(AUTH_DEMO_ANSWER_TRADER, u"Show me your materials."),
                OptionRecord(AUTH_DEMO_ANSWER_CRAFTER, u"Make me something."),
                OptionRecord(AUTH_DEMO_ANSWER_COLLECTOR, u"What do you collect?"),
                OptionRecord(AUTH_DEMO_ANSWER_REGISTRAR, u"I would found a guild."),
                OptionRecord(AUTH_DEMO_ANSWER_CUSTOMIZER, u"Customize my weapon.")};
    }
    case AUTH_DEMO_MSG_DIALOG_ANSWER: {
        uint32_t w[1] = {};
        if (!AuthDemoWords(m, 1, w))
            return {};
        if ((w[0] & 0xFF000000u) != AUTH_DEMO_LEARN_ANSWER)
            return Option(w[0]);
        return Learn(shop, w[0] & 0x00FFFFFFu);
    }
    case AUTH_DEMO_MSG_VENDOR:
    case AUTH_DEMO_MSG_VENDOR_COUNTED: {
        AuthDemoTransaction t;
        if (!AuthDemoReadTransaction(m, &t))
            return {};
        if (t.kind == AUTH_DEMO_SERVICE_BUY)
            return Buy(shop, t);
        if (t.kind == AUTH_DEMO_SERVICE_SELL)
            return Sell(shop, t);
        if (t.kind == AUTH_DEMO_SERVICE_TRADE_BUY)
            return TradeBuy(shop, t);
        if (t.kind == AUTH_DEMO_SERVICE_TRADE_SELL)
            return TradeSell(shop, t);
        if (t.kind == AUTH_DEMO_SERVICE_CRAFT)
            return Craft(shop, t);
        if (t.kind == AUTH_DEMO_SERVICE_COLLECT)
            return Collect(shop, t);
        LogMsgA(2, "Demo game: transaction of service %u refused", t.kind);
        return {CharTestRecv(MSG_TRANSACTION_FAILED, {t.kind, AUTH_DEMO_TRADE_REFUSED})};
    }
    case AUTH_DEMO_MSG_QUOTE:
        return Quote(*shop, m);
    case AUTH_DEMO_MSG_GUILD_REGISTER:
        return RegisterGuild(shop, m);
    case AUTH_DEMO_MSG_GUILD_TABARD:
        return BuyTabard(shop, m);
    case AUTH_DEMO_MSG_ITEM_MOVE:
        return MoveItem(shop, m);
    case AUTH_DEMO_MSG_ITEM_EQUIP:
        return WearItem(shop, m);
    case AUTH_DEMO_MSG_ITEM_UNEQUIP:
        return TakeOff(shop, m);
    case AUTH_DEMO_MSG_HERO_ITEM_EQUIP:
    case AUTH_DEMO_MSG_HERO_ITEM_UNEQUIP:
        LogMsgA(2, "Demo game: hero equipment request %u refused: the player has no heroes", m.id);
        return {};
    case AUTH_DEMO_MSG_SKILLBAR_SET:
        return SetBarSlot(shop, m);
    case AUTH_DEMO_MSG_QUEST_CHOOSE:
        return ChooseQuest(shop, m);
    default:
        return {};
    }
}

std::vector<AuthDemoRecord> AuthDemoAttribAnswer(AuthDemoAttribs *attribs, const MsgTestPeer::Message &m) {
    if (m.id != AUTH_DEMO_MSG_ATTRIB_RAISE && m.id != AUTH_DEMO_MSG_ATTRIB_LOWER)
        return {};
    uint32_t w[3] = {};
    if (!AuthDemoWords(m, 3, w))
        return {};
    const uint32_t agent = w[0], sequence = w[1], attrib = w[2];
    if (agent != AUTH_DEMO_AGENT || attrib >= AUTH_DEMO_ATTRIBS) {
        LogMsgA(2, "Demo game: attribute %u of agent %u dropped", attrib, agent);
        return {};
    }
    uint32_t &base = attribs->base[attrib];
    if (m.id == AUTH_DEMO_MSG_ATTRIB_RAISE) {
        const uint32_t cost = base < CHAR_ATTRIB_LEVEL_MAX ? CharCliAttribLevelCost(base) : 0;
        if (cost && cost <= attribs->points) {
            attribs->points -= cost;
            ++base;
        } else {
            LogMsgA(2, "Demo game: raise of attribute %u refused", attrib);
        }
    } else if (base) {
        --base;
        attribs->points += CharCliAttribLevelCost(base);
    } else {
        LogMsgA(2, "Demo game: lowering of attribute %u refused", attrib);
    }
    return {CharTestRecv(MSG_ATTRIB_ONE, {AUTH_DEMO_AGENT, attrib, base, base}),
            CharTestRecv(MSG_ATTRIB_POINTS, {AUTH_DEMO_AGENT, attribs->points}),
            CharTestRecv(MSG_ATTRIB_ACK, {AUTH_DEMO_AGENT, sequence})};
}

const std::vector<uint32_t> &AuthDemoWorldIds() {
    static const std::vector<uint32_t> s_ids = [] {
        std::vector<uint32_t> ids;
        for (const DemoWorldFile &f : DemoWorldFiles())
            ids.push_back(f.first);
        std::sort(ids.begin(), ids.end());
        return ids;
    }();
    return s_ids;
}

bool AuthDemoHasPlace(uint32_t mission) {
    return mission == DEMO_WORLD_MAP || mission == DEMO_WORLD_SECOND_MAP;
}

std::vector<AuthDemoRecord> AuthDemoArrival(uint32_t mission, bool observing) {
    const Place place = PlaceOf(mission);
    std::vector<AuthDemoRecord> out;
    // Player, mission, map kind, district, language, observing. The
    // sample world's own map is a game map, not a town: skills are used
    // only there.
    out.push_back(CharTestEncodeRecv(g_missionRecvDefs, MSG_MAP_INFO,
                                     {AUTH_DEMO_PLAYER, place.mission, place.map, 0u, 0u, observing ? 1u : 0u}));
    std::vector<uint8_t> manifest;
    MissionCliManifestEncode(AuthDemoWorldIds(), &manifest);
    out.push_back(CharTestEncodeRecv(g_missionRecvDefs, MSG_MANIFEST_PHASE, {MANIFEST_PHASE_FILES}));
    for (size_t at = 0; at < manifest.size(); at += MANIFEST_BLOB_BYTES) {
        const size_t end = std::min(manifest.size(), at + MANIFEST_BLOB_BYTES);
        out.push_back(CharTestEncodeRecv(g_missionRecvDefs, MSG_MANIFEST_DATA,
                                         {std::vector<uint32_t>(manifest.begin() + long(at), manifest.begin() + long(end))}));
    }
    // Type 0: the files of the map the player is about to enter.
    out.push_back(CharTestEncodeRecv(g_missionRecvDefs, MSG_MANIFEST_START, {0u, place.mission, 0u}));
    return out;
}

AuthDemoRecord AuthDemoMapLoad(uint32_t mission) {
    const Place place = PlaceOf(mission);
    const float turn = DEMO_WORLD_START_ANGLE / (2 * 3.14159265f);
    const uint32_t angleByte = uint32_t(std::lround((turn - std::floor(turn)) * 256)) & 0xFF;
    return CharTestEncodeRecv(g_missionRecvDefs, MSG_MAP_LOAD,
                              {DEMO_WORLD_MAP_FILE, Bits(place.x), Bits(place.y), 0u, angleByte, place.mission,
                               std::vector<uint32_t>(8, 0)});
}

void AuthDemoStartPoint(uint32_t mission, float *x, float *y) {
    const Place place = PlaceOf(mission);
    *x = place.x;
    *y = place.y;
}

AuthDemoRecord AuthDemoTransfer(const ExeAddr &game, uint32_t mission, uint32_t *destination) {
    *destination = mission;
    const Place place = PlaceOf(mission);
    std::vector<uint32_t> address(sizeof(game));
    for (size_t i = 0; i < sizeof(game); ++i)
        address[i] = reinterpret_cast<const uint8_t *>(&game)[i];
    const uint32_t gameType = MissionCliGetGameType(mission, place.map == MISSION_MAP_GAME ? 1 : 0);
    return CharTestEncodeRecv(g_missionRecvDefs, MSG_SERVER_TRANSFER,
                              {address, gameType, TERRITORY_CURRENT, mission, place.map, 0u});
}

std::vector<AuthDemoRecord> AuthDemoTravelAnswer(const MsgTestPeer::Message &m, const ExeAddr &game,
                                                 uint32_t *destination) {
    uint32_t w[5] = {};
    switch (m.id) {
    case AUTH_DEMO_MSG_TRAVEL_TO_MAP: {
        // Map, territory, district, language, the request's flag.
        if (!AuthDemoWords(m, 5, w))
            return {};
        const uint32_t mission = w[0];
        if (!AuthDemoHasPlace(mission)) {
            LogMsgA(2, "Demo game: travel to map %u refused: no such place", mission);
            return {AuthDemoTravelRefused()};
        }
        return {AuthDemoTransfer(game, mission, destination)};
    }
    case AUTH_DEMO_MSG_TRAVEL_BY_KEY:
    case AUTH_DEMO_MSG_TRAVEL_OWN_PLACE:
    case AUTH_DEMO_MSG_MISSION_ENTER:
    case AUTH_DEMO_MSG_MISSION_ENTER_CHOSEN:
    case AUTH_DEMO_MSG_REDIRECT_ACCEPT:
        // The demo has no guild halls nor places of the player's own; its
        // mission is entered from the outpost (authdemomission.h), and
        // entries from anywhere else come here.
        LogMsgA(2, "Demo game: travel %u refused: no such place", m.id);
        return {AuthDemoTravelRefused()};
    default:
        return {};
    }
}

namespace {

// The listed character's primary profession; 1 for one created here.
uint32_t PrimaryOf(const std::u16string &name) {
    for (uint32_t i = 0; i < AUTH_DEMO_CHARACTER_COUNT; ++i)
        if (name == AUTH_DEMO_CHARACTERS[i].name)
            return AUTH_DEMO_CHARACTERS[i].profession;
    return 1;
}

// The account's characters other than the player's, in the order the
// walkers take their looks.
std::vector<const AuthDemoCharacter *> OthersOf(const std::u16string &name) {
    std::vector<const AuthDemoCharacter *> others;
    for (uint32_t i = 0; i < AUTH_DEMO_CHARACTER_COUNT; ++i)
        if (name != AUTH_DEMO_CHARACTERS[i].name)
            others.push_back(&AUTH_DEMO_CHARACTERS[i]);
    return others;
}

}  // namespace

AuthDemoWeapon AuthDemoOtherWeapon(uint32_t agent, const std::u16string &name) {
    const uint32_t walker = agent - (AUTH_DEMO_AGENT + 1);
    const std::vector<const AuthDemoCharacter *> others = OthersOf(name);
    AuthDemoWeapon weapon = HeldWeapon(CPS_WORLD_HELD_STAFF);
    if (walker < AUTH_DEMO_WALKERS && !others.empty() &&
        !AuthDemoStartingWeapon(others[walker % others.size()]->profession, &weapon))
        weapon = HeldWeapon(CPS_WORLD_HELD_SWORD);
    return weapon;
}

std::vector<AuthDemoRecord> AuthDemoArmOthers(const std::u16string &name) {
    std::vector<AuthDemoRecord> out;
    for (uint32_t agent = AUTH_DEMO_AGENT + 1; agent <= AUTH_DEMO_MERCHANT; ++agent) {
        const AuthDemoWeapon weapon = AuthDemoOtherWeapon(agent, name);
        const uint32_t item = AUTH_DEMO_OTHERS_WEAPONS + agent - (AUTH_DEMO_AGENT + 1);
        const std::u16string coded = AuthDemoCoded(weapon.name);
        out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM, {item, weapon.fileId, weapon.type, 0u, 0u, 0u, 0u,
                                                                    0u, WEAPON_VALUE, 0u, 1u, coded.c_str(), 0u}));
        out.push_back(CharTestRecv(MSG_AGENT_EQUIPMENT, {agent, AUTH_DEMO_WEAPON_SLOT, item}));
    }
    return out;
}

void AuthDemoFigureEnter(std::vector<AuthDemoRecord> &out, uint32_t player, uint32_t appearance, uint32_t secondary,
                         const char16_t *name, AgentTestEnter enter, uint32_t flags) {
    out.push_back(CharTestRecv(MSG_PLAYER, {player, enter.agent, appearance, secondary, flags, 0u, name}));
    enter.serverWord = CHAR_CLASS_PLAYER_BASE + player;
    out.push_back(AgentTestEnterRecord(enter));
}

std::vector<AuthDemoRecord> AuthDemoPlacement(const std::u16string &name, uint32_t mission) {
    const Place place = PlaceOf(mission);
    const float x0 = place.x, y0 = place.y;
    std::vector<AuthDemoRecord> out;
    out.push_back(CharTestRecv(MSG_PLAYER_TEAM, {AUTH_DEMO_TEAM}));
    // The player's looks are the listed character's, so that his composite
    // model is built (a character created here keeps none). The walkers are
    // the account's other characters, with their looks.
    uint32_t appearance = 0, primary = 1, secondary = 2, level = 1;
    std::vector<const AuthDemoCharacter *> others;
    for (uint32_t i = 0; i < AUTH_DEMO_CHARACTER_COUNT; ++i) {
        if (name == AUTH_DEMO_CHARACTERS[i].name) {
            appearance = AuthDemoAppearance(AUTH_DEMO_CHARACTERS[i]);
            primary = AUTH_DEMO_CHARACTERS[i].profession;
            level = std::max(AUTH_DEMO_CHARACTERS[i].level, 1u);
            secondary = AUTH_DEMO_CHARACTERS[i].profSecondary;
        } else {
            others.push_back(&AUTH_DEMO_CHARACTERS[i]);
        }
    }
    AgentTestEnter me;
    me.agent = AUTH_DEMO_AGENT;
    me.teamToken = AUTH_DEMO_TEAM;
    me.x = x0;
    me.y = y0;
    me.facingX = std::cos(DEMO_WORLD_START_ANGLE);
    me.facingY = std::sin(DEMO_WORLD_START_ANGLE);
    // A PvP character's record says so (the player's flag 11).
    AuthDemoFigureEnter(out, AUTH_DEMO_PLAYER, appearance, secondary, name.c_str(), me,
                        AuthDemoArenaIsPvp(name) ? CHAR_PLAYER_FLAG_11 : 0u);
    for (uint32_t i = 0; i < AUTH_DEMO_WALKERS; ++i) {
        const AuthDemoCharacter &c = *others[i % others.size()];
        const uint32_t player = AUTH_DEMO_PLAYER + 1 + i;
        AgentTestEnter walker;
        walker.agent = AUTH_DEMO_AGENT + 1 + i;
        walker.teamToken = 0x60 + i;
        walker.x = x0 + s_paths[i].dx0;
        walker.y = y0 + s_paths[i].dy0;
        walker.maxSpeed = 150;
        AuthDemoFigureEnter(out, player, AuthDemoAppearance(c), c.profSecondary, c.name, walker);
    }
    // The merchant: one of the account's looks under his own name, on the
    // non-player characters' team (whose default action is talk).
    const AuthDemoCharacter &look = others.empty() ? AUTH_DEMO_CHARACTERS[0] : *others[0];
    AgentTestEnter merchant;
    merchant.agent = AUTH_DEMO_MERCHANT;
    merchant.teamToken = CHAR_TEAM_NONC;
    merchant.x = x0 + AUTH_DEMO_MERCHANT_DX;
    merchant.y = y0 + AUTH_DEMO_MERCHANT_DY;
    merchant.facingX = 0;
    merchant.facingY = 1;
    AuthDemoFigureEnter(out, AUTH_DEMO_MERCHANT_PLAYER, AuthDemoAppearance(look), look.profSecondary, u"Merchant",
                        merchant);
    for (AuthDemoRecord &r : AuthDemoCreaturesEnter(mission))
        out.push_back(std::move(r));
    // The outpost's henchmen, beside the merchant, watched by the server.
    if (place.map == MISSION_MAP_OUTPOST)
        for (uint32_t i = 0; i < AUTH_DEMO_HENCHMEN; ++i) {
            const AuthDemoHenchman &h = AuthDemoHenchmanOf(i);
            const AuthDemoCharacter &c = others.empty() ? AUTH_DEMO_CHARACTERS[0] : *others[(i + 1) % others.size()];
            const uint32_t player = AUTH_DEMO_HENCHMAN_PLAYER_FIRST + i;
            AgentTestEnter henchman;
            henchman.agent = AUTH_DEMO_HENCHMAN_FIRST + i;
            henchman.teamToken = CHAR_TEAM_NONC;
            henchman.x = x0 - AUTH_DEMO_MERCHANT_DX * float(i + 1);
            henchman.y = y0 + AUTH_DEMO_MERCHANT_DY;
            henchman.facingX = 0;
            henchman.facingY = 1;
            AuthDemoFigureEnter(out, player, AuthDemoAppearance(c), 0, h.name, henchman);
            out.push_back(CharTestRecv(MSG_PROFESSIONS, {henchman.agent, h.profession, 0u, 0u}));
            out.push_back(CharTestRecv(MSG_AGENT_VALUE, {VALUE_LEVEL, henchman.agent, henchman.agent, h.level}));
            out.push_back(CharTestRecv(MSG_WATCH_AGENT, {henchman.agent}));
        }
    // The second player, who trades.
    for (AuthDemoRecord &r : AuthDemoPartnerEnter(place.mission))
        out.push_back(std::move(r));
    // The account's hero pool, where he may join.
    if (place.map == MISSION_MAP_OUTPOST)
        out.push_back(CharTestRecv(MSG_HERO_POOL, {AUTH_DEMO_HERO, AUTH_DEMO_HERO_LEVEL, AUTH_DEMO_HERO_PROFESSION, 0u,
                                                   0u, 0u, 0u, 0u}));
    // The server's flags make the agent the player's own (bit 0) and start
    // his reporting afresh (bit 1: the game screen comes up); the skill bar
    // makes him the controlled character.
    out.push_back(AgentTestMessage(AGENT_MSG_SERVER_FLAGS, {AUTH_DEMO_AGENT, 3}));
    out.push_back(CharTestRecv(MSG_SKILLBAR, {AUTH_DEMO_AGENT,
                                              std::vector<uint32_t>{AUTH_DEMO_SKILL_ATTACK, AUTH_DEMO_SKILL_SPELL},
                                              std::vector<uint32_t>{0, 0}, 1u}));
    // His party, him alone and its leader, as every arrival has it, once the
    // game screen is up (it shows the party's window anew): on a game map
    // the agent view takes only its members for his own (their footsteps
    // are heard, their fights count for the music).
    out.push_back(CharTestEncodeRecv(g_partyRecvDefs, MSG_PARTY_BUILD_START, {OWN_PARTY}));
    out.push_back(CharTestEncodeRecv(g_partyRecvDefs, MSG_PARTY_PLAYER_ADD, {OWN_PARTY, AUTH_DEMO_PLAYER, 0u}));
    out.push_back(CharTestEncodeRecv(g_partyRecvDefs, MSG_PARTY_BUILD_COMMIT, {OWN_PARTY}));
    out.push_back(CharTestEncodeRecv(g_partyRecvDefs, MSG_PARTY_SET, {OWN_PARTY, 1u}));
    // His attributes' points, before the professions that list them.
    out.push_back(CharTestRecv(MSG_ATTRIB_CREATE, {AUTH_DEMO_AGENT, AUTH_DEMO_ATTRIB_POINTS, AUTH_DEMO_ATTRIB_POINTS}));
    // His professions, which the summary he leaves with records.
    out.push_back(CharTestRecv(MSG_PROFESSIONS, {AUTH_DEMO_AGENT, primary, secondary, 0u}));
    // His level, which the summary he leaves with records too.
    out.push_back(CharTestRecv(MSG_AGENT_VALUE, {VALUE_LEVEL, AUTH_DEMO_AGENT, AUTH_DEMO_AGENT, level}));
    // His health and energy, full, as the bars show them.
    out.push_back(CharTestRecv(MSG_AGENT_VALUE, {VALUE_HEALTH_MAX, AUTH_DEMO_AGENT, AUTH_DEMO_AGENT, AUTH_DEMO_HEALTH}));
    out.push_back(CharTestRecv(MSG_AGENT_VALUE, {VALUE_ENERGY_MAX, AUTH_DEMO_AGENT, AUTH_DEMO_AGENT, AUTH_DEMO_ENERGY}));
    for (const uint32_t share : {VALUE_HEALTH_SHARE, VALUE_ENERGY_SHARE})
        out.push_back(CharTestRecv(MSG_AGENT_FLOAT_VALUE, {share, AUTH_DEMO_AGENT, AUTH_DEMO_AGENT, Bits(1.0f)}));
    // The server's greeting: a literal line from the server (sender 0).
    TArray<char16_t> greeting;
    TextEncodeTo(&greeting, TEXT_LITERAL, TEXT_PARAM_STR1, AUTH_DEMO_GREETING, 0);
    out.push_back(CharTestRecv(MSG_TEXT_PIECE, {greeting.Ptr()}));
    out.push_back(CharTestRecv(MSG_TEXT_POST, {0u, CHANNEL_NOTICE}));
    return out;
}

std::vector<AuthDemoRecord> AuthDemoWalk(uint32_t leg, uint32_t mission) {
    const Place place = PlaceOf(mission);
    std::vector<AuthDemoRecord> out;
    for (uint32_t i = 0; i < AUTH_DEMO_WALKERS; ++i) {
        const WalkPath &p = s_paths[i];
        // Leg 0 leaves the first end (where the walker entered).
        const bool toFar = leg % 2 == 0;
        out.push_back(Move(AUTH_DEMO_AGENT + 1 + i, place.x + (toFar ? p.dx1 : p.dx0),
                           place.y + (toFar ? p.dy1 : p.dy0), 0));
    }
    return out;
}

const AuthDemoCreature &AuthDemoCreatureOf(uint32_t index) {
    return s_creatures[index % AUTH_DEMO_CREATURES];
}

std::vector<AuthDemoRecord> AuthDemoCreaturesEnter(uint32_t mission) {
    // Only the explorable map has them: the outpost is a town.
    const Place place = PlaceOf(mission);
    std::vector<AuthDemoRecord> out;
    if (place.map != MISSION_MAP_GAME)
        return out;
    for (uint32_t i = 0; i < AUTH_DEMO_CREATURES; ++i) {
        const AuthDemoCreature &c = s_creatures[i];
        // The class's name is a coded text naming a packed string (the
        // record has room for no more than a few words), as the name tags
        // and the dead form around it take it.
        TArray<char16_t> name;
        TextEncodeIdTo(&name, c.name);
        out.push_back(CharTestRecv(MSG_MONSTER, {c.monster, CpsWorldCreatureOf(c.kind).fileId, 0u, 0u, 0u, 0u, 0u,
                                                 c.level, name.Ptr()}));
        name.Free();
        AgentTestEnter creature;
        creature.agent = AUTH_DEMO_CREATURE_FIRST + i;
        creature.serverWord = CHAR_CLASS_MONSTER_BASE | c.monster;
        creature.teamToken = AUTH_DEMO_CREATURE_TEAM;
        creature.x = place.x + c.dx;
        creature.y = place.y + c.dy;
        creature.facingX = std::cos(float(i));
        creature.facingY = std::sin(float(i));
        creature.maxSpeed = c.speed;
        out.push_back(AgentTestEnterRecord(creature));
    }
    return out;
}

std::vector<AuthDemoRecord> AuthDemoWander(uint32_t leg, uint32_t mission) {
    const Place place = PlaceOf(mission);
    std::vector<AuthDemoRecord> out;
    if (place.map != MISSION_MAP_GAME)
        return out;
    for (uint32_t i = 0; i < AUTH_DEMO_CREATURES; ++i) {
        const AuthDemoCreature &c = s_creatures[i];
        // Golden-angle steps round the den at varying distances: no two
        // legs alike, never further than the radius.
        const float angle = 2.39996f * float(leg) + 1.7f * float(i);
        const float turn = 0.618034f * float(leg + 3 * i);
        const float r = AUTH_DEMO_WANDER_RADIUS * (0.35f + 0.65f * (turn - std::floor(turn)));
        out.push_back(Move(AUTH_DEMO_CREATURE_FIRST + i, place.x + c.dx + r * std::cos(angle),
                           place.y + c.dy + r * std::sin(angle), 0));
    }
    return out;
}

std::vector<AuthDemoRecord> AuthDemoAnswer(const MsgTestPeer::Message &m) {
    uint32_t w[6] = {};
    switch (m.id) {
    case CHAR_MSG_MOVE_DIRECTION: {
        // Where the player stands, his velocity and the kind of move.
        if (!AuthDemoWords(m, 6, w))
            return {};
        const float x = AuthDemoFloat(w[0]), y = AuthDemoFloat(w[1]), vx = AuthDemoFloat(w[3]), vy = AuthDemoFloat(w[4]);
        if (!Finite(x, y) || !Finite(vx, vy)) {
            LogMsgA(2, "Demo game: move in a direction dropped: not a point");
            return {};
        }
        return {Move(AUTH_DEMO_AGENT, x + vx * DIRECTION_LEAD_SECONDS, y + vy * DIRECTION_LEAD_SECONDS, w[2])};
    }
    case CHAR_MSG_WALK_TO_POINT: {
        if (!AuthDemoWords(m, 3, w))
            return {};
        if (!Finite(AuthDemoFloat(w[0]), AuthDemoFloat(w[1]))) {
            LogMsgA(2, "Demo game: walk dropped: not a point");
            return {};
        }
        return {Move(AUTH_DEMO_AGENT, AuthDemoFloat(w[0]), AuthDemoFloat(w[1]), w[2])};
    }
    case CHAR_MSG_POSITION:
        // The player stopped where he stands.
        if (!AuthDemoWords(m, 3, w))
            return {};
        return {AgentTestMessage(AGENT_MSG_STOP, {AUTH_DEMO_AGENT})};
    case CHAR_MSG_SKILL_USE_ATTACK: {
        // Skill, copy, target, announce.
        if (!AuthDemoWords(m, 4, w))
            return {};
        const uint32_t skill = w[0], copy = w[1];
        const uint32_t target = w[2] ? w[2] : AUTH_DEMO_AGENT;
        return {CharTestRecv(MSG_AGENT_VALUE, {VALUE_SKILL_ACTIVATE, AUTH_DEMO_AGENT, target, skill}),
                CharTestRecv(MSG_AGENT_VALUE, {VALUE_EFFECT, target, AUTH_DEMO_AGENT, AUTH_DEMO_SKILL_EFFECT}),
                CharTestRecv(MSG_SKILL_DONE, {AUTH_DEMO_AGENT, skill, copy})};
    }
    case CHAR_MSG_SET_DISPLAY_FLAGS: {
        // Value and mask: the player's choice takes effect at once.
        if (!AuthDemoWords(m, 2, w))
            return {};
        const uint32_t mask = w[1] & DISPLAY_FLAGS_ALL;
        if (!mask)
            return {};
        return {CharTestRecv(MSG_DISPLAY_FLAGS, {w[0] & mask, mask})};
    }
    default:
        return {};
    }
}

namespace {

const AuthDemoHenchman s_henchmen[AUTH_DEMO_HENCHMEN] = {
    {u"Aldous Wren", 1, 10},
    {u"Sabine Lark", 5, 10},
};

// The henchman's index of an agent; false for any other agent.
bool HenchmanIndex(uint32_t agent, uint32_t *index) {
    if (agent < AUTH_DEMO_HENCHMAN_FIRST || agent - AUTH_DEMO_HENCHMAN_FIRST >= AUTH_DEMO_HENCHMEN)
        return false;
    *index = agent - AUTH_DEMO_HENCHMAN_FIRST;
    return true;
}

}  // namespace

const AuthDemoHenchman &AuthDemoHenchmanOf(uint32_t index) {
    return s_henchmen[index % AUTH_DEMO_HENCHMEN];
}

std::vector<AuthDemoRecord> AuthDemoPartyAnswer(AuthDemoParty *party, const MsgTestPeer::Message &m) {
    uint32_t w[1] = {};
    uint32_t index = 0;
    switch (m.id) {
    case AUTH_DEMO_MSG_HENCHMAN_HIRE:
        if (!AuthDemoWords(m, 1, w))
            return {};
        if (PlaceOf(party->mission).map != MISSION_MAP_OUTPOST) {
            LogMsgA(2, "Demo game: henchman %u not hired: henchmen are hired in the outpost", w[0]);
            return {};
        }
        if (!HenchmanIndex(w[0], &index)) {
            LogMsgA(2, "Demo game: agent %u not hired: no henchman", w[0]);
            return {};
        }
        if (party->henchmen.count(w[0])) {
            LogMsgA(2, "Demo game: henchman %u not hired: already in the party", w[0]);
            return {};
        }
        // The player, the henchmen hired and the hero.
        if (1 + party->henchmen.size() + (party->hero ? 1 : 0) >= AUTH_DEMO_PARTY_MAX) {
            LogMsgA(2, "Demo game: henchman %u not hired: the party is full", w[0]);
            return {};
        }
        party->henchmen.insert(w[0]);
        return {CharTestEncodeRecv(g_partyRecvDefs, MSG_PARTY_HENCHMAN_ADD,
                                   {OWN_PARTY, w[0], AuthDemoHenchmanOf(index).name, 0u, 0u})};
    case AUTH_DEMO_MSG_HERO_ADD: {
        if (!AuthDemoWords(m, 1, w))
            return {};
        const Place place = PlaceOf(party->mission);
        if (w[0] != AUTH_DEMO_HERO || place.map != MISSION_MAP_OUTPOST || party->hero ||
            1 + party->henchmen.size() >= AUTH_DEMO_PARTY_MAX) {
            LogMsgA(2, "Demo game: hero %u not added: %s", w[0],
                    w[0] != AUTH_DEMO_HERO                ? "no hero of the account"
                    : place.map != MISSION_MAP_OUTPOST ? "heroes join in the outpost"
                    : party->hero                         ? "already in the party"
                                                          : "the party is full");
            return {};
        }
        party->hero = true;
        // His agent beside the player, with the account's looks.
        const AuthDemoCharacter &look = AUTH_DEMO_CHARACTERS[AUTH_DEMO_CHARACTER_COUNT - 1];
        AgentTestEnter hero;
        hero.agent = AUTH_DEMO_HERO_AGENT;
        hero.teamToken = AUTH_DEMO_TEAM;
        hero.x = place.x + AUTH_DEMO_MERCHANT_DX;
        hero.y = place.y;
        std::vector<AuthDemoRecord> out;
        AuthDemoFigureEnter(out, AUTH_DEMO_HERO_PLAYER, AuthDemoAppearance(look), 0, AUTH_DEMO_HERO_NAME, hero);
        out.push_back(CharTestRecv(MSG_PROFESSIONS, {AUTH_DEMO_HERO_AGENT, AUTH_DEMO_HERO_PROFESSION, 0u, 0u}));
        out.push_back(
            CharTestRecv(MSG_AGENT_VALUE, {VALUE_LEVEL, AUTH_DEMO_HERO_AGENT, AUTH_DEMO_HERO_AGENT, AUTH_DEMO_HERO_LEVEL}));
        out.push_back(CharTestRecv(MSG_HERO_ACTIVATE, {AUTH_DEMO_HERO, AUTH_DEMO_HERO_AGENT, 0u, 0u}));
        out.push_back(CharTestEncodeRecv(g_partyRecvDefs, MSG_PARTY_HERO_ADD,
                                         {OWN_PARTY, AUTH_DEMO_PLAYER, AUTH_DEMO_HERO_AGENT, 1u, 0u}));
        return out;
    }
    case AUTH_DEMO_MSG_HERO_KICK:
        if (!AuthDemoWords(m, 1, w))
            return {};
        if (w[0] != AUTH_DEMO_HERO || !party->hero) {
            LogMsgA(2, "Demo game: hero %u not kicked: not in the party", w[0]);
            return {};
        }
        party->hero = false;
        return {CharTestEncodeRecv(g_partyRecvDefs, MSG_PARTY_HERO_REMOVE,
                                   {OWN_PARTY, AUTH_DEMO_PLAYER, AUTH_DEMO_HERO_AGENT}),
                CharTestRecv(MSG_HERO_DEACTIVATE, {AUTH_DEMO_HERO_AGENT}),
                AgentTestMessage(AGENT_MSG_LEAVE, {AUTH_DEMO_HERO_AGENT})};
    case AUTH_DEMO_MSG_HENCHMAN_DISMISS:
        if (!AuthDemoWords(m, 1, w))
            return {};
        if (!party->henchmen.erase(w[0])) {
            LogMsgA(2, "Demo game: agent %u not dismissed: no henchman of the party", w[0]);
            return {};
        }
        return {CharTestEncodeRecv(g_partyRecvDefs, MSG_PARTY_HENCHMAN_REMOVE, {OWN_PARTY, w[0]})};
    default:
        return {};
    }
}

void AuthDemoPlay::Begin(MsgTestPeer &peer, const std::u16string &name, uint32_t mission, uint32_t nowMs) {
    m_name = name;
    m_mission = PlaceOf(mission).mission;
    m_destination = 0;
    m_playing = true;
    m_placed = false;
    m_stepAt = m_walkAt = nowMs;
    m_leg = 0;
    m_attribs = {};
    m_party = {};
    m_party.mission = m_mission;
    m_trade = {};
    m_fight = AuthDemoFightBegin(m_mission);
    m_missionState = {};
    const bool observing = m_arena.Begin();
    if (!observing)
        m_standing = m_mission;
    peer.Send(CharTestEncodeRecv(g_missionRecvDefs, MSG_CHARACTER_NAME, {name.c_str()}));
    for (const AuthDemoRecord &r : AuthDemoArrival(m_mission, observing))
        peer.Send(r);
}

uint32_t AuthDemoPlay::Listed() const {
    const uint32_t map = m_destination && !m_arena.observeNext ? m_destination : m_standing;
    return map == DEMO_WORLD_MISSION ? DEMO_WORLD_SECOND_MAP : map;
}

void AuthDemoPlay::End() {
    m_placed = false;
    m_arena.observing = false;
}

bool AuthDemoPlay::OnMessage(MsgTestPeer &peer, const MsgTestPeer::Message &m, uint32_t nowMs) {
    if (!m_playing)
        return false;
    switch (m.id) {
    case AUTH_DEMO_MSG_DOWNLOADED:
        peer.Send(AuthDemoMapLoad(m_mission));
        return true;
    case AUTH_DEMO_MSG_MAP_LOADED:
        if (m_placed)
            return true;
        if (m_arena.observing) {
            for (const AuthDemoRecord &r : AuthDemoArenaWatch(&m_arena, nowMs))
                peer.Send(r);
            m_placed = true;
            m_stepAt = m_walkAt = nowMs;
            return true;
        }
        for (const AuthDemoRecord &r : AuthDemoPlacement(m_name, m_mission))
            peer.Send(r);
        for (const AuthDemoRecord &r : AuthDemoFightHealth(m_mission))
            peer.Send(r);
        for (const AuthDemoRecord &r : AuthDemoArmOthers(m_name))
            peer.Send(r);
        for (const AuthDemoRecord &r : AuthDemoShopOpen(&m_shop))
            peer.Send(r);
        for (const AuthDemoRecord &r : AuthDemoEquip(&m_shop, PrimaryOf(m_name)))
            peer.Send(r);
        for (const AuthDemoRecord &r : AuthDemoCraftOpen(&m_craft))
            peer.Send(r);
        for (const AuthDemoRecord &r : AuthDemoMissionArrive(m_mission))
            peer.Send(r);
        for (const AuthDemoRecord &r : AuthDemoArenaUnlockData())
            peer.Send(r);
        m_placed = true;
        m_stepAt = m_walkAt = nowMs;
        return true;
    case AUTH_DEMO_MSG_MAP_FAILED:
        LogMsgA(2, "Demo game: the client could not load map file %#x", DEMO_WORLD_MAP_FILE);
        return true;
    default:
        break;
    }
    if (!m_placed)
        return false;
    // An observer only watches.
    if (m_arena.observing)
        return false;
    AuthDemoFightSee(&m_fight, m);
    std::vector<AuthDemoRecord> answers = AuthDemoFightAnswer(&m_fight, m);
    if (answers.empty())
        answers = AuthDemoAnswer(m);
    if (answers.empty())
        answers = AuthDemoMissionAnswer(&m_missionState, &m_shop, m_mission, m_game, &m_destination, m);
    if (answers.empty())
        answers = AuthDemoCraftAnswer(&m_craft, &m_shop, m);
    if (answers.empty())
        answers = AuthDemoShopAnswer(&m_shop, m);
    if (answers.empty())
        answers = AuthDemoAttribAnswer(&m_attribs, m);
    if (answers.empty())
        answers = AuthDemoPartyAnswer(&m_party, m);
    if (answers.empty())
        answers = AuthDemoTradeAnswer(&m_shop, &m_trade, m_mission, m);
    if (answers.empty())
        answers = AuthDemoArenaAnswer(&m_arena, &m_shop, m_mission, AuthDemoArenaIsPvp(m_name), m_game, &m_destination,
                                      m);
    if (answers.empty())
        answers = AuthDemoTravelAnswer(m, m_game, &m_destination);
    for (const AuthDemoRecord &r : answers)
        peer.Send(r);
    return !answers.empty();
}

void AuthDemoPlay::Tick(MsgTestPeer &peer, uint32_t nowMs) {
    if (!m_placed)
        return;
    while (nowMs - m_stepAt >= AUTH_DEMO_STEP_MS) {
        peer.Send(AgentTestMessage(AGENT_MSG_TIME_STEP, {AUTH_DEMO_STEP_MS}));
        m_stepAt += AUTH_DEMO_STEP_MS;
    }
    // The match's fighters hold their ground; its scores grow.
    if (m_arena.observing) {
        for (const AuthDemoRecord &r : AuthDemoArenaTick(&m_arena, nowMs))
            peer.Send(r);
        return;
    }
    if (nowMs - m_walkAt >= AUTH_DEMO_WALK_MS || m_leg == 0) {
        for (const AuthDemoRecord &r : AuthDemoWalk(m_leg, m_mission))
            peer.Send(r);
        std::vector<AuthDemoRecord> wander = AuthDemoWander(m_leg, m_mission);
        AuthDemoFightHold(m_fight, &wander);
        for (const AuthDemoRecord &r : wander)
            peer.Send(r);
        ++m_leg;
        m_walkAt = nowMs;
    }
}
