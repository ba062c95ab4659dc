/*
 * Converts character summaries between stored bytes and CharSummary, and refreshes one from live
 * state. Full records pass through the mission client's 28-word form in both directions, so
 * CharSummaryRead and CharSummaryWrite must agree on the W_ slots. Reading checks the decoded
 * values before it copies a field, and a refusal resets the fields but keeps the parts.
 * CharSummaryUpdate compares first and writes only on a difference, and its result tells the
 * caller whether there is something new to store.
 */
#include "ui/char/charsummary.h"

#include <cstring>

#include "base/rtl/rtllog.h"
#include "char/chardata.h"
#include "const/constids.h"
#include "const/constitem.h"
#include "const/constmission.h"
#include "mission/msnrecord.h"

namespace {

// Slots of the record's 28-word form.
constexpr uint32_t W_APPEARANCE = 0;
constexpr uint32_t W_CHAPTER = 1;
constexpr uint32_t W_GUILD_HALL = 2;
constexpr uint32_t W_PART_COUNT = 6;
// The part arrays follow one another with five words each: ids in words 7 to 11, colors in 12 to
// 16, thirds in 17 to 21.
constexpr uint32_t W_PART_IDS = 7;
constexpr uint32_t W_PART_COLORS = 12;
constexpr uint32_t W_PART_THIRDS = 17;
constexpr uint32_t W_LEVEL = 22;
constexpr uint32_t W_MAP = 23;
constexpr uint32_t W_LOCATION = 24;
constexpr uint32_t W_PVP = 25;
constexpr uint32_t W_PROF_SECONDARY = 26;
constexpr uint32_t W_SHOW_PARTS = 27;

// The slot is the four bits from bit 20 of the appearance word: 0x8A3F5421 gives profession 3.
constexpr uint32_t PROFESSION_SLOT = 3;

// Map, location code and guild hall describe one place, so they are cleared together.
void ResetLocation(CharSummary *summary) {
    summary->map = 0;
    summary->locationCode = CHAR_SUMMARY_LOCATION_NONE;
    memset(summary->guildHallId, 0, sizeof(summary->guildHallId));
}

// Everything but the parts, which a failed read leaves alone.
void ResetFields(CharSummary *summary) {
    summary->appearance = 0;
    summary->chapter = 1;
    summary->level = 0;
    summary->isPvp = 0;
    summary->profSecondary = 0;
    summary->showParts = 0;
    ResetLocation(summary);
}

// The summary comes from the server; its profession and chapter become table
// rows when character select dresses the model.
bool Acceptable(uint32_t bytes, uint32_t appearance, uint32_t chapter, uint32_t secondary) {
    // The limits are exclusive. Chapter 0 must pass as well as MISSION_CHAPTER_COUNT, because
    // CharSummaryUpdate stores 0 for some PvP characters.
    const struct {
        const char *what;
        uint32_t value;
        uint32_t limit;
    } checks[] = {
        {"profession", CharDataAppearanceSlotDecode(PROFESSION_SLOT, appearance), CHAR_PROFESSIONS},
        {"chapter", chapter, MISSION_CHAPTER_COUNT + 1},
        {"secondary profession", secondary, CHAR_PROFESSIONS},
    };
    for (const auto &check : checks) {
        if (check.value >= check.limit) {
            LogMsgA(2, "CharSummaryRead: summary of %u bytes refused: %s %u out of range", bytes, check.what,
                    check.value);
            return false;
        }
    }
    return true;
}

bool PartsEqual(const CharSummary &summary, const CharSummaryState &state) {
    // Equal counts are needed before the loop, which indexes both sides by the state's count.
    if (summary.parts.Count() != state.partCount)
        return false;
    for (uint32_t i = 0; i < state.partCount; ++i) {
        const CharSummaryPart &part = summary.parts[i];
        if (part.compositeId != state.partIds[i] || part.color != state.partColors[i] ||
            part.third != state.partThirds[i])
            return false;
    }
    return true;
}

// showParts is not compared: a change in it alone goes unreported and reaches the summary only
// together with another change.
bool Unchanged(const CharSummary &summary, const CharSummaryState &state) {
    if (state.isPvp != summary.isPvp || state.appearance != summary.appearance || state.level != summary.level ||
        state.chapter != summary.chapter || state.profSecondary != summary.profSecondary)
        return false;
    // guildHallId may be null when the location is not to be stored, so the flag is tested before
    // memcmp reads it.
    if (state.storeLocation &&
        (memcmp(state.guildHallId, summary.guildHallId, sizeof(summary.guildHallId)) != 0 ||
         state.map != summary.map || state.locationCode != summary.locationCode))
        return false;
    return PartsEqual(summary, state);
}

}  // namespace

void CharSummaryInit(CharSummary *summary) {
    ResetFields(summary);
    summary->parts.Clear();
}

