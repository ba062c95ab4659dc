// The guild roster with 1,000 members across the ranks, half of them online.
// Each measure includes one layout pass:
// - fill (arg 0): the roster page is created and files every member into
//   its rank category;
// - update (arg 1): one member goes offline and comes back, its row moving
//   below the online members and back (two record changes, two layouts);
// - close (arg 2): the open roster page is destroyed (goal: no dearer than
//   the fill).
// Beside it in the same run, a plain frame list filled with 1,000 text rows
// (goal: the fill within twice the plain list; the update within one 60 Hz
// frame), and the 1,000 member rows alone in a plain frame list.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "guild/cli/gucliapi.h"
#include "guild/cli/guclimsg.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/guild/guildmember.h"
#include "ui/game/guild/guildroster.h"
#include "ui/game/guild/guildwindow.h"

#include "benchheadless.h"

namespace {

constexpr uint32_t W = 1024, H = 768;
constexpr double FRAME_MS = 1000.0 / 60;
constexpr uint32_t MEMBERS = 1000;
constexpr uint32_t GUILD = 7;

std::u16string Name(uint32_t i) {
    std::u16string s = u"Member ";
    for (uint32_t n = i + 1000; n; n /= 10)
        s.insert(s.begin() + 7, char16_t(u'0' + n % 10));
    return s;
}

uint32_t RankOf(uint32_t i) {
    return i == 0 ? 5 : i % 20 == 1 ? 4 : i % 50 == 2 ? 1 : i % 50 == 3 ? 2 : 3;
}

class CBench : public CBenchHeadless {
public:
    CBench() : CBenchHeadless(W, H) {
        BenchHeadlessFrames(W, H);
        GuildCliMsgRegister();
        GuildCliSetRefreshProc([] {});
        GuildContextCreate();
        MissionCliSetCharacterName(u"Member 1000");
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_guildRecvDefs, GUILD_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_guildSendDefs, GUILD_MSG_SEND_COUNT}});
        std::vector<uint32_t> key(16, 0);
        key[0] = GUILD;
        Server(291, {GUILD, key, u"Bench Guild", u"BG", 10, 1, 2, 3, 4, 5, 600, 7, 1, 500, 0});
        Server(283, {GUILD, key, 5});
        Server(287, {});
        for (uint32_t i = 0; i < MEMBERS; ++i)
            Server(298, {Name(i).c_str(), u"", u"", u"", 0, i % 2 ? 0 : 30 + i, 20, i % 2, RankOf(i)});
    }
    ~CBench() {
        if (page)
            FrameDestroy(page);
        wire.reset();
        GuildContextDestroy();
        GuildCliReset();
        GuildCliSetRefreshProc(nullptr);
        FrameDestroyRoot();
        FrameIdFlush();
        FrameFontResetAll();
        ExeFileTaskDrain();
    }
    void Server(uint32_t id, std::initializer_list<CharTestValue> values) {
        wire->Send(CharTestEncodeRecv(g_guildRecvDefs, id, values));
    }
    void Open() {
        page = FrameCreate(FrameGetRoot(), 0, 0, GuildRosterProc, 0, nullptr);
        FrameSetRect(page, {100, 50}, {400, 600});
        FrameLayoutUpdate();
    }
    void Close() {
        FrameDestroy(page);
        page = 0;
    }
    // Member 1 (online, rank 4) goes offline or comes back.
    void Toggle(bool online) {
        Server(303, {online ? 0u : 45u, online ? 1u : 0u});
        Server(301, {Name(1).c_str()});
    }
    // Rows across the categories.
    uint32_t Rows() const {
        const FrameId members = FrameGetChild(page, GUILD_ROSTER_CHILD_MEMBERS);
        const FrameId items = CtlViewGetPageOf(members);
        uint32_t rows = 0;
        for (FrameId c = FrameGetRelation(items, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(items, FRAME_RELATION_NEXT_CHILD, c))
            rows += GuildMemberCategoryGetCounts(c, nullptr);
        return rows;
    }

    std::unique_ptr<CharTestWire> wire;
    FrameId page = 0;

private:
    static FrameId CtlViewGetPageOf(FrameId members) {
        return CtlViewGetPage(FrameGetChild(members, GUILD_CATEGORY_LIST_CHILD_VIEW));
    }
};

void BM_GuildRoster(benchmark::State &state) {
    const auto measure = uint32_t(state.range(0));
    CBench bench;
    if (measure != 0)
        bench.Open();
    bool online = true;
    uint32_t rows = 0;
    for (auto _ : state) {
        if (measure == 2) {
            bench.Close();
            state.PauseTiming();
            FrameIdFlush();
            TextFlushBuffers();
            bench.Open();
            rows = bench.Rows();
            state.ResumeTiming();
            continue;
        }
        if (measure == 0) {
            bench.Open();
        } else {
            online = !online;
            bench.Toggle(online);
            FrameLayoutUpdate();
            online = !online;
            bench.Toggle(online);
        }
        FrameLayoutUpdate();
        state.PauseTiming();
        rows = bench.Rows();
        if (measure == 0)
            bench.Close();
        FrameIdFlush();
        TextFlushBuffers();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    state.counters["frame_ms"] = FRAME_MS;
}
BENCHMARK(BM_GuildRoster)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times filling a plain frame list of the bench's size and laying it out;
// the list goes untimed.
template <typename Fill>
void FillPlainLists(benchmark::State &state, Fill fill) {
    for (auto _ : state) {
        const FrameId list = FrameCreate(FrameGetRoot(), 0, 0, CtlFrameListProc, 0, nullptr);
        FrameSetRect(list, {100, 50}, {400, 600});
        fill(list);
        FrameLayoutUpdate();
        state.PauseTiming();
        FrameDestroy(list);
        FrameIdFlush();
        TextFlushBuffers();
        state.ResumeTiming();
    }
}

// The reference: a plain frame list of 1,000 text rows, created and laid out.
void BM_GuildPlainFrameList(benchmark::State &state) {
    CBenchHeadless headless(W, H);
    BenchHeadlessFrames(W, H);
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < MEMBERS; ++i)
        names.push_back(Name(i));
    FillPlainLists(state, [&](FrameId list) {
        for (uint32_t i = 0; i < MEMBERS; ++i) {
            const FrameId row = CtlFrameListAddItem(list, 0x300, int32_t(i + 1), CtlTextProc, 0);
            CtlTextSetText(row, names[i].c_str());
        }
    });
    FrameDestroyRoot();
    FrameIdFlush();
    FrameFontResetAll();
}
BENCHMARK(BM_GuildPlainFrameList)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where the time goes: the same 1,000 member rows in a plain frame list,
// without categories or ordering.
void BM_GuildMemberRowsPlain(benchmark::State &state) {
    CBench bench;
    std::vector<const GuildMember *> members;
    uint32_t cursor = 0;
    while (const GuildMember *m = GuildCliMemberGetNext(&cursor))
        members.push_back(m);
    FillPlainLists(state, [&](FrameId list) {
        for (const GuildMember *m : members)
            CtlFrameListAddItem(list, 0x300, int32_t(m->memberId), GuildMemberProc, reinterpret_cast<uintptr_t>(m));
    });
}
BENCHMARK(BM_GuildMemberRowsPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
