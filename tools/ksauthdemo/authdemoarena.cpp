#include "ksauthdemo/authdemoarena.h"

#include <algorithm>
#include <cstring>

#include "account/cli/acctclimsg.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclimorale.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constitem.h"
#include "const/constitempvp.h"
#include "engine/agent/agmsg.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclimsg.h"
#include "ksauthdemo/authdemo.h"
#include "ksworld/demoworld.h"
#include "mission/cli/msclimsg.h"
#include "party/cli/pyclimsg.h"

namespace {

// Mission messages: an observable game, the list's publication.
constexpr uint32_t MSG_OBSERVE_GAME = 419;
constexpr uint32_t MSG_OBSERVE_PUBLISH = 420;
// Character messages: score words collected, the history of those words
// (slices, series mask), one slice more.
constexpr uint32_t MSG_SCORE_WORDS = 192;
constexpr uint32_t MSG_SCORE_HISTORY = 194;
constexpr uint32_t MSG_SCORE_SLICE = 195;
// At most this many words a collection message carries.
constexpr uint32_t SCORE_WORDS_A_MESSAGE = 60;
// Account messages: an unlock's value list staged, the staged lists
// committed.
constexpr uint32_t MSG_UNLOCK_STAGE = 27;
constexpr uint32_t MSG_UNLOCK_COMMIT = 28;
// Item messages: the PvP equipment table, an item into a bag slot.
constexpr uint32_t MSG_PVP_TABLE = 352;
constexpr uint32_t MSG_ITEM_PLACE = 321;
// The equip slot a creation names when the piece goes to the pack, and the
// pages' slots, one table entry each.
constexpr uint32_t PVP_NO_SLOT = 9;
constexpr uint32_t PVP_TABLE_SLOTS[] = {0, 1, 4, 2, 6, 3, 5};
// The kind masks of the three upgrade lists.
constexpr uint32_t UPGRADE_KINDS[] = {0x10000, 0x100000, 0x4000000};
constexpr uint32_t PVP_ITEM_VALUE = 0;

AuthDemoRecord Table() {
    return CharTestEncodeRecv(
        g_itemRecvDefs, MSG_PVP_TABLE,
        {AUTH_DEMO_INVENTORY, uint32_t(std::size(PVP_TABLE_SLOTS)), PVP_TABLE_SLOTS[0], 0u, 0u, 0u, 0u, 0u, 0u,
         PVP_TABLE_SLOTS[1], 0u, 0u, 0u, 0u, 0u, 0u, PVP_TABLE_SLOTS[2], 0u, 0u, 0u, 0u, 0u, 0u, PVP_TABLE_SLOTS[3],
         0u, 0u, 0u, 0u, 0u, 0u, PVP_TABLE_SLOTS[4], 0u, 0u, 0u, 0u, 0u, 0u, PVP_TABLE_SLOTS[5], 0u, 0u, 0u, 0u, 0u,
         0u, PVP_TABLE_SLOTS[6], 0u, 0u, 0u, 0u, 0u, 0u});
}

// The score words of one slice of every series, in series order.
std::vector<uint32_t> Slice(uint32_t slice) {
    std::vector<uint32_t> words;
    for (uint32_t team = 0; team < 2; ++team)
        for (uint32_t column = 0; column < CHAR_SCORE_COLUMNS; ++column)
            words.push_back(AuthDemoArenaScore(team, slice, column));
    return words;
}

// Words in collection messages.
void Collect(const std::vector<uint32_t> &words, std::vector<AuthDemoRecord> *out) {
    for (size_t at = 0; at < words.size(); at += SCORE_WORDS_A_MESSAGE) {
        const size_t end = std::min(words.size(), at + SCORE_WORDS_A_MESSAGE);
        out->push_back(CharTestRecv(MSG_SCORE_WORDS, {std::vector<uint32_t>(words.begin() + long(at),
                                                                            words.begin() + long(end))}));
    }
}

bool Unlocked(uint32_t unlock) {
    const std::vector<uint32_t> unlocks = AuthDemoArenaUnlocks();
    return std::find(unlocks.begin(), unlocks.end(), unlock) != unlocks.end();
}

// A creation the demo makes: a piece of the table for the pack, with
// upgrades the account unlocked; false (logged) otherwise.
bool Makes(bool pvp, uint32_t mission, uint32_t item, uint32_t count, const uint32_t *unlocks, uint32_t slot) {
    const char *why = !pvp                                  ? "the character is not a PvP one"
                      : mission != DEMO_WORLD_SECOND_MAP    ? "PvP pieces are made in the outpost"
                      : slot != PVP_NO_SLOT                 ? "the demo makes pieces for the pack only"
                      : !item || item >= ITEM_PVP_ITEM_COUNT ? "no such piece"
                      : !ConstItemPvpGet(item).fileId       ? "no such piece"
                      : count > 4                           ? "too many upgrades"
                                                            : nullptr;
    for (uint32_t i = 0; !why && i < count; ++i)
        if (!Unlocked(unlocks[i]))
            why = "an upgrade the account has not unlocked";
    if (why)
        LogMsgA(2, "Demo game: PvP piece %u not made: %s", item, why);
    return !why;
}

}  // namespace

