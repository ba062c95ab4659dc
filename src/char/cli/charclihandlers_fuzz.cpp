// Fuzz target over the character client's handlers: any sequence of agent
// and character messages the server may send, with any field values, goes
// through the message layer and the tables into the handlers, and the
// notifications they raise reach a game view with its HUD (experience bar,
// mission status, start button and icons, completion overlay), status
// frames, effects displays and commander panels. Nothing may end the
// process; the controlled character, if any, stays a character of the
// context.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "agentview/avmannequin.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "base/services/url.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charcliskill.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constmission.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agmsg.h"
#include "engine/frame/frapi.h"
#include "fuzz/fuzzseed.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/text/textapi.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/agents/gmcommander.h"
#include "ui/game/dialogs/gmdialog.h"
#include "ui/game/hud/gmeffects.h"
#include "ui/game/agents/gmpetcmd.h"
#include "ui/game/hud/gmstatus.h"
#include "ui/game/map/mapwindow.h"
#include "ui/game/testsupport/gmtestview.h"
#include "ui/game/vendors/vnwindow.h"

namespace {

// The messages fed: agents entering, leaving and taking control, and every
// character message the character client handles.
const uint32_t s_ids[] = {33, 34, 35, 62, 86, 87, 88, 89, 90, 91, 100, 101, 104, 105, 109, 110, 111, 112,
                          113, 124, 148, 155, 156, 171, 175, 176, 191, 208, 209, 210, 211, 212, 215, 218,
                          219, 220, 221, 222, 223, 227, 228, 229, 230, 231, 232, 233, 241, 242, 243, 245, 249,
                          // values, pools, visual effects, heroes, morale and the observer
                          54, 72, 92, 98, 99, 102, 114, 115, 116, 117, 118, 119, 120, 121, 135, 136, 137, 157,
                          158, 160, 161, 162, 163, 164, 165, 167, 168, 169, 170, 173, 174, 177, 178, 179, 180,
                          181, 192, 194, 195,
                          // buffs and their upkeep
                          63, 64, 65, 66, 67, 68,
                          // map markers, the party flag, the explored map and quests (the map window)
                          103, 138, 139, 140, 141, 143, 144, 145, 73, 74, 75, 76, 77, 80, 81, 82, 83, 84,
                          // non-player dialogs, their service descriptions and transaction answers
                          128, 129, 130, 132, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,
                          // the character's statistics (the experience bar)
                          234,
                          // completions and their rewards (the completion overlay)
                          78, 151, 152, 153, 252};
constexpr uint32_t IDS = sizeof(s_ids) / sizeof(s_ids[0]);

struct Words {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    bool More() const { return at + 4 <= size; }
    uint32_t Next() {
        uint32_t w = 0;
        if (at + 4 <= size)
            memcpy(&w, data + at, 4);
        at += 4;
        return w;
    }
};

const uint32_t *FindDef(uint32_t id, uint32_t *count) {
    for (const MsgRecvDef &d : g_agentRecvDefs) {
        if (d.cmds[0] == id) {
            *count = d.count;
            return d.cmds;
        }
    }
    for (const MsgRecvDef &d : g_charRecvDefs) {
        if (d.cmds[0] == id) {
            *count = d.count;
            return d.cmds;
        }
    }
    return nullptr;
}

void Put(CharTestRecord *r, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        r->push_back(uint8_t(v >> (8 * i)));
}

// A record in the tables' slot layout whose values come from the input;
// small values are favoured so that ids meet again.
CharTestRecord Build(uint32_t id, Words *in) {
    uint32_t count = 0;
    const uint32_t *cmds = FindDef(id, &count);
    CharTestRecord r;
    Put(&r, id);
    uint32_t blockCount = 0, blockShift = 2;
    for (uint32_t f = 1; f < count; ++f) {
        uint32_t word = cmds[f];
        uint32_t n = MSG_FIELD_COUNT_GET(word);
        auto value = [&] {
            uint32_t v = in->Next();
            return (v & 0x80000000) ? v : v % 40;
        };
        switch (MSG_FIELD_TYPE_GET(word)) {
        case MSG_FIELD_DWORD2:
            Put(&r, in->Next());
            Put(&r, in->Next());
            break;
        case MSG_FIELD_DWORD3:
            for (int k = 0; k < 3; ++k)
                Put(&r, in->Next());
            break;
        case MSG_FIELD_INTEGER:
            Put(&r, n >= 4 ? value() : value() & ((1u << (8 * n)) - 1));
            break;
        case MSG_FIELD_STRING: {
            uint32_t chars = in->Next() % n;
            for (uint32_t i = 0; i < n; ++i) {
                uint16_t c = i < chars ? uint16_t('a' + i % 26) : 0;
                r.push_back(uint8_t(c));
                r.push_back(uint8_t(c >> 8));
            }
            break;
        }
        case MSG_FIELD_VAR_COUNT:
            blockCount = in->Next() % (n + 1);
            blockShift = MSG_FIELD_INDEX_GET(word);
            Put(&r, blockCount);
            break;
        case MSG_FIELD_VAR_DATA: {
            uint32_t room = MSG_FIELD_COUNT_GET(cmds[f - 1]);
            for (uint32_t i = 0; i < room; ++i) {
                uint32_t v = i < blockCount ? value() : 0;
                if (blockShift == 2)
                    Put(&r, v);
                else
                    r.push_back(uint8_t(v));
            }
            break;
        }
        case MSG_FIELD_STRUCT: {
            // The elements fill the rest of the record, room for n of them.
            Put(&r, in->Next() % (n + 1));
            for (uint32_t k = 0; k < n; ++k) {
                for (uint32_t g = f + 1; g < count; ++g)
                    Put(&r, value() & ((1u << (8 * std::min(MSG_FIELD_COUNT_GET(cmds[g]), 3u))) - 1));
            }
            return r;
        }
        default:
            Put(&r, value());
            break;
        }
    }
    return r;
}

// The service window with a page of every service type, descriptions
// carrying items the messages may name; the messages then change the
// character and its items under them and answer their transactions.
void OpenEveryServicePage(FrameId view) {
    static const uint32_t items[4] = {1, 2, 3, 7};
    static const uint32_t skills[4] = {1, 0, 2, 1};
    for (uint32_t type = 0; type < CHAR_TRANSACTION_TYPES; ++type) {
        const uint32_t row = type == CHAR_TRANSACTION_GUILD_ADJUST_FACTION ? DLG_VENDOR_SERVICE : DLG_VENDOR;
        FrameId window = DialogGetFrame(view, row);
        if (!window)
            window = DialogShow(view, row, 1, 0);
        VnTabDesc desc{type, 7, 100, 0, {}};
        switch (type) {
        case CHAR_TRANSACTION_BUY:
        case CHAR_TRANSACTION_CRAFT:
        case CHAR_TRANSACTION_COLLECT:
            desc.word[0] = 0x3F800000;  // 1.0
            desc.word[1] = 4;
            desc.word[2] = reinterpret_cast<uintptr_t>(items);
            desc.word[3] = reinterpret_cast<uintptr_t>(TextEncodeId(1));
            desc.word[4] = 3;
            break;
        case CHAR_TRANSACTION_GUILD_ADD_SERVICE:
            desc.word[0] = 0x3F;
            desc.word[1] = 0x5;
            break;
        case CHAR_TRANSACTION_GUILD_ADJUST_FACTION:
            desc.word[0] = 1;
            break;
        case CHAR_TRANSACTION_LEARN_SKILL:
            desc.word[0] = 2;
            desc.word[1] = reinterpret_cast<uintptr_t>(skills);
            break;
        case CHAR_TRANSACTION_TRADE_BUY:
        case CHAR_TRANSACTION_TRADE_SELL:
            desc.word[0] = 1;
            desc.word[1] = 10;
            break;
        default:
            break;
        }
        if (window)
            FrameSendMsg(window, VN_MSG_ADD_PAGE, &desc, nullptr);
    }
}

// What every input meets, built once and kept: making the game view, its
// windows and service pages and loading the map cost about a hundred times
// an input's messages. An input changes the character client's context, the
// agents, their mannequins and the mission's player flags, which are reset
// before it; what it leaves in the windows is what later messages of a
// session meet, and the stage is built anew every STAGE_INPUTS inputs so that
// no state outlives a few of them.
class CStage {
public:
    CStage() : m_previous(PropContextGet()), m_prop(PropContextCreate(PROP_CONTEXT_INTERACTIVE)) {
        PropContextSet(m_prop);
        TimeSetContext(uint64_t(1) << 40, 0);
        AgentSetWorldRect(0, 0, 8192, 8192);
        AgentMsgRegister();
        MapTestLoadDefault();  // the agents ask the current map
        // The map window draws on the recording device.
        DdiRecReset();
        GrDeviceSetDriverProc(nullptr);
        GrTransformResetAll();
        m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        // The game view, its chat and cut-scene effects and the help guide
        // hear every notification the handlers raise.
        m_view = new GmTestView;
        const FrameId view = m_view->Frame();
        UrlSetLanguage(0);
        DialogShow(view, DLG_HELP_GUIDE, 1, 0);
        OpenEveryServicePage(view);
        // Effects displays of an agent the messages name often.
        for (uint32_t style : {GM_EFFECT_STYLE_HUD_EFFECTS, GM_EFFECT_STYLE_PANEL_UPKEEP}) {
            const FrameId effects = FrameCreate(view, style, int32_t(0x7F00 + style), GmEffectProc, 0, nullptr);
            FrameSendMsg(effects, GM_EFFECT_MSG_SET_AGENT, FrameMsgFromValue(7), nullptr);
        }
        // A hero commander and a pet commander follow agents the messages
        // are likely to name.
        const FrameId commander = FrameCreate(view, 0, 0x7100, GmAgentCommanderProc, 0, nullptr);
        FrameSendMsg(commander, GM_COMMANDER_MSG_SET_AGENT, FrameMsgFromValue(8), nullptr);
        FrameCreate(view, 0, 0x7101, GmPetCommanderProc, 9, nullptr);
        // Status frames of every kind listen too, following agents the input names.
        const uint32_t statusStyles[3] = {0xa2000, 0x92000, 0x57c000};
        for (uint32_t i = 0; i < 3; ++i) {
            m_status[i] = FrameCreate(view, statusStyles[i], 0x7000 + int32_t(i), GmAgentStatusProc, 0, nullptr);
            FrameSetRect(m_status[i], {0, 40 * float(i)}, {300, 30});
        }
    }
    ~CStage() {
        Reset();
        if (m_map)
            FrameDestroy(m_map);
        delete m_view;
        GrFrustumRelease();
        if (m_device)
            GrDeviceDestroy(m_device);
        DdiRecReset();
        MapTestUnload();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
    }
    CStage(const CStage &) = delete;
    CStage &operator=(const CStage &) = delete;

