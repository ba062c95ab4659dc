/*
 * Collects groups of text entries sent by the server and hands them out by group and index.
 * Message 408 puts one entry into its group, and the other id handled here marks the group
 * complete and tells the interface. A request is answered from the table while the completion is
 * recent, otherwise message 148 asks the server.
 */
#include "mission/cli/msclifeat.h"

#include "base/rtl/rtltime.h"
#include "engine/frame/frapi.h"
#include "mission/cli/mscliread.h"
#include "mission/cli/msclimsg.h"
#include "mission/cli/msclitables.h"

namespace {

constexpr uint32_t TEXT_CHARS = 64;
constexpr uint32_t STRING_CHARS = 20;

// The first number takes the high half, so group (9, 2) has key 0x00090002. Keys stay distinct
// only while both numbers fit in 16 bits.
uint32_t Key(uint32_t a, uint32_t b) {
    return (a << 16) | b;
}

void Broadcast(uint32_t a, uint32_t b) {
    MissionCliFeatReady msg = {a, b};
    FrameBroadcastMsg(UI_MSG_FEAT_GROUP_READY, &msg, nullptr);
}

std::unique_ptr<MissionCliFeatEntry> BuildEntry(MissionRecordReader &r) {
    auto e = std::make_unique<MissionCliFeatEntry>();
    e->a = r.U32();
    e->value = r.U32();
    e->b = r.U32();
    e->index = r.U32();
    e->secondValue = r.U32();
    const char16_t *text = r.Text(TEXT_CHARS);
    uint32_t count = r.U32();  // the protocol keeps it within 8
    const char16_t *strings[MISSION_FEAT_STRINGS] = {};
    for (uint32_t i = 0; i < count && i < MISSION_FEAT_STRINGS; ++i)
        strings[i] = r.Text(STRING_CHARS);
    e->stringCount = count < MISSION_FEAT_STRINGS ? count : MISSION_FEAT_STRINGS;
    // One buffer holds the text and the strings; offsets first, pointers
    // once it has stopped growing.
    std::vector<size_t> at;
    auto append = [&](const char16_t *s) {
        at.push_back(e->buffer.size());
        for (; *s; ++s)
            e->buffer.push_back(*s);
        e->buffer.push_back(0);
    };
    // For "Third" with the strings "a" and "bc" the offsets are 0, 6 and 8, each terminator
    // counted.
    append(text);
    for (uint32_t i = 0; i < e->stringCount; ++i)
        append(strings[i]);
    e->text = e->buffer.data() + at[0];
    for (uint32_t i = 0; i < e->stringCount; ++i)
        e->strings[i] = e->buffer.data() + at[i + 1];
    return e;
}

}  // namespace

void MissionCliFeatOnMsg(uint32_t id, const void *record) {
    MissionCliTables *t = MissionCliTablesGet();
    MissionRecordReader r(record);
    if (id == 408) {
        std::unique_ptr<MissionCliFeatEntry> e = BuildEntry(r);
        MissionFeatGroup &g = t->feats[Key(e->a, e->b)];
        g.a = e->a;
        g.b = e->b;
        if (g.complete) {
            // A new filling starts.
            g.entries.clear();
            g.complete = false;
        }
        // Entries may arrive out of order; the slots skipped by the resize hold null until their
        // own entry comes.
        if (e->index >= g.entries.size())
            g.entries.resize(e->index + 1);
        g.entries[e->index] = std::move(e);
        return;
    }
    uint32_t a = r.U32(), b = r.U32();
    auto it = t->feats.find(Key(a, b));
    // A completion for a group that has no entry yet is dropped without a broadcast.
    if (it == t->feats.end())
        return;
    MissionFeatGroup &g = it->second;
    // A repeated completion keeps the entries it completed: only a new
    // entry starts the group over.
    if (!g.complete) {
        g.complete = true;
        // The time is taken at the first completion, so repeating the message does not prolong the
        // period for which the table answers.
        g.completedMs = TimeGetMs();
    }
    Broadcast(a, b);
}

void MissionCliFeatRequest(uint32_t a, uint32_t b) {
    MissionCliTables *t = MissionCliTablesGet();
    auto it = t->feats.find(Key(a, b));
    // At 59999 ms after completion the table still answers; at 60000 ms a new request goes out.
    if (it != t->feats.end() && it->second.complete && TimeGetMs() - it->second.completedMs < MISSION_FEAT_KEEP_MS) {
        Broadcast(a, b);
        return;
    }
    uintptr_t msg[] = {148, a, b};
    MissionCliMsgSend(msg, 3);
}

const MissionCliFeatEntry *MissionCliFeatGet(uint32_t a, uint32_t b, uint32_t index) {
    MissionCliTables *t = MissionCliTablesGet();
    auto it = t->feats.find(Key(a, b));
    if (it == t->feats.end() || index >= it->second.entries.size())
        return nullptr;
    return it->second.entries[index].get();
}
