/*
 * Collects the observable games the server sends one at a time and shows them to the rest of the
 * client only as a finished list. Message 419 adds a record to pending; 420 replaces published and
 * byKey with what is pending and broadcasts the change. The lookups read only the published list,
 * and MissionCliObserveGame asks to watch a game only if it is on that list.
 */
#include "mission/cli/mscliobserve.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "engine/frame/frapi.h"
#include "mission/cli/mscliread.h"
#include "mission/cli/msclimsg.h"
#include "mission/cli/msclitables.h"

namespace {
constexpr uint32_t TEAM_NAME_CHARS = 48;
}  // namespace

void MissionCliObserveOnMsg(uint32_t id, const void *record) {
    MissionCliTables *t = MissionCliTablesGet();
    if (id == 420) {
        t->observeTable.published.clear();
        t->observeTable.byKey.clear();
        for (auto &rec : t->observeTable.pending) {
            // The raw pointer is taken before the move empties rec; published then owns the
            // record. If two games share a key, both are listed and byKey finds the later one.
            t->observeTable.byKey[rec->key] = rec.get();
            t->observeTable.published.push_back(std::move(rec));
        }
        t->observeTable.pending.clear();
        FrameBroadcastMsg(UI_MSG_MISSION_OBSERVE_LIST, nullptr, nullptr);
        return;
    }
    if (t->observeTable.pending.size() >= MISSION_OBSERVE_PENDING_LIMIT) {
        LogMsgA(2, "Mission message 419 dropped: %u games wait for publication", MISSION_OBSERVE_PENDING_LIMIT);
        return;
    }
    MissionRecordReader r(record);
    auto rec = std::make_unique<MissionObserveRecord>();
    rec->key = r.U32();
    rec->game.key = rec->key;
    for (uint32_t &h : rec->game.header)
        h = r.U32();
    uint32_t count = r.U32();
    rec->game.teamCount = count;
    size_t nameAt[MISSION_OBSERVE_TEAMS] = {};
    for (uint32_t i = 0; i < count && i < MISSION_OBSERVE_TEAMS; ++i) {
        uint32_t bytes[7];
        for (uint32_t &v : bytes)
            v = r.U32();
        uint32_t u16 = r.U32(), last = r.U32();
        const char16_t *name = r.Text(TEAM_NAME_CHARS);
        uint32_t *v = rec->game.teams[i].values;
        v[0] = bytes[1];
        v[1] = bytes[0] & 1;
        v[2] = (bytes[0] >> 1) & 1;
        for (int k = 0; k < 5; ++k)
            v[3 + k] = bytes[2 + k];
        v[8] = u16;
        v[9] = last;
        // The string may move its buffer as it grows, so only the offset is kept here; the loop
        // below makes the pointers once names is complete.
        nameAt[i] = rec->names.size();
        rec->names += name;
        rec->names.push_back(0);
    }
    for (uint32_t i = 0; i < count && i < MISSION_OBSERVE_TEAMS; ++i)
        rec->game.teams[i].name = rec->names.c_str() + nameAt[i];
    t->observeTable.pending.push_back(std::move(rec));
}

void MissionCliObserveRequestList() {
    MissionCliContext *c = MissionCliContextGet();
    uint32_t now = TimeGetMs();
    // Unsigned subtraction stays right when the clock wraps. After a request at 1000, calls up to
    // 15999 are answered from the list at hand, and one at 16000 sends again.
    if (c->observeRequestTime && now - c->observeRequestTime < MISSION_OBSERVE_REQUEST_MS) {
        FrameBroadcastMsg(UI_MSG_MISSION_OBSERVE_LIST, nullptr, nullptr);
        return;
    }
    uintptr_t msg[] = {151};
    MissionCliMsgSend(msg, 1);
    // Zero stands for no request yet, so a clock reading of 0 is kept as 1.
    c->observeRequestTime = now ? now : 1;
}

uint32_t MissionCliObserveCount() {
    return uint32_t(MissionCliTablesGet()->observeTable.published.size());
}

const MissionCliObservable *MissionCliObserveGetByIndex(uint32_t index) {
    MissionCliTables *t = MissionCliTablesGet();
    return index < t->observeTable.published.size() ? &t->observeTable.published[index]->game : nullptr;
}

const MissionCliObservable *MissionCliObserveFind(uint32_t gameKey) {
    MissionCliTables *t = MissionCliTablesGet();
    auto it = t->observeTable.byKey.find(gameKey);
    return it == t->observeTable.byKey.end() ? nullptr : &it->second->game;
}

bool MissionCliObserveGame(uint32_t gameKey) {
    if (!MissionCliObserveFind(gameKey))
        return false;
    uintptr_t msg[] = {149, gameKey};
    return MissionCliMsgSend(msg, 2);
}
