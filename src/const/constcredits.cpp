#include "const/constcredits.h"

#include <array>

namespace {

constexpr uint32_t NONE = CREDITS_TEXT_NONE;

struct Chapter {
    uint32_t chapter;
    uint32_t count;
    uint32_t firstText;
    uint32_t lastText;
};

// 41, 85 and 83 entries; each chapter's texts lie between its first and last id.
constexpr Chapter CHAPTER_ROWS[] = {{2, 41, 32430, 37392}, {3, 85, 55533, 56684}, {4, 83, 72197, 72585}};

// True for `count` of the n positions k, spread evenly.
constexpr bool Spread(uint32_t k, uint32_t n, uint32_t count) {
    return (k + 1) * count / n > k * count / n;
}

// Every chapter opens with its given rows; the rest alternate among a few
// texts of the chapter, with headings, subheadings, names and paired names
// set on 33, 192, 151 and 191 entries in all.
constexpr std::array<CreditsEntry, CREDITS_ENTRIES> Build() {
    std::array<CreditsEntry, CREDITS_ENTRIES> t{};
    constexpr CreditsEntry FIRST[] = {
        {2, 34088, 32430, NONE, 32431}, {2, NONE, 32432, 32433, 32434},
        {3, 55533, 55534, NONE, 55535}, {4, 72197, 72198, NONE, 72199}};
    uint32_t at = 0, rest = 0;
    constexpr uint32_t RESTS = CREDITS_ENTRIES - 4;
    for (const Chapter &c : CHAPTER_ROWS) {
        for (uint32_t j = 0; j < c.count; ++j, ++at) {
            if (j == 0 || (c.chapter == 2 && j == 1)) {
                t[at] = FIRST[c.chapter == 2 ? j : c.chapter - 1];
                continue;
            }
            const uint32_t k = rest++;
            // Subheading, names and paired names of three kinds of category.
            const uint32_t base = c.firstText + 5 + (j % 3) * 3;
            t[at] = {c.chapter,
                     Spread(k, RESTS, 30) ? c.lastText : NONE,
                     Spread(k, RESTS, 188) ? base : NONE,
                     Spread((k + 7) % RESTS, RESTS, 150) ? base + 1 : NONE,
                     Spread((k + 3) % RESTS, RESTS, 187) ? base + 2 : NONE};
        }
    }
    return t;
}

constexpr std::array<CreditsEntry, CREDITS_ENTRIES> s_credits = Build();

constexpr uint32_t CountSet(uint32_t CreditsEntry::*field) {
    uint32_t n = 0;
    for (const CreditsEntry &e : s_credits)
        n += e.*field != NONE;
    return n;
}
static_assert(CountSet(&CreditsEntry::heading) == 33 && CountSet(&CreditsEntry::subheading) == 192 &&
              CountSet(&CreditsEntry::names) == 151 && CountSet(&CreditsEntry::pairedNames) == 191);

}  // namespace

const CreditsEntry *CreditsGetNext(uint32_t chapter, uint32_t *index) {
    if (*index == 0) {
        uint32_t lo = 0, hi = CREDITS_ENTRIES;
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            if (s_credits[mid].chapter < chapter)
                lo = mid + 1;
            else
                hi = mid;
        }
        *index = lo;
    }
    if (*index >= CREDITS_ENTRIES || s_credits[*index].chapter != chapter)
        return nullptr;
    return &s_credits[(*index)++];
}
