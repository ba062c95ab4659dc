/*
 * Answers account, observer, tournament and guild lookups from constant tables, mostly with text
 * or file ids. Promotion lookups combine two keys: the promotion picks a record, and certain kinds
 * replace one of its fields with a fixed id. Failure handling differs by group: features,
 * promotions, categories, tickets and services assert their range, guild artwork falls back to
 * entry 0, and unknown match types give CONST_TEXT_NONE.
 */
#include "const/programmer/constaccount.h"

#include <array>

#include "base/os/exe/errdump/ederror.h"
#include "const/constids.h"

namespace {
struct Promotion {
    uint32_t titleId;
    uint32_t fileId;
    uint32_t textId;
};

// ---- Data. Feature names, guild service costs and the promotion kinds'
// texts are the game's; promotions, observer, ticket, emblem and tabard
// entries are placeholders until the game's data replaces them.
constexpr std::array<uint32_t, ACCOUNT_FEATURES> BuildFeatures() {
    std::array<uint32_t, ACCOUNT_FEATURES> f{};
    // Marks every feature as unnamed first, so the assignments below must come after this loop. A
    // feature without an entry there reports CONST_TEXT_NONE.
    for (uint32_t &id : f)
        id = CONST_TEXT_NONE;
    f[1] = 2073;
    // Features 2 and 44 share one name, as do 3 and 45.
    f[2] = f[44] = 2074;
    f[3] = f[45] = 2075;
    f[4] = 2077;
    f[5] = 2076;
    f[36] = 78987;
    return f;
}
constexpr std::array<uint32_t, ACCOUNT_FEATURES> s_featureName = BuildFeatures();

constexpr Promotion s_promotion[ACCOUNT_PROMOTIONS] = {
    {88000, 730000, 88100}, {88001, 730001, 88101}, {88002, 730002, 88102}, {88003, 730003, 88103},
    {88004, 730004, 88104}, {88005, 730005, 88105}, {88006, 730006, 88106}, {88007, 730007, 88107},
    {88008, 730008, 88108}, {88009, 730009, 88109},
};

constexpr uint32_t s_categoryName[OBSERVE_CATEGORIES] = {88200, 88201, 88202, 88203, 88204,
                                                         88205, 88206, 88207, 88208, 88209};
constexpr uint32_t s_ticketName[TOURNAMENT_TICKETS] = {
    88300, 88301, 88302, 88303, 88304, 88305, 88306, 88307, 88308, 88309, 88310, 88311, 88312, 88313, 88314, 88315,
    88316, 88317, 88318, 88319, 88320, 88321, 88322, 88323, 88324, 88325, 88326, 88327, 88328, 88329, 88330, 88331,
};
// Indexed by service number, so the order of the entries matters.
constexpr uint32_t s_serviceCost[GUILD_SERVICES] = {1000,  10000, 100000, 50000, 100000, 100000, 25000, 50000,
                                                    100000, 10000, 25000,  10000, 10000,  10000,  10000};

constexpr std::array<ConstGuildEmblem, GUILD_EMBLEMS> BuildEmblems() {
    std::array<ConstGuildEmblem, GUILD_EMBLEMS> e{};
    // Emblems below GUILD_VALID_EMBLEMS get 0 in the second field and the rest get 1, so the valid
    // ones form an unbroken run at the front and a loop up to ConstGuildGetValidEmblemCount covers
    // just those.
    for (uint32_t i = 0; i < GUILD_EMBLEMS; ++i)
        e[i] = {740000 + i, i >= GUILD_VALID_EMBLEMS ? 1u : 0u};
    return e;
}
constexpr std::array<ConstGuildEmblem, GUILD_EMBLEMS> s_emblem = BuildEmblems();
constexpr uint32_t s_tabardPattern[GUILD_TABARD_PATTERNS] = {741000, 741001, 741002, 741003, 741004,
                                                             741005, 741006, 741007, 741008};
constexpr std::array<uint32_t, GUILD_TABARD_SHAPES> BuildShapes() {
    std::array<uint32_t, GUILD_TABARD_SHAPES> s{};
    for (uint32_t i = 0; i < GUILD_TABARD_SHAPES; ++i)
        s[i] = 742000 + i;
    return s;
}
constexpr std::array<uint32_t, GUILD_TABARD_SHAPES> s_tabardShape = BuildShapes();

// Match types with names: 1-24 and 100-102.
constexpr uint32_t MATCH_TYPE_TEXT = 88400;

// The single range check for the promotion getters.
const Promotion &Promo(uint32_t promotion) {
    ASSERTMSG(promotion < ACCOUNT_PROMOTIONS, "promotion < ACCOUNT_PROMOTIONS");
    return s_promotion[promotion];
}
}  // namespace

uint32_t ConstAccountGetFeatureNameId(uint32_t accountFeature) {
    ASSERTMSG(accountFeature < ACCOUNT_FEATURES, "accountFeature < ACCOUNT_FEATURES");
    return s_featureName[accountFeature];
}

