// The game-UI context: the little game-screen state that must outlive the
// windows using it (deck builder words, hero commander slots, world map
// zoom, the party battle window's kind and names, the party search tab).
// Created, reset and destroyed with the UI shell's context, together with
// the sub-contexts of the windows that keep state of their own.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

inline constexpr uint32_t GM_DECK_BUILDER_WORDS = 8;
inline constexpr uint32_t GM_HERO_COMMANDER_SLOTS = 7;
inline constexpr uint32_t GM_PARTY_BATTLE_KIND_DEFAULT = 11;

struct GmHeroCommander {
    int32_t heroOrder;
    uint32_t slot;  // 0..6
    uint32_t heroId;
};

struct GmContext {
    // Element 0 the controlled character, 1..7 the heroes in enumeration order.
    uint32_t deckBuilderWords[GM_DECK_BUILDER_WORDS];
    TArray<GmHeroCommander> heroCommanders;
    uint32_t heroCommanderSlot[GM_HERO_COMMANDER_SLOTS];  // hero id per slot; 0 = free
    float mapZoom;
    uint32_t partyBattleKind;
    // The party battle window's name field, for missions of type 15 and 4;
    // each always holds a terminated string.
    TArray<char16_t> nameStorage1;
    TArray<char16_t> nameStorage2;
    uint32_t partySearchTab;
};

void GmContextCreate();
void GmContextReset();
// A missing context is skipped.
void GmContextDestroy();
GmContext *GmContextGet();
