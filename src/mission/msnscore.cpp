/*
 * Keeps score slots by index from four server messages: 428 fills a slot, 429 empties it, 430
 * starts its timer and 431 stops it. The time field has two meanings, a start tick while the
 * running flag is set and elapsed milliseconds while it is clear, so flag and field must change
 * together. MissionCliScoreGetTime turns either one into the time to show.
 */
#include "mission/msnscore.h"

#include "base/rtl/rtltime.h"
#include "engine/frame/frapi.h"
#include "mission/cli/mscliread.h"
#include "mission/cli/msclitables.h"

namespace {

constexpr uint32_t TEXT_CHARS = 122;

// Null for an index out of range, an empty slot or an entry without a timer, so callers need only
// one test.
MissionScoreSlot *Timed(MissionCliTables *t, uint32_t index) {
    if (index >= t->scores.size() || !t->scores[index].present)
        return nullptr;
    MissionScoreSlot *slot = &t->scores[index];
    return (slot->entry.flags & MISSION_SCORE_FLAG_TIMER) ? slot : nullptr;
}

}  // namespace

void MissionCliScoreOnMsg(uint32_t id, const void *record) {
    MissionCliTables *t = MissionCliTablesGet();
    MissionRecordReader r(record);
    uint32_t index = r.U32();  // one byte on the wire
    // Indexes may arrive in any order; the slots skipped over stay not present.
    if (index >= t->scores.size())
        t->scores.resize(index + 1);
    MissionScoreSlot &slot = t->scores[index];
    switch (id) {
    case 428: {
        slot = MissionScoreSlot{};
        slot.present = true;
        MissionCliScoreEntry &e = slot.entry;
        e.flags = r.U32();
        e.limit = r.U32();
        slot.first = r.Text(TEXT_CHARS);
        e.firstValue = r.U32();
        slot.second = r.Text(TEXT_CHARS);
        e.secondValue = r.U32();
        e.byteA = r.U32();
        e.byteB = r.U32();
        e.first = slot.first.c_str();
        e.second = slot.second.c_str();
        // A timer runs from the moment its entry arrives.
        if (e.flags & MISSION_SCORE_FLAG_TIMER) {
            e.flags |= MISSION_SCORE_FLAG_RUNNING;
            e.time = TimeGetMs();
        }
        MissionCliScoreSet msg = {index, &slot.entry};
        FrameBroadcastMsg(UI_MSG_SCORE_SET, &msg, nullptr);
        break;
    }
    case 429:
        // The slot is emptied in place, so the other entries keep their indexes.
        slot = MissionScoreSlot{};
        FrameBroadcastMsg(UI_MSG_SCORE_REMOVED, &index, nullptr);
        break;
    case 430:
        if (MissionScoreSlot *s = Timed(t, index); s && !(s->entry.flags & MISSION_SCORE_FLAG_RUNNING)) {
            // Turns the frozen elapsed time into a start tick that lies that far back. Stopped at
            // 4000 and started at tick 20000, it becomes 16000 and counting goes on from 4000. A
            // timer already running is skipped, since its field is a tick.
            s->entry.time = TimeGetMs() - s->entry.time;
            s->entry.flags |= MISSION_SCORE_FLAG_RUNNING;
        }
        break;
    case 431:
        if (MissionScoreSlot *s = Timed(t, index); s && (s->entry.flags & MISSION_SCORE_FLAG_RUNNING)) {
            // The stopping value is the server's, not the one counted here.
            s->entry.time = r.U32();
            s->entry.flags &= ~MISSION_SCORE_FLAG_RUNNING;
        }
        break;
    default:
        break;
    }
}

uint32_t MissionCliScoreGetTime(uint32_t index) {
    const MissionScoreSlot *s = Timed(MissionCliTablesGet(), index);
    if (!s)
        return 0;
    const MissionCliScoreEntry &e = s->entry;
    // Unsigned subtraction keeps the elapsed time right when the tick wraps between start and now.
    uint32_t elapsed = (e.flags & MISSION_SCORE_FLAG_RUNNING) ? TimeGetMs() - e.time : e.time;
    if (!e.limit)
        return elapsed;
    // The signed test catches a timer past its limit: 10000 - 12000 is negative and gives 0, where
    // the unsigned difference would be huge.
    return int32_t(e.limit - elapsed) > 0 ? e.limit - elapsed : 0;
}