uint32_t AuthDemoArenaScore(uint32_t team, uint32_t slice, uint32_t column) {
    // Kills and score climb, the second team's more slowly; deaths mirror
    // the other team's kills; all within the scale.
    const uint32_t kills = std::min(255u, slice * (team ? 3u : 5u));
    const uint32_t otherKills = std::min(255u, slice * (team ? 5u : 3u));
    switch (column) {
    case 0: return kills;
    case 1: return otherKills;
    default: return std::min(255u, 20 + slice * (team ? 4u : 6u));
    }
}

bool AuthDemoArenaIsPvp(const std::u16string &name) {
    for (uint32_t i = 0; i < AUTH_DEMO_CHARACTER_COUNT; ++i)
        if (name == AUTH_DEMO_CHARACTERS[i].name)
            return AUTH_DEMO_CHARACTERS[i].isPvp != 0;
    return false;
}

bool AuthDemoArena::Begin() {
    observing = observeNext;
    observeNext = false;
    slices = 0;
    return observing;
}

std::vector<uint32_t> AuthDemoArenaUnlocks() {
    std::vector<uint32_t> out;
    for (const uint32_t kind : UPGRADE_KINDS) {
        uint32_t found = 0;
        for (uint32_t i = 1; i < ITEM_PVP_UNLOCK_COUNT && found < AUTH_DEMO_ARENA_UNLOCKS_A_KIND; ++i)
            if (ConstItemPvpGetUnlock(i).fileId && (ConstItemPvpGetUnlock(i).itemFlags & kind)) {
                out.push_back(i);
                ++found;
            }
    }
    return out;
}

std::vector<AuthDemoRecord> AuthDemoArenaUnlockData() {
    std::vector<AuthDemoRecord> out;
    // The stage in slot layout: the unlock, its value count (none: the
    // built-in list stands) and the room of the values, two words each.
    for (const uint32_t unlock : AuthDemoArenaUnlocks()) {
        std::vector<uint32_t> words = {MSG_UNLOCK_STAGE, unlock, 0u};
        words.resize(words.size() + 2 * ACCOUNT_MSG_UNLOCK_VALUES, 0);
        AuthDemoRecord record(words.size() * 4);
        memcpy(record.data(), words.data(), record.size());
        out.push_back(std::move(record));
    }
    out.push_back(CharTestEncodeRecv(g_accountRecvDefs, MSG_UNLOCK_COMMIT, {}));
    return out;
}

std::vector<AuthDemoRecord> AuthDemoArenaWatch(AuthDemoArena *arena, uint32_t nowMs) {
    std::vector<AuthDemoRecord> out;
    // Two fighters a team, facing each other across the start point.
    for (uint32_t i = 0; i < AUTH_DEMO_ARENA_FIGHTERS; ++i) {
        const uint32_t team = i % 2;
        const AuthDemoCharacter &look = AUTH_DEMO_CHARACTERS[i % AUTH_DEMO_CHARACTER_COUNT];
        AgentTestEnter fighter;
        fighter.agent = AUTH_DEMO_ARENA_AGENT_FIRST + i;
        fighter.teamToken = AUTH_DEMO_ARENA_TEAM_TOKENS[team];
        fighter.x = DEMO_WORLD_START_X + (team ? 120.0f : -120.0f);
        fighter.y = DEMO_WORLD_START_Y + float(i / 2) * 80.0f;
        fighter.facingX = team ? -1.0f : 1.0f;
        fighter.facingY = 0;
        AuthDemoFigureEnter(out, AUTH_DEMO_ARENA_PLAYER_FIRST + i, AuthDemoAppearance(look), look.profSecondary,
                            look.name, fighter);
    }
    // The view follows the first fighter: the server's flags name him
    // without making him the client's own, and the game screen comes up.
    out.push_back(AgentTestMessage(AGENT_MSG_SERVER_FLAGS, {AUTH_DEMO_ARENA_AGENT_FIRST, 2}));
    std::vector<uint32_t> words;
    for (uint32_t team = 0; team < 2; ++team)
        for (uint32_t slice = 0; slice < AUTH_DEMO_ARENA_SLICES; ++slice)
            for (uint32_t column = 0; column < CHAR_SCORE_COLUMNS; ++column)
                words.push_back(AuthDemoArenaScore(team, slice, column));
    Collect(words, &out);
    out.push_back(CharTestRecv(MSG_SCORE_HISTORY, {AUTH_DEMO_ARENA_SLICES, AUTH_DEMO_ARENA_SERIES_MASK}));
    arena->slices = AUTH_DEMO_ARENA_SLICES;
    arena->sliceAt = nowMs;
    return out;
}