    // What an input changed outside the windows.
    void Reset() {
        AgentClear(1);
        // The mannequins the messages placed outlive the agents.
        MannequinShutdown();
        CharCliContextReset();
        DdiRecClearLog();
    }

    // The map window over a mission with a map rectangle, as a player or an
    // observer: it listens to markers, flags, the explored map and quests,
    // and reads the player's flags when made.
    FrameId MapWindow(bool observer) {
        MissionCliContext *mission = MissionCliContextGet();
        for (uint32_t m = 0; m < MISSIONS; ++m)
            if (ConstMissionGetClientData(m).mapRectAlt.right) {
                mission->missionId = m;
                break;
            }
        mission->map = MISSION_MAP_GAME;
        mission->playerFlags = observer ? PLAYER_FLAG_OBSERVER : 0;
        if (m_map && m_observer != observer) {
            FrameDestroy(m_map);
            m_map = 0;
        }
        if (!m_map) {
            m_map = FrameCreate(m_view->Frame(), 0, 0x7200, MapWindowProc, 0, u"MapWindow");
            FrameSetRect(m_map, {0, 200}, {300, 200});
            m_observer = observer;
        }
        FrameLayoutUpdate();
        return m_map;
    }
    FrameId Status(uint32_t i) const { return m_status[i]; }

private:
    PropContext *m_previous;
    PropContext *m_prop;
    HGrDevice m_device = nullptr;
    GmTestView *m_view = nullptr;
    FrameId m_status[3] = {};
    FrameId m_map = 0;
    bool m_observer = false;
};

constexpr uint32_t STAGE_INPUTS = 500;
CStage *s_stage;
uint32_t s_stageInputs;

// The libraries' exit wants the windows and the map gone.
void StageDestroy() {
    delete s_stage;
    s_stage = nullptr;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    auto seed = [&](std::initializer_list<uint32_t> words) {
        FuzzInput in(words.size() * 4);
        memcpy(in.data(), words.begin(), in.size());
        seeds->push_back(in);
    };
    // An agent enters as a player, takes control, gets a bar and answers.
    seed({0, 7, 0x30000003, 1, 1, 0, 0, 0, 33, 3, 7, 0, 7, 1, 34, 7, 2, 11, 12, 2, 0, 0, 1, 40, 7, 12, 0, 5});
    seed({4, 2, 0, 0, 0, 0x10, 1, 5, 3, 13, 9, 1, 0x7FFFFFFF, 22, 3, 1, 0, 0xFFFFFFFF});
    // A character is talked to, describes services (some of types whose
    // payload the message lacks) and answers transactions.
    seed({0, 7, 0x30000003, 1, 1, 0, 0, 0, 33, 3, 7, 0, 7, 1, 34, 7, 2, 11, 12, 2, 0, 0, 1,
          106, 9, 0, 0, 104, 3, 1, 3, 0, 0, 110, 1, 0x3F800000, 0, 0, 107, 2, 0, 0, 0, 110, 2, 1, 0, 0,
          108, 1, 3, 0, 0, 0, 109, 1, 0, 0, 0, 113, 12, 4, 10, 0, 0, 0, 105, 40, 5, 0, 0});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (s_stageInputs == STAGE_INPUTS)
        StageDestroy();
    if (!s_stage) {
        s_stage = new CStage;
        s_stageInputs = 0;
        // After the stage, so that it goes before what its making set to
        // run at exit.
        static const int s_atExit = atexit(StageDestroy);
        (void)s_atExit;
    }
    ++s_stageInputs;
    CStage &stage = *s_stage;
    stage.Reset();
    {
        CharTestWire wire({{g_agentRecvDefs, AGENT_MSG_RECV_COUNT}}, {{g_agentSendDefs, AGENT_MSG_SEND_COUNT}});
        Words in{data, size};
        // The first word's top bit makes the player an observer.
        const FrameId map = stage.MapWindow(in.More() && (data[0] & 0x80));
        while (in.More()) {
            uint32_t id = s_ids[in.Next() % IDS];
            if (!wire.Send(Build(id, &in)))
                break;
            AgentUpdate(16);
            const FrameMsgTick tick{0.016f, 0.016f};
            FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
            // The overlays' timers move on by half a second a message.
            FrameTimersAdvance(0.5f);
            const FrameMsgRenderBegin begin{0.016f};
            IFrameSend(FrameLookup(map), FRAME_MSG_RENDER_BEGIN, &begin, nullptr);
            const uint32_t follow = in.Next();
            FrameSendMsg(stage.Status(follow % 3), (follow & 4) ? 72 : 70,
                         reinterpret_cast<const void *>(uintptr_t((follow >> 3) % 40)), nullptr);
            // What the player may do between messages.
            uint32_t hotKey = in.Next() % CHAR_SKILL_HOTKEYS;
            if (CCharCliChar *c = CharCliContextGet()->playerControlledChar) {
                if (CharCliCharGet(c->m_agent) != c)
                    abort();
                CharCliSkillUse(c->m_agent, hotKey, in.Next() % 40, 1);
            }
        }
        wire.Received();
    }
    stage.Reset();
    return 0;
}
