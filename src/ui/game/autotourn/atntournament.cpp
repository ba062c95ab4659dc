/*
 * Reshapes the mission client's tournament and party records into the structs the windows read,
 * and builds coded texts from them. A Read function looks a record up and passes it to the
 * matching From function; the state and text functions then need only the filled struct. The
 * rotation feeds the description, and the schedule text feeds the time text. Numbers are copied,
 * so a struct must be read again to show later changes.
 */
#include "ui/game/autotourn/atntournament.h"

#include "base/os/ostime.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "const/programmer/constaccount.h"
#include "const/programmer/consttime.h"
#include "engine/text/textapi.h"

namespace {

constexpr uint32_t TEXT_TITLE = 61756;
constexpr uint32_t TEXT_ROTATION = 88057;
constexpr uint32_t s_type0Parts[3] = {76871, 76873, 76875};
// Indexed directly by calendar month, with row 0 as the fallback, so the rows must stay in month
// order. The first and last columns go straight into the description, the middle three into a text
// nested inside it.
constexpr uint32_t s_rotation[13][5] = {
    {10666, 10666, 10666, 10666, 10666},  // a month the table does not know
    {41160, 39732, 10696, 10690, 10666}, {39738, 22084, 22072, 22078, 10696}, {10660, 10666, 41564, 39732, 10690},
    {10702, 41564, 22078, 22084, 39738}, {39738, 22078, 22072, 10690, 10666}, {22066, 22084, 10690, 22078, 39732},
    {10660, 22078, 39732, 41564, 39738}, {10702, 10690, 22072, 10666, 41160}, {41564, 10696, 41160, 22066, 39732},
    {22072, 39732, 22084, 10702, 41564}, {41160, 22078, 10678, 22072, 22084}, {10660, 10696, 10690, 10666, 39732},
};

// The coded parameters are numbered consecutively, so the second and third slots follow from the
// first.
constexpr uint32_t CODED2 = TEXT_PARAM_CODED1 + 1;
constexpr uint32_t CODED3 = TEXT_PARAM_CODED1 + 2;

uint64_t FileTime(uint32_t seconds) {
    return TimeSecondsToFileTime(seconds);
}

const char16_t *Clock(uint32_t seconds) {
    return ConstTimeFormatClock(FileTime(seconds), CONST_TIME_AMPM);
}

const char16_t *Date(uint32_t seconds) {
    return ConstTimeFormatDate(FileTime(seconds));
}

}  // namespace

// Clears the target before filling it, so nothing from an earlier tournament remains. The source's
// arrays are positional: an index here is tied to the record's layout and can't be reordered on
// its own.
void AtnTournamentFrom(const MissionCliTournament &s, AtnTournament *out) {
    *out = {};
    out->id = s.id;
    out->type = s.family;
    out->nameTextId = s.nameTextId;
    out->descriptionTextId = s.value3;
    out->start = s.startSeconds;
    out->end = s.values[0];
    out->eventTime = s.values[1];
    out->stageCount = s.bytes[2];
    out->scheduleKind = s.bytes[3];
    out->currentStage = s.bytes[4];
    out->instanceCount = s.shorts[0];
    out->typeNumbers[0] = s.shorts[1];
    out->typeNumbers[1] = s.shorts[2];
    out->fee = s.shorts[3];
    out->ticketCount = s.shorts[4];
    out->ticketType = s.value9;
    out->period = s.value10;
}

// Returns false for an id the client has no record of and leaves *out untouched, so the caller
// must test the result before using the struct.
bool AtnTournamentRead(uint32_t id, AtnTournament *out) {
    const MissionCliTournament *t = MissionCliTournamentGet(id);
    if (!t)
        return false;
    AtnTournamentFrom(*t, out);
    return true;
}

void AtnPartyFrom(const MissionCliTournamentParty &s, AtnParty *out) {
    *out = {};
    // Name and tag are stored as pointers without copying the characters, so the party owns
    // neither and must not outlive the text they point to.
    out->name = s.name;
    out->tag = s.tag;
    out->opponent = s.value;
    // The message's order: four bytes, then the two words stored reversed.
    const uint32_t g2[6] = {s.bytesA[0], s.bytesA[1], s.bytesA[2], s.bytesA[3], s.shortsA[1], s.shortsA[0]};
    const uint32_t g1[6] = {s.bytesB[0], s.bytesB[1], s.bytesB[2], s.bytesB[3], s.shortsB[1], s.shortsB[0]};
    for (int i = 0; i < 6; ++i) {
        out->group2[i] = g2[i];
        out->group1[i] = g1[i];
    }
    out->seed = s.words[0];
    out->groupFlag = s.words[1];
    out->position = s.number;
    out->status = s.last;
}

bool AtnPartyRead(uint32_t tournamentId, uint32_t instance, uint32_t index, AtnParty *out) {
    const MissionCliTournamentParty *p = MissionCliTournamentGetParty(tournamentId, instance, index);
    if (!p)
        return false;
    AtnPartyFrom(*p, out);
    return true;
}

// Any nonzero flag means group 1; zero, which is also what a cleared party holds, means group 2.
uint32_t AtnPartyGetGroup(const AtnParty &party) {
    return party.groupFlag ? 1 : 2;
}