std::vector<AuthDemoRecord> AuthDemoArenaTick(AuthDemoArena *arena, uint32_t nowMs) {
    std::vector<AuthDemoRecord> out;
    if (!arena->observing || !arena->slices)
        return out;
    while (nowMs - arena->sliceAt >= AUTH_DEMO_ARENA_SLICE_MS) {
        Collect(Slice(arena->slices), &out);
        out.push_back(CharTestRecv(MSG_SCORE_SLICE, {arena->slices, AUTH_DEMO_ARENA_SERIES_MASK}));
        ++arena->slices;
        arena->sliceAt += AUTH_DEMO_ARENA_SLICE_MS;
    }
    return out;
}

std::vector<AuthDemoRecord> AuthDemoArenaAnswer(AuthDemoArena *arena, AuthDemoShop *shop, uint32_t mission, bool pvp,
                                                const ExeAddr &game, uint32_t *destination,
                                                const MsgTestPeer::Message &m) {
    uint32_t w[10] = {};
    switch (m.id) {
    case AUTH_DEMO_MSG_OBSERVE_LIST: {
        std::vector<AuthDemoRecord> out;
        // Mission, minutes run, game type, event sub-type, a byte; then the
        // teams: flags (no cape), colour, the cape's five bytes, a word, a
        // byte and the name.
        out.push_back(CharTestEncodeRecv(
            g_missionRecvDefs, MSG_OBSERVE_GAME,
            {AUTH_DEMO_ARENA_GAME, DEMO_WORLD_MAP, AUTH_DEMO_ARENA_MINUTES, AUTH_DEMO_ARENA_GAME_TYPE, 0u, 0u, 2u, 0u,
             AUTH_DEMO_ARENA_COLOURS[0], 0u, 0u, 0u, 0u, 0u, 0u, 0u, AUTH_DEMO_ARENA_TEAMS[0], 0u,
             AUTH_DEMO_ARENA_COLOURS[1], 0u, 0u, 0u, 0u, 0u, 0u, 0u, AUTH_DEMO_ARENA_TEAMS[1]}));
        out.push_back(CharTestEncodeRecv(g_missionRecvDefs, MSG_OBSERVE_PUBLISH, {}));
        return out;
    }
    case AUTH_DEMO_MSG_OBSERVE:
        if (!AuthDemoWords(m, 1, w))
            return {};
        if (w[0] != AUTH_DEMO_ARENA_GAME) {
            LogMsgA(2, "Demo game: game %u not observed: no such game", w[0]);
            return {AuthDemoTravelRefused()};
        }
        arena->observeNext = true;
        return {AuthDemoTransfer(game, DEMO_WORLD_MAP, destination)};
    case AUTH_DEMO_MSG_PVP_TABLE:
        // Inventory.
        if (!AuthDemoWords(m, 1, w))
            return {};
        if (w[0] != AUTH_DEMO_INVENTORY) {
            LogMsgA(2, "Demo game: no PvP table of inventory %u", w[0]);
            return {};
        }
        return {Table()};
    case AUTH_DEMO_MSG_PVP_CREATE: {
        // Inventory, piece, upgrade count, four upgrades (two to a word),
        // colour, equip slot, flag.
        if (!AuthDemoWords(m, 8, w))
            return {};
        const uint32_t unlocks[4] = {w[3] & 0xFFFF, w[3] >> 16, w[4] & 0xFFFF, w[4] >> 16};
        const uint32_t item = w[1], slot = w[6];
        if (w[0] != AUTH_DEMO_INVENTORY || !Makes(pvp, mission, item, w[2], unlocks, slot))
            return {Table()};
        uint32_t free = 0;
        while (free < AUTH_DEMO_PACK_SLOTS && shop->pack[free])
            ++free;
        if (free == AUTH_DEMO_PACK_SLOTS) {
            LogMsgA(2, "Demo game: PvP piece %u not made: the pack is full", item);
            return {Table()};
        }
        const ConstItemPvp &piece = ConstItemPvpGet(item);
        const uint32_t made = arena->nextItem++;
        AuthDemoGoods goods{made, piece.itemType, PVP_ITEM_VALUE, 1, u"PvP piece"};
        goods.flags = ITEM_FLAG_PVP;
        shop->pack[free] = made;
        shop->quantity[free] = 1;
        shop->value[free] = PVP_ITEM_VALUE;
        shop->types[made] = piece.itemType;
        return {AuthDemoItemRecord(made, goods, 1),
                CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_PLACE, {AUTH_DEMO_INVENTORY, made, AUTH_DEMO_PACK, free}),
                Table()};
    }
    default:
        return {};
    }
}
