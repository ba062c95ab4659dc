// Fuzz target over the demo game server's reading of the player's messages:
// any record, of any size, under any of the ids the play, the merchant's
// shop, the equipment requests, the travels, the second player's trade,
// the fight, the mission's entry and completion, the crafts and the arena answers, and of the store
// requests the demo's login server answers.
// Nothing may end the process.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "char/cli/charclichar.h"
#include "char/cli/charcliskill.h"
#include "fuzz/fuzzseed.h"
#include "ksauthdemo/authdemocraft.h"
#include "ksauthdemo/authdemoarena.h"
#include "ksauthdemo/authdemofight.h"
#include "ksauthdemo/authdemomission.h"
#include "ksauthdemo/authdemoplay.h"
#include "ksauthdemo/authdemostore.h"
#include "ksauthdemo/authdemotrade.h"
#include "ksworld/demoworld.h"

namespace {

const uint32_t s_ids[] = {CHAR_MSG_MOVE_DIRECTION, CHAR_MSG_WALK_TO_POINT, CHAR_MSG_POSITION,
                          CHAR_MSG_SKILL_USE_ATTACK, AUTH_DEMO_MSG_TALK, AUTH_DEMO_MSG_VENDOR,
                          AUTH_DEMO_MSG_VENDOR_COUNTED, AUTH_DEMO_MSG_TRAVEL_TO_MAP,
                          AUTH_DEMO_MSG_TRAVEL_BY_KEY, AUTH_DEMO_MSG_TRAVEL_OWN_PLACE,
                          AUTH_DEMO_MSG_ATTRIB_RAISE, AUTH_DEMO_MSG_ATTRIB_LOWER, AUTH_DEMO_MSG_DIALOG_ANSWER,
                          AUTH_DEMO_MSG_QUOTE, AUTH_DEMO_MSG_ITEM_MOVE, AUTH_DEMO_MSG_GUILD_REGISTER,
                          AUTH_DEMO_MSG_GUILD_TABARD, AUTH_DEMO_MSG_ITEM_EQUIP, AUTH_DEMO_MSG_ITEM_UNEQUIP,
                          AUTH_DEMO_MSG_HERO_ITEM_EQUIP, AUTH_DEMO_MSG_HERO_ITEM_UNEQUIP, AUTH_DEMO_MSG_HENCHMAN_HIRE,
                          AUTH_DEMO_MSG_HENCHMAN_DISMISS, AUTH_DEMO_MSG_HERO_ADD, AUTH_DEMO_MSG_HERO_KICK,
                          AUTH_DEMO_MSG_TRADE_REQUEST, AUTH_DEMO_MSG_TRADE_ANSWER, AUTH_DEMO_MSG_TRADE_CANCEL,
                          AUTH_DEMO_MSG_TRADE_ADD, AUTH_DEMO_MSG_TRADE_GOLD, AUTH_DEMO_MSG_TRADE_UNACCEPT,
                          AUTH_DEMO_MSG_TRADE_REMOVE, AUTH_DEMO_MSG_TRADE_WITHDRAW, AUTH_DEMO_MSG_TRADE_ACCEPT,
                          AUTH_DEMO_MSG_STORE_OPEN, AUTH_DEMO_MSG_STORE_CATALOGUE, AUTH_DEMO_MSG_STORE_QUOTE,
                          AUTH_DEMO_MSG_STORE_PURCHASE, AUTH_DEMO_MSG_STORE_CLOSE, AUTH_DEMO_MSG_MISSION_ENTER,
                          AUTH_DEMO_MSG_MISSION_ENTER_CHOSEN, AUTH_DEMO_MSG_REDIRECT_ACCEPT, AUTH_DEMO_MSG_ATTACK,
                          AUTH_DEMO_MSG_SALVAGE_USE, AUTH_DEMO_MSG_SALVAGE_CANCEL, AUTH_DEMO_MSG_SALVAGE_PLAIN,
                          AUTH_DEMO_MSG_SALVAGE_CHOICE, AUTH_DEMO_MSG_ITEM_USE,
                          AUTH_DEMO_MSG_OBSERVE_LIST, AUTH_DEMO_MSG_OBSERVE, AUTH_DEMO_MSG_PVP_TABLE,
                          AUTH_DEMO_MSG_PVP_CREATE};

FuzzInput Record(uint32_t index, std::initializer_list<uint32_t> words) {
    FuzzInput in{uint8_t(index)};
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            in.push_back(uint8_t(w >> (8 * i)));
    return in;
}

uint32_t Bits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Record(0, {Bits(10), Bits(20), 0, Bits(100), Bits(0), 1}));
    seeds->push_back(Record(1, {Bits(-300), Bits(50), 0}));
    seeds->push_back(Record(2, {Bits(0), Bits(0), 0}));
    seeds->push_back(Record(3, {AUTH_DEMO_SKILL_ATTACK, 0, 2, 0}));
    seeds->push_back(Record(4, {AUTH_DEMO_MERCHANT, 0}));
    // A purchase of one of the merchant's goods at its price, counted form.
    std::vector<uint32_t> buy(47, 0);
    buy[0] = AUTH_DEMO_SERVICE_BUY;
    buy[1] = 2 * AuthDemoStock(0).value;
    buy[25] = 1;  // asked: one item
    buy[26] = AuthDemoStock(0).item;
    buy[42] = 1;  // and its quantity
    buy[43] = 1;
    FuzzInput in{6};
    for (uint32_t w : buy)
        for (int i = 0; i < 4; ++i)
            in.push_back(uint8_t(w >> (8 * i)));
    seeds->push_back(in);
    // A travel to the demo's second place: map, territory, district,
    // language, flag.
    seeds->push_back(Record(7, {DEMO_WORLD_SECOND_MAP, 0xFD, 0, 0xFF, 1}));
    // Agent, sequence, attribute.
    seeds->push_back(Record(10, {AUTH_DEMO_AGENT, 0, 5}));
    seeds->push_back(Record(11, {AUTH_DEMO_AGENT, 1, 5}));
    // Learn the trainer's first skill.
    seeds->push_back(Record(12, {AUTH_DEMO_LEARN_ANSWER | AUTH_DEMO_TRAINER_SKILLS[0]}));
    // The trader's sell page: a price look-up of the planks and the pelts,
    // the quote for the planks (service, lookup flag, gold, count, 16 ids,
    // gold, count, 16 ids) and the sale of a batch at it (short form).
    for (const uint32_t lookup : {1u, 0u}) {
        std::vector<uint32_t> quote(38, 0);
        quote[0] = AUTH_DEMO_SERVICE_TRADE_SELL;
        quote[1] = lookup;
        quote[3] = lookup ? 2 : 1;
        quote[4] = AUTH_DEMO_CARRIED_PLANKS;
        quote[5] = AUTH_DEMO_CARRIED_FIRST;
        FuzzInput q{13};
        for (uint32_t w : quote)
            for (int i = 0; i < 4; ++i)
                q.push_back(uint8_t(w >> (8 * i)));
        seeds->push_back(q);
    }
    std::vector<uint32_t> sell(37, 0);
    sell[0] = AUTH_DEMO_SERVICE_TRADE_SELL;
    sell[2] = 1;
    sell[3] = AUTH_DEMO_CARRIED_PLANKS;
    sell[19] = AUTH_DEMO_PLANK_QUOTE;
    FuzzInput s{5};
    for (uint32_t w : sell)
        for (int i = 0; i < 4; ++i)
            s.push_back(uint8_t(w >> (8 * i)));
    seeds->push_back(s);
    // A guild's registration (cost, the name's and the tag's slots of 32 and
    // 6 characters) and its tabard (cost, the cape's seven words).
    FuzzInput reg = Record(15, {AUTH_DEMO_GUILD_COST});
    for (const auto &[text, slot] : {std::pair<std::u16string, size_t>{u"Stone Keepers", 32}, {u"SK", 6}})
        for (size_t i = 0; i < slot; ++i) {
            const char16_t c = i < text.size() ? text[i] : 0;
            reg.push_back(uint8_t(c));
            reg.push_back(uint8_t(c >> 8));
        }
    seeds->push_back(reg);
    seeds->push_back(Record(16, {AUTH_DEMO_TABARD_COST, 1, 2, 3, 4, 5, 600, 7}));
    // The weapon taken off into the pack's first free slot, and worn again.
    seeds->push_back(Record(18, {AUTH_DEMO_WEAPON_SLOT, AUTH_DEMO_PACK, 255}));
    seeds->push_back(Record(17, {AUTH_DEMO_WEAPON}));
    seeds->push_back(Record(19, {AUTH_DEMO_AGENT, AUTH_DEMO_WEAPON}));
    seeds->push_back(Record(20, {AUTH_DEMO_AGENT, AUTH_DEMO_WEAPON_SLOT, AUTH_DEMO_STORAGE, 0}));
    // Hire and dismiss the outpost's first henchman.
    seeds->push_back(Record(21, {AUTH_DEMO_HENCHMAN_FIRST}));
    seeds->push_back(Record(22, {AUTH_DEMO_HENCHMAN_FIRST}));
    // Add and kick the account's hero.
    seeds->push_back(Record(23, {AUTH_DEMO_HERO}));
    seeds->push_back(Record(24, {AUTH_DEMO_HERO}));
    // The trade with the second player: the request, an item of the pack
    // into the offer, gold, the acceptance; its removal, the withdrawal and
    // the cancel.
    seeds->push_back(Record(25, {AUTH_DEMO_PARTNER_AGENT}));
    seeds->push_back(Record(28, {AuthDemoCarried(1).item, 1}));
    seeds->push_back(Record(29, {25}));
    seeds->push_back(Record(33, {}));
    seeds->push_back(Record(31, {AuthDemoCarried(1).item, 1}));
    seeds->push_back(Record(32, {}));
    seeds->push_back(Record(27, {}));
    // The store: the opening and the catalogue (a transaction), a quote of
    // one product and its purchase with the card offered (five values, the
    // card's block, its texts: the last four and the holder first, then the
    // two lists of room 128).
    seeds->push_back(Record(34, {3, 7}));
    seeds->push_back(Record(35, {4}));
    std::vector<uint32_t> lists = {1, AuthDemoProductOf(0).code};
    lists.resize(1 + 128, 0);
    lists.push_back(1);
    lists.push_back(2);
    lists.resize(2 * (1 + 128), 0);
    FuzzInput quote = Record(36, {5});
    FuzzInput purchase = Record(37, {6, 0, AUTH_DEMO_STORE_CARD, 0, 0, 0});
    purchase.resize(purchase.size() + 256, 0);
    const std::pair<std::u16string, size_t> texts[] = {{u"1234", 32}, {u"Ann Holder", 64}, {u"", 64}, {u"", 28},
                                                       {u"", 4},      {u"", 4},           {u"", 12}, {u"01/29", 8},
                                                       {u"", 32},     {u"", 28},          {u"", 64}, {u"", 64},
                                                       {u"", 10}};
    for (const auto &[text, slot] : texts)
        for (size_t i = 0; i < slot; ++i) {
            const char16_t c = i < text.size() ? text[i] : 0;
            purchase.push_back(uint8_t(c));
            purchase.push_back(uint8_t(c >> 8));
        }
    for (FuzzInput *in : {&quote, &purchase})
        for (uint32_t w : lists)
            for (int i = 0; i < 4; ++i)
                in->push_back(uint8_t(w >> (8 * i)));
    seeds->push_back(quote);
    seeds->push_back(purchase);
    seeds->push_back(Record(38, {8}));
    // The fight: the attack skill at the wolf, the plain attack at the
    // spider.
    seeds->push_back(Record(3, {AUTH_DEMO_SKILL_ATTACK, 0, AUTH_DEMO_CREATURE_FIRST, 0}));
    seeds->push_back(Record(39, {AUTH_DEMO_CREATURE_FIRST + 1, 0}));
    // The outpost's mission chosen, and the talk to the mission's scout.
    seeds->push_back(Record(40, {DEMO_WORLD_MISSION, 0, 0}));
    seeds->push_back(Record(4, {AUTH_DEMO_MISSION_SCOUT, 0}));
    // The match watched; a PvP piece with an unlocked upgrade for the pack.
    seeds->push_back(Record(44, {AUTH_DEMO_ARENA_GAME}));
    seeds->push_back(Record(46, {AUTH_DEMO_INVENTORY, 134, 1, AuthDemoArenaUnlocks()[0], 0, 0, 9, 255}));
}

