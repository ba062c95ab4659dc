/*
 * Keeps the server's progress bars, each in the table slot of its id, and broadcasts when one is
 * added, removed or changed by a message. 422 fills an empty slot; 423, 424 and 425 remove a bar,
 * set its values and set its texts, and need a filled one. Between messages
 * MissionCliProgressAdvance moves the fractions on without a broadcast, so a reader has to fetch
 * them again with MissionCliProgressGet.
 */
#include <algorithm>
#include <cstring>

#include "base/rtl/rtllog.h"
#include "engine/frame/frapi.h"
#include "mission/cli/mscliclock.h"
#include "mission/cli/mscliread.h"
#include "mission/cli/msclitables.h"

namespace {

constexpr uint32_t TEXT_CHARS = 122;

float Bits(uint32_t v) {
    float f;
    memcpy(&f, &v, 4);
    return f;
}

void SetText(std::u16string *text, bool *has, const char16_t *value) {
    *text = value;
    *has = !text->empty();
}

// Points the values at the bar's own strings, or at null for an empty text. It must run after
// SetText, since assigning a string can move its buffer.
void Refresh(MissionProgressBar *bar) {
    bar->values.first = bar->hasFirst ? bar->first.c_str() : nullptr;
    bar->values.second = bar->hasSecond ? bar->second.c_str() : nullptr;
}

void SetValues(MissionProgressBar *bar, MissionRecordReader &r) {
    // Only the low byte counts, read as signed: 0xFF gives -1. The reads must keep this order,
    // because each one moves the reader on.
    bar->values.value = int32_t(int8_t(uint8_t(r.U32())));
    bar->values.rate = Bits(r.U32());
    bar->values.fraction = std::clamp(Bits(r.U32()), 0.0f, 1.0f);
    bar->values.firstValue = int32_t(r.U32());
    bar->values.secondValue = int32_t(r.U32());
}

// The server's ids are checked below 32 by the protocol; a second bar with
// one id or a change of a missing bar is the server's fault: logged, dropped.
bool Drop(uint32_t id, uint32_t bar, const char *why) {
    LogMsgA(2, "Mission message %u dropped: progress bar %u %s", id, bar, why);
    return false;
}

}  // namespace

void MissionCliProgressOnMsg(uint32_t id, const void *record) {
    MissionCliTables *t = MissionCliTablesGet();
    MissionRecordReader r(record);
    uint32_t barId = r.U32();
    if (barId >= MISSION_PROGRESS_BAR_COUNT) {
        Drop(id, barId, "out of range");
        return;
    }
    std::unique_ptr<MissionProgressBar> &bar = t->bars[barId];
    if (id == 422) {
        if (bar) {
            Drop(id, barId, "already exists");
            return;
        }
        auto added = std::make_unique<MissionProgressBar>();
        added->values.id = barId;
        SetText(&added->first, &added->hasFirst, r.Text(TEXT_CHARS));
        SetText(&added->second, &added->hasSecond, r.Text(TEXT_CHARS));
        SetValues(added.get(), r);
        Refresh(added.get());
        bar = std::move(added);
        FrameBroadcastMsg(UI_MSG_MISSION_PROGRESS_ADDED, &barId, nullptr);
        return;
    }
    if (!bar) {
        Drop(id, barId, "does not exist");
        return;
    }
    switch (id) {
    case 423:
        // The bar is still in its slot here, so a MissionCliProgressGet made from within the
        // broadcast finds it.
        FrameBroadcastMsg(UI_MSG_MISSION_PROGRESS_REMOVED, &barId, nullptr);
        bar.reset();
        break;
    case 424:
        SetValues(bar.get(), r);
        FrameBroadcastMsg(UI_MSG_MISSION_PROGRESS_CHANGED, &barId, nullptr);
        break;
    case 425:
        SetText(&bar->first, &bar->hasFirst, r.Text(TEXT_CHARS));
        SetText(&bar->second, &bar->hasSecond, r.Text(TEXT_CHARS));
        Refresh(bar.get());
        FrameBroadcastMsg(UI_MSG_MISSION_PROGRESS_CHANGED, &barId, nullptr);
        break;
    default:
        break;
    }
}

void MissionCliProgressAdvance(float seconds) {
    for (auto &bar : MissionCliTablesGet()->bars) {
        // At fraction 0.5 and rate 0.1, 2 seconds give 0.7 and 10 seconds stop at 1; a negative
        // rate runs down to 0.
        if (bar)
            bar->values.fraction = std::clamp(bar->values.fraction + seconds * bar->values.rate, 0.0f, 1.0f);
    }
}

// The copy shares its text pointers with the bar, so they hold only until the bar's texts change
// or it is removed. When there is no such bar, out is all zero.
bool MissionCliProgressGet(uint32_t id, MissionCliProgress *out) {
    memset(out, 0, sizeof(*out));
    if (id >= MISSION_PROGRESS_BAR_COUNT || !MissionCliTablesGet()->bars[id])
        return false;
    *out = MissionCliTablesGet()->bars[id]->values;
    return true;
}
