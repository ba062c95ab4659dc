/*
 * Turns game server messages about the mission clock, results, texts and character creation into
 * broadcasts to the interface and calls into other modules. MissionCliClockOnMsg wraps the record
 * in a reader and picks a handler by message id; fields have to be read in record order. The clock
 * and the collected text live in the context's tables and so last from one message to the next:
 * pieces of text pile up until a later message shows them, and the clock's time can be asked for
 * at any moment between messages.
 */
#include "mission/cli/mscliclock.h"

#include <cstring>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "const/programmer/constcolor.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "mission/cli/mscliread.h"
#include "mission/cli/msclimsg.h"
#include "mission/cli/msclitables.h"
#include "engine/map/mapapi.h"
#include "agentview/avapi.h"
#include "net/cli/gcapi.h"
#include "party/cli/pycliparty.h"

namespace {

// While this bit is set, the clock's time is the start moment on the TimeGetMs scale; while it is
// clear, time is the elapsed time itself. Whoever changes the bit must convert the time with it.
constexpr uint32_t CLOCK_RUNNING = 0x4;
constexpr uint32_t TEXT_CHARS = 122;
// Character creation reads at most this many summary bytes.
constexpr uint32_t CREATED_SUMMARY_MAX = 64;
// Used as the name id when there is no team or the team has no colour.
constexpr uint32_t NO_COLOR_NAME = 3;

// The unsigned subtraction survives a wrap of the millisecond counter: a start of 0xFFFFFF00 and a
// present time of 0x100 give 0x200, or 512 ms.
uint32_t Elapsed(const MissionClock &clock) {
    return (clock.flags & CLOCK_RUNNING) ? TimeGetMs() - clock.time : clock.time;
}

void BroadcastClock(const MissionClock &clock) {
    // Flag bits 0 and 1 go out as separate 0 or 1 values. The text pointer belongs to the clock,
    // so it holds only until the clock or its text is replaced.
    MissionCliClockMsg msg = {clock.flags & 1, (clock.flags >> 1) & 1, clock.text.c_str()};
    FrameBroadcastMsg(UI_MSG_MISSION_CLOCK, &msg, nullptr);
}

// Broadcasts the removal only if there was a clock, so a first clock starts without one.
void RemoveClock(MissionCliTables *t) {
    if (!t->clock)
        return;
    t->clock.reset();
    FrameBroadcastMsg(UI_MSG_MISSION_CLOCK_REMOVED, nullptr, nullptr);
}

void OnClock(uint32_t id, MissionRecordReader &r) {
    MissionCliTables *t = MissionCliTablesGet();
    if (id == 391) {
        const char16_t *text = r.Text(TEXT_CHARS);
        uint32_t flags = r.U32(), elapsed = r.U32(), limit = r.U32();
        // An old clock's removal is announced before the new clock, so receivers see the two in
        // that order.
        RemoveClock(t);
        t->clock = std::make_unique<MissionClock>();
        t->clock->limit = limit;
        t->clock->flags = flags | CLOCK_RUNNING;
        // The elapsed time becomes a start moment: at 50000 with 2000 elapsed, the clock started
        // at 48000.
        t->clock->time = TimeGetMs() - elapsed;
        t->clock->text = text;
        BroadcastClock(*t->clock);
        return;
    }
    if (id == 389) {
        RemoveClock(t);
        return;
    }
    MissionClock *clock = t->clock.get();
    if (!clock)
        return;  // clock messages without a clock are ignored
    switch (id) {
    case 390: {
        uint32_t time = r.U32();
        bool changed = false;
        // A stopped clock holds elapsed time, so the sent value is stored as it is.
        if (!(clock->flags & CLOCK_RUNNING)) {
            changed = clock->time != time;
            clock->time = time;
        } else {
            // At 10000 a sent time of 3000 gives a start of 7000. Against a stored start of 6500
            // that is later and is taken, and the elapsed time goes from 3500 to 3000; against
            // 7200 it would be ignored. The signed difference also works across a counter wrap.
            uint32_t start = TimeGetMs() - time;
            // A later start only: the clock never runs backwards.
            if (int32_t(start - clock->time) > 0) {
                clock->time = start;
                changed = true;
            }
        }
        if (changed)
            BroadcastClock(*clock);
        break;
    }
    case 392:
        // Stopping clears the bit and replaces the start moment with the elapsed time in one go.
        // Nothing is broadcast for it.
        clock->flags &= ~CLOCK_RUNNING;
        clock->time = r.U32();
        break;
    case 393: {
        const char16_t *text = r.Text(TEXT_CHARS);
        // Replaces bit 0 alone; bit 1 and the running bit keep their values.
        clock->flags = (clock->flags & ~1u) | (r.U32() ? 1u : 0u);
        clock->text = text;
        BroadcastClock(*clock);
        break;
    }
    default:
        break;
    }
}

void ShowText(const char16_t *text, const char16_t *second, uint32_t color) {
    UiShowText msg = {text, second, 0, -1.0f, color};
    FrameBroadcastMsg(UI_MSG_SHOW_TEXT, &msg, nullptr);
}

// The game result texts by kind: for the player the own team's and the
// other team's text (0: nothing), for an observer one text with the colour
// name (0: nothing; SAME: as the player's).
constexpr uint32_t SAME = 1;
struct ResultRow {
    uint32_t own, other, observer;
    // Adds the colour name to the other team's text for players too; kind 4 is the one row that
    // sets it.
    bool nameForOther;
};
const ResultRow s_results[] = {
    {2628, 0, 0, false},         {2629, 0, 0, false},         {2630, 2631, 2632, false},
    {37712, 54519, 54520, false}, {2636, 2638, SAME, true},    {2633, 2634, 2635, false},
    {2639, 0, 2640, false},      {2641, 2641, SAME, false},   {2642, 2642, SAME, false},
    {2643, 2644, 2645, false},   {28139, 28139, SAME, false}, {54746, 54745, 54747, false},
    {58608, 58608, SAME, false}, {0, 0, 0, false},            {2646, 2646, SAME, false},
    {2647, 2647, SAME, false},   {2648, 0, 2649, false},      {2650, 0, 2651, false},
};

// Picks the text, its colour and whether it names the team, from the kind and the team. A partyKey
// of 0 means no team is involved, while a key that finds no team drops the message.
void OnResult(uint32_t kind, uint32_t partyKey) {
    const MissionCliTeam *team = nullptr;
    if (partyKey) {
        team = MissionCliTeamGet(partyKey);
        if (!team)
            return;
    }
    // The bound protects the table index; row 13 holds no texts.
    if (kind >= std::size(s_results) || kind == 13)
        return;
    const ResultRow &row = s_results[kind];
    bool own = team && team->partyId == PartyCliGetPlayerPartyId();
    bool observer = MissionCliIsObserver();
    uint32_t color;
    // Starting colour, which the switch below may replace. With no team, own is false and the
    // colour is red for observers as well.
    if (!observer || !team)
        color = own ? MISSION_COLOR_GREEN : MISSION_COLOR_RED;
    else
        color = team->color ? ConstColorGetTeamColorAlt(team->color) : MISSION_COLOR_GREEN;
    uint32_t nameId = team && team->color ? ConstColorGetTeamNameId(team->color) : NO_COLOR_NAME;

    uint32_t textId;
    bool withName = false;
    // An observer gets text 2632 with the name for kind 2. Kind 4 is marked SAME, so the observer
    // takes the player's branch: 2636 for the own team, 2638 with the name otherwise.
    if (observer && row.observer != SAME) {
        textId = row.observer;
        withName = true;
    } else {
        textId = own ? row.own : row.other;
        withName = !own && row.nameForOther;
    }
    // Kind 0, for example, has a text for the own team only, so other players and observers see
    // nothing.
    if (!textId)
        return;
    switch (kind) {
    case 0:
    case 1:
    case 6:
    case 16:
    case 17:
        // For players these kinds have a text for the own team only, which would otherwise appear
        // in green.
        if (!observer)
            color = MISSION_COLOR_RED;
        break;
    case 7:
    case 8:
    case 14:
    case 15:
        color = MISSION_COLOR_WHITE;
        break;
    case 11:
        // Reverses the usual player colours: the own team's text is red and the other team's
        // green.
        if (!observer)
            color = own ? MISSION_COLOR_RED : MISSION_COLOR_GREEN;
        else if (!own)
            color = MISSION_COLOR_WHITE;
        break;
    case 12:
        color = own ? MISSION_COLOR_RED : observer ? MISSION_COLOR_WHITE : MISSION_COLOR_GREEN;
        break;
    default:
        break;
    }
    // Declared outside the branches because ShowText at the end still reads the encoded texts held
    // here.
    TArray<char16_t> text, name, second;
    if (withName) {
        TextEncodeIdTo(&name, nameId);
        TextEncodeTo(&text, textId, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_NONE);
    } else {
        TextEncodeIdTo(&text, textId);
    }
    const char16_t *secondText = nullptr;
    if (kind == 14) {
        secondText = TextEncodeIdTo(&second, 2653);
    } else if (kind == 16 || kind == 17) {
        // The type may be asked for only with a real mission id; without one, type 0 leaves out
        // the second text.
        uint32_t type = MissionCliGetMissionId() < MISSIONS ? MissionCliGetMissionType() : 0;
        if (type != 0 && type != 3 && type != 16)
            secondText = TextEncodeTo(&second, 2652, TEXT_PARAM_NUM1, MissionCliContextGet()->resultParam,
                                      TEXT_PARAM_NONE);
    }
    ShowText(text.Ptr(), secondText, color);
}

void OnCollectedText(uint32_t id, MissionRecordReader &r) {
    MissionCliTables *t = MissionCliTablesGet();
    if (id == 437) {
        std::u16string_view piece = r.Text(TEXT_CHARS);
        // One unit stays reserved for a terminator. Cutting every piece to the room left also
        // keeps this unsigned subtraction from wrapping on the next piece.
        size_t room = MISSION_TEXT_BUFFER_CHARS - 1 - t->text.size();
        if (piece.size() > room) {
            LogMsgA(2, "Mission message 437: text past %u characters dropped", MISSION_TEXT_BUFFER_CHARS);
            piece = piece.substr(0, room);
        }
        t->text += piece;
        return;
    }
    std::u16string text;
    // The swap empties the collected text before it is shown, so the next 437 starts a new one.
    // The local string keeps the characters alive during the broadcast.
    text.swap(t->text);
    // Message 384 has a field that chooses green or red; for 385 no field is read.
    if (id == 384)
        ShowText(text.c_str(), nullptr, r.U32() ? MISSION_COLOR_GREEN : MISSION_COLOR_RED);
    else
        FrameBroadcastMsg(UI_MSG_MISSION_NOTICE_TEXT, text.c_str(), nullptr);
}

// The scripted night sky: the show's four files, its sky and its sound,
// archive-id paths.
const char16_t s_envPreset[6][4] = {{0x6D89, 0x0102, 0, 0}, {0x3F75, 0x0104, 0, 0}, {0x82F0, 0x0100, 0, 0},
                                    {0x3F75, 0x0104, 0, 0}, {0x3F75, 0x0104, 0, 0}, {0x6D95, 0x0102, 0, 0}};

}  // namespace

