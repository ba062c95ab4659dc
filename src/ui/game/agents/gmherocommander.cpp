/*
 * Keeps two views of the hero slots in the game-UI context in step: records sorted by hero id, and
 * a table that holds the hero id of each slot, with 0 for a free one. Lookups by hero search the
 * records, and lookups by slot read the table first and then search the records. Adding and
 * freeing a hero change both views together. Sync compares the whole set with the own party, while
 * Assign and Remove handle one hero. A hero's slot stays fixed while it has a record; only its
 * order number changes.
 */
#include "ui/game/agents/gmherocommander.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclihero.h"
#include "engine/frame/frapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "pref/prapi.h"
#include "ui/game/dialogs/gmdialog.h"

namespace {

constexpr uint32_t OWN_PARTY = 0;

// The index of the hero's record, or of the place it would take.
uint32_t LowerBound(const TArray<GmHeroCommander> &records, uint32_t heroId) {
    // Halves the range until lo meets hi. With ids 11, 13, 14 and 12 wanted: mid 1 (13) sets hi to
    // 1, mid 0 (11) sets lo to 1, and 1 is returned, the place where 12 belongs.
    uint32_t lo = 0, hi = records.Count();
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (records[mid].heroId < heroId)
            lo = mid + 1;
        else
            hi = mid;
    }
    // This equals Count() when every id is smaller, so a caller must check the index before it
    // reads a record.
    return lo;
}

// The hero's place among the own party's heroes of this client's player;
// -1 when it is not there.
int32_t PartyOrder(uint32_t heroId) {
    const uint32_t player = MissionCliGetPlayerId();
    // Heroes of other players are skipped without being counted, so the numbers of the player's
    // own heroes have no gaps.
    int32_t order = 0;
    for (uint32_t i = 0, n = PartyCliPartyGetHeroCount(OWN_PARTY); i < n; ++i) {
        const PartyHero *hero = PartyCliPartyGetHero(OWN_PARTY, i);
        if (!hero || hero->ownerPlayerId != player)
            continue;
        if (hero->heroValue == heroId)
            return order;
        ++order;
    }
    return -1;
}

void Free(GmContext *context, uint32_t index) {
    // A copy, because Delete takes the record out of the array while its slot is still needed.
    const GmHeroCommander record = context->heroCommanders[index];
    if (record.slot < GM_HERO_COMMANDER_SLOTS && context->heroCommanderSlot[record.slot] == record.heroId)
        context->heroCommanderSlot[record.slot] = 0;
    context->heroCommanders.Delete(index);
}

}  // namespace

// The result points into the sorted array. Adding or removing another hero can shift the records,
// so do not keep it across such calls.
GmHeroCommander *GmHeroCommanderFind(uint32_t heroId) {
    GmContext *context = GmContextGet();
    if (!context)
        return nullptr;
    const uint32_t index = LowerBound(context->heroCommanders, heroId);
    if (index < context->heroCommanders.Count() && context->heroCommanders[index].heroId == heroId)
        return &context->heroCommanders[index];
    return nullptr;
}

GmHeroCommander *GmHeroCommanderGetBySlot(uint32_t slot) {
    const GmContext *context = GmContextGet();
    if (!context || slot >= GM_HERO_COMMANDER_SLOTS || !context->heroCommanderSlot[slot])
        return nullptr;
    return GmHeroCommanderFind(context->heroCommanderSlot[slot]);
}

GmHeroCommander *GmHeroCommanderEnum(uint32_t *cursor) {
    ASSERTMSG(cursor, "enumIndex");
    if (!cursor)
        return nullptr;
    while (*cursor < GM_HERO_COMMANDER_SLOTS) {
        // The cursor moves on before the result is known, so free slots are passed too. With slots
        // 0 and 2 taken, the calls give slot 0 (cursor 1), slot 2 (cursor 3), then none (cursor
        // 7).
        if (GmHeroCommander *record = GmHeroCommanderGetBySlot((*cursor)++))
            return record;
    }
    return nullptr;
}

