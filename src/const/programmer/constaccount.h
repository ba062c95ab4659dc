// Account features and promotions, observer categories and match types,
// tournament tickets and the guild's services and tabard tables.
#pragma once
#include <cstdint>

#include "engine/text/textapi.h"

// Declares plain functions that turn an index, or an index and a kind, into a text id, file id or
// small record, next to constants that give the sizes of the index ranges. Results mostly come
// back by value; the emblem lookup hands out a const reference and the match formatter a pointer
// to const text. The functions take no shared context argument, so a caller needs nothing but the
// index.
inline constexpr uint32_t ACCOUNT_FEATURES = 132;
inline constexpr uint32_t ACCOUNT_PROMOTIONS = 10;
inline constexpr uint32_t OBSERVE_CATEGORIES = 10;
inline constexpr uint32_t TOURNAMENT_TICKETS = 32;
inline constexpr uint32_t GUILD_SERVICES = 15;  // service indexes 0-14; 15 none
inline constexpr uint32_t GUILD_EMBLEMS = 174;
// Two fewer than GUILD_EMBLEMS, so the two counts are not interchangeable as the bound of a loop
// or a check.
inline constexpr uint32_t GUILD_VALID_EMBLEMS = 172;
inline constexpr uint32_t GUILD_TABARD_PATTERNS = 9;
inline constexpr uint32_t GUILD_TABARD_SHAPES = 32;

struct ConstObserveMatch {
    uint32_t result;
    uint32_t first;
    uint32_t second;
};

struct ConstGuildEmblem {
    uint32_t fileId;
    uint32_t flags;
};

uint32_t ConstAccountGetFeatureNameId(uint32_t accountFeature);
uint32_t ConstAccountGetPromotionTitleId(uint32_t promotion, uint32_t kind);
uint32_t ConstAccountGetPromotionFileId(uint32_t promotion);
uint32_t ConstAccountGetPromotionTextId(uint32_t promotion, uint32_t kind);
uint32_t ConstAccountGetPromotionKindTextId(uint32_t kind);
uint32_t ConstAccountGetPromotionKindTextIdB(uint32_t kind);
uint32_t ConstAccountGetPromotionKindTextIdC(uint32_t kind);
uint32_t ConstAccountGetPromotionKindFileId(uint32_t kind);

uint32_t ConstObserveGetCategoryNameId(uint32_t category);
uint32_t ConstObserveGetMatchTypeNameId(uint32_t index);
const CodedString *ConstObserveFormatMatch(const ConstObserveMatch &match);
uint32_t ConstTournamentGetTicketNameId(uint32_t ticket);

// The return type is void: both results come back through the pointers, in the order cost, then
// second.
void ConstGuildGetServiceCost(uint32_t service, uint32_t *cost, uint32_t *second);
uint32_t ConstGuildGetEmblemCount();
uint32_t ConstGuildGetValidEmblemCount();
// Indexes past the tables give entry 0.
const ConstGuildEmblem &ConstGuildGetEmblem(uint32_t index);
uint32_t ConstGuildGetTabardPattern(uint32_t index);
uint32_t ConstGuildGetTabardShape(uint32_t index);
uint32_t ConstGuildGetTabardPatternCount();
uint32_t ConstGuildGetTabardShapeCount();