bool CharSummaryRead(CharSummary *summary, uint32_t bytes, const void *data, uint32_t *needsConversion) {
    ASSERT(summary);
    // Cleared before the first return, so short forms and failed reads leave it 0.
    if (needsConversion)
        *needsConversion = 0;
    const auto *in = static_cast<const uint8_t *>(data);
    if (bytes == CHAR_SUMMARY_APPEARANCE_BYTES && in) {
        // Low byte first: 21 54 3F 8A gives 0x8A3F5421. The other four bytes are ignored.
        const uint32_t appearance =
            uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
        if (!Acceptable(bytes, appearance, 0, 0)) {
            ResetFields(summary);
            return false;
        }
        summary->appearance = appearance;
        // Chapter, level, PvP state and parts keep what they held, so a reused summary still shows
        // its old values there unless CharSummaryInit ran before.
        ResetLocation(summary);
        return true;
    }
    if (bytes == 1 && in && in[0] == 0) {
        summary->appearance = 0;
        ResetLocation(summary);
        return true;
    }
    // Eight bytes with a null pointer also end up here and are refused by the unpacker.
    MissionCliRecord record;
    uint32_t error = 0;
    if (!MissionCliRecordUnpack(bytes, data, &record, &error)) {
        LogMsgA(2, "CharSummaryRead: summary of %u bytes cannot be decoded", bytes);
        ResetFields(summary);
        return false;
    }
    const uint32_t *w = record.words;
    // Checked before the first field is copied, so a refused record never leaves a mix of old and
    // new values.
    if (!Acceptable(bytes, w[W_APPEARANCE], w[W_CHAPTER], w[W_PROF_SECONDARY])) {
        ResetFields(summary);
        return false;
    }
    summary->appearance = w[W_APPEARANCE];
    summary->chapter = w[W_CHAPTER];
    memcpy(summary->guildHallId, &w[W_GUILD_HALL], sizeof(summary->guildHallId));
    summary->level = w[W_LEVEL];
    summary->map = w[W_MAP];
    summary->locationCode = w[W_LOCATION];
    summary->isPvp = w[W_PVP];
    summary->profSecondary = w[W_PROF_SECONDARY];
    summary->showParts = w[W_SHOW_PARTS];
    const uint32_t count = w[W_PART_COUNT];
    // The unpacker refuses records with more than five entries. The loop relies on that, as a
    // sixth id would be taken from the first color slot.
    summary->parts.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        summary->parts[i] = {w[W_PART_IDS + i], w[W_PART_COLORS + i], w[W_PART_THIRDS + i]};
    // A decoded record holds at least its two version bytes.
    const uint32_t version = uint32_t(in[0]) | uint32_t(in[1]) << 8;
    if (needsConversion && version < MISSION_RECORD_VERSION)
        *needsConversion = 1;
    return true;
}

void CharSummaryWrite(const CharSummary &summary, std::vector<uint8_t> *out) {
    ASSERT(out);
    // Starting from zeros leaves the slots of absent parts at 0.
    MissionCliRecord record = {};
    uint32_t *w = record.words;
    w[W_APPEARANCE] = summary.appearance;
    w[W_CHAPTER] = summary.chapter;
    memcpy(&w[W_GUILD_HALL], summary.guildHallId, sizeof(summary.guildHallId));
    // Parts beyond the record's room are dropped: seven parts are written as five.
    const uint32_t count =
        summary.parts.Count() < MISSION_RECORD_ENTRIES ? summary.parts.Count() : MISSION_RECORD_ENTRIES;
    w[W_PART_COUNT] = count;
    for (uint32_t i = 0; i < count; ++i) {
        w[W_PART_IDS + i] = summary.parts[i].compositeId;
        w[W_PART_COLORS + i] = summary.parts[i].color;
        w[W_PART_THIRDS + i] = summary.parts[i].third;
    }
    w[W_LEVEL] = summary.level;
    w[W_MAP] = summary.map;
    w[W_LOCATION] = summary.locationCode;
    w[W_PVP] = summary.isPvp;
    w[W_PROF_SECONDARY] = summary.profSecondary;
    w[W_SHOW_PARTS] = summary.showParts;
    MissionCliRecordPack(record, out);
}

bool CharSummaryGetPart(const CharSummary &summary, uint32_t index, uint32_t *compositeId, uint32_t *color,
                        uint32_t *third) {
    ASSERTMSG(compositeId, "compositeId");
    ASSERTMSG(color, "color");
    if (index >= summary.parts.Count()) {
        *compositeId = 0;
        *color = 0;
        if (third)
            *third = 0;
        return false;
    }
    const CharSummaryPart &part = summary.parts[index];
    *compositeId = part.compositeId;
    *color = part.color;
    if (third)
        *third = part.third;
    return true;
}

uint32_t CharSummaryGetProfession(const CharSummary &summary) {
    return CharCliAppearanceSlotDecode(PROFESSION_SLOT, summary.appearance);
}

bool CharSummaryHasGuildHall(const CharSummary &summary) {
    for (uint32_t word : summary.guildHallId)
        if (word)
            return true;
    return false;
}

bool CharSummaryUpdate(CharSummary *summary, const CharSummaryState &state) {
    ASSERT(summary);
    ASSERT(!state.storeLocation || state.guildHallId);
    ASSERT(!state.partCount || (state.partIds && state.partColors && state.partThirds));
    if (Unchanged(*summary, state))
        return false;
    // The map is held against the table size first, because client data exists only for maps
    // inside the table. On a transient mission all three location fields keep the previous place,
    // while the fields below are still updated.
    if (state.storeLocation &&
        (state.map >= MISSIONS ||
         !(ConstMissionGetClientData(state.map).flags & CHAR_SUMMARY_MISSION_FLAG_TRANSIENT))) {
        memcpy(summary->guildHallId, state.guildHallId, sizeof(summary->guildHallId));
        summary->map = state.map;
        summary->locationCode = state.locationCode;
    }
    summary->appearance = state.appearance;
    summary->level = state.level;
    summary->profSecondary = state.profSecondary;
    // Only a PvP character of chapter 1 is stored as 0. Unchanged compares the given chapter, so
    // that 1 differs from the stored 0 and the next update reports a change again.
    summary->chapter = state.isPvp && state.chapter == 1 ? 0 : state.chapter;
    summary->isPvp = state.isPvp;
    summary->showParts = state.showParts;
    summary->parts.SetCount(state.partCount);
    for (uint32_t i = 0; i < state.partCount; ++i)
        summary->parts[i] = {state.partIds[i], state.partColors[i], state.partThirds[i]};
    return true;
}