// The first byte picks the id; the rest are the record's fields.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!size)
        return 0;
    MsgTestPeer::Message m;
    m.id = s_ids[data[0] % (sizeof(s_ids) / sizeof(s_ids[0]))];
    m.connection = 1;
    m.record.resize(4);
    memcpy(m.record.data(), &m.id, 4);
    m.record.insert(m.record.end(), data + 1, data + size);
    AuthDemoAnswer(m);
    // The shop as a fresh player finds it, changed by the message.
    AuthDemoShop shop;
    AuthDemoShopOpen(&shop);
    AuthDemoEquip(&shop, 1);
    AuthDemoShopAnswer(&shop, m);
    // Twice: the second meets the shop the first changed (a weapon taken
    // off is worn again).
    AuthDemoShopAnswer(&shop, m);
    uint32_t destination = 0;
    AuthDemoTravelAnswer(m, ExeAddr{}, &destination);
    AuthDemoAttribs attribs;
    AuthDemoAttribAnswer(&attribs, m);
    // The outpost's party, with one henchman hired, and with the hero too.
    AuthDemoParty party;
    party.mission = DEMO_WORLD_SECOND_MAP;
    party.henchmen.insert(AUTH_DEMO_HENCHMAN_FIRST + 1);
    AuthDemoPartyAnswer(&party, m);
    party.hero = true;
    AuthDemoPartyAnswer(&party, m);
    // The trade, closed and open with the axe and gold offered, so that
    // each request meets each state of it; twice, as above.
    AuthDemoTrade trade;
    AuthDemoTradeAnswer(&shop, &trade, DEMO_WORLD_SECOND_MAP, m);
    AuthDemoShop trading;
    AuthDemoShopOpen(&trading);
    AuthDemoTrade open;
    const std::vector<std::vector<uint32_t>> steps = {{AUTH_DEMO_MSG_TRADE_REQUEST, AUTH_DEMO_PARTNER_AGENT},
                                                      {AUTH_DEMO_MSG_TRADE_ADD, AuthDemoCarried(1).item, 1},
                                                      {AUTH_DEMO_MSG_TRADE_GOLD, 25}};
    for (const std::vector<uint32_t> &step : steps) {
        MsgTestPeer::Message s{step[0], std::vector<uint8_t>(4 * step.size()), 1};
        memcpy(s.record.data(), step.data(), s.record.size());
        AuthDemoTradeAnswer(&trading, &open, DEMO_WORLD_SECOND_MAP, s);
    }
    AuthDemoTradeAnswer(&trading, &open, DEMO_WORLD_SECOND_MAP, m);
    AuthDemoTradeAnswer(&trading, &open, DEMO_WORLD_SECOND_MAP, m);
    AuthDemoStoreAnswer(m);
    // The fight: three times, so that a blow meets a creature struck, then
    // one dead; the wandering held after it.
    AuthDemoFight fight = AuthDemoFightBegin(DEMO_WORLD_MAP);
    AuthDemoFightSee(&fight, m);
    for (int blow = 0; blow < 3; ++blow)
        AuthDemoFightAnswer(&fight, m);
    std::vector<AuthDemoRecord> wander = AuthDemoWander(0, DEMO_WORLD_MAP);
    AuthDemoFightHold(fight, &wander);
    // The mission in the outpost (entries) and in the mission itself
    // (the scout), twice: the second meets it completed.
    for (const uint32_t place : {uint32_t(DEMO_WORLD_SECOND_MAP), DEMO_WORLD_MISSION}) {
        AuthDemoMission mission;
        AuthDemoMissionAnswer(&mission, &shop, place, ExeAddr{}, &destination, m);
        AuthDemoMissionAnswer(&mission, &shop, place, ExeAddr{}, &destination, m);
    }
    // The crafts, fresh and with the kit used on the shield, twice: the
    // second meets what the first changed.
    AuthDemoCraft craft;
    AuthDemoCraftOpen(&craft);
    AuthDemoCraftAnswer(&craft, &shop, m);
    craft.salvaging = AUTH_DEMO_SALVAGED;
    AuthDemoCraftAnswer(&craft, &shop, m);
    AuthDemoCraftAnswer(&craft, &shop, m);
    // The arena, for a PvP character and another.
    for (const bool pvp : {false, true}) {
        AuthDemoArena arena;
        AuthDemoArenaAnswer(&arena, &shop, DEMO_WORLD_SECOND_MAP, pvp, ExeAddr{}, &destination, m);
    }
    return 0;
}