GmHeroCommander *GmHeroCommanderAdd(uint32_t heroId) {
    GmContext *context = GmContextGet();
    if (!context || !heroId)
        return nullptr;
    // A hero that already has a record keeps its slot and order, so adding twice is harmless.
    if (GmHeroCommander *record = GmHeroCommanderFind(heroId))
        return record;
    uint32_t slot = 0;
    while (slot < GM_HERO_COMMANDER_SLOTS && context->heroCommanderSlot[slot])
        ++slot;
    if (slot >= GM_HERO_COMMANDER_SLOTS) {
        LogMsgA(2, "Hero %u: every commander slot is taken", heroId);
        return nullptr;
    }
    context->heroCommanderSlot[slot] = heroId;
    // Inserting at the lower bound keeps the ids sorted, which every search relies on.
    const uint32_t index = LowerBound(context->heroCommanders, heroId);
    GmHeroCommander *record = context->heroCommanders.Insert(index);
    *record = {-1, slot, heroId};
    return record;
}

GmHeroCommander *GmHeroCommanderAssign(uint32_t heroId) {
    // The party is checked before Add, so a hero outside it never takes up a slot.
    const int32_t order = PartyOrder(heroId);
    if (order < 0) {
        LogMsgA(2, "Hero %u is not among the party's heroes of this player", heroId);
        return nullptr;
    }
    GmHeroCommander *record = GmHeroCommanderAdd(heroId);
    if (record)
        record->heroOrder = order;
    return record;
}

void GmHeroCommanderSync() {
    GmContext *context = GmContextGet();
    if (!context)
        return;
    uint32_t heroes[GM_HERO_COMMANDER_SLOTS];
    uint32_t count = 0;
    const uint32_t player = MissionCliGetPlayerId();
    for (uint32_t i = 0, n = PartyCliPartyGetHeroCount(OWN_PARTY); i < n; ++i) {
        const PartyHero *hero = PartyCliPartyGetHero(OWN_PARTY, i);
        if (!hero || hero->ownerPlayerId != player || !hero->heroValue)
            continue;
        if (count == GM_HERO_COMMANDER_SLOTS) {
            LogMsgA(2, "Hero %u: the party holds more heroes of this player than there are commander slots",
                    hero->heroValue);
            // Goes on rather than stopping, so each surplus hero gets its own log line and
            // heroes[] is never overrun.
            continue;
        }
        heroes[count++] = hero->heroValue;
    }
    // Heroes that are gone are freed before new ones are added, so their slots can be reused in
    // the same pass. The walk runs backwards because Free deletes from the array.
    for (uint32_t i = context->heroCommanders.Count(); i-- > 0;) {
        bool kept = false;
        for (uint32_t h = 0; h < count && !kept; ++h)
            kept = heroes[h] == context->heroCommanders[i].heroId;
        if (!kept)
            Free(context, i);
    }
    for (uint32_t order = 0; order < count; ++order) {
        GmHeroCommander *record = GmHeroCommanderAdd(heroes[order]);
        if (!record)
            continue;
        record->heroOrder = int32_t(order);
        if (PrefGetWindowShown(DialogGetInfo(record->slot).pref)) {
            const uint32_t hero = heroes[order];
            FrameBroadcastMsg(GM_HERO_COMMANDER_MSG_OPEN, &hero, nullptr);
        }
    }
}

void GmHeroCommanderRemove(uint32_t heroId) {
    GmContext *context = GmContextGet();
    const GmHeroCommander *found = GmHeroCommanderFind(heroId);
    if (!context || !found)
        return;
    // Read before Free, since the delete changes the array that found points into.
    const int32_t removedOrder = found->heroOrder;
    Free(context, uint32_t(found - context->heroCommanders.Ptr()));
    if (removedOrder < 0)  // it was never numbered: nobody moves up
        return;
    for (uint32_t i = 0; i < context->heroCommanders.Count(); ++i) {
        GmHeroCommander &record = context->heroCommanders[i];
        if (record.heroOrder <= removedOrder)
            continue;
        // The number changes before the message goes out, so a listener that looks it up sees the
        // new one. With orders 0, 1, 2 and order 1 removed, 2 becomes 1. A hero without an agent
        // is still renumbered; only its message is left out.
        --record.heroOrder;
        const CharCliHeroData *data = CharCliHeroDataGet(record.heroId);
        if (!data || !data->agent) {
            LogMsgA(2, "Hero %u has no agent to re-title", record.heroId);
            continue;
        }
        const uint32_t agent = data->agent;
        FrameBroadcastMsg(GM_HERO_COMMANDER_MSG_RETITLE, &agent, nullptr);
    }
}