bool AtnIsRegistered(uint32_t tournamentId) {
    return MissionCliTournamentGetRegistration(tournamentId) != 0;
}

uint32_t AtnTournamentState(const AtnTournament &t) {
    // Period 1 is decided first and hides the stage: stage 2 of 3 still gives ATN_STATE_PERIOD_1.
    if (t.period == 1)
        return ATN_STATE_PERIOD_1;
    // Tested before the comparison below, so a tournament with 0 stages at stage 0 counts as not
    // started, not finished. With 3 stages, 1 and 2 are running, and 3 or more is finished.
    if (t.currentStage == 0)
        return ATN_STATE_NOT_STARTED;
    return t.currentStage >= t.stageCount ? ATN_STATE_FINISHED : ATN_STATE_RUNNING;
}

void AtnTournamentRotation(uint32_t month, uint32_t out[5]) {
    // Keeps the index inside the table: 3 picks row 3, while 0 and 13 both pick row 0.
    const uint32_t row = month >= 1 && month <= 12 ? month : 0;
    for (int i = 0; i < 5; ++i)
        out[i] = s_rotation[row][i];
}

// Type 0 fills its three slots with fixed texts; every other type takes them from the rotation, so
// an unknown type still gets a description here.
const char16_t *AtnTournamentDescription(const AtnTournament &t) {
    if (t.type == 0)
        return TextEncode(t.descriptionTextId, TEXT_PARAM_CODED1, TextEncodeId(s_type0Parts[0]), CODED2,
                          TextEncodeId(s_type0Parts[1]), CODED3, TextEncodeId(s_type0Parts[2]), TEXT_PARAM_NONE);
    OsTimeDesc desc{};
    // A time that can't be converted is given month 0, which leads the rotation to its fallback
    // row.
    if (!OsTimeToDesc(FileTime(t.end), &desc))
        desc.month = 0;
    uint32_t r[5];
    AtnTournamentRotation(desc.month, r);
    // For an end in March the outer text gets 10660, this nested text of 10666, 41564 and 39732,
    // and then 10690.
    const char16_t *middle = TextEncode(TEXT_ROTATION, TEXT_PARAM_CODED1, TextEncodeId(r[1]), CODED2,
                                        TextEncodeId(r[2]), CODED3, TextEncodeId(r[3]), TEXT_PARAM_NONE);
    return TextEncode(t.descriptionTextId, TEXT_PARAM_CODED1, TextEncodeId(r[0]), CODED2, middle, CODED3,
                      TextEncodeId(r[4]), TEXT_PARAM_NONE);
}

const char16_t *AtnTournamentTitle(const AtnTournament &t) {
    return TextEncode(TEXT_TITLE, TEXT_PARAM_CODED1, TextEncodeId(t.nameTextId), CODED2, Date(t.start),
                      TEXT_PARAM_NONE);
}

const char16_t *AtnTournamentScheduleText(const AtnTournament &t) {
    return ConstTournamentGetScheduleText(t.scheduleKind, t.stageCount, t.currentStage);
}

// Both known types take the same two numbers and differ only in the text id. The result can be
// null, so callers have to check it before encoding it further.
const char16_t *AtnTournamentTypeText(const AtnTournament &t) {
    uint32_t text;
    switch (t.type) {
    case 0: text = 59856; break;
    case 1: text = 61748; break;
    default:
        LogMsgA(2, "Tournament %u has unknown type %u", t.id, t.type);
        return nullptr;
    }
    return TextEncode(text, TEXT_PARAM_NUM1, t.typeNumbers[0], uint32_t(TEXT_PARAM_NUM1 + 1), t.typeNumbers[1],
                      TEXT_PARAM_NONE);
}

// The period chooses an inner text, which is then wrapped in one common outer text. An unknown
// period returns before the wrapping, so null never reaches the encoder as the inner text.
const char16_t *AtnTournamentTimeText(const AtnTournament &t) {
    const char16_t *inner;
    switch (t.period) {
    case 0:
        // Shows the end as a clock time without its date. Both clock results are in use during
        // this one call, so the formatter must not overwrite the first when it makes the second.
        inner = TextEncode(59861, TEXT_PARAM_CODED1, Clock(t.start), CODED2, Date(t.start), CODED3, Clock(t.end),
                           TEXT_PARAM_NONE);
        break;
    case 1:
        inner = TextEncode(59862, TEXT_PARAM_CODED1, Clock(t.eventTime), CODED2, Date(t.eventTime), TEXT_PARAM_NONE);
        break;
    case 2:
    case 3:
        inner = TextEncode(73510, TEXT_PARAM_CODED1, AtnTournamentScheduleText(t), TEXT_PARAM_NONE);
        break;
    case 4:
        inner = TextEncode(73511, TEXT_PARAM_CODED1, AtnTournamentScheduleText(t), TEXT_PARAM_NONE);
        break;
    case 5:
        inner = TextEncodeId(59879);
        break;
    default:
        LogMsgA(2, "Tournament %u has unknown period %u", t.id, t.period);
        return nullptr;
    }
    return TextEncode(62465, TEXT_PARAM_CODED1, inner, TEXT_PARAM_NONE);
}