uint32_t ConstAccountGetPromotionTitleId(uint32_t promotion, uint32_t kind) {
    // The promotion is checked even for kind 79, whose fixed title does not use the record.
    const Promotion &p = Promo(promotion);
    return kind == 79 ? 82764 : p.titleId;
}

uint32_t ConstAccountGetPromotionFileId(uint32_t promotion) {
    return Promo(promotion).fileId;
}

// Kinds 79, 81 and 82 have fixed texts; the title getter replaces only 79, so kinds 81 and 82 pair
// a fixed text with the promotion's own title.
uint32_t ConstAccountGetPromotionTextId(uint32_t promotion, uint32_t kind) {
    const Promotion &p = Promo(promotion);
    switch (kind) {
        case 79: return 82766;
        case 81: return 88083;
        case 82: return 88082;
        default: return p.textId;
    }
}

uint32_t ConstAccountGetPromotionKindTextId(uint32_t kind) {
    if (kind == 78)
        return 82404;
    // Kind 78 is handled above, 79 to 97 share one text, and anything else gets the general one.
    return kind >= 79 && kind <= 97 ? 82405 : 81955;
}

uint32_t ConstAccountGetPromotionKindTextIdB(uint32_t kind) {
    return kind == 78 ? 82799 : 81953;
}

uint32_t ConstAccountGetPromotionKindTextIdC(uint32_t kind) {
    return kind == 78 ? 82800 : 81954;
}

// Only kinds 79 to 82 have a file; 0 means none, so callers must test for it.
uint32_t ConstAccountGetPromotionKindFileId(uint32_t kind) {
    switch (kind) {
        case 79: return 345011;
        case 80: return 344388;
        case 81: return 359267;
        case 82: return 359265;
        default: return 0;
    }
}

uint32_t ConstObserveGetCategoryNameId(uint32_t category) {
    ASSERTMSG(category < OBSERVE_CATEGORIES, "index < arrsize(s_categoryName)");
    return s_categoryName[category];
}

// Packs two separate index ranges into one block of text ids: 1 to 24 give 88401 to 88424, and 100
// to 102 carry on with 88425 to 88427. Index 0 and the gap from 25 to 99 have no name.
uint32_t ConstObserveGetMatchTypeNameId(uint32_t index) {
    if (index >= 1 && index <= 24)
        return MATCH_TYPE_TEXT + index;
    if (index >= 100 && index <= 102)
        return MATCH_TYPE_TEXT + 25 + (index - 100);
    return CONST_TEXT_NONE;
}

CodedString ConstObserveFormatMatch(const ConstObserveMatch &match) {
    // Looked up by result because the ids do not follow its order: result 0 is 73504 and result 3
    // is 73501. Results of 5 and above use 73496.
    static constexpr uint32_t s_resultText[5] = {73504, 73499, 73500, 73501, 73497};
    uint32_t stringId = match.result < 5 ? s_resultText[match.result] : 73496;
    // The two sides go in as parameter kinds 1 and 2. The kinds are written as unsigned because
    // the variadic reader takes uint32_t, and the end marker is required, since it is what stops
    // that reader.
    return TextEncode(stringId, 1u, match.first, 2u, match.second, TEXT_PARAM_END);
}

uint32_t ConstTournamentGetTicketNameId(uint32_t ticket) {
    ASSERTMSG(ticket < TOURNAMENT_TICKETS, "index < arrsize(s_ticketName)");
    return s_ticketName[ticket];
}

// Writes both outputs, so neither pointer may be null; the second amount is 0 for every service.
void ConstGuildGetServiceCost(uint32_t service, uint32_t *cost, uint32_t *second) {
    ASSERTMSG(service < GUILD_SERVICES, "service < GUILD_SERVICES");
    *cost = s_serviceCost[service];
    *second = 0;
}

uint32_t ConstGuildGetEmblemCount() {
    return GUILD_EMBLEMS;
}

uint32_t ConstGuildGetValidEmblemCount() {
    return GUILD_VALID_EMBLEMS;
}

const ConstGuildEmblem &ConstGuildGetEmblem(uint32_t index) {
    // An index past the table yields emblem 0 instead of an assertion, so the result always refers
    // to a real entry. A caller that must tell a bad index apart has to compare it with the count
    // first.
    return s_emblem[index < GUILD_EMBLEMS ? index : 0];
}

uint32_t ConstGuildGetTabardPattern(uint32_t index) {
    // Same fallback to entry 0 as for emblems.
    return s_tabardPattern[index < GUILD_TABARD_PATTERNS ? index : 0];
}

uint32_t ConstGuildGetTabardShape(uint32_t index) {
    return s_tabardShape[index < GUILD_TABARD_SHAPES ? index : 0];
}

uint32_t ConstGuildGetTabardPatternCount() {
    return GUILD_TABARD_PATTERNS;
}

uint32_t ConstGuildGetTabardShapeCount() {
    return GUILD_TABARD_SHAPES;
}