void MissionCliClockOnMsg(uint32_t id, const void *record) {
    MissionRecordReader r(record);
    switch (id) {
    case 389:
    case 390:
    case 391:
    case 392:
    case 393:
        OnClock(id, r);
        break;
    case 384:
    case 385:
    case 437:
        OnCollectedText(id, r);
        break;
    case 406: {
        // Read into a local first, because the order in which two reads within one argument list
        // run is not fixed.
        uint32_t kind = r.U32();
        OnResult(kind, r.U32());
        break;
    }
    case 398: {
        const uint8_t *id16 = r.Bytes(16);
        const char16_t *name = r.Text(20);
        uint32_t value = r.U32();
        uint32_t bytes = 0;
        const uint8_t *summary = r.Blob(1024, &bytes);
        if (bytes > CREATED_SUMMARY_MAX) {
            LogMsgA(2, "Mission message 398: summary of %u bytes cut to %u", bytes, CREATED_SUMMARY_MAX);
            // Only the count is cut, so a summary of 200 bytes goes out as 64 with the same
            // pointer.
            bytes = CREATED_SUMMARY_MAX;
        }
        // The id is copied into the message, while name and summary are borrowed pointers that
        // receivers must copy to keep.
        MissionCliCharacterCreated msg{};
        memcpy(msg.id, id16, 16);
        msg.name = name;
        msg.value = value;
        msg.summaryBytes = bytes;
        msg.summary = summary;
        FrameBroadcastMsg(UI_MSG_CHARACTER_CREATED, &msg, nullptr);
        break;
    }
    case 400: {
        // Answers the server with a single word, message id 145, before the interface is told.
        uintptr_t msg[] = {145};
        MissionCliMsgSend(msg, 1);
        FrameBroadcastMsg(UI_MSG_MISSION_ACK, nullptr, nullptr);
        break;
    }
    case 401: {
        uint32_t reason = r.U32();
        FrameBroadcastMsg(UI_MSG_CHARACTER_CREATE_FAILED, &reason, nullptr);
        break;
    }
    case 402: {
        uint32_t value = r.U32();
        FrameBroadcastMsg(UI_MSG_MISSION_VALUE_B, &value, nullptr);
        break;
    }
    case 405: {
        uint32_t tag = r.U32(), b = r.U32(), ms = r.U32();
        // Milliseconds become seconds; converting to float before dividing keeps the fraction, so
        // 1500 gives 1.5.
        MapEnvFade(tag, b, float(ms) / 1000.0f);
        break;
    }
    case 410: {
        MissionCliStateMsg msg = {0, r.U32() == 2};
        FrameBroadcastMsg(UI_MSG_MISSION_STATE, &msg, nullptr);
        break;
    }
    case 416:
        GcApiSetFloatValue(r.U32());
        break;
    case 417:
        AvSetMissionMusic(r.U32());
        break;
    case 418:
        MissionCliAnnounceText(r.Text(TEXT_CHARS));
        break;
    case 432: {
        uint32_t mode = r.U32();
        // Modes 0 and 1 both start the show and are passed along, 2 stops it, and higher values do
        // nothing.
        if (mode <= 1)
            MapFireworksStart(s_envPreset[0], s_envPreset[1], s_envPreset[2], s_envPreset[3], s_envPreset[4],
                              s_envPreset[5], mode);
        else if (mode == 2)
            MapFireworksStop();
        break;
    }
    case 433:
        ItemCliEnableFileNotify();
        break;
    case 439: {
        MissionCliTripleMsg msg;
        msg.a = r.U32();
        msg.b = r.U32();
        msg.c = r.U32();
        FrameBroadcastMsg(UI_MSG_MISSION_TRIPLE, &msg, nullptr);
        break;
    }
    default:
        break;
    }
}

// Returns false and a time of 0 when there is no clock. With no limit it counts up; with one it
// counts down and stops at 0: limit 60000 and 45000 elapsed give 15000, while 61000 elapsed makes
// the signed difference -1000 and so gives 0.
bool MissionCliClockGetTime(uint32_t *ms) {
    *ms = 0;
    const MissionClock *clock = MissionCliTablesGet()->clock.get();
    if (!clock)
        return false;
    uint32_t elapsed = Elapsed(*clock);
    if (!clock->limit)
        *ms = elapsed;
    else
        *ms = int32_t(clock->limit - elapsed) > 0 ? clock->limit - elapsed : 0;
    return true;
}

// Hands the caller's pointer straight to the receivers; message 418 takes this path too.
void MissionCliAnnounceText(const char16_t *text) {
    FrameBroadcastMsg(UI_MSG_MISSION_ANNOUNCE_TEXT, text, nullptr);
}
