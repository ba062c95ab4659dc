#include "ksroad/roaddriver.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "agentview/avapi.h"
#include "agentview/avchar.h"
#include "agentview/avselect.h"
#include "base/os/exe/exemain.h"
#include "base/os/osinput.h"
#include "base/os/osshell.h"
#include "base/os/osshellsdl.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliquest.h"
#include "char/cli/charcliskill.h"
#include "char/cli/charclitext.h"
#include "chat/ctapi.h"
#include "composite/cpsapi.h"
#include "composite/write/cpsworldwrite.h"
#include "engine/agent/agapi.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex2d.h"
#include "engine/model/mdlint.h"
#include "engine/sound/sonodev.h"
#include "engine/text/textapi.h"
#include "item/cli/itclibag.h"
#include "guild/cli/gucliapi.h"
#include "item/cli/itcliapi.h"
#include "ksauthdemo/authdemocraft.h"
#include "ksauthdemo/authdemomission.h"
#include "ksauthdemo/authdemoplay.h"
#include "ksauthdemo/authdemotrade.h"
#include "ksworld/demoworld.h"
#include "main/maincli.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscligame.h"
#include "net/cli/gcapi.h"
#include "party/cli/pycliguide.h"
#include "party/cli/pycliparty.h"
#include "ui/char/charsummary.h"
#include "ui/char/uicharinfo.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/game/agents/gmdoll.h"
#include "ui/game/book/bookflip.h"
#include "ui/game/book/bookreader.h"
#include "ui/game/dialogs/gmdialog.h"
#include "ui/game/dialogs/gmnpcdlg.h"
#include "ui/game/view/gmview.h"
#include "ui/game/view/gmviewint.h"
#include "ui/game/view/gmworld.h"
#include "ui/game/controls/gmctlsklist.h"
#include "ui/game/controls/gmctlsklistgroup.h"
#include "ui/game/skills/gmskbar.h"
#include "ui/game/inventory/invbag.h"
#include "ui/game/inventory/invequip.h"
#include "ui/game/party/ptformation.h"
#include "ui/game/party/ptroster.h"
#include "ui/game/party/ptsearch.h"
#include "ui/game/party/ptwindow.h"
#include "ui/game/inventory/invsalvage.h"
#include "ui/game/inventory/invslot.h"
#include "ui/game/inventory/invstorage.h"
#include "ui/game/inventory/invwindow.h"
#include "ui/game/quest/questlog.h"
#include "ui/game/missions/gmmsnprogress.h"
#include "ui/game/observe/obgamelist.h"
#include "ui/game/observe/obgameselect.h"
#include "ui/game/pvpitem/pvpitemcreate.h"
#include "ui/game/pvpitem/pvpitemlist.h"
#include "ui/game/score/scorecharttop.h"
#include "ui/game/score/scorehistory.h"
#include "char/cli/charclimorale.h"
#include "mission/cli/mscliclock.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/trade/gmtrade.h"
#include "ui/game/trade/gmtradecart.h"
#include "trade/cli/trdcliapi.h"
#include "ui/game/vendors/vncollect.h"
#include "ui/game/vendors/vncraft.h"
#include "ui/game/vendors/vncustomize.h"
#include "ui/game/vendors/vnguildreg.h"
#include "ui/game/vendors/vnitem.h"
#include "ui/game/vendors/vninventory.h"
#include "ui/game/vendors/vnlearn.h"
#include "ui/game/vendors/vnmerchant.h"
#include "ui/game/vendors/vntrader.h"
#include "ui/game/vendors/vnwindow.h"
#include "ui/char/uicharselect.h"
#include "ui/store/storebrowse.h"
#include "ui/store/storecart.h"
#include "ui/store/storecheckout.h"
#include "ui/store/storeconfirm.h"
#include "ui/store/storedetails.h"
#include "ui/store/storeitemlist.h"
#include "ui/store/storenav.h"
#include "ui/store/storewindow.h"
#include "ui/uidefs.h"
#include "ui/loading/ldframe.h"
#include "ui/uigame.h"
#include "ui/uipregame.h"
#include "ui/uiroot.h"
#include "ui/uinamecreator.h"
#include "ui/uiscreenshot.h"

namespace {
using Clock = std::chrono::steady_clock;

// Taken as the process starts, before main.
const Clock::time_point s_processStart = Clock::now();

enum RoadStep {
    ROAD_SELECT,          // waits for the character select page and its Play button
    ROAD_WORLD,           // Play pressed: waits for the loading screen, the map and the world
    ROAD_SETTLE,          // in the world: lets the loading screen fade and the camera come to rest
    ROAD_CAPTURE,         // the screenshot key is down: waits for the picture to be written
    ROAD_WALK,            // the forward key is held
    ROAD_SKILL,           // the first skill's key was pressed
    ROAD_FIGHT,           // the wolf targeted and attacked until it dies
    ROAD_MEASURE,         // counts frames standing in the world
    ROAD_CLICK_WALK,      // the ground was clicked: waits for the character to walk there
    ROAD_TRAVEL_REFUSED,  // asked to travel where the shard has no place: waits for the refusal
    ROAD_TRAVEL,          // asked to travel to the second place: waits for its world
    ROAD_TO_SELECT,       // the quit dialog's "Character selection": waits for the select page
    ROAD_REENTER,         // Play pressed again: waits for the world
    ROAD_LOG_OUT,         // the quit dialog's "Log out": waits for the login page and the next log-in
    ROAD_EXPEDITION,      // the expedition: each window in turn
    ROAD_STORE,           // the store from the select page: a product bought
    ROAD_QUIT,            // quits
    ROAD_DONE,
};

// What each step waits for, as a failure names it.
const char *const s_waits[] = {
    "the character select page",
    "the world",
    "the world to settle",
    "the screenshot",
    "the walk",
    "the skill",
    "the wolf to fight back and die",
    "the measurement",
    "the character to walk to the clicked ground",
    "the game server to refuse the travel to a place it does not have",
    "the world of the second place after the travel",
    "the character select page after \"Character selection\"",
    "the world after playing again from character select",
    "the login page and the character select page of the next log-in after \"Log out\"",
    "the expedition's windows",
    "the store's purchase from the select page",
    "the client to end",
    "nothing",
};
static_assert(sizeof(s_waits) / sizeof(s_waits[0]) == ROAD_DONE + 1);

// The driver's frame: hears the map load the game server sends once the
// world's files are in the archive, and the party client's travel results.
constexpr int32_t ROAD_FRAME_CODE = 0x52D;
constexpr uint32_t ROAD_PLAY_RETRY_MS = 3000;
constexpr uint32_t ROAD_SKILL_WAIT_MS = 2000;
constexpr uint32_t ROAD_SETTLE_MAX_EXTRA_MS = 60000;
// How long a window's screenshot waits for its dolls' figures.
constexpr uint32_t ROAD_WINDOW_DOLL_WAIT_MS = 20000;
// Textures that never arrive (a file nothing holds) hold the picture back
// only this long once the figures are built.
constexpr uint32_t ROAD_SETTLE_TEXTURES_EXTRA_MS = 10000;

struct RoadState {
    RoadOptions options;
    RoadStep step = ROAD_SELECT;
    bool started = false;
    FrameId frame = 0;
    uint32_t renders = 0;
    uint32_t stepStartMs = 0;
    uint32_t lastPlayMs = 0;
    uint32_t loadingMs = 0;
    uint32_t mapLoadMs = 0;
    uint32_t worldMs = 0;
    uint32_t firstWorldRender = 0;
    uint32_t measureRenders = 0;
    // The step's own progress.
    bool acted = false;       // its key, click or request went out
    bool sawLeaving = false;  // the interface left the world, or the log-in
    uint32_t sawRender = 0;   // the render count when the awaited state came
    float fromX = 0, fromY = 0;
    uint32_t stillTicks = 0;  // ticks the character has stood where he stands
    uint32_t travelResults = 0;  // the party client's travel results heard
    uint32_t travelCode = 0;     // and the last one's code
};
RoadState s_road;

uint32_t NowMs() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - s_processStart).count());
}

void Say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    struct stat recorded {};
    if (!s_road.options.soundFile.empty() && stat(s_road.options.soundFile.c_str(), &recorded) == 0)
        fprintf(stderr, "Road: %s (%u ms, recorded %lld bytes)\n", text, NowMs(), (long long)recorded.st_size);
    else
        fprintf(stderr, "Road: %s (%u ms)\n", text, NowMs());
    LogMsgA(1, "Road: %s", text);
}

void Enter(RoadStep step) {
    s_road.step = step;
    s_road.stepStartMs = NowMs();
    s_road.acted = false;
    s_road.sawLeaving = false;
    s_road.sawRender = 0;
}

void Finish(int code) {
    if (code)
        ExeSetExitCode(code);
    Enter(ROAD_DONE);
    EventQuit();
}

// A step saw what it waited for, but not what it should have: the client
// ends with exit code 4.
// What the player holds as his figure is pictured: the weapon the server
// equipped in the weapon slot, and whether his figure's composite took it
// into the hand (its model may still be loading).
void SayWeapon() {
    const uint32_t agent = CharCliAgentGetControlled();
    const bool worn =
        ItemCliValidate(AUTH_DEMO_WEAPON) && ItemCliItemGetEquippedSlot(AUTH_DEMO_WEAPON) == AUTH_DEMO_WEAPON_SLOT;
    const ItemCliData *data = worn ? ItemCliGetItemData(AUTH_DEMO_WEAPON) : nullptr;
    if (!data) {
        Say("the player wears no weapon");
        return;
    }
    const CCharView *view = agent ? AvCharFind(agent) : nullptr;
    const HComposite composite = view ? view->m_composite : nullptr;
    const bool held = composite && CompositeGetSlotItem(composite, 0) == AUTH_DEMO_WEAPON;
    Say("the player wears his weapon: item type %u, model file %#x, in equip slot %u; %s", data->type, data->fileId,
        AUTH_DEMO_WEAPON_SLOT,
        !held ? "his figure holds nothing"
              : CompositeGetSlotModel(composite, 0) ? "his figure holds it" : "his figure holds it (model loading)");
}

// The creatures' names as a player reads them: a server names a monster by
// a coded text (a packed string's id), which is decoded from the string
// files as the name tags decode it.
struct RoadNames {
    bool asked[AUTH_DEMO_CREATURES] = {};
    bool decoded[AUTH_DEMO_CREATURES] = {};
    std::string text[AUTH_DEMO_CREATURES];
};
RoadNames s_names;

// A text as a log line shows it: ASCII as it stands, anything else '?'.
std::string Narrow(const char16_t *text) {
    std::string out;
    for (const char16_t *c = text; c && *c; ++c)
        out.push_back(*c < 0x80 ? char(*c) : '?');
    return out;
}

void OnNameDecoded(uintptr_t index, const char16_t *text) {
    s_names.text[index] = Narrow(text);
    s_names.decoded[index] = true;
}

// Asks for each creature's name once its view is there; true once every
// one is read. A name that is not coded reads as it stands.
bool CreatureNamesRead() {
    bool all = true;
    for (uint32_t i = 0; i < AUTH_DEMO_CREATURES; ++i) {
        const uint32_t agent = AUTH_DEMO_CREATURE_FIRST + i;
        if (s_names.decoded[i] || !AvCharFind(agent))
            continue;
        const char16_t *name = CharCliAgentGetName(agent);
        if (!name || !TextValidateCoded(name)) {
            OnNameDecoded(i, name);
            continue;
        }
        if (!s_names.asked[i]) {
            s_names.asked[i] = true;
            TextDecode(name, OnNameDecoded, i);
        }
        all = all && s_names.decoded[i];
    }
    return all;
}

// Who else is on the map as the world is pictured: how many of the other
// characters wear the weapon the server gave them in their figure's hand,
// and each creature by its name with its class's model file and whether
// its model is drawn yet.
void SayOthers() {
    uint32_t armed = 0;
    for (uint32_t agent = AUTH_DEMO_AGENT + 1; agent <= AUTH_DEMO_MERCHANT; ++agent) {
        const CCharView *view = AvCharFind(agent);
        const uint32_t weapon = AUTH_DEMO_OTHERS_WEAPONS + agent - (AUTH_DEMO_AGENT + 1);
        armed += view && view->m_composite && CompositeGetSlotItem(view->m_composite, 0) == weapon ? 1 : 0;
    }
    Say("the others hold their weapons: %u of %u", armed, AUTH_DEMO_MERCHANT - AUTH_DEMO_AGENT);
    std::string creatures;
    for (uint32_t i = 0; i < AUTH_DEMO_CREATURES; ++i) {
        const uint32_t agent = AUTH_DEMO_CREATURE_FIRST + i;
        const CCharView *view = AvCharFind(agent);
        if (!view)
            continue;
        const std::string name = s_names.decoded[i] ? s_names.text[i] : "(name not read)";
        char line[160];
        const HModel model = view->m_composite ? CompositeGetModel(view->m_composite) : nullptr;
        snprintf(line, sizeof(line), "%s%s (model file %#x)", creatures.empty() ? "" : ", ", name.c_str(),
                 CharCliClassGetData(view->m_charClass & CHAR_CLASS_BASE_MASK ? view->m_charClass
                                                                           : CHAR_CLASS_MONSTER_BASE | view->m_charClass)[0]);
        creatures += line;
        if (model && !ModelHasGeometry(model))
            creatures += " loading";
    }
    Say("the creatures on the map: %s", creatures.empty() ? "none" : creatures.c_str());
}

void Fail(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Fail(const char *format, ...) {
    char text[400];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Say("failed while waiting for %s: %s", s_waits[s_road.step], text);
    Finish(4);
}

void Post(const SDL_Event &event) {
    if (OsInputPostMessage(event) < 0)
        Say("the input queue refused an event");
}

void Key(SDL_Scancode scancode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    Post(e);
}

void Press(SDL_Scancode scancode) {
    Key(scancode, true);
    Key(scancode, false);
}

// A left click at a window pixel.
// The left button pressed and released at a window pixel, as the
// platform counts its clicks there (2: the second of a double click).
void PressRelease(int32_t x, int32_t y, uint8_t clicks) {
    for (bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        Post(e);
    }
}

void Click(int32_t x, int32_t y) {
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = x;
    move.motion.y = y;
    Post(move);
    PressRelease(x, y, 1);
}

// A mouse event at a window pixel: a move, or the left button going down or up.
void Mouse(uint32_t type, int32_t x, int32_t y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = SDL_BUTTON_LMASK;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    Post(e);
}

// The interface's root frame: the frame system root's child 0.
FrameId UiRoot() {
    return FrameGetChild(FrameGetRoot(), 0);
}

// The character select page's Play button: the interface's root frame, Game
// frame, pre-game frame, select page.
FrameId PlayButton() {
    FrameId frame = UiRoot();
    frame = frame ? FrameGetChild(frame, UI_ROOT_CHILD_GAME) : 0;
    frame = frame ? FrameGetChild(frame, UI_GAME_CHILD_PREGAME) : 0;
    frame = frame ? FrameGetChild(frame, PREGAME_CHILD_SELECT) : 0;
    return frame ? FrameGetChild(frame, CHAR_SELECT_CHILD_PLAY) : 0;
}

// A button of the quit dialog, once it is open.
FrameId QuitButton(int32_t code) {
    const FrameId root = UiRoot();
    const FrameId box = root ? FrameGetChild(root, UI_ROOT_CHILD_QUIT) : 0;
    return box ? FrameGetChild(box, code) : 0;
}

bool NetWaitIsUp() {
    const FrameId root = UiRoot();
    const FrameId game = root ? FrameGetChild(root, UI_ROOT_CHILD_GAME) : 0;
    return game && FrameGetChild(game, UI_GAME_CHILD_NET_WAIT);
}

// The boxes of the game frame that are up, named for a log line ("" when
// none is): what the player has in front of him when a step is given up.
std::string BoxesUp() {
    static const struct {
        int32_t code;
        const char *name;
    } s_boxes[] = {
        {UI_GAME_CHILD_NET_WAIT, "network wait"},     {UI_GAME_CHILD_ERROR, "error"},
        {UI_GAME_CHILD_CONNECT_ERROR, "connect error"}, {UI_GAME_CHILD_CONNECT_BOX, "connect"},
        {UI_GAME_CHILD_RECONNECT, "reconnect"},       {UI_GAME_CHILD_RECONNECT_LOGIN, "reconnect at login"},
        {UI_GAME_CHILD_NOTICE, "notice"},             {UI_GAME_CHILD_INFO_BOX, "information"},
        {UI_GAME_CHILD_YES_NO_BOX, "yes-no"},
    };
    const FrameId root = UiRoot();
    const FrameId game = root ? FrameGetChild(root, UI_ROOT_CHILD_GAME) : 0;
    std::string out;
    for (const auto &box : s_boxes)
        if (game && FrameGetChild(game, box.code))
            out += std::string(out.empty() ? "" : ", ") + box.name;
    return out;
}

// The login page's dialogs that wait for the player's answer, not the
// server's (a licence to accept, a card to read, ...), named for a log line.
std::string LoginDialogsUp() {
    static const struct {
        const char16_t *form;
        const char *name;
    } s_dialogs[] = {
        {u"Eula", "licence"},
        {u"MatrixCard", "matrix card"},
        {u"Rename", "change of e-mail"},
        {u"ValidationError", "e-mail validation"},
        {u"ChooseAccount", "choice of account"},
    };
    const FrameId root = UiRoot();
    FrameId login = root ? FrameGetChild(root, UI_ROOT_CHILD_GAME) : 0;
    login = login ? FrameGetChild(login, UI_GAME_CHILD_PREGAME) : 0;
    login = login ? FrameGetChild(login, PREGAME_CHILD_LOGIN) : 0;
    std::string out;
    for (const auto &dialog : s_dialogs)
        if (login && FrameGetChildByName(login, dialog.form))
            out += std::string(out.empty() ? "" : ", ") + dialog.name;
    return out;
}

// The window pixel of the middle of a shown, enabled frame; false when it
// has none.
bool FrameMiddle(FrameId frame, int32_t *x, int32_t *y) {
    if (!frame || !FrameIsVisible(frame) || !FrameIsEnabled(frame))
        return false;
    const FrameRect rect = FrameGetFrameRect(frame);
    const FrameSize root = FrameGetRootSize();
    const uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    if (!FrameRectIsValid(rect) || root.w <= 0 || root.h <= 0 || !width || !height)
        return false;
    // UI units run from the bottom-left; window pixels from the top-left.
    const float u = (rect.x0 + rect.x1) / 2 / root.w;
    const float v = (rect.y0 + rect.y1) / 2 / root.h;
    *x = int32_t(u * float(width));
    *y = int32_t((1 - v) * float(height));
    return true;
}

// Clicks the middle of a shown, enabled frame; false when it cannot be.
bool ClickFrame(FrameId frame) {
    int32_t x = 0, y = 0;
    if (!FrameMiddle(frame, &x, &y))
        return false;
    Click(x, y);
    return true;
}

// A drag with the left button from one frame's middle to another's, a step
// a tick: the press, a move far enough to lift what lies there, the move
// onto the target and the release. True once released; a frame that
// cannot be reached ends it at once (*failed).
bool DragStep(FrameId from, FrameId to, uint32_t stage, bool *failed) {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    *failed = !FrameMiddle(from, &x0, &y0) || !FrameMiddle(to, &x1, &y1);
    if (*failed)
        return true;
    constexpr int32_t LIFT_PIXELS = 12;
    switch (stage) {
    case 0:
        Mouse(SDL_MOUSEMOTION, x0, y0);
        Mouse(SDL_MOUSEBUTTONDOWN, x0, y0);
        return false;
    case 1:
        Mouse(SDL_MOUSEMOTION, x0 + (x1 > x0 ? LIFT_PIXELS : -LIFT_PIXELS), y0);
        return false;
    case 2:
        Mouse(SDL_MOUSEMOTION, x1, y1);
        return false;
    default:
        Mouse(SDL_MOUSEBUTTONUP, x1, y1);
        return true;
    }
}

// The first frame under `frame` (itself included, depth first) that
// `match` takes.
template <typename Match>
FrameId FindFrame(FrameId frame, const Match &match) {
    if (!frame)
        return 0;
    if (match(frame))
        return frame;
    for (FrameId child = FrameGetRelation(frame, FRAME_RELATION_FIRST_CHILD, 0); child;
         child = FrameGetRelation(frame, FRAME_RELATION_NEXT_CHILD, child))
        if (const FrameId found = FindFrame(child, match))
            return found;
    return 0;
}

// Where the controlled character stands; false when there is none.
bool Standing(float *x, float *y) {
    const uint32_t agent = CharCliAgentGetControlled();
    if (!agent)
        return false;
    AgentGetPositionXY(agent, x, y);
    return true;
}

// The lines in the chat log.
uint32_t ChatLines() {
    uint32_t position = 0, channel = 0, count = 0;
    uint64_t time = 0;
    while (ChatLogGet(&position, &channel, &time))
        ++count;
    return count;
}

// The map the character select page shows for the played character, from
// his listed summary; ROAD_NO_MAP when there is none.
constexpr uint32_t ROAD_NO_MAP = 0xFFFFFFFF;
uint32_t ListedMap() {
    const ClientOptions *options = UiGetClientOptions();
    if (!options)
        return ROAD_NO_MAP;
    GcCharacter listed;
    GcApiGetCharacterByName(options->characterName, &listed);
    CharSummary summary;
    if (!listed.summaryBytes || !CharSummaryRead(&summary, listed.summaryBytes, listed.summary, nullptr))
        return ROAD_NO_MAP;
    return summary.map;
}

int32_t RoadFrameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_MISSION_MAP_LOAD && !s_road.mapLoadMs) {
        s_road.mapLoadMs = NowMs();
        Say("the game server sent the map load (the world's files are downloaded)");
    }
    if (hdr->msgId == UI_MSG_PARTY_TRAVEL_RESULT && msg) {
        ++s_road.travelResults;
        s_road.travelCode = static_cast<const uint32_t *>(msg)[0];
    }
    return FrameDefProc(hdr, msg, out);
}

void OnRender(const EventInfo *, const void *) {
    ++s_road.renders;
}

bool ExpeditionResolve(const std::string &wanted, std::string *unknown);

void Begin() {
    s_road.started = true;
    EventRegister(EVENT_RENDER, OnRender, 0);
    s_road.frame = FrameCreate(FrameGetRoot(), 0, ROAD_FRAME_CODE, RoadFrameProc, 0, u"Road");
    FrameRegisterMsg(s_road.frame, UI_MSG_MISSION_MAP_LOAD);
    FrameRegisterMsg(s_road.frame, UI_MSG_PARTY_TRAVEL_RESULT);
    // A desktop tells the shown window its size and gives it the focus;
    // without a display nothing does, and the mouse could not be placed.
    SDL_Event size{};
    size.type = SDL_WINDOWEVENT;
    size.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    size.window.data1 = int32_t(GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH));
    size.window.data2 = int32_t(GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT));
    Post(size);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    Post(focus);
    Say("driving the client");
    Enter(ROAD_SELECT);
    std::string unknown;
    if (!s_road.options.expedition.empty() && !ExpeditionResolve(s_road.options.expedition, &unknown)) {
        Say("expedition: no group or window is named \"%s\"", unknown.c_str());
        Finish(4);
    }
}

// Memory of the process from the kernel's status lines, in MB.
void SayMemory() {
    FILE *f = fopen("/proc/self/status", "r");
    if (!f)
        return;
    char line[256];
    unsigned long rss = 0, peak = 0;
    while (fgets(line, sizeof(line), f)) {
        sscanf(line, "VmRSS: %lu", &rss);
        sscanf(line, "VmHWM: %lu", &peak);
    }
    fclose(f);
    Say("memory in the world: %lu MB resident, %lu MB at the peak", rss / 1024, peak / 1024);
}

// Presses Play on the select page until the play request leaves (the page
// fades in; the wait box then replaces its input); true once the loading
// screen or the world is up.
bool PlayUntilLoading(uint32_t now, uint32_t state) {
    if (state == UI_STATE_LOADING || state == UI_STATE_GAME)
        return true;
    if (state == UI_STATE_PREGAME_CHAR_SELECT &&
        (!s_road.lastPlayMs || now - s_road.lastPlayMs >= ROAD_PLAY_RETRY_MS) && ClickFrame(PlayButton())) {
        if (!s_road.acted)
            Say("character select: Play pressed");
        s_road.acted = true;
        s_road.lastPlayMs = now;
    }
    return false;
}

// True once the world of `mission` is loaded and a frame of it was drawn.
bool WorldIsUp(uint32_t state, uint32_t mission) {
    if (state != UI_STATE_GAME || !GmWorldIsLoaded() || MissionCliGetMissionId() != mission ||
        !CharCliAgentGetControlled()) {
        s_road.sawRender = 0;
        return false;
    }
    if (!s_road.sawRender)
        s_road.sawRender = s_road.renders + 1;
    return s_road.renders > s_road.sawRender;
}

// Opens the quit dialog (its key, F12) and clicks one of its buttons.
void QuitDialogChoose(int32_t button) {
    if (!s_road.acted) {
        Press(SDL_SCANCODE_F12);
        s_road.acted = true;
        return;
    }
    ClickFrame(QuitButton(button));
}

void AskTravel(uint32_t mission) {
    Say("asking to travel to map %u (the world map's request)", mission);
    const uint32_t words[4] = {mission, uint32_t(MISSION_TERRITORY_CURRENT), uint32_t(-1), 0};
    FrameBroadcastMsg(UI_MSG_TRAVEL_TO, words, nullptr);
}

// A map index the demo shard has no place for.
constexpr uint32_t ROAD_NO_PLACE = DEMO_WORLD_SECOND_MAP + 1;
// Ticks without a change of place that make the character stand still.
constexpr uint32_t ROAD_STILL_TICKS = 5;
// How far the click-to-walk must carry the character, in map units.
constexpr float ROAD_CLICK_WALK_MIN = 40;

// ------------------------------------------------------------ the fight
// The wolf is targeted as a player cycles through his foes (Tab) and
// attacked (Space: the interaction with a foe), each blow once the one
// before was answered (its health bar dropped) and the wolf's bite seen
// (its attack sequence, the player's health bar down), until it dies; it
// must then play its death and lie still.
constexpr uint32_t ROAD_WOLF = AUTH_DEMO_CREATURE_FIRST;
constexpr uint32_t ROAD_FIGHT_TABS = 12;
// Ticks a key takes to reach the client through the input queue.
constexpr uint32_t ROAD_KEY_TICKS = 3;
// Ticks a blow waits for the wolf's bite before the next blow goes anyway.
constexpr uint32_t ROAD_BITE_TICKS = 120;
// Ticks the fight lasts past the wolf's death, however soon it lies still:
// the last blows' sounds start some ticks after their answer and ring for
// half a second, and the wav writer mixes about a block (21 ms) a tick, so
// the fight is over only once they have rung out there.
constexpr uint32_t ROAD_FIGHT_RING_TICKS = 40;

struct RoadFight {
    uint32_t ticks = 0, keyTick = 0;
    uint32_t tabs = 0, blows = 0;
    float struck = 1.0f;       // the wolf's health bar when the last blow was pressed
    float afterFirst = -1.0f;  // and after the first blow's answer
    float player = 1.0f;       // the player's health bar as last seen
    uint32_t bites = 0;        // the drops of the player's health bar
    bool bit = false;          // the player's bar dropped since the last blow
    bool attackSeen = false;   // the wolf's attack sequence played
    bool dying = false;        // its death sequence seen
    uint32_t deathTick = 0;    // the tick its death was seen
    uint32_t stillTicks = 0;
    float x = 0, y = 0;
};
RoadFight s_fight;

// The sequence a view's model plays (0: none yet).
uint32_t PlayingSequence(const CCharView *view) {
    HModel model = view ? view->m_model : nullptr;
    if (!model && view && view->m_composite)
        model = CompositeGetModel(view->m_composite);
    const CModel *m = model ? MODEL_FROM_HANDLE(model) : nullptr;
    return m && m->m_play.sequence ? m->m_play.sequence->id : 0;
}

// One tick of the fight; true once the wolf lies dead and still.
bool FightTick() {
    RoadFight &f = s_fight;
    ++f.ticks;
    const uint32_t me = CharCliAgentGetControlled();
    const CCharView *wolf = AvCharFind(ROAD_WOLF), *player = me ? AvCharFind(me) : nullptr;
    const CCharCliChar *wolfChar = CharCliCharGet(ROAD_WOLF);
    if (!wolf || !wolfChar || !player) {
        Fail("the wolf or the player has no view");
        return false;
    }
    const uint32_t sequence = PlayingSequence(wolf);
    f.attackSeen = f.attackSeen || sequence == CPS_WORLD_SEQ_ATTACK;
    if (player->GetHealthFraction() < f.player) {
        f.bit = true;
        ++f.bites;
    }
    f.player = player->GetHealthFraction();
    if (wolfChar->IsDead()) {
        if (!f.deathTick)
            f.deathTick = f.ticks;
        if (sequence == CPS_WORLD_SEQ_DEATH)
            f.dying = true;
        if (!f.dying)
            return false;
        float x = 0, y = 0;
        AgentGetPositionXY(ROAD_WOLF, &x, &y);
        if (x != f.x || y != f.y || sequence != CPS_WORLD_SEQ_DEATH) {
            f.x = x;
            f.y = y;
            f.stillTicks = 0;
            return false;
        }
        return ++f.stillTicks >= ROAD_STILL_TICKS && f.ticks - f.deathTick >= ROAD_FIGHT_RING_TICKS;
    }
    if (f.ticks - f.keyTick < ROAD_KEY_TICKS)
        return false;
    if (AvSelectGetTarget() != ROAD_WOLF) {
        if (f.blows) {
            Fail("the wolf, alive, is no longer the target");
            return false;
        }
        if (++f.tabs > ROAD_FIGHT_TABS) {
            Fail("%u presses of Tab did not target the wolf", ROAD_FIGHT_TABS);
            return false;
        }
        Press(SDL_SCANCODE_TAB);
        f.keyTick = f.ticks;
        return false;
    }
    const float health = wolf->GetHealthFraction();
    if (f.blows) {
        // The blow's answer: its health bar dropped; then its bite.
        if (health >= f.struck)
            return false;
        if (f.afterFirst < 0)
            f.afterFirst = health;
        if (!(f.bit && f.attackSeen) && f.ticks - f.keyTick < ROAD_BITE_TICKS)
            return false;
    }
    if (!f.blows)
        Say("the wolf targeted after %u presses of Tab; attacking it", f.tabs);
    f.struck = health;
    f.bit = false;
    ++f.blows;
    Press(SDL_SCANCODE_SPACE);
    f.keyTick = f.ticks;
    return false;
}

void SayFight() {
    const RoadFight &f = s_fight;
    Say("the wolf died after %u blows: its health bar went from 100%% to %.0f%% to %.0f%%; it bit the player %u "
        "times (his health bar down to %.0f%%), its attack %s; it played its death and lies still",
        f.blows, 100.0 * f.afterFirst, 100.0 * AvCharFind(ROAD_WOLF)->GetHealthFraction(), f.bites, 100.0 * f.player,
        f.attackSeen ? "played" : "not seen");
}

// ------------------------------------------------------------ expedition
// One window's step: the player's opening, the window once it is open,
// its main action and the answer that action waits for. Each hook is
// called once a tick until it reports its part done.
struct RoadWindow {
    const char *name;
    bool (*open)(uint32_t stage);        // true once the opening went out
    FrameId (*find)();                   // the window, 0 while not open
    bool (*act)(FrameId window, uint32_t stage);  // true once the action went out
    const char *(*missing)(FrameId window);       // null once answered; else what is missing
    // Whether the screenshot key reaches the interface's root while the
    // window is open (a modal dialog takes every key).
    bool shot = true;
    // A page the step ends on rather than closes (the select page).
    bool stays = false;
    // A modal window takes the screenshot key: the driver starts the
    // picture as the interface's root does on that key.
    bool modal = false;
};

enum WindowPhase { WINDOW_OPEN, WINDOW_DRAWN, WINDOW_SHOT, WINDOW_ACT, WINDOW_ANSWER, WINDOW_CLOSE };

struct RoadExpedition {
    uint32_t index = 0;
    WindowPhase phase = WINDOW_OPEN;
    uint32_t phaseMs = 0;
    uint32_t stage = 0;         // the hook's own progress
    uint32_t renders = 0;       // the render count the phase waits past
    bool failed = false;        // this window's step failed
    bool talked = false;        // the non-player character was spoken to
    uint32_t countBefore = 0;   // what the action adds to, counted before it (skill copies, pieces, slices)
    uint32_t failures = 0;
    uint32_t visited = 0;
    uint32_t gold = 0;          // the gold before the window's action
    uint32_t dragStage = 0;     // the action's drag's progress
    uint32_t travels = 0;       // travel results before the action
    uint32_t part = 0;          // the action's part, for actions of several
    uint32_t partRenders = 0;   // the render count a part waits past
    uint32_t itemSlot = 0;      // where the moved item lay before the action
    bool seen = false;          // the action's first answer was shown
    bool optionClicked = false;  // a dialogue's option was clicked
    uint32_t optionAt = 0;       // at this stage of the opening
    uint32_t worldUpMs = 0;      // when the world the step travelled to came up (0: not yet)
    char shot[UI_SCREENSHOT_PATH_CHARS] = {};
};
RoadExpedition s_exp;

FrameId GameView() {
    const FrameId root = UiRoot();
    const FrameId game = root ? FrameGetChild(root, UI_ROOT_CHILD_GAME) : 0;
    return game ? FrameGetChild(game, UI_GAME_CHILD_GAME_VIEW) : 0;
}

FrameId Dialog(uint32_t row) {
    const FrameId view = GameView();
    return view ? DialogGetFrame(view, row) : 0;
}

// The window's rectangle in window pixels, top-left origin.
bool PixelRect(FrameId frame, int32_t out[4]) {
    const FrameRect rect = FrameGetFrameRect(frame);
    const FrameSize root = FrameGetRootSize();
    const float width = float(GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH));
    const float height = float(GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT));
    if (!FrameRectIsValid(rect) || root.w <= 0 || root.h <= 0 || width <= 0 || height <= 0)
        return false;
    out[0] = int32_t(rect.x0 / root.w * width);
    out[1] = int32_t((1 - rect.y1 / root.h) * height);
    out[2] = int32_t(rect.x1 / root.w * width);
    out[3] = int32_t((1 - rect.y0 / root.h) * height);
    return true;
}

// A key that toggles a window: pressed once.
bool PressOnce(SDL_Scancode key, uint32_t stage) {
    if (!stage)
        Press(key);
    return true;
}

// ---- the merchant: his dialogue's option opens the service window; buy
// his first ware
bool TalkToMerchant(uint32_t stage) {
    // The nearest non-player character is targeted (V), then spoken to
    // with the select-and-interact key (space), as a player does.
    // The key is pressed again now and then: the character may not have
    // been in view when it was first heard.
    constexpr uint32_t TARGET_RETRY_TICKS = 30;
    const uint32_t target = AvSelectGetTarget();
    if (!target || AvCharGetAllegiance(target) != 6) {
        if (stage % TARGET_RETRY_TICKS == 0)
            Press(SDL_SCANCODE_V);
        return false;
    }
    Press(SDL_SCANCODE_SPACE);
    return true;
}
// ---- the merchant's dialogue options: talk to him until his dialogue
// offers the option, then click it
FrameId NpcOption(uint32_t answer) {
    const FrameId dialog = Dialog(DLG_NPC_INTERACT);
    const FrameId view = dialog ? FrameGetChild(dialog, GM_NPC_CHILD_VIEW) : 0;
    return FindFrame(view ? CtlViewGetPage(view) : 0, [answer](FrameId f) {
        return FrameHasClass(f, GmNpcOptionProc) && uint32_t(FrameGetUserData(f)) == answer && FrameIsVisible(f);
    });
}
bool ChooseOption(uint32_t answer, uint32_t stage) {
    const FrameId option = NpcOption(answer);
    if (!option) {
        constexpr uint32_t TALK_RETRY_TICKS = 120;
        if (!s_exp.talked || stage % TALK_RETRY_TICKS == 0)
            s_exp.talked = TalkToMerchant(stage) || s_exp.talked;
        return false;
    }
    // Clicked again now and then: a click may land while the dialogue still
    // settles.
    constexpr uint32_t CLICK_RETRY_TICKS = 30;
    if (s_exp.optionClicked && stage < s_exp.optionAt + CLICK_RETRY_TICKS)
        return false;
    s_exp.optionClicked = true;
    s_exp.optionAt = stage;
    return ClickFrame(option);
}

bool MerchantOpen(uint32_t stage) {
    return ChooseOption(AUTH_DEMO_ANSWER_WARES, stage);
}
FrameId MerchantFind() {
    return Dialog(DLG_VENDOR);
}
FrameId BuyPage(FrameId window) {
    const FrameId pages = FrameGetChild(window, VN_CHILD_PAGES);
    return pages ? CtlPageGetPageFrame(pages, 0) : 0;
}
bool MerchantAct(FrameId window, uint32_t stage) {
    const FrameId page = BuyPage(window);
    const FrameId listView = page ? FrameGetChild(page, VN_BUY_CHILD_LIST) : 0;
    const FrameId list = listView ? CtlViewGetPage(listView) : 0;
    if (!list)
        return false;
    if (stage == 0) {
        // His first ware: the list's first row.
        if (!ClickFrame(FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0)))
            Say("expedition: merchant: no ware to click in his list");
        return false;
    }
    return ClickFrame(FrameGetChild(page, VN_BUY_CHILD_BTN_BUY));
}
// The decoded text of a label (a mark-up text or a plain one).
std::string Decoded(FrameId label, bool markup) {
    TArray<char16_t> text;
    if (label && markup)
        CtlTextMlGetDecodedText(label, &text);
    else if (label)
        CtlTextGetDecodedText(label, &text);
    text.Add(0);
    const std::string out = Narrow(text.Ptr());
    text.Free();
    return out;
}
const char *MerchantMissing(FrameId window) {
    if (ItemCliGetGold() >= s_exp.gold)
        return "the purchase's answer: the gold is unchanged";
    // His ware's row names it.
    const FrameId page = BuyPage(window);
    const FrameId listView = page ? FrameGetChild(page, VN_BUY_CHILD_LIST) : 0;
    const FrameId list = listView ? CtlViewGetPage(listView) : 0;
    const FrameId row = list ? FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0) : 0;
    const std::string name = Decoded(row ? FrameGetChild(row, VN_ITEM_CHILD_NAME) : 0, true);
    if (name.empty())
        return "the name in his first ware's row";
    Say("expedition: merchant: his first ware's row names \"%s\"", name.c_str());
    return nullptr;
}

// ---- the merchant's sell page: his dialogue again, the page's tab; sell
// the carried axe (a whole item of one, of some value)
FrameId PageOf(int32_t code) {
    const FrameId window = MerchantFind();
    const FrameId pages = window ? FrameGetChild(window, VN_CHILD_PAGES) : 0;
    const FrameId page = pages ? CtlPageGetPageFrame(pages, code) : 0;
    return page && FrameIsVisible(page) ? page : 0;
}
// Talks to the merchant until the window of his option `answer` is up,
// then clicks the page's tab until the page shows; true once it does.
bool OpenServicePage(uint32_t answer, int32_t code, uint32_t stage) {
    const FrameId window = MerchantFind();
    if (!window) {
        // Spoken to again now and then: a slow client may have let the first
        // word go while the last window was still closing.
        ChooseOption(answer, stage);
        return false;
    }
    if (PageOf(code))
        return true;
    const FrameId pages = FrameGetChild(window, VN_CHILD_PAGES);
    constexpr uint32_t TAB_RETRY_TICKS = 10;
    if (pages && stage % TAB_RETRY_TICKS == 0)
        ClickFrame(FrameGetChild(pages, ~code));
    return false;
}
constexpr int32_t ROAD_SELL_PAGE = 1;
FrameId SellPage() {
    return PageOf(ROAD_SELL_PAGE);
}
bool SellOpen(uint32_t stage) {
    return OpenServicePage(AUTH_DEMO_ANSWER_WARES, ROAD_SELL_PAGE, stage);
}
FrameId SellFind() {
    return SellPage() ? MerchantFind() : 0;
}
constexpr uint32_t ROAD_SOLD_ITEM = AUTH_DEMO_CARRIED_FIRST + 1;
bool SellAct(FrameId, uint32_t stage) {
    const FrameId page = SellPage();
    const FrameId picker = page ? FrameGetChild(page, VN_SELL_CHILD_INVENTORY) : 0;
    if (!picker)
        return false;
    if (stage == 0) {
        FrameId row = 0;
        FrameSendMsg(picker, VN_INV_MSG_GET_ROW, FrameMsgFromValue(ROAD_SOLD_ITEM), &row);
        if (!ClickFrame(row))
            Say("expedition: sell page: the axe's row cannot be clicked");
        return false;
    }
    return ClickFrame(FrameGetChild(page, VN_SELL_CHILD_BTN_SELL));
}
const char *SellMissing(FrameId) {
    if (ItemCliGetGold() <= s_exp.gold)
        return "the sale's answer: the gold is unchanged";
    return ItemCliValidate(ROAD_SOLD_ITEM) ? "the sale's answer: the axe is still carried" : nullptr;
}

// ---- the merchant's trainer page: his dialogue, the page's tab; learn the
// first skill he teaches (its entry in his list, Learn)
constexpr int32_t ROAD_LEARN_PAGE = 2;
bool LearnOpen(uint32_t stage) {
    return OpenServicePage(AUTH_DEMO_ANSWER_WARES, ROAD_LEARN_PAGE, stage);
}
FrameId LearnFind() {
    return PageOf(ROAD_LEARN_PAGE) ? MerchantFind() : 0;
}
// The entry of a skill in a skill list: its frames walked depth first.
FrameId SkillEntry(FrameId frame, uint32_t skill) {
    if (FrameHasClass(frame, GmCtlSkillListEntryProc)) {
        GmSkillListEntry entry{0, 0};
        FrameSendMsg(frame, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, &entry);
        return entry.skillId == skill ? frame : 0;
    }
    for (FrameId child = FrameGetRelation(frame, FRAME_RELATION_FIRST_CHILD, 0); child;
         child = FrameGetRelation(frame, FRAME_RELATION_NEXT_CHILD, child))
        if (const FrameId found = SkillEntry(child, skill))
            return found;
    return 0;
}
bool LearnAct(FrameId, uint32_t stage) {
    const FrameId page = PageOf(ROAD_LEARN_PAGE);
    const FrameId list = page ? FrameGetChild(page, VN_LEARN_CHILD_LIST) : 0;
    if (!list)
        return false;
    if (stage == 0) {
        s_exp.countBefore = CharCliSkillGetCopies(AUTH_DEMO_TRAINER_SKILLS[0]);
        if (!ClickFrame(SkillEntry(list, AUTH_DEMO_TRAINER_SKILLS[0])))
            Say("expedition: skill trainer: no entry of skill %u to click", AUTH_DEMO_TRAINER_SKILLS[0]);
        return false;
    }
    return ClickFrame(FrameGetChild(page, VN_LEARN_CHILD_ACCEPT));
}
const char *LearnMissing(FrameId) {
    if (CharCliSkillGetCopies(AUTH_DEMO_TRAINER_SKILLS[0]) <= s_exp.countBefore)
        return "the purchase's answer: the skill is not known";
    return ItemCliGetGold() < s_exp.gold ? nullptr : "the purchase's answer: the gold is unchanged";
}

void WindowFail(const char *what);
const char *CurrentWindowName();

// ---- the storage: the merchant's option; with the inventory open beside
// it, drag the pelts into the storage pane's first slot, then back to the
// pack slot they came from
constexpr uint32_t ROAD_STORED_ITEM = AUTH_DEMO_CARRIED_FIRST;
constexpr uint32_t ROAD_INVENTORY_ROW = 17;
constexpr uint32_t ROAD_STORAGE_ROW = 18;
constexpr uint32_t DLG_SALVAGE_ROW = 40;
constexpr uint32_t ROAD_PACK_BAG_SLOT = 0;
constexpr uint32_t ROAD_STORAGE_BAG_SLOT = INV_ACCOUNT_BAG_SLOT_FIRST_PANE;
bool StorageOpen(uint32_t stage) {
    return ChooseOption(AUTH_DEMO_ANSWER_STORAGE, stage);
}
FrameId StorageFind() {
    const FrameId window = Dialog(ROAD_STORAGE_ROW);
    return window && FrameIsVisible(window) ? window : 0;
}
// Slot `position` of the (one) bag view a window shows.
FrameId BagViewSlot(FrameId window, uint32_t position) {
    const FrameId bag = FindFrame(window, [](FrameId f) { return FrameHasClass(f, InvBagProc) && FrameIsVisible(f); });
    return bag ? FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + int32_t(position)) : 0;
}
// One drag of the pelts; false while it goes on; a slot that cannot be
// reached fails the step.
bool StorageDrag(FrameId from, FrameId to, const char *what) {
    if (!s_exp.dragStage) {
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        FrameMiddle(from, &x0, &y0);
        FrameMiddle(to, &x1, &y1);
        Say("expedition: storage: %s: dragging the pelts from (%d, %d) to (%d, %d)", what, x0, y0, x1, y1);
    }
    bool failed = false;
    const bool done = DragStep(from, to, s_exp.dragStage++, &failed);
    if (failed)
        WindowFail(what);
    return done && !failed;
}
bool StorageAct(FrameId window, uint32_t stage) {
    const FrameId inventory = Dialog(ROAD_INVENTORY_ROW);
    switch (s_exp.part) {
    case 0:
        // The inventory beside the storage, drawn.
        if (!inventory || !FrameIsVisible(inventory)) {
            constexpr uint32_t KEY_RETRY_TICKS = 60;
            if (stage % KEY_RETRY_TICKS == 0)
                Press(SDL_SCANCODE_I);
            return false;
        }
        s_exp.itemSlot = ItemCliItemGetSlot(ROAD_STORED_ITEM);
        s_exp.partRenders = s_road.renders;
        s_exp.part = 1;
        return false;
    case 1:
        if (s_road.renders <= s_exp.partRenders + 2)
            return false;
        if (StorageDrag(BagViewSlot(inventory, s_exp.itemSlot), BagViewSlot(window, 0),
                        "the pelts' pack slot or the storage pane's first slot")) {
            s_exp.dragStage = 0;
            s_exp.part = 2;
        }
        return false;
    case 2:
        // Deposited once the pane's first slot shows them.
        if (ItemCliItemGetBagSlot(ROAD_STORED_ITEM) != ROAD_STORAGE_BAG_SLOT || ItemCliItemGetSlot(ROAD_STORED_ITEM) ||
            InvSlotGetItem(BagViewSlot(window, 0)) != ROAD_STORED_ITEM)
            return false;
        Say("expedition: storage: the pane's first slot shows the pelts");
        s_exp.seen = true;
        s_exp.part = 3;
        return false;
    default:
        return StorageDrag(BagViewSlot(window, 0), BagViewSlot(inventory, s_exp.itemSlot),
                           "the storage pane's first slot or the pelts' pack slot");
    }
}
const char *StorageMissing(FrameId) {
    if (!s_exp.seen)
        return "the deposit's answer: the pelts in the storage pane";
    if (ItemCliItemGetBagSlot(ROAD_STORED_ITEM) != ROAD_PACK_BAG_SLOT ||
        ItemCliItemGetSlot(ROAD_STORED_ITEM) != s_exp.itemSlot)
        return "the withdrawal's answer: the pelts back in their pack slot";
    const FrameId slot = BagViewSlot(Dialog(ROAD_INVENTORY_ROW), s_exp.itemSlot);
    return slot && InvSlotGetItem(slot) == ROAD_STORED_ITEM ? nullptr : "the pelts in the pack view's slot";
}

// ---- the trader: the merchant's option; his material's row, a quote, Buy
bool TraderOpen(uint32_t stage) {
    return ChooseOption(AUTH_DEMO_ANSWER_TRADER, stage);
}
// The service page the merchant's window shows first, when it is of that
// kind and in view.
FrameId ServicePage(FrameProc proc) {
    const FrameId window = MerchantFind();
    const FrameId pages = window ? FrameGetChild(window, VN_CHILD_PAGES) : 0;
    const FrameId page = pages ? CtlPageGetPageFrame(pages, 0) : 0;
    return page && FrameHasClass(page, proc) && FrameIsVisible(page) ? page : 0;
}
FrameId TraderPage() {
    return ServicePage(VnTradeBuyProc);
}
FrameId TraderFind() {
    return TraderPage() ? MerchantFind() : 0;
}
FrameId TraderRow(FrameId page) {
    const FrameId view = page ? FrameGetChild(page, VN_TRADE_BUY_CHILD_LIST) : 0;
    const FrameId list = view ? CtlViewGetPage(view) : 0;
    return list ? CtlFrameListGetItemFrameId(list, int32_t(AUTH_DEMO_MATERIAL)) : 0;
}
// A quoted deal on a trader's page: the row once ready (selecting it brings
// up the quote's button), Request Quote, then the deal's button once the
// quote is shown (its button gone).
bool QuotedDeal(FrameId page, FrameId row, bool rowReady, const char *said, int32_t quoteChild, int32_t dealChild) {
    const FrameId quote = page ? FrameGetChild(page, quoteChild) : 0;
    switch (s_exp.part) {
    case 0: {
        const std::string name = Decoded(row ? FrameGetChild(row, VN_ITEM_CHILD_NAME) : 0, true);
        if (rowReady && !name.empty() && ClickFrame(row)) {
            Say(said, name.c_str());
            s_exp.partRenders = s_road.renders;
            s_exp.part = 1;
        }
        return false;
    }
    case 1:
        if (ClickFrame(quote)) {
            s_exp.part = 2;
        } else if (s_road.renders > s_exp.partRenders + 30) {
            // The row's click did not select it: again.
            s_exp.part = 0;
        }
        return false;
    default:
        return quote && !FrameIsShown(quote) && ClickFrame(FrameGetChild(page, dealChild));
    }
}
bool TraderAct(FrameId, uint32_t) {
    const FrameId page = TraderPage();
    return QuotedDeal(page, TraderRow(page), true, "expedition: trader: his material's row names \"%s\"",
                      VN_TRADE_BUY_CHILD_REQUEST_QUOTE, VN_TRADE_BUY_CHILD_BUY);
}
const char *TraderMissing(FrameId) {
    if (ItemCliGetGold() + AUTH_DEMO_MATERIAL_QUOTE != s_exp.gold)
        return "the purchase's answer: the gold down by the quote";
    std::vector<uint32_t> pack;
    ItemCliBagGetItems(ROAD_PACK_BAG_SLOT, &pack);
    const char16_t *material = ItemCliValidate(AUTH_DEMO_MATERIAL) ? ItemCliItemGetBaseName(AUTH_DEMO_MATERIAL) : nullptr;
    for (const uint32_t item : pack) {
        const char16_t *name = item && ItemCliValidate(item) ? ItemCliItemGetBaseName(item) : nullptr;
        if (name && material && std::u16string(name) == material &&
            ItemCliGetItemQuantity(item) == AUTH_DEMO_MATERIAL_BATCH)
            return nullptr;
    }
    return "the purchase's answer: a batch of the material in the pack";
}

// ---- the trader's sell page: the merchant's option, the page's tab; the
// carried planks' row once his price look-up priced it, a quote, Sell
constexpr int32_t ROAD_TRADE_SELL_PAGE = 1;
FrameId TradeSellPage() {
    const FrameId page = PageOf(ROAD_TRADE_SELL_PAGE);
    return page && FrameHasClass(page, VnTradeSellProc) ? page : 0;
}
bool TradeSellOpen(uint32_t stage) {
    return OpenServicePage(AUTH_DEMO_ANSWER_TRADER, ROAD_TRADE_SELL_PAGE, stage);
}
FrameId TradeSellFind() {
    return TradeSellPage() ? MerchantFind() : 0;
}
FrameId PlanksRow(FrameId page) {
    const FrameId picker = page ? FrameGetChild(page, VN_TRADE_SELL_CHILD_INVENTORY) : 0;
    FrameId row = 0;
    if (picker)
        FrameSendMsg(picker, VN_INV_MSG_GET_ROW, FrameMsgFromValue(AUTH_DEMO_CARRIED_PLANKS), &row);
    return row;
}
bool TradeSellAct(FrameId, uint32_t) {
    // The row shows his price once his look-up was answered.
    const FrameId page = TradeSellPage();
    const FrameId row = PlanksRow(page);
    const FrameId gold = row ? FrameGetChild(row, VN_TRADE_ROW_CHILD_GOLD) : 0;
    return QuotedDeal(page, row, gold && FrameIsShown(gold),
                      "expedition: trader sell page: the planks' row names \"%s\" and shows his price",
                      VN_TRADE_SELL_CHILD_REQUEST_QUOTE, VN_TRADE_SELL_CHILD_SELL);
}
const char *TradeSellMissing(FrameId) {
    if (ItemCliGetGold() != s_exp.gold + AUTH_DEMO_PLANK_QUOTE)
        return "the sale's answer: the gold up by the quote";
    return ItemCliValidate(AUTH_DEMO_CARRIED_PLANKS) &&
                   ItemCliGetItemQuantity(AUTH_DEMO_CARRIED_PLANKS) == (AUTH_DEMO_PLANK_BATCHES - 1) * AUTH_DEMO_MATERIAL_BATCH
               ? nullptr
               : "the sale's answer: a batch of planks fewer in the pack";
}

// ---- the crafter: the merchant's option; his piece's row, Craft (with the
// ingots carried from the arrival)
bool CrafterOpen(uint32_t stage) {
    return ChooseOption(AUTH_DEMO_ANSWER_CRAFTER, stage);
}
FrameId CrafterPage() {
    return ServicePage(VnCraftProc);
}
FrameId CrafterFind() {
    return CrafterPage() ? MerchantFind() : 0;
}
bool CrafterAct(FrameId, uint32_t) {
    const FrameId page = CrafterPage();
    const FrameId view = page ? FrameGetChild(page, VN_CRAFT_CHILD_LIST) : 0;
    const FrameId list = view ? CtlViewGetPage(view) : 0;
    const FrameId row = list ? CtlFrameListGetItemFrameId(list, int32_t(AUTH_DEMO_CRAFTED)) : 0;
    if (s_exp.part == 0) {
        const std::string name = Decoded(FrameGetChild(row, VN_ITEM_CHILD_NAME), true);
        if (!name.empty() && ClickFrame(row)) {
            Say("expedition: crafter: his piece's row names \"%s\"", name.c_str());
            s_exp.partRenders = s_road.renders;
            s_exp.part = 1;
        }
        return false;
    }
    // Craft comes up once the piece is chosen and the ingots counted.
    if (ClickFrame(page ? FrameGetChild(page, VN_CRAFT_CHILD_CRAFT) : 0))
        return true;
    if (s_road.renders > s_exp.partRenders + 30)
        s_exp.part = 0;
    return false;
}
const char *CrafterMissing(FrameId) {
    if (ItemCliValidate(AUTH_DEMO_CARRIED_MATERIAL))
        return "the craft's answer: the ingots are still carried";
    std::vector<uint32_t> pack;
    ItemCliBagGetItems(ROAD_PACK_BAG_SLOT, &pack);
    const char16_t *piece = ItemCliValidate(AUTH_DEMO_CRAFTED) ? ItemCliItemGetBaseName(AUTH_DEMO_CRAFTED) : nullptr;
    for (const uint32_t item : pack) {
        const char16_t *name = item && ItemCliValidate(item) ? ItemCliItemGetBaseName(item) : nullptr;
        if (name && piece && std::u16string(name) == piece)
            return nullptr;
    }
    return "the craft's answer: the piece in the pack";
}

// ---- the collector: the merchant's option; his reward's row chosen, then
// Collect (with the trophies carried from the arrival)
bool CollectorOpen(uint32_t stage) {
    return ChooseOption(AUTH_DEMO_ANSWER_COLLECTOR, stage);
}
FrameId CollectorPage() {
    return ServicePage(VnCollectProc);
}
FrameId CollectorFind() {
    return CollectorPage() ? MerchantFind() : 0;
}
bool CollectorAct(FrameId, uint32_t) {
    const FrameId page = CollectorPage();
    const FrameId view = page ? FrameGetChild(page, VN_COLLECT_CHILD_LIST) : 0;
    const FrameId list = view ? CtlViewGetPage(view) : 0;
    const FrameId row = list ? CtlFrameListGetItemFrameId(list, int32_t(AUTH_DEMO_REWARD)) : 0;
    if (s_exp.part == 0) {
        const std::string name = Decoded(FrameGetChild(row, VN_ITEM_CHILD_NAME), true);
        const std::string request = Decoded(page ? FrameGetChild(page, VN_COLLECT_CHILD_REQUEST) : 0, true);
        if (!name.empty() && ClickFrame(row)) {
            Say("expedition: collector: his reward's row names \"%s\"; his request says \"%s\"", name.c_str(),
                request.c_str());
            s_exp.partRenders = s_road.renders;
            s_exp.part = 1;
        }
        return false;
    }
    // Collect comes up once the reward is chosen with the trophies carried,
    // and goes down once the collection went out.
    const FrameId collect = page ? FrameGetChild(page, VN_COLLECT_CHILD_COLLECT) : 0;
    if (s_exp.seen) {
        if (!collect || !FrameIsEnabled(collect) || !ItemCliValidate(AUTH_DEMO_CARRIED_TROPHIES))
            return true;
        if (s_road.renders > s_exp.partRenders + 10) {
            Say("expedition: collector: Collect is still up: clicked again");
            s_exp.seen = false;
        }
        return false;
    }
    if (ClickFrame(collect)) {
        s_exp.seen = true;
        s_exp.partRenders = s_road.renders;
    } else if (s_road.renders > s_exp.partRenders + 30) {
        s_exp.part = 0;
    }
    return false;
}
const char *CollectorMissing(FrameId) {
    if (ItemCliValidate(AUTH_DEMO_CARRIED_TROPHIES))
        return "the collection's answer: the trophies are still carried";
    std::vector<uint32_t> pack;
    ItemCliBagGetItems(ROAD_PACK_BAG_SLOT, &pack);
    const char16_t *reward = ItemCliValidate(AUTH_DEMO_REWARD) ? ItemCliItemGetBaseName(AUTH_DEMO_REWARD) : nullptr;
    for (const uint32_t item : pack) {
        const char16_t *name = item && ItemCliValidate(item) ? ItemCliItemGetBaseName(item) : nullptr;
        if (name && reward && std::u16string(name) == reward)
            return nullptr;
    }
    return "the collection's answer: the reward in the pack";
}

// ---- the guild registrar: the merchant's option; the guild's name and
// tag typed into the registration form's entries, Register
constexpr char ROAD_GUILD_NAME[] = "Stone Keepers";
constexpr char ROAD_GUILD_TAG[] = "SK";
// Text typed into the entry that has the keyboard focus, as the platform
// reports typing: each character's key goes down, its text arrives, the
// key comes up (a character counts only after its key's press).
void Type(const char *text) {
    for (const char *c = text; *c; ++c) {
        const char lower = char(*c | 0x20);
        const SDL_Scancode key = lower >= 'a' && lower <= 'z' ? SDL_Scancode(SDL_SCANCODE_A + (lower - 'a'))
                                 : *c == '0'                  ? SDL_SCANCODE_0
                                 : *c >= '1' && *c <= '9'     ? SDL_Scancode(SDL_SCANCODE_1 + (*c - '1'))
                                                              : SDL_SCANCODE_SPACE;
        Key(key, true);
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.text[0] = *c;
        Post(e);
        Key(key, false);
    }
}
bool RegistrarOpen(uint32_t stage) {
    return ChooseOption(AUTH_DEMO_ANSWER_REGISTRAR, stage);
}
FrameId RegistrarPage() {
    const FrameId page = ServicePage(VnGuildRegisterProc);
    return page && VnGuildRegisterGetMode(page) == MODE_REGISTER ? page : 0;
}
FrameId RegistrarFind() {
    return RegistrarPage() ? MerchantFind() : 0;
}
// The form's name (or tag) entry.
FrameId GuildEntry(FrameId page, int32_t entry) {
    const FrameId form = page ? FrameGetChild(page, VN_GUILD_REG_CHILD_FORM) : 0;
    return form ? FrameGetChild(form, entry) : 0;
}
// The index of the name style a name entry's list offers for English
// names (-1: none).
int32_t EnglishStyle(FrameId list) {
    for (uint32_t i = 0; list && i < CtlDropListGetCount(list); ++i)
        if (CtlDropListGetItemData(list, i) == NAME_MODE_ENGLISH)
            return int32_t(i);
    return -1;
}
bool RegistrarAct(FrameId, uint32_t) {
    const FrameId page = RegistrarPage();
    const FrameId button = page ? FrameGetChild(page, VN_GUILD_REG_CHILD_REGISTER) : 0;
    const FrameId styles = FrameGetChild(GuildEntry(page, VN_GUILD_FORM_CHILD_NAME), CHILD_MODE_LIST);
    switch (s_exp.part) {
    case 0: {
        // The account's territory offers its own script's style first: the
        // English style is chosen from the name's list (opened by a click,
        // its row clicked), unless it is the only one or chosen already.
        const int32_t english = EnglishStyle(styles);
        if (english < 0 || !FrameIsVisible(styles) || CtlDropListGetSelection(styles) == english) {
            s_exp.part = 3;
        } else if (ClickFrame(styles)) {
            s_exp.partRenders = s_road.renders;
            s_exp.part = 1;
        }
        return false;
    }
    case 1: {
        const FrameId open = FrameGetChild(styles, CTL_LIST);
        const uint32_t rows = CtlDropListGetCount(styles);
        const FrameRect r = open && rows ? FrameGetFrameRect(open) : FrameRect{};
        if (!open || !FrameRectIsValid(r)) {
            if (s_road.renders > s_exp.partRenders + 30)
                s_exp.part = 0;
            return false;
        }
        // Its rows run down from the list's top, one height each.
        const float y = r.y1 - (float(EnglishStyle(styles)) + 0.5f) * (r.y1 - r.y0) / float(rows);
        const FrameSize root = FrameGetRootSize();
        Click(int32_t((r.x0 + r.x1) / 2 / root.w * float(GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH))),
              int32_t((1 - y / root.h) * float(GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT))));
        s_exp.partRenders = s_road.renders;
        s_exp.part = 2;
        return false;
    }
    case 2:
        if (CtlDropListGetSelection(styles) == EnglishStyle(styles)) {
            Say("expedition: guild registrar: the English name style chosen");
            s_exp.part = 3;
        } else if (s_road.renders > s_exp.partRenders + 30) {
            s_exp.part = 0;
        }
        return false;
    case 3:
    case 5: {
        // Each entry's edit box clicked, then its text typed on a later tick.
        const int32_t entry = s_exp.part == 3 ? VN_GUILD_FORM_CHILD_NAME : VN_GUILD_FORM_CHILD_TAG;
        if (ClickFrame(FrameGetChild(GuildEntry(page, entry), CHILD_EDIT))) {
            s_exp.partRenders = s_road.renders;
            ++s_exp.part;
        }
        return false;
    }
    case 4:
    case 6:
        if (s_road.renders <= s_exp.partRenders + 1)
            return false;
        Type(s_exp.part == 4 ? ROAD_GUILD_NAME : ROAD_GUILD_TAG);
        Say("expedition: guild registrar: typed the %s \"%s\"", s_exp.part == 4 ? "name" : "tag",
            s_exp.part == 4 ? ROAD_GUILD_NAME : ROAD_GUILD_TAG);
        s_exp.partRenders = s_road.renders;
        ++s_exp.part;
        return false;
    default:
        // Register comes up once both entries take their text.
        if (ClickFrame(button))
            return true;
        if (s_road.renders == s_exp.partRenders + 60)
            for (const int32_t entry : {VN_GUILD_FORM_CHILD_NAME, VN_GUILD_FORM_CHILD_TAG}) {
                char16_t text[40] = {};
                UiNameCreatorText get{40, text};
                uint32_t valid = 0;
                const FrameId creator = GuildEntry(page, entry);
                FrameSendMsg(creator, UI_NAME_CREATOR_MSG_GET_TEXT, &get, nullptr);
                FrameSendMsg(creator, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
                std::string narrow;
                for (const char16_t *c = text; *c; ++c)
                    narrow += char(*c);
                Say("expedition: guild registrar: entry %d holds \"%s\", %s", entry, narrow.c_str(),
                    valid ? "valid" : "not valid");
            }
        return false;
    }
}
const char *RegistrarMissing(FrameId) {
    if (!GuildCliGetPlayerGuildId())
        return "the registration's answer: the player in a guild";
    const char16_t *name = GuildCliGuildGetName(0);
    if (!name || std::u16string(name) != u"Stone Keepers")
        return "the registration's answer: the guild's name";
    return ItemCliGetGold() + AUTH_DEMO_GUILD_COST == s_exp.gold ? nullptr
                                                                : "the registration's answer: the gold down by the cost";
}

// ---- the tabard: the registrar's option again, the page's tab (its full
// face for the guild's leader); Random, then Accept
constexpr int32_t ROAD_TABARD_PAGE = 1;
FrameId TabardPage() {
    const FrameId page = PageOf(ROAD_TABARD_PAGE);
    return page && FrameHasClass(page, VnGuildTabardProc) && VnGuildTabardGetMode(page) == 2 ? page : 0;
}
bool TabardOpen(uint32_t stage) {
    return OpenServicePage(AUTH_DEMO_ANSWER_REGISTRAR, ROAD_TABARD_PAGE, stage);
}
FrameId TabardFind() {
    return TabardPage() ? MerchantFind() : 0;
}
bool TabardAct(FrameId, uint32_t) {
    const FrameId page = TabardPage();
    if (s_exp.part == 0) {
        if (ClickFrame(page ? FrameGetChild(page, VN_GUILD_TABARD_CHILD_RANDOM) : 0)) {
            s_exp.partRenders = s_road.renders;
            s_exp.part = 1;
        }
        return false;
    }
    return s_road.renders > s_exp.partRenders + 2 && ClickFrame(page ? FrameGetChild(page, VN_GUILD_TABARD_CHILD_ACCEPT) : 0);
}
const char *TabardMissing(FrameId) {
    return ItemCliGetGold() + AUTH_DEMO_TABARD_COST == s_exp.gold ? nullptr
                                                                 : "the purchase's answer: the gold down by the cost";
}

// ---- windows a key toggles, in the order the table visits them: the key
// opens the window, whose content the world's arrival already filled.
struct KeyWindow {
    SDL_Scancode key;
    uint32_t row;  // the floating-dialog row
};
constexpr KeyWindow s_keyWindows[] = {
    {SDL_SCANCODE_H, 8},    // character: account, factions, titles
    {SDL_SCANCODE_L, 39},   // quest log
    {SDL_SCANCODE_N, 13},   // friends
    {SDL_SCANCODE_G, 14},   // guild
    {SDL_SCANCODE_U, 23},   // map window
    {SDL_SCANCODE_I, 17},   // inventory: the bags and the paper doll
    {SDL_SCANCODE_K, 10},   // skills: the deck builder
};
template <uint32_t N>
bool KeyOpen(uint32_t stage) {
    return PressOnce(s_keyWindows[N].key, stage);
}
template <uint32_t N>
FrameId KeyFind() {
    return Dialog(s_keyWindows[N].row);
}
bool NoAction(FrameId, uint32_t) {
    return true;
}
const char *Shown(FrameId) {
    return nullptr;
}

// ---- the quest log: choose the quest not followed (its entry)
constexpr uint32_t ROAD_CHOSEN_QUEST = AUTH_DEMO_QUESTS[0];
bool QuestAct(FrameId window, uint32_t stage) {
    const FrameId entry = FindFrame(window, [](FrameId f) {
        QuestTag tag = QUEST_TAG_NONE;
        if (FrameHasClass(f, QuestChallengeEntryProc))
            FrameSendMsg(f, QUEST_ENTRY_MSG_GET_TAG, nullptr, &tag);
        return tag.type == QUEST_TYPE_CHALLENGE && tag.id == ROAD_CHOSEN_QUEST;
    });
    if (ClickFrame(entry))
        return true;
    if (stage == 0)
        Say("expedition: quest log: no entry of quest %u to click yet", ROAD_CHOSEN_QUEST);
    return false;
}
const char *QuestMissing(FrameId window) {
    uint32_t active = 0;
    if (!CharCliQuestGetActive(&active, nullptr, nullptr) || active != ROAD_CHOSEN_QUEST)
        return "the chosen quest followed";
    const FrameId listView = FrameGetChild(window, QUEST_LOG_CHILD_LIST);
    const FrameId list = listView ? CtlViewGetPage(listView) : 0;
    QuestTag shown = QUEST_TAG_NONE;
    if (list)
        FrameSendMsg(list, QUEST_LIST_MSG_GET, nullptr, &shown);
    return shown.id == ROAD_CHOSEN_QUEST ? nullptr : "the chosen quest's entry selected in the log";
}

// ---- the inventory: drag the pelts to a free slot of the pack
constexpr uint32_t ROAD_MOVED_ITEM = AUTH_DEMO_CARRIED_FIRST;
constexpr uint32_t ROAD_MOVED_TO = 5;
// The pack's view in the window, and its slot at a position.
FrameId PackSlot(FrameId window, uint32_t position) {
    const FrameId bag = FindFrame(window, [](FrameId f) {
        return FrameHasClass(f, InvBagProc) &&
               InvSlotGetItem(FrameGetChild(f, INV_BAG_CHILD_FIRST_SLOT + int32_t(ItemCliItemGetSlot(ROAD_MOVED_ITEM)))) ==
                   ROAD_MOVED_ITEM;
    });
    return bag ? FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + int32_t(position)) : 0;
}
// Then the weapon off the paper doll's weapon slot into another free slot
// of the pack, and back onto the doll: taken off and worn again, his
// figure's hand empty and then holding it.
constexpr uint32_t ROAD_WEAPON_TO = 6;
FrameId EquipSlot(FrameId window, uint32_t slot) {
    const FrameId equipment = FindFrame(window, [](FrameId f) { return FrameHasClass(f, InvEquipmentProc); });
    return equipment ? FrameGetChild(equipment, INV_EQUIP_CHILD_SLOT_FIRST + int32_t(slot)) : 0;
}
// What the controlled character's figure holds in the weapon slot.
uint32_t HeldWeapon() {
    const uint32_t agent = CharCliAgentGetControlled();
    const CCharView *view = agent ? AvCharFind(agent) : nullptr;
    return view && view->m_composite ? CompositeGetSlotItem(view->m_composite, AUTH_DEMO_WEAPON_SLOT) : 0;
}
// One drag of the inventory's step; true once it is done, with *failed
// when a slot cannot be reached.
bool InventoryDrag(FrameId from, FrameId to, const char *what, bool *failed) {
    if (!s_exp.dragStage) {
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (FrameMiddle(from, &x0, &y0) && FrameMiddle(to, &x1, &y1))
            Say("expedition: inventory: dragging %s from (%d, %d) to (%d, %d)", what, x0, y0, x1, y1);
    }
    const bool done = DragStep(from, to, s_exp.dragStage++, failed);
    if (*failed)
        Say("expedition: inventory: %s cannot be dragged", what);
    if (done)
        s_exp.dragStage = 0;
    return done;
}
bool InventoryAct(FrameId window, uint32_t) {
    // Real drags: down on a slot, a move, up on another; each waits for
    // the answer to the one before. A drag that cannot be made, or an
    // answer that does not come in the window's time, ends the action and
    // the answer's check names what is missing.
    if (NowMs() - s_exp.phaseMs > s_road.options.windowLimitMs)
        return true;
    bool failed = false;
    switch (s_exp.part) {
    case 0:
        if (InventoryDrag(PackSlot(window, ItemCliItemGetSlot(ROAD_MOVED_ITEM)), PackSlot(window, ROAD_MOVED_TO),
                          "the pelts to the pack's sixth slot", &failed))
            s_exp.part = 1;
        return failed;
    case 1:
        if (ItemCliItemGetSlot(ROAD_MOVED_ITEM) != ROAD_MOVED_TO)
            return false;
        // A character without a weapon has nothing to take off.
        if (!ItemCliValidate(AUTH_DEMO_WEAPON) || ItemCliItemGetEquippedSlot(AUTH_DEMO_WEAPON) != AUTH_DEMO_WEAPON_SLOT)
            return true;
        s_exp.part = 2;
        return false;
    case 2:
        if (InventoryDrag(EquipSlot(window, AUTH_DEMO_WEAPON_SLOT), PackSlot(window, ROAD_WEAPON_TO),
                          "the weapon off the doll to the pack's seventh slot", &failed))
            s_exp.part = 3;
        return failed;
    case 3:
        if (ItemCliItemGetEquippedSlot(AUTH_DEMO_WEAPON) != ITEM_EQUIP_SLOTS ||
            ItemCliItemGetSlot(AUTH_DEMO_WEAPON) != ROAD_WEAPON_TO)
            return false;
        Say("expedition: inventory: the weapon taken off into the pack; his figure's hand %s",
            HeldWeapon() ? "still holds it" : "is empty");
        s_exp.part = 4;
        return false;
    default:
        return InventoryDrag(PackSlot(window, ROAD_WEAPON_TO), EquipSlot(window, AUTH_DEMO_WEAPON_SLOT),
                             "the weapon back onto the doll", &failed);
    }
}
const char *InventoryMissing(FrameId window) {
    if (ItemCliItemGetSlot(ROAD_MOVED_ITEM) != ROAD_MOVED_TO)
        return "the move's answer: the pelts are not in their new slot";
    // The pack's view the drag went through shows them there.
    const FrameId to = PackSlot(window, ROAD_MOVED_TO);
    if (!to || InvSlotGetItem(to) != ROAD_MOVED_ITEM)
        return "the pelts in the pack view's new slot";
    if (ItemCliValidate(AUTH_DEMO_WEAPON) && !s_exp.seen) {
        if (ItemCliItemGetEquippedSlot(AUTH_DEMO_WEAPON) != AUTH_DEMO_WEAPON_SLOT)
            return "the wearing's answer: the weapon back in the weapon slot";
        if (HeldWeapon() != AUTH_DEMO_WEAPON)
            return "the weapon back in his figure's hand";
        Say("expedition: inventory: the weapon worn again; his figure holds it");
        s_exp.seen = true;
    }
    return nullptr;
}

// ---- the skills window, in the outpost (where the bar takes changes): drag
// the skill learned from the trainer onto a free slot of the bar
constexpr uint32_t ROAD_BAR_SLOT = 2;
// The slot of the screen's skill bar (the one outside the window).
FrameId BarSlot(FrameId window) {
    const FrameId bar = FindFrame(GameView(), [window](FrameId f) {
        const FrameId slot = FrameHasClass(f, GmSkillBarProc) ? FrameGetChild(f, int32_t(ROAD_BAR_SLOT)) : 0;
        if (!slot || !FrameIsVisible(slot) || !FrameIsEnabled(slot))
            return false;
        for (FrameId up = f; up; up = FrameGetParent(up))
            if (up == window)
                return false;
        return true;
    });
    return bar ? FrameGetChild(bar, int32_t(ROAD_BAR_SLOT)) : 0;
}
// The learned skill's entry the player sees.
FrameId LearnedEntry(FrameId window) {
    return FindFrame(window, [](FrameId f) {
        GmSkillListEntry entry{0, 0};
        if (FrameHasClass(f, GmCtlSkillListEntryProc))
            FrameSendMsg(f, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, &entry);
        return entry.skillId == AUTH_DEMO_TRAINER_SKILLS[0] && FrameIsVisible(f) && FrameIsEnabled(f);
    });
}
bool SkillBarAct(FrameId window, uint32_t stage) {
    // The skill's group opens with a click on its header.
    const FrameId entry = LearnedEntry(window);
    if (!entry) {
        constexpr uint32_t GROUP_RETRY_TICKS = 30;
        const FrameId group = FindFrame(window, [](FrameId f) {
            std::vector<GmSkillListEntry> entries;
            if (FrameHasClass(f, GmCtlSkillListGroupProc))
                FrameSendMsg(f, GM_CTL_SKILL_LIST_GROUP_MSG_GET_ENTRIES, nullptr, &entries);
            for (const GmSkillListEntry &e : entries)
                if (e.skillId == AUTH_DEMO_TRAINER_SKILLS[0])
                    return true;
            return false;
        });
        // Its arrow, while the header says it is closed.
        const FrameId header = group ? FrameGetChild(group, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER) : 0;
        int32_t open = 0;
        if (header)
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_IS_OPEN, nullptr, &open);
        if (stage % GROUP_RETRY_TICKS == 0 && !open &&
            !ClickFrame(header ? FrameGetChild(header, UI_CTL_GROUP_HEADER_CHILD_CHECK) : 0))
            Say("expedition: skills: the learned skill's group cannot be opened");
        return false;
    }
    bool failed = false;
    if (!s_exp.dragStage) {
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        FrameMiddle(entry, &x0, &y0);
        FrameMiddle(BarSlot(window), &x1, &y1);
        Say("expedition: skills: dragging skill %u from (%d, %d) to the bar's slot %u at (%d, %d)",
            AUTH_DEMO_TRAINER_SKILLS[0], x0, y0, ROAD_BAR_SLOT, x1, y1);
    }
    const bool done = DragStep(entry, BarSlot(window), s_exp.dragStage++, &failed);
    if (failed)
        Say("expedition: skills: the bar's slot %u cannot be reached", ROAD_BAR_SLOT);
    return done;
}
const char *SkillBarMissing(FrameId) {
    uint32_t skill = 0, copy = 0;
    CharCliSkillbarGetSkill(CharCliAgentGetControlled(), ROAD_BAR_SLOT, &skill, &copy);
    return skill == AUTH_DEMO_TRAINER_SKILLS[0] ? nullptr : "the learned skill on the bar";
}

// ---- the party search, in the outpost (its key, P, opens it there): the
// henchmen's page (its tab); hire the first henchman (his row, Hire)
constexpr uint32_t ROAD_PARTY_SEARCH_ROW = 29;
constexpr uint32_t ROAD_HENCHMAN = AUTH_DEMO_HENCHMAN_FIRST;
// The search window's page of a list, when it shows.
FrameId SearchPage(uint32_t list) {
    const FrameId window = Dialog(ROAD_PARTY_SEARCH_ROW);
    const FrameId pages = window ? FrameGetChild(window, PT_SEARCH_CHILD_PAGES) : 0;
    const FrameId page = pages ? CtlPageGetPageFrame(pages, int32_t(list)) : 0;
    return page && FrameIsVisible(page) ? page : 0;
}
// Presses the window's key, then clicks the list's tab until its page shows.
bool OpenSearchPage(uint32_t list, uint32_t stage) {
    constexpr uint32_t KEY_RETRY_TICKS = 60, TAB_RETRY_TICKS = 10;
    const FrameId window = Dialog(ROAD_PARTY_SEARCH_ROW);
    if (!window) {
        if (stage % KEY_RETRY_TICKS == 0)
            Press(SDL_SCANCODE_P);
        return false;
    }
    if (SearchPage(list))
        return true;
    const FrameId pages = FrameGetChild(window, PT_SEARCH_CHILD_PAGES);
    if (pages && stage % TAB_RETRY_TICKS == 0)
        ClickFrame(FrameGetChild(pages, ~int32_t(list)));
    return false;
}
// The row of an id in the shown page's list.
FrameId SearchRow(uint32_t list, uint32_t id) {
    const FrameId page = SearchPage(list);
    const FrameId rows = page ? PtSearchPageGetList(page) : 0;
    return rows ? CtlFrameListGetItemFrameId(rows, int32_t(id)) : 0;
}
// A row's state bits: 1 in the party, 2 selected; none without a row.
uint32_t SearchRowState(FrameId row) {
    uint32_t state = 0;
    if (row)
        FrameSendMsg(row, PT_SEARCH_ROW_MSG_STATE, nullptr, &state);
    return state;
}
// Selects the row, then clicks the button once it is enabled.
bool SearchRowButton(uint32_t list, uint32_t id, int32_t button, uint32_t stage) {
    const FrameId row = SearchRow(list, id);
    const uint32_t state = SearchRowState(row);
    constexpr uint32_t ROW_RETRY_TICKS = 30;
    if (!(state & 2)) {
        if (stage % ROW_RETRY_TICKS == 0 && !ClickFrame(row))
            Say("expedition: party search: row %u cannot be clicked", id);
        return false;
    }
    const FrameId window = Dialog(ROAD_PARTY_SEARCH_ROW);
    return ClickFrame(window ? FrameGetChild(window, button) : 0);
}
bool HenchmenOpen(uint32_t stage) {
    return OpenSearchPage(LIST_HENCHMEN, stage);
}
FrameId HenchmenFind() {
    return SearchPage(LIST_HENCHMEN) ? Dialog(ROAD_PARTY_SEARCH_ROW) : 0;
}
bool HenchmenAct(FrameId, uint32_t stage) {
    return SearchRowButton(LIST_HENCHMEN, ROAD_HENCHMAN, PT_SEARCH_CHILD_BUTTON_HIRE, stage);
}
const char *HenchmenMissing(FrameId) {
    uint32_t index = 0;
    if (!PartyCliPartyFindHenchman(0, ROAD_HENCHMAN, &index))
        return "the hire's answer: the henchman in the party";
    // His row says so, and names him.
    const FrameId row = SearchRow(LIST_HENCHMEN, ROAD_HENCHMAN);
    const uint32_t state = SearchRowState(row);
    if (!(state & 1))
        return "the henchman's row tagged as in the party";
    const std::string name = Decoded(FrameGetChild(row, PT_SEARCH_ROW_CHILD_NAME), false);
    Say("expedition: henchmen: his row names \"%s\"; the party holds %u henchman", name.c_str(),
        PartyCliPartyGetHenchmanCount(0));
    return nullptr;
}

// ---- the party search again: the heroes' page (its tab); add the
// account's hero to the party (his row, Add)
bool HeroesOpen(uint32_t stage) {
    return OpenSearchPage(LIST_HEROES, stage);
}
FrameId HeroesFind() {
    return SearchPage(LIST_HEROES) ? Dialog(ROAD_PARTY_SEARCH_ROW) : 0;
}
bool HeroesAct(FrameId, uint32_t stage) {
    return SearchRowButton(LIST_HEROES, AUTH_DEMO_HERO, PT_SEARCH_CHILD_BUTTON_HERO_ADD, stage);
}
const char *HeroesMissing(FrameId) {
    const CharCliHeroActive *active = CharCliHeroGetByAgent(AUTH_DEMO_HERO_AGENT);
    uint32_t owner = 0;
    if (!active || active->hero != AUTH_DEMO_HERO || !PartyCliPartyFindHero(0, AUTH_DEMO_HERO_AGENT, &owner))
        return "the addition's answer: the hero on his agent, in the party";
    const FrameId row = SearchRow(LIST_HEROES, AUTH_DEMO_HERO);
    const uint32_t state = SearchRowState(row);
    if (!(state & 1))
        return "the hero's row tagged as in the party";
    const std::string name = Decoded(FrameGetChild(row, PT_SEARCH_ROW_CHILD_NAME), false);
    Say("expedition: heroes: his row names \"%s\"; the party holds %u hero of player %u", name.c_str(),
        PartyCliPartyGetHeroCount(0), owner);
    return nullptr;
}

// ---- the party window, in the outpost (shown there from the arrival, the
// formation panel with the party's roster): dismiss the henchman hired
// (his row, Remove)
FrameId PartyWindowFind() {
    const FrameId view = GameView();
    const FrameId window = view ? FrameGetChild(view, CONTROL_PARTY_MAIN) : 0;
    return window && FrameIsVisible(window) ? window : 0;
}
bool PartyWindowOpen(uint32_t) {
    return PartyWindowFind() != 0;
}
FrameId HenchmanRow(FrameId window) {
    return FindFrame(window, [](FrameId f) { return FrameHasClass(f, PtHenchmanRowProc) && FrameIsVisible(f); });
}
bool PartyWindowAct(FrameId window, uint32_t stage) {
    const FrameId formation = FrameGetChild(window, PT_CHILD_FORMATION);
    const FrameId remove = formation ? FrameGetChild(formation, PT_FORMATION_CHILD_REMOVE) : 0;
    if (remove && FrameIsVisible(remove) && FrameIsEnabled(remove))
        return ClickFrame(remove);
    // His row's panel selects him (Remove is enabled then).
    constexpr uint32_t ROW_RETRY_TICKS = 30;
    const FrameId row = HenchmanRow(window);
    if (stage % ROW_RETRY_TICKS == 0 && !ClickFrame(row ? FrameGetChild(row, PT_ROW_PANEL) : 0))
        Say("expedition: party window: the henchman's row cannot be clicked");
    return false;
}
const char *PartyWindowMissing(FrameId window) {
    uint32_t index = 0;
    if (PartyCliPartyFindHenchman(0, ROAD_HENCHMAN, &index))
        return "the dismissal's answer: the henchman gone from the party";
    if (HenchmanRow(window))
        return "the henchman's row gone from the roster";
    Say("expedition: party window: the party holds %u player and %u henchmen", PartyCliPartyGetPlayerCount(0),
        PartyCliPartyGetHenchmanCount(0));
    return nullptr;
}

// ---- the trade, in the outpost: the second player the demo plays is
// targeted as the nearest ally (C) and asked with the trade button; the
// player drags the axe from his pack into his side of the trade, types
// his gold, submits, and accepts once the second player has answered with
// his offer; the trade completes and the window closes
constexpr uint32_t ROAD_TRADED_ITEM = AUTH_DEMO_CARRIED_FIRST + 1;
constexpr uint32_t ROAD_TRADED_GOLD = 25;
constexpr char ROAD_TRADED_GOLD_TEXT[] = "25";
constexpr int32_t ROAD_TRADE_BUTTON = 112;
bool TradeOpen(uint32_t stage) {
    constexpr uint32_t RETRY_TICKS = 30;
    if (AvSelectGetTarget() != AUTH_DEMO_PARTNER_AGENT) {
        if (stage % RETRY_TICKS == 0)
            Press(SDL_SCANCODE_C);
        return false;
    }
    const FrameId view = GameView();
    const FrameId button = view ? FrameGetChild(view, ROAD_TRADE_BUTTON) : 0;
    return stage % RETRY_TICKS == 0 && ClickFrame(button);
}
// The trade window; once the acceptance went out, the inventory it opened
// beside it (the completion closes the trade window at once).
FrameId TradeFind() {
    const FrameId trade = Dialog(DLG_TRADE);
    if (trade || s_exp.part < 5)
        return trade;
    return Dialog(ROAD_INVENTORY_ROW);
}
// The pack view's slot that holds the item in the inventory the trade
// opened.
FrameId TradedItemSlot() {
    const FrameId inventory = Dialog(ROAD_INVENTORY_ROW);
    const FrameId bag = FindFrame(inventory, [](FrameId f) {
        return FrameHasClass(f, InvBagProc) &&
               InvSlotGetItem(FrameGetChild(f, INV_BAG_CHILD_FIRST_SLOT + int32_t(ItemCliItemGetSlot(ROAD_TRADED_ITEM)))) ==
                   ROAD_TRADED_ITEM;
    });
    return bag ? FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + int32_t(ItemCliItemGetSlot(ROAD_TRADED_ITEM))) : 0;
}
bool TradeAct(FrameId, uint32_t) {
    if (NowMs() - s_exp.phaseMs > s_road.options.windowLimitMs)
        return true;
    const FrameId trade = Dialog(DLG_TRADE);
    const auto child = [trade](int32_t code) { return trade ? FrameGetChild(trade, code) : 0; };
    constexpr uint32_t RETRY_TICKS = 60;
    switch (s_exp.part) {
    case 0: {
        bool failed = false;
        const FrameId to = GmTradeCartGetSlot(child(GM_TRADE_CHILD_CART_PLAYER), 0);
        if (!s_exp.dragStage && (!TradedItemSlot() || !to))
            return false;  // the inventory beside it is still coming up
        if (DragStep(TradedItemSlot(), to, s_exp.dragStage++, &failed)) {
            s_exp.dragStage = 0;
            if (failed)
                Say("expedition: trade: the axe cannot be dragged into the offer");
            s_exp.part = failed ? 0 : 1;
            s_exp.partRenders = s_road.renders;
        }
        return false;
    }
    case 1: {
        uint32_t count = 0;
        TradeCliGetOwnOffer(nullptr, &count, nullptr);
        if (count != 1 || TradeCliIsBusy()) {
            // A drag lost on the way is made again.
            if (!TradeCliIsBusy() && s_road.renders > s_exp.partRenders + RETRY_TICKS)
                s_exp.part = 0;
            return false;
        }
        Say("expedition: trade: the axe is in the offer");
        const FrameId gold = child(GM_TRADE_CHILD_GOLD_PLAYER);
        if (ClickFrame(gold ? FrameGetChild(gold, GM_GOLD_EDIT_CHILD_GOLD) : 0)) {
            s_exp.part = 2;
            s_exp.partRenders = s_road.renders;
        }
        return false;
    }
    case 2:
        if (s_road.renders <= s_exp.partRenders + 1)
            return false;
        Type(ROAD_TRADED_GOLD_TEXT);
        s_exp.part = 3;
        s_exp.partRenders = s_road.renders;
        return false;
    case 3: {
        uint32_t typed = 0;
        FrameSendMsg(child(GM_TRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &typed);
        if (typed != ROAD_TRADED_GOLD) {
            if (s_road.renders > s_exp.partRenders + RETRY_TICKS) {
                Say("expedition: trade: the gold edit holds %u; typing again", typed);
                s_exp.part = 1;
            }
            return false;
        }
        if (ClickFrame(child(GM_TRADE_CHILD_MODIFY))) {
            Say("expedition: trade: typed %u gold and submitted", typed);
            s_exp.part = 4;
        }
        return false;
    }
    case 4:
        // Accept comes up once the second player has answered.
        if (GmTradeGetState(trade) == TRADE_STATE_SUBMITTED && ClickFrame(child(GM_TRADE_CHILD_ACCEPT))) {
            s_exp.part = 5;
            s_exp.partRenders = s_road.renders;
        }
        return false;
    default:
        // His item asks a confirmation only when the client cannot vouch for it.
        if (const FrameId confirm = child(GM_TRADE_CHILD_CONFIRM)) {
            ClickFrame(FrameGetChild(confirm, DLG_MSG_CODE_BTN_6));
            return false;
        }
        if (!trade || GmTradeGetState(trade) >= TRADE_STATE_ACCEPTED)
            return true;
        // A click lost on the way is made again.
        if (s_road.renders > s_exp.partRenders + RETRY_TICKS)
            s_exp.part = 4;
        return false;
    }
}
const char *TradeMissing(FrameId) {
    if (Dialog(DLG_TRADE))
        return "the completion: the trade window closed";
    if (!ItemCliValidate(AUTH_DEMO_PARTNER_ITEM) || !ItemCliItemIsInInventory(AUTH_DEMO_PARTNER_ITEM))
        return "the second player's item in the pack";
    if (ItemCliValidate(ROAD_TRADED_ITEM) && ItemCliItemIsInInventory(ROAD_TRADED_ITEM))
        return "the axe gone from the pack";
    if (ItemCliGetGold() + ROAD_TRADED_GOLD != s_exp.gold)
        return "the gold given";
    Say("expedition: trade: the pack holds the second player's item in slot %u; gold %u -> %u",
        ItemCliItemGetSlot(AUTH_DEMO_PARTNER_ITEM), s_exp.gold, ItemCliGetGold());
    return nullptr;
}

// ---- the world map: its key; travel to the second place
bool WorldMapOpen(uint32_t stage) {
    return PressOnce(SDL_SCANCODE_M, stage);
}
FrameId WorldMapFind() {
    const FrameId view = GameView();
    const FrameId layer = view ? FrameGetChild(view, GM_CHILD_WORLD_MAP) : 0;
    return layer && GmViewWorldMapIsOpen() ? layer : 0;
}
bool WorldMapAct(FrameId, uint32_t) {
    AskTravel(DEMO_WORLD_SECOND_MAP);
    return true;
}
const char *WorldMapMissing(FrameId) {
    const uint32_t state = UiGetState();
    if (state == UI_STATE_LOADING)
        s_road.sawLeaving = true;
    return s_road.sawLeaving && WorldIsUp(state, DEMO_WORLD_SECOND_MAP) ? nullptr
                                                                         : "the world of the second place";
}

// ---- the quit dialog: its key; "Character selection"
bool QuitOpen(uint32_t stage) {
    return PressOnce(SDL_SCANCODE_F12, stage);
}
FrameId QuitFind() {
    const FrameId root = UiRoot();
    return root ? FrameGetChild(root, UI_ROOT_CHILD_QUIT) : 0;
}
bool QuitAct(FrameId, uint32_t) {
    return ClickFrame(QuitButton(DLG_MSG_CODE_BTN_4));
}
const char *QuitMissing(FrameId) {
    return UiGetState() == UI_STATE_PREGAME_CHAR_SELECT && PlayButton() ? nullptr : "the character select page";
}

// ---- the character select page after leaving: already up; its picture
// shows the character with the looks and the place he left with
FrameId SelectPage() {
    const FrameId root = UiRoot();
    FrameId frame = root ? FrameGetChild(root, UI_ROOT_CHILD_GAME) : 0;
    frame = frame ? FrameGetChild(frame, UI_GAME_CHILD_PREGAME) : 0;
    frame = frame ? FrameGetChild(frame, PREGAME_CHILD_SELECT) : 0;
    return UiGetState() == UI_STATE_PREGAME_CHAR_SELECT && PlayButton() ? frame : 0;
}
// The page is up and the character's figure built, so that his looks are
// drawn; textures that never come (a file nothing holds) and a figure still
// building hold the picture back only as long as the arrival's picture.
bool SelectOpen(uint32_t) {
    if (!SelectPage())
        return false;
    const uint32_t waited = NowMs() - s_exp.phaseMs;
    const bool textures = !GrTextureGetPendingFileCount() && !GrMaterialGetPendingFileCount();
    return (CompositeIsIdle() && (textures || waited >= ROAD_SETTLE_TEXTURES_EXTRA_MS)) ||
           waited >= ROAD_SETTLE_MAX_EXTRA_MS;
}
const char *SelectMissing(FrameId page) {
    if (ListedMap() != DEMO_WORLD_SECOND_MAP)
        return "the last place in the character's listed summary";
    // The panel names that place.
    const FrameId info = FrameGetChild(page, CHAR_SELECT_CHILD_INFO);
    const std::string seen = Decoded(info ? FrameGetChild(info, UI_CHAR_INFO_CHILD_LOCATION) : 0, false);
    const size_t colon = seen.find(": ");
    if (colon == std::string::npos || colon + 2 >= seen.size())
        return "the place named in the panel's \"Last seen\"";
    Say("expedition: character select: the panel says \"%s\"", seen.c_str());
    return nullptr;
}

// ---- the mission, from the outpost: the party window's Enter takes the
// party in; its progress bar on the mission HUD is the window. The quest
// log shows the mission's entry with its objective; the scout at the
// marked point, targeted as the nearest non-player character (V) and
// spoken to (space), completes it: the objective done, the bar full, the
// rewards' gold in the inventory
bool MissionOpen(uint32_t stage) {
    constexpr uint32_t RETRY_TICKS = 60;
    if (MissionCliGetMissionId() == DEMO_WORLD_MISSION)
        return true;
    const FrameId window = PartyWindowFind();
    const FrameId formation = window ? FrameGetChild(window, PT_CHILD_FORMATION) : 0;
    const FrameId enter = formation ? FrameGetChild(formation, PT_FORMATION_CHILD_ENTER) : 0;
    if (stage % RETRY_TICKS != 0)
        return false;
    if (!enter || !FrameIsVisible(enter) || !FrameIsEnabled(enter)) {
        Say("expedition: mission: the party window's Enter is not there to click yet");
        return false;
    }
    return ClickFrame(enter);
}
FrameId MissionFind() {
    const FrameId view = GameView();
    const FrameId hud = view ? FrameGetChild(view, GM_MISSION_PROGRESS_CHILD) : 0;
    if (!hud || !FrameIsVisible(hud) || !WorldIsUp(UiGetState(), DEMO_WORLD_MISSION)) {
        s_exp.worldUpMs = 0;
        return 0;
    }
    // The loading screen fades out over the first frames of the world: the
    // picture waits for it to be gone.
    constexpr uint32_t LOADING_FADE_MS = uint32_t(LD_FADE_SECONDS * 1000) + 500;
    if (!s_exp.worldUpMs)
        s_exp.worldUpMs = NowMs();
    if (NowMs() - s_exp.worldUpMs < LOADING_FADE_MS)
        return 0;
    const FrameId item = FrameGetChild(hud, int32_t(AUTH_DEMO_MISSION_BAR));
    return item && FrameIsVisible(item) ? hud : 0;
}
FrameId MissionLogEntry() {
    const FrameId log = Dialog(s_keyWindows[1].row);
    return log ? FindFrame(log, [](FrameId f) { return FrameHasClass(f, QuestMissionEntryProc) && FrameIsVisible(f); })
               : 0;
}
bool MissionAct(FrameId, uint32_t stage) {
    constexpr uint32_t RETRY_TICKS = 30;
    switch (s_exp.part) {
    case 0:
        // The quest log, by its key, with the mission's entry.
        Press(s_keyWindows[1].key);
        s_exp.part = 1;
        return false;
    case 1: {
        if (!MissionLogEntry())
            return false;
        CharKeyedText objective{};
        CharCliKeyedTextGet(AUTH_DEMO_MISSION_OBJECTIVE, &objective);
        MissionCliProgress bar{};
        MissionCliProgressGet(AUTH_DEMO_MISSION_BAR, &bar);
        Say("expedition: mission: the quest log shows the mission's entry; its objective is %s; the bar at %.2f",
            objective.text ? (objective.flags & 2 ? "done" : "open") : "missing", double(bar.fraction));
        Press(s_keyWindows[1].key);
        s_exp.part = 2;
        return false;
    }
    default:
        if (AvSelectGetTarget() != AUTH_DEMO_MISSION_SCOUT) {
            if (stage % RETRY_TICKS == 0)
                Press(SDL_SCANCODE_V);
            return false;
        }
        Press(SDL_SCANCODE_SPACE);
        return true;
    }
}
const char *MissionMissing(FrameId) {
    CharKeyedText objective{};
    CharCliKeyedTextGet(AUTH_DEMO_MISSION_OBJECTIVE, &objective);
    if (!objective.text || !(objective.flags & 2))
        return "the objective done";
    MissionCliProgress bar{};
    if (!MissionCliProgressGet(AUTH_DEMO_MISSION_BAR, &bar) || bar.fraction < 1.0f)
        return "the bar full";
    if (ItemCliGetGold() != s_exp.gold + AUTH_DEMO_MISSION_GOLD)
        return "the rewards' gold";
    Say("expedition: mission: the objective done; the bar full; gold %u -> %u", s_exp.gold, ItemCliGetGold());
    return nullptr;
}

// ---- the customizer: the merchant's option; the weapon's row in his
// page's list of the player's items, then Customize
bool CustomizerOpen(uint32_t stage) {
    return ChooseOption(AUTH_DEMO_ANSWER_CUSTOMIZER, stage);
}
FrameId CustomizerPage() {
    return ServicePage(VnCustomizeProc);
}
FrameId CustomizerFind() {
    return CustomizerPage() ? MerchantFind() : 0;
}
bool CustomizerAct(FrameId, uint32_t) {
    const FrameId page = CustomizerPage();
    const FrameId picker = page ? FrameGetChild(page, VN_CUSTOMIZE_CHILD_INVENTORY) : 0;
    if (s_exp.part == 0) {
        FrameId row = 0;
        if (picker)
            FrameSendMsg(picker, VN_INV_MSG_GET_ROW, FrameMsgFromValue(AUTH_DEMO_WEAPON), &row);
        const std::string name = Decoded(row ? FrameGetChild(row, VN_ITEM_CHILD_NAME) : 0, true);
        if (!name.empty() && ClickFrame(row)) {
            Say("expedition: customizer: the weapon's row names \"%s\"", name.c_str());
            s_exp.partRenders = s_road.renders;
            s_exp.part = 1;
        }
        return false;
    }
    // Customize comes up once the weapon is chosen and the gold counted.
    if (ClickFrame(page ? FrameGetChild(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE) : 0))
        return true;
    if (s_road.renders > s_exp.partRenders + 30)
        s_exp.part = 0;
    return false;
}
const char *CustomizerMissing(FrameId) {
    if (!VnCustomizeIsCustomized(AUTH_DEMO_WEAPON))
        return "the customization's answer: the weapon's customized line";
    if (ItemCliGetGold() + AUTH_DEMO_CUSTOMIZE_PRICE != s_exp.gold)
        return "the customization's answer: the gold down by his price";
    Say("expedition: customizer: the weapon is customized; gold %u -> %u", s_exp.gold, ItemCliGetGold());
    return nullptr;
}

// The belt pouch's view in the inventory window (shown once its button on
// the window's bag bar was clicked), and an item's slot in it.
FrameId PouchView() {
    const FrameId inventory = Dialog(ROAD_INVENTORY_ROW);
    const FrameId view = inventory && FrameIsVisible(inventory)
                             ? FrameGetChild(inventory, int32_t(AUTH_DEMO_POUCH_BAG_SLOT))
                             : 0;
    return view && FrameHasClass(view, InvBagProc) && FrameIsVisible(view) ? view : 0;
}
FrameId PouchSlot(uint32_t item) {
    const FrameId view = PouchView();
    if (!view || !ItemCliValidate(item) || ItemCliItemGetBagSlot(item) != AUTH_DEMO_POUCH_BAG_SLOT)
        return 0;
    const FrameId slot = FrameGetChild(view, INV_BAG_CHILD_FIRST_SLOT + int32_t(ItemCliItemGetSlot(item)));
    return slot && InvSlotGetItem(slot) == item ? slot : 0;
}
// A double click of the left button at a window pixel: a click, then the
// second press the platform counts as the double.
void DoubleClick(int32_t x, int32_t y) {
    Click(x, y);
    PressRelease(x, y, 2);
}
// The inventory opened by its key, its bag bar's pouch button clicked, then
// a carried item of the pouch used as a player uses it: its slot
// double-clicked. True once it was.
bool UsePouchItem(uint32_t item, uint32_t stage) {
    constexpr uint32_t RETRY_TICKS = 60;
    const FrameId inventory = Dialog(ROAD_INVENTORY_ROW);
    if (!inventory || !FrameIsVisible(inventory)) {
        if (stage % RETRY_TICKS == 0)
            Press(SDL_SCANCODE_I);
        s_exp.partRenders = s_road.renders;
        return false;
    }
    if (!PouchView()) {
        const FrameId bar = FrameGetChild(inventory, INVENTORY_CHILD_BAGS);
        if (stage % RETRY_TICKS == RETRY_TICKS / 2 &&
            ClickFrame(bar ? FrameGetChild(bar, int32_t(AUTH_DEMO_POUCH_BAG_SLOT)) : 0))
            Say("expedition: %s: the pouch's button clicked on the inventory's bag bar", CurrentWindowName());
        s_exp.partRenders = s_road.renders;
        return false;
    }
    int32_t x = 0, y = 0;
    if (s_road.renders <= s_exp.partRenders + 2 || !FrameMiddle(PouchSlot(item), &x, &y))
        return false;
    DoubleClick(x, y);
    return true;
}

// ---- salvage: in the inventory, the salvage kit used (its slot
// double-clicked) and the cracked shield's slot clicked as its target; the
// salvage window offers the materials, the first chosen; Salvage
bool SalvageOpen(uint32_t stage) {
    if (s_exp.part == 0) {
        if (UsePouchItem(AUTH_DEMO_SALVAGE_KIT, stage)) {
            Say("expedition: salvage: the kit's slot double-clicked");
            s_exp.partRenders = s_road.renders;
            s_exp.part = 1;
        }
        return false;
    }
    // The kit's targeting is up a frame later; the shield's slot takes it.
    if (s_road.renders <= s_exp.partRenders + 2)
        return false;
    return ClickFrame(PouchSlot(AUTH_DEMO_SALVAGED));
}
FrameId SalvageFind() {
    const FrameId window = Dialog(DLG_SALVAGE_ROW);
    return window && FrameIsVisible(window) ? window : 0;
}
bool SalvageAct(FrameId window, uint32_t) {
    const std::string question = Decoded(FrameGetChild(window, SALVAGE_CHILD_QUESTION), true);
    if (question.empty())
        return false;
    Say("expedition: salvage: the window asks \"%s\"", question.c_str());
    return ClickFrame(FrameGetChild(window, SALVAGE_CHILD_SALVAGE));
}
const char *SalvageMissing(FrameId) {
    if (ItemCliValidate(AUTH_DEMO_SALVAGED))
        return "the salvage's answer: the shield is still carried";
    // The kit stays, with a use less.
    if (!ItemCliValidate(AUTH_DEMO_SALVAGE_KIT) || ItemCliGetItemQuantity(AUTH_DEMO_SALVAGE_KIT) >= AUTH_DEMO_SALVAGE_USES)
        return "the salvage's answer: the kit's uses down by one";
    std::vector<uint32_t> pouch;
    ItemCliBagGetItems(AUTH_DEMO_POUCH_BAG_SLOT, &pouch);
    const char16_t *offered = ItemCliValidate(AUTH_DEMO_SALVAGE_OFFERED[0])
                                  ? ItemCliItemGetBaseName(AUTH_DEMO_SALVAGE_OFFERED[0])
                                  : nullptr;
    for (const uint32_t item : pouch) {
        const char16_t *name = item && ItemCliValidate(item) ? ItemCliItemGetBaseName(item) : nullptr;
        if (name && offered && std::u16string(name) == offered &&
            ItemCliGetItemQuantity(item) == AUTH_DEMO_SALVAGE_YIELD) {
            Say("expedition: salvage: the pouch's slot %u holds %u of the first material; the kit has %u uses left",
                ItemCliItemGetSlot(item), ItemCliGetItemQuantity(item), ItemCliGetItemQuantity(AUTH_DEMO_SALVAGE_KIT));
            return nullptr;
        }
    }
    return "the salvage's answer: the first material in the pouch";
}

// ---- the book: in the inventory, the book used (its slot
// double-clicked); the reader shows its contents; with the inventory closed
// again, the right page's lower corner clicked turns to the first page
FrameId BookReader() {
    const FrameId view = GameView();
    const FrameId reader = view ? FrameGetChild(view, BK_MAIN_CHILD_CODE) : 0;
    return reader && FrameIsVisible(reader) ? reader : 0;
}
BkBook *OpenBook() {
    const FrameId reader = BookReader();
    return reader ? BkBookGet(FrameGetChild(reader, BK_MAIN_CHILD_BOOK)) : nullptr;
}
bool BookOpen(uint32_t stage) {
    if (!UsePouchItem(AUTH_DEMO_BOOK, stage))
        return false;
    Say("expedition: book: the book's slot double-clicked");
    return true;
}
FrameId BookFind() {
    // Open at its contents, the opening's turn at rest.
    const BkBook *book = OpenBook();
    return book && book->m_pageCount && book->position == book->target && book->m_pageFront == PAGE_INDEX_TOC
               ? BookReader()
               : 0;
}
bool BookAct(FrameId window, uint32_t stage) {
    const FrameId inventory = Dialog(ROAD_INVENTORY_ROW);
    if (inventory && FrameIsVisible(inventory)) {
        constexpr uint32_t KEY_RETRY_TICKS = 60;
        if (stage % KEY_RETRY_TICKS == 0)
            Press(SDL_SCANCODE_I);
        s_exp.partRenders = s_road.renders;
        return false;
    }
    const FrameId book = FrameGetChild(window, BK_MAIN_CHILD_BOOK);
    const FrameRect rect = book ? FrameGetFrameRect(book) : FrameRect{};
    const FrameSize root = FrameGetRootSize();
    const float width = float(GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH));
    const float height = float(GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT));
    if (s_road.renders <= s_exp.partRenders + 2 || !FrameRectIsValid(rect) || root.w <= 0 || root.h <= 0)
        return false;
    // The lower right corner's middle, in the book's 512 x 450 units (y up).
    const float u = (rect.x0 + (rect.x1 - rect.x0) * 480 / 512) / root.w;
    const float v = (rect.y0 + (rect.y1 - rect.y0) * 32 / 450) / root.h;
    Click(int32_t(u * width), int32_t((1 - v) * height));
    Say("expedition: book: the right page's lower corner clicked (%d pages)", OpenBook()->m_pageCount - 1);
    return true;
}
const char *BookMissing(FrameId) {
    const BkBook *book = OpenBook();
    if (!book)
        return "the book still open";
    if (book->m_pageFront != 1 || book->position != book->target)
        return "the turn to the first page";
    BkPageState page{};
    BkPageGetState(1, &page);
    if (!page.present || !page.title || !page.body)
        return "the first page's title and body";
    Say("expedition: book: the first page is shown with its title and body");
    return nullptr;
}

// ---- the PvP equipment, in the outpost (its key, J, for a PvP character
// there): the shown page's item list filled, its first piece chosen (its
// entry), the new piece kept out of the equipment (the box unchecked), and
// Create; the piece arrives in the pack and the table anew (Create comes
// back)
constexpr uint32_t ROAD_PVP_ROW = 38;
FrameId PvpFind() {
    return Dialog(ROAD_PVP_ROW);
}
// Pressed again now and then: a key pressed as the outpost's screen comes
// up may be lost.
bool PvpOpen(uint32_t stage) {
    constexpr uint32_t KEY_RETRY_TICKS = 20;
    if (PvpFind())
        return true;
    if (stage % KEY_RETRY_TICKS == 0) {
        if (stage)
            Say("expedition: pvp items: J again (the PvP character's flag %u, map kind %u)",
                CharCliControlledHasPlayerFlag11(), MissionCliGetMap());
        Press(SDL_SCANCODE_J);
    }
    return false;
}
// The item list of the page shown.
FrameId PvpItems(FrameId window) {
    const FrameId pages = window ? FrameGetChild(window, PVP_CREATE_CHILD_PAGES) : 0;
    int32_t shown = -1;
    if (pages)
        FrameSendMsg(pages, CTL_PAGE_MSG_GET_SELECTED, nullptr, &shown);
    const FrameId page = shown >= 0 ? CtlPageGetPageFrame(pages, shown) : 0;
    return page ? FrameGetChild(page, PVP_PAGE_CHILD_ITEMS) : 0;
}
// The first piece the list offers (0: none yet).
int32_t PvpFirstPiece(FrameId items) {
    for (const int32_t index : PvpItemListGetEntries(items))
        if (index > 0)
            return index;
    return 0;
}
uint32_t PvpPiecesInPack() {
    std::vector<uint32_t> pack;
    ItemCliBagGetItems(ROAD_PACK_BAG_SLOT, &pack);
    uint32_t pieces = 0;
    for (const uint32_t item : pack) {
        const ItemCliData *data = item && ItemCliValidate(item) ? ItemCliGetItemData(item) : nullptr;
        pieces += data && (data->flags & ITEM_FLAG_PVP) ? 1 : 0;
    }
    return pieces;
}
// A click of the action's part is due now, and again after `gap` frames
// (one may land while the window still settles).
bool PartDue(uint32_t gap) {
    if (s_road.renders < s_exp.partRenders)
        return false;
    s_exp.partRenders = s_road.renders + gap;
    return true;
}
bool PvpAct(FrameId window, uint32_t) {
    constexpr uint32_t RETRY_RENDERS = 30;
    const FrameId items = PvpItems(window);
    const int32_t piece = PvpFirstPiece(items);
    const FrameId create = FrameGetChild(window, PVP_CREATE_CHILD_CREATE);
    const FrameId equip = FrameGetChild(window, PVP_CREATE_CHILD_EQUIP);
    switch (s_exp.part) {
    case 0: {
        // The lists fill once the account's unlocks and the table are in.
        if (!piece || !create || !FrameIsEnabled(create))
            return false;
        const FrameId entry = FrameGetChild(FrameGetChild(items, PVP_LIST_CHILD_ENTRIES), piece);
        const std::string name = Decoded(entry ? FrameGetChild(entry, 1) : 0, false);
        Say("expedition: pvp items: the page's list offers %zu entries; its first piece %d is named \"%s\"",
            PvpItemListGetEntries(items).size(), piece, name.c_str());
        s_exp.countBefore = PvpPiecesInPack();
        s_exp.itemSlot = uint32_t(piece);
        s_exp.partRenders = 0;
        s_exp.part = 1;
        return false;
    }
    case 1: {
        int32_t selected = -1;
        FrameSendMsg(items, PVP_LIST_MSG_GET_SELECTION, nullptr, &selected);
        if (selected == int32_t(s_exp.itemSlot)) {
            s_exp.partRenders = 0;
            s_exp.part = 2;
            return false;
        }
        if (PartDue(RETRY_RENDERS) &&
            !ClickFrame(FrameGetChild(FrameGetChild(items, PVP_LIST_CHILD_ENTRIES), int32_t(s_exp.itemSlot))))
            Say("expedition: pvp items: piece %u cannot be clicked", s_exp.itemSlot);
        return false;
    }
    case 2: {
        // The new piece goes to the pack: the equip box unchecked.
        uint32_t checked = 0;
        if (equip && FrameIsShown(equip))
            FrameSendMsg(equip, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        if (!checked) {
            s_exp.part = 3;
            return false;
        }
        if (PartDue(RETRY_RENDERS))
            ClickFrame(equip);
        return false;
    }
    default:
        if (ClickFrame(create)) {
            Say("expedition: pvp items: Create pressed for piece %u", s_exp.itemSlot);
            return true;
        }
        return false;
    }
}
const char *PvpMissing(FrameId window) {
    if (PvpPiecesInPack() <= s_exp.countBefore)
        return "the creation's answer: the new PvP piece in the pack";
    const FrameId create = FrameGetChild(window, PVP_CREATE_CHILD_CREATE);
    if (!create || !FrameIsEnabled(create))
        return "the table anew: Create enabled again";
    Say("expedition: pvp items: the pack holds %u PvP piece", PvpPiecesInPack());
    return nullptr;
}

// ---- the observer's list (its key, B): the match the server offers listed
// by its teams; the player chooses it (its entry) and Observe; he arrives at
// the match as an observer, with the observer's panel
constexpr uint32_t ROAD_OBSERVE_ROW = 26;
constexpr int32_t ROAD_OBSERVER_HUD = 86;
bool ObserveOpen(uint32_t stage) {
    return PressOnce(SDL_SCANCODE_B, stage);
}
// The list's window; once Observe went out, the interface (the window goes
// with the map it was opened on).
FrameId ObserveFind() {
    const FrameId window = Dialog(ROAD_OBSERVE_ROW);
    if (window || s_exp.phase < WINDOW_ACT || s_exp.part < 2)
        return window;
    return UiRoot();
}
FrameId ObserveEntry(FrameId window) {
    return FindFrame(window, [](FrameId f) { return FrameHasClass(f, ObGameEntryProc) && FrameIsVisible(f); });
}
bool ObserveAct(FrameId window, uint32_t) {
    constexpr uint32_t SETTLE_RENDERS = 3, RETRY_RENDERS = 30;
    const FrameId entry = ObserveEntry(window);
    const FrameId observe = FrameGetChild(window, OB_SELECT_CHILD_OBSERVE);
    switch (s_exp.part) {
    case 0: {
        if (!entry)
            return false;
        Say("expedition: observer: the list names \"%s\"",
            Decoded(FrameGetChild(entry, OB_ENTRY_TITLE), false).c_str());
        // The card of the match chosen by default, as the screenshot shows
        // it: its mission, running time and picture.
        const FrameId card = FindFrame(window, [](FrameId f) { return FrameHasClass(f, ObGameCardProc); });
        const FrameId picture = card ? FrameGetChild(card, OB_CARD_IMAGE) : 0;
        int32_t r[4] = {};
        if (picture && FrameIsVisible(picture) && PixelRect(picture, r))
            Say("expedition: observer: the card shows \"%s\", \"%s\", its picture at %d %d %d %d",
                Decoded(FrameGetChild(card, OB_CARD_MISSION), false).c_str(),
                Decoded(FrameGetChild(card, OB_CARD_TIME), false).c_str(), r[0], r[1], r[2], r[3]);
        else
            Say("expedition: observer: the card shows no match");
        ClickFrame(entry);
        s_exp.optionAt = s_road.renders + SETTLE_RENDERS;
        s_exp.partRenders = s_exp.optionAt;
        s_exp.part = 1;
        return false;
    }
    case 1:
        // The choice's click may itself ask to watch (Observe then waits).
        if (s_road.renders < s_exp.optionAt)
            return false;
        if (observe && FrameIsEnabled(observe) && PartDue(RETRY_RENDERS))
            ClickFrame(observe);
        if (observe && !FrameIsEnabled(observe)) {
            Say("expedition: observer: Observe pressed");
            s_exp.part = 2;
            return true;
        }
        return false;
    default:
        return true;
    }
}
const char *ObserveMissing(FrameId) {
    const uint32_t state = UiGetState();
    if (state == UI_STATE_LOADING)
        s_road.sawLeaving = true;
    if (!s_road.sawLeaving || state != UI_STATE_GAME || !GmWorldIsLoaded() || !MissionCliIsObserver() ||
        MissionCliGetMissionId() != DEMO_WORLD_MAP)
        return "the match's world, watched as an observer";
    const FrameId view = GameView();
    const FrameId hud = view ? FrameGetChild(view, ROAD_OBSERVER_HUD) : 0;
    if (!hud || !FrameIsVisible(hud))
        return "the observer's panel";
    Say("expedition: observer: watching map %u as an observer, with the observer's panel", MissionCliGetMissionId());
    return nullptr;
}

// ---- the score chart (its key, O), while watching the match: the teams'
// series drawn from the history; read as the next slice arrives
constexpr uint32_t ROAD_SCORE_ROW = 41;
bool ScoreOpen(uint32_t stage) {
    return PressOnce(SDL_SCANCODE_O, stage);
}
FrameId ScoreFind() {
    const FrameId window = Dialog(ROAD_SCORE_ROW);
    const FrameId history = window ? FrameGetChild(window, SCORE_CHART_CHILD_HISTORY) : 0;
    return history && ScoreHistoryGetSeriesCount(history) ? window : 0;
}
bool ScoreAct(FrameId, uint32_t) {
    s_exp.countBefore = CharCliScoreGetTimeSliceCount();
    return true;
}
const char *ScoreMissing(FrameId window) {
    const FrameId history = FrameGetChild(window, SCORE_CHART_CHILD_HISTORY);
    const uint32_t series = ScoreHistoryGetSeriesCount(history);
    if (series < 2)
        return "the two teams' series";
    for (uint32_t i = 0; i < series; ++i) {
        uint32_t vertices = 0, indices = 0;
        ScoreHistoryGetSeriesGeometry(history, i, &vertices, &indices);
        if (!vertices || !indices)
            return "each series' ribbon";
    }
    const uint32_t slices = CharCliScoreGetTimeSliceCount();
    if (slices <= s_exp.countBefore)
        return "the next slice of the scores";
    std::string read;
    uint32_t cursor = 0, team = 0;
    while (CharCliScoreEnumTeams(&cursor, &team)) {
        TArray<uint32_t> samples;
        CharCliScoreGetSamples(team, ScoreHistoryGetScoreType(history), &samples);
        read += (read.empty() ? "" : ", ") + std::string("team ") + std::to_string(team) + " " +
                std::to_string(samples.Count() ? samples[samples.Count() - 1] : 0);
        samples.Free();
    }
    Say("expedition: score chart: %u series over %u slices (%u at the opening); the last %s: %s", series, slices,
        s_exp.countBefore, ScoreHistoryGetScoreType(history) == 2 ? "scores" : "values", read.c_str());
    return nullptr;
}

const RoadWindow s_windows[] = {
    {"merchant", MerchantOpen, MerchantFind, MerchantAct, MerchantMissing},
    {"sell page", SellOpen, SellFind, SellAct, SellMissing},
    {"skill trainer", LearnOpen, LearnFind, LearnAct, LearnMissing},
    {"storage", StorageOpen, StorageFind, StorageAct, StorageMissing},
    {"trader", TraderOpen, TraderFind, TraderAct, TraderMissing},
    {"trader sell page", TradeSellOpen, TradeSellFind, TradeSellAct, TradeSellMissing},
    {"crafter", CrafterOpen, CrafterFind, CrafterAct, CrafterMissing},
    {"collector", CollectorOpen, CollectorFind, CollectorAct, CollectorMissing},
    {"guild registrar", RegistrarOpen, RegistrarFind, RegistrarAct, RegistrarMissing},
    {"tabard", TabardOpen, TabardFind, TabardAct, TabardMissing},
    {"character", KeyOpen<0>, KeyFind<0>, NoAction, Shown},
    {"quest log", KeyOpen<1>, KeyFind<1>, QuestAct, QuestMissing},
    {"friends", KeyOpen<2>, KeyFind<2>, NoAction, Shown},
    {"guild", KeyOpen<3>, KeyFind<3>, NoAction, Shown},
    {"map window", KeyOpen<4>, KeyFind<4>, NoAction, Shown},
    {"inventory", KeyOpen<5>, KeyFind<5>, InventoryAct, InventoryMissing},
    {"world map", WorldMapOpen, WorldMapFind, WorldMapAct, WorldMapMissing},
    {"skills", KeyOpen<6>, KeyFind<6>, SkillBarAct, SkillBarMissing},
    {"henchmen", HenchmenOpen, HenchmenFind, HenchmenAct, HenchmenMissing},
    {"heroes", HeroesOpen, HeroesFind, HeroesAct, HeroesMissing},
    {"party window", PartyWindowOpen, PartyWindowFind, PartyWindowAct, PartyWindowMissing, true, true},
    {"trade", TradeOpen, TradeFind, TradeAct, TradeMissing},
    {"quit dialog", QuitOpen, QuitFind, QuitAct, QuitMissing, false},
    {"character select", SelectOpen, SelectPage, NoAction, SelectMissing, true, true},
    {"mission", MissionOpen, MissionFind, MissionAct, MissionMissing, true, true},
    {"customizer", CustomizerOpen, CustomizerFind, CustomizerAct, CustomizerMissing},
    {"salvage", SalvageOpen, SalvageFind, SalvageAct, SalvageMissing, true, false, true},
    {"book", BookOpen, BookFind, BookAct, BookMissing},
    {"pvp items", PvpOpen, PvpFind, PvpAct, PvpMissing},
    {"observer", ObserveOpen, ObserveFind, ObserveAct, ObserveMissing, true, true},
    {"score chart", ScoreOpen, ScoreFind, ScoreAct, ScoreMissing},
};
constexpr uint32_t ROAD_WINDOWS = sizeof(s_windows) / sizeof(s_windows[0]);

// The windows the expedition visits, by their index in s_windows.
std::vector<uint32_t> s_expSteps;

// The steps the option names ("1": every window; else groups and windows,
// comma separated); false with the first name that is neither.
bool ExpeditionResolve(const std::string &wanted, std::string *unknown) {
    s_expSteps.clear();
    if (wanted == "1") {
        for (uint32_t i = 0; i < ROAD_WINDOWS; ++i)
            s_expSteps.push_back(i);
        return true;
    }
    const auto each = [](const std::string &list, const auto &visit) {
        for (size_t at = 0; at <= list.size();) {
            size_t end = list.find(',', at);
            if (end == std::string::npos)
                end = list.size();
            if (!visit(list.substr(at, end - at)))
                return false;
            at = end + 1;
        }
        return true;
    };
    const auto window = [](const std::string &name) {
        for (uint32_t i = 0; i < ROAD_WINDOWS; ++i)
            if (name == s_windows[i].name) {
                s_expSteps.push_back(i);
                return true;
            }
        return false;
    };
    return each(wanted, [&](const std::string &name) {
        for (const RoadExpeditionGroup &g : ROAD_EXPEDITION_GROUPS)
            if (name == g.name)
                return each(g.steps, window);
        if (window(name))
            return true;
        *unknown = name;
        return false;
    });
}

const RoadWindow &CurrentWindow() {
    return s_windows[s_expSteps[s_exp.index]];
}
const char *CurrentWindowName() {
    return CurrentWindow().name;
}

void WindowPhaseEnter(WindowPhase phase) {
    s_exp.phase = phase;
    s_exp.phaseMs = NowMs();
    s_exp.stage = 0;
    s_exp.dragStage = 0;
    s_exp.part = 0;
    s_exp.renders = s_road.renders;
}

void WindowFail(const char *what) {
    Say("expedition: %s: failed: %s", CurrentWindow().name, what);
    s_exp.failed = true;
    ++s_exp.failures;
    WindowPhaseEnter(WINDOW_CLOSE);
}

// Closes every window of the game view and the world map.
void CloseAll() {
    if (const FrameId view = GameView()) {
        DialogCloseAll(view);
        if (GmViewWorldMapIsOpen())
            GmViewToggleWorldMap(view);
    }
}

// One tick of the expedition; true once every window was visited.
bool ExpeditionTick(uint32_t now) {
    if (s_exp.index >= s_expSteps.size())
        return true;
    const RoadWindow &w = CurrentWindow();
    const uint32_t inPhase = now - s_exp.phaseMs;
    const FrameId window = w.find();
    switch (s_exp.phase) {
    case WINDOW_OPEN:
        if (s_exp.stage == 0) {
            Say("expedition: %s: begin", w.name);
            s_exp.failed = false;
            s_exp.talked = false;
            s_exp.seen = false;
            s_exp.optionClicked = false;
            s_road.sawLeaving = false;
            s_road.sawRender = 0;
        }
        if (w.open(s_exp.stage++)) {
            WindowPhaseEnter(WINDOW_DRAWN);
            return false;
        }
        break;
    case WINDOW_DRAWN:
        // Open and drawn twice: laid out and faded in far enough to see.
        if (window && FrameIsVisible(window) && s_road.renders > s_exp.renders + 2 && !w.shot) {
            int32_t r[4] = {};
            if (!PixelRect(window, r)) {
                WindowFail("the window's place");
                return false;
            }
            Say("expedition: %s: open without a screenshot at %d %d %d %d", w.name, r[0], r[1], r[2], r[3]);
            s_exp.gold = ItemCliGetGold();
            WindowPhaseEnter(WINDOW_ACT);
            return false;
        }
        // A window's dolls are pictured once they draw their figures: a
        // figure still building, loading or fading in would show black.
        if (window && FrameIsVisible(window) && s_road.renders > s_exp.renders + 2 &&
            (!GmDollCountComing(window) || inPhase >= ROAD_WINDOW_DOLL_WAIT_MS)) {
            if (const uint32_t coming = GmDollCountComing(window))
                Say("expedition: %s: %u dolls still without their figures after %u ms: screenshot anyway", w.name,
                    coming, inPhase);
            char16_t path[UI_SCREENSHOT_PATH_CHARS] = {};
            if (!UiScreenshotMakeName(UI_SCREENSHOT_PATH_CHARS, path)) {
                WindowFail("a name for the screenshot");
                return false;
            }
            // The path as the bitmap it is written as.
            size_t n = 0;
            // The platform layer names files with the other system's separators.
            for (; path[n] && n + 5 < sizeof(s_exp.shot); ++n)
                s_exp.shot[n] = path[n] == u'\\' ? '/' : char(path[n]);
            s_exp.shot[n] = 0;
            if (char *dot = strrchr(s_exp.shot, '.'); dot && !strchr(dot, '/'))
                *dot = 0;
            strcat(s_exp.shot, ".bmp");
            if (w.modal) {
                UiScreenshotBegin(true);
                FrameRegisterMsg(UiRoot(), FRAME_MSG_RENDER_END);
            } else {
                Press(SDL_SCANCODE_PRINTSCREEN);
            }
            Say("expedition: %s: open; screenshot %s (%s)", w.name, w.modal ? "begun" : "key pressed", s_exp.shot);
            WindowPhaseEnter(WINDOW_SHOT);
            return false;
        }
        if (inPhase > s_road.options.windowLimitMs) {
            WindowFail(window ? "the window to be drawn" : "the window to open");
            return false;
        }
        return false;
    case WINDOW_SHOT:
        // The key reaches the root on a later tick; the picture is written
        // at the end of that frame.
        struct stat written;
        if (!UiScreenshotIsPending() && stat(s_exp.shot, &written) == 0 && written.st_size > 0) {
            int32_t r[4] = {};
            if (!window || !PixelRect(window, r)) {
                WindowFail("the window after the screenshot");
                return false;
            }
            const char *file = strrchr(s_exp.shot, '/');
            Say("expedition: %s: window %s at %d %d %d %d", w.name, file ? file + 1 : s_exp.shot, r[0], r[1], r[2],
                r[3]);
            s_exp.gold = ItemCliGetGold();
            s_exp.travels = s_road.travelResults;
            WindowPhaseEnter(WINDOW_ACT);
            return false;
        }
        break;
    case WINDOW_ACT:
        if (!window) {
            WindowFail("the window closed before its action");
            return false;
        }
        if (w.act(window, s_exp.stage++)) {
            WindowPhaseEnter(WINDOW_ANSWER);
            return false;
        }
        break;
    case WINDOW_ANSWER: {
        const char *missing = w.missing(window);
        if (!missing) {
            Say("expedition: %s: done", w.name);
            WindowPhaseEnter(WINDOW_CLOSE);
            return false;
        }
        if (inPhase > s_road.options.windowLimitMs) {
            WindowFail(missing);
            return false;
        }
        return false;
    }
    case WINDOW_CLOSE:
        // The game view's windows close together; anything else (a modal
        // dialog left by a failed step) takes the escape key.
        if (w.stays) {
            ++s_exp.visited;
            ++s_exp.index;
            WindowPhaseEnter(WINDOW_OPEN);
            return false;
        }
        if (s_exp.stage++ == 0) {
            CloseAll();
            if (window)
                Press(SDL_SCANCODE_ESCAPE);
        }
        if (!window || inPhase > s_road.options.windowLimitMs) {
            if (window)
                Say("expedition: %s: the window stays open", w.name);
            ++s_exp.visited;
            ++s_exp.index;
            WindowPhaseEnter(WINDOW_OPEN);
        }
        return false;
    }
    if (inPhase > s_road.options.windowLimitMs) {
        static const char *const s_phases[] = {"its opening", "the window", "the screenshot", "its action",
                                               "its answer", "its closing"};
        WindowFail(s_phases[s_exp.phase]);
    }
    return false;
}

// ------------------------------------------------------------ the store
// From the select page, as a player buys: its Store button opens the
// store; the start page lists what the demo's catalogue priced, and its
// first product's tile leads to the product's page in the catalogue; Add
// puts it in the cart, the bar's Checkout asks for the quote, the card
// and billing forms are typed in (the country chosen from its list with
// the keys), Buy sends the purchase, the confirmation is pictured, and its
// Close Store leads back to the select page.
enum StorePart {
    STORE_PART_OPEN,      // Store pressed: waits for the store
    STORE_PART_START,     // waits for the start page's first product tile
    STORE_PART_PRODUCT,   // the tile clicked: waits for the product's page, then Add
    STORE_PART_CHECKOUT,  // in the cart: Checkout, waits for the quote
    STORE_PART_FORM,      // types the forms' fields
    STORE_PART_BUY,       // Buy: waits for the confirmation
    STORE_PART_SHOT,      // the screenshot key: waits for the picture
    STORE_PART_CLOSE,     // Close Store: waits for the select page
};

struct RoadStore {
    StorePart part = STORE_PART_OPEN;
    uint32_t partRenders = 0;  // the render count when the part began
    uint32_t lastClickMs = 0;
    uint32_t product = STORE_IDS;  // the store id bought
    uint32_t field = 0;            // the forms' next field, then the country's steps
    bool clicked = false;          // the field was clicked; its text goes once it holds the focus
    bool typed = false;            // and its text was typed
    uint32_t fieldRenders = 0;     // the render count of the field's click or typing
    uint32_t keyRenders = 0;       // the render count of the last click or key
    uint32_t formRenders = 0;      // the render count of the forms' last key
    char shot[UI_SCREENSHOT_PATH_CHARS] = {};
};
RoadStore s_store;

// What is typed into the checkout's forms, field by field.
struct RoadStoreField {
    int32_t form;
    int32_t code;
    const char *text;
};
const RoadStoreField s_storeFields[] = {
    {STORE_CHECKOUT_CHILD_CARD, STORE_CARD_HOLDER, "Tamsin Vale"},
    {STORE_CHECKOUT_CHILD_CARD, STORE_CARD_NUMBER, "4111111111111111"},
    {STORE_CHECKOUT_CHILD_CARD, STORE_CARD_CODE, "123"},
    {STORE_CHECKOUT_CHILD_BILLING, STORE_BILL_ADDRESS1, "1 Harbour Road"},
    {STORE_CHECKOUT_CHILD_BILLING, STORE_BILL_CITY, "Eastmarch"},
    {STORE_CHECKOUT_CHILD_BILLING, STORE_BILL_POSTAL, "12345"},
};
constexpr uint32_t ROAD_STORE_FIELDS = sizeof(s_storeFields) / sizeof(s_storeFields[0]);
// Fades and slides run this many frames before a page is clicked.
constexpr uint32_t ROAD_STORE_SETTLE_RENDERS = 10;
// A clicked field takes the focus, and a typed one its text, within this
// many frames; the forms are complete within this many of the last key.
constexpr uint32_t ROAD_STORE_FIELD_RENDERS = 30;
constexpr uint32_t ROAD_STORE_FORM_RENDERS = 120;

void StorePartEnter(StorePart part) {
    s_store.part = part;
    s_store.partRenders = s_road.renders;
    s_store.lastClickMs = 0;
    s_store.clicked = false;
}

FrameId StoreWindow() {
    const FrameId root = UiRoot();
    const FrameId game = root ? FrameGetChild(root, UI_ROOT_CHILD_GAME) : 0;
    return game ? FrameGetChild(game, UI_GAME_CHILD_STORE) : 0;
}

FrameId StoreChild(int32_t code) {
    const FrameId store = StoreWindow();
    return store ? FrameGetChild(store, code) : 0;
}

bool StoreState(uint32_t *state) {
    StoreWndView view{};
    const FrameId store = StoreWindow();
    if (!store || !StoreWndGetView(store, &view))
        return false;
    *state = view.state;
    return true;
}

const StoreShopCart *StoreCart() {
    StoreShopCart *cart = nullptr;
    if (const FrameId store = StoreWindow())
        FrameSendMsg(store, STORE_MSG_GET_CART, nullptr, &cart);
    return cart;
}

// A click at most every few seconds: one may land while the page still
// fades in or slides, and the next tries again.
bool StoreClick(FrameId frame) {
    const uint32_t now = NowMs();
    if (s_store.lastClickMs && now - s_store.lastClickMs < ROAD_PLAY_RETRY_MS)
        return false;
    if (!ClickFrame(frame))
        return false;
    s_store.lastClickMs = now;
    return true;
}

// The first product tile shown on the start page.
FrameId StoreStartTile() {
    return FindFrame(StoreChild(STORE_CHILD_START_PAGE),
                     [](FrameId f) { return FrameHasClass(f, StoreItemTileProc) && FrameIsVisible(f); });
}

// The product page in view once the catalogue shows the product, its
// slides at rest.
FrameId StoreProductPage(uint32_t product) {
    const FrameId browse = StoreChild(STORE_CHILD_STORE);
    StoreBrowseView view{};
    if (!browse || !StoreBrowseGetView(browse, &view) || view.shownItem != int32_t(product))
        return 0;
    const auto still = [](float current, float target) { return std::fabs(current - target) < 0.01f; };
    if (!still(view.columnCurrent, view.columnTarget) || !still(view.slideCurrent[0], view.slideTarget[0]) ||
        !still(view.slideCurrent[1], view.slideTarget[1]))
        return 0;
    const FrameId shown = FrameGetChild(browse, int32_t(view.visibleView));
    return shown ? CtlViewGetPage(shown) : 0;
}

uint32_t StoreCheckoutFlags() {
    uint32_t flags = 0;
    if (const FrameId page = StoreChild(STORE_CHILD_CHECKOUT))
        FrameSendMsg(page, STORE_CHECKOUT_MSG_GET_FLAGS, nullptr, &flags);
    return flags;
}

// Whether the keyboard's focus is on the frame or inside it.
bool HoldsFocus(FrameId frame) {
    return frame && FrameIsAncestor(frame, FrameGetFocus());
}

FrameId StoreFormField(int32_t form, int32_t code) {
    const FrameId page = StoreChild(STORE_CHILD_CHECKOUT);
    const FrameId f = page ? FrameGetChild(page, form) : 0;
    return f ? FrameGetChild(f, code) : 0;
}

// One tick of the store's road; true once the confirmation is pictured
// and the store closed again.
bool StoreTick(uint32_t state) {
    uint32_t storeState = STORE_STATES;
    const bool open = StoreState(&storeState);
    const bool settled = s_road.renders > s_store.partRenders + ROAD_STORE_SETTLE_RENDERS;
    switch (s_store.part) {
    case STORE_PART_OPEN: {
        if (state == UI_STATE_STORE && open) {
            Say("store: opened");
            StorePartEnter(STORE_PART_START);
            return false;
        }
        const FrameId select = PlayButton() ? FrameGetParent(PlayButton()) : 0;
        if (state == UI_STATE_PREGAME_CHAR_SELECT && select &&
            StoreClick(FrameGetChild(select, CHAR_SELECT_CHILD_STORE)) && !s_road.acted) {
            Say("character select: Store pressed");
            s_road.acted = true;
        }
        return false;
    }
    case STORE_PART_START: {
        const FrameId tile = storeState == STORE_STATE_START ? StoreStartTile() : 0;
        const StoreShopCart *cart = StoreCart();
        if (!tile || !cart || !settled)
            return false;
        uint32_t product = STORE_IDS;
        FrameSendMsg(tile, STORE_TILE_MSG_GET_ID, nullptr, &product);
        if (product >= STORE_IDS) {
            Fail("the start page's tile names store id %u", product);
            return false;
        }
        s_store.product = product;
        Say("store: the start page lists product %u (product code %u) at %.2f in currency %u", product,
            StoreProductCode(product), double(StoreGetPrice(product, cart->currency)), cart->currency);
        StorePartEnter(STORE_PART_PRODUCT);
        return false;
    }
    case STORE_PART_PRODUCT: {
        const StoreShopCart *cart = StoreCart();
        if (cart && cart->GetQuantity(s_store.product)) {
            Say("store: product %u in the cart", s_store.product);
            StorePartEnter(STORE_PART_CHECKOUT);
            return false;
        }
        if (storeState == STORE_STATE_START) {
            StoreClick(StoreStartTile());
            return false;
        }
        const FrameId page = StoreProductPage(s_store.product);
        if (page && StoreClick(FrameGetChild(page, STORE_DETAILS_CHILD_ADD)))
            Say("store: the catalogue shows product %u; Add pressed", s_store.product);
        return false;
    }
    case STORE_PART_CHECKOUT:
        if (storeState == STORE_STATE_CHECKOUT && (StoreCheckoutFlags() & STORE_CHECKOUT_QUOTED)) {
            Say("store: the checkout shows the quote");
            StorePartEnter(STORE_PART_FORM);
            return false;
        }
        if (storeState != STORE_STATE_CHECKOUT) {
            const FrameId bar = StoreChild(STORE_CHILD_NAV_BAR);
            StoreClick(bar ? FrameGetChild(bar, STORE_NAV_CHILD_CHECKOUT) : 0);
        }
        return false;
    case STORE_PART_FORM: {
        // Each click or key a frame after the one before: the click's
        // focus, the list's opening.
        if (!settled || s_road.renders <= s_store.keyRenders + 1)
            return false;
        s_store.keyRenders = s_road.renders;
        if (s_store.field < ROAD_STORE_FIELDS) {
            // Clicked until it holds the focus (the quote's arrival moves
            // the focus to the card's number), typed, and read back.
            const RoadStoreField &f = s_storeFields[s_store.field];
            const FrameId edit = StoreFormField(f.form, f.code);
            if (!s_store.clicked) {
                s_store.clicked = ClickFrame(edit);
                s_store.fieldRenders = s_road.renders;
            } else if (!s_store.typed && HoldsFocus(edit)) {
                Type(f.text);
                s_store.typed = true;
                s_store.fieldRenders = s_road.renders;
            } else if (s_store.typed && CtlEditGetTextLength(edit) == strlen(f.text)) {
                ++s_store.field;
                s_store.clicked = s_store.typed = false;
            } else if (s_road.renders > s_store.fieldRenders + ROAD_STORE_FIELD_RENDERS) {
                if (s_store.typed) {
                    Fail("the checkout's field %d of form %d holds %u characters after typing \"%s\"", f.code,
                         f.form, CtlEditGetTextLength(edit), f.text);
                    return false;
                }
                s_store.clicked = false;
            }
            return false;
        }
        // The country: its list opened by a click, the next row taken with
        // the down key, the list closed by another click when it stays open
        // (the return key would be the page's Buy once the forms are
        // complete).
        const FrameId countries = StoreFormField(STORE_CHECKOUT_CHILD_BILLING, STORE_BILL_COUNTRIES);
        switch (s_store.field++ - ROAD_STORE_FIELDS) {
        case 0:
            if (!ClickFrame(countries))
                --s_store.field;
            return false;
        case 1:
            Press(SDL_SCANCODE_DOWN);
            return false;
        case 2:
            if (countries && FrameGetChild(countries, CTL_LIST))
                ClickFrame(countries);
            return false;
        case 3:
            s_store.formRenders = s_road.renders;
            return false;
        default:
            break;
        }
        const uint32_t flags = StoreCheckoutFlags();
        if (flags == STORE_CHECKOUT_COMPLETE) {
            Say("store: the card and billing forms are filled in");
            StorePartEnter(STORE_PART_BUY);
        } else if (s_road.renders > s_store.formRenders + ROAD_STORE_FORM_RENDERS) {
            const FrameId options = StoreFormField(STORE_CHECKOUT_CHILD_CARD, STORE_CARD_OPTIONS);
            const FrameId countries = StoreFormField(STORE_CHECKOUT_CHILD_BILLING, STORE_BILL_COUNTRIES);
            const StoreShopCart *cart = StoreCart();
            Fail("the checkout's forms are not complete after typing (flags %#x; payment option %d of %u, country "
                 "%d; %u cart lines, %u of product %u)",
                 flags, options ? CtlDropListGetSelection(options) : -2, options ? CtlDropListGetCount(options) : 0,
                 countries ? CtlDropListGetSelection(countries) : -2, cart ? cart->items.Count() : 0,
                 cart ? cart->GetQuantity(s_store.product) : 0, s_store.product);
        }
        return false;
    }
    case STORE_PART_BUY:
        if (storeState == STORE_STATE_CONFIRM && !StoreChild(STORE_CHILD_WAIT_PURCHASE)) {
            Say("store: the purchase is confirmed");
            StorePartEnter(STORE_PART_SHOT);
            return false;
        }
        if (StoreChild(STORE_CHILD_ERROR_PURCHASE)) {
            Fail("the purchase was refused: its error box is up");
            return false;
        }
        if (storeState == STORE_STATE_CHECKOUT)
            StoreClick(StoreChild(STORE_CHILD_CHECKOUT_NEXT));
        return false;
    case STORE_PART_SHOT: {
        const FrameId confirm = StoreChild(STORE_CHILD_CONFIRM);
        if (!s_store.shot[0]) {
            if (!settled || !confirm || !FrameIsVisible(confirm))
                return false;
            char16_t path[UI_SCREENSHOT_PATH_CHARS] = {};
            if (!UiScreenshotMakeName(UI_SCREENSHOT_PATH_CHARS, path)) {
                Fail("a name for the screenshot");
                return false;
            }
            size_t n = 0;
            for (; path[n] && n + 5 < sizeof(s_store.shot); ++n)
                s_store.shot[n] = path[n] == u'\\' ? '/' : char(path[n]);
            s_store.shot[n] = 0;
            if (char *dot = strrchr(s_store.shot, '.'); dot && !strchr(dot, '/'))
                *dot = 0;
            strcat(s_store.shot, ".bmp");
            Press(SDL_SCANCODE_PRINTSCREEN);
            return false;
        }
        struct stat written;
        int32_t r[4] = {};
        if (UiScreenshotIsPending() || stat(s_store.shot, &written) != 0 || !written.st_size)
            return false;
        if (!confirm || !PixelRect(confirm, r)) {
            Fail("the confirmation's place");
            return false;
        }
        const char *file = strrchr(s_store.shot, '/');
        Say("store: confirmation %s at %d %d %d %d", file ? file + 1 : s_store.shot, r[0], r[1], r[2], r[3]);
        StorePartEnter(STORE_PART_CLOSE);
        return false;
    }
    case STORE_PART_CLOSE:
        if (!open && state == UI_STATE_PREGAME_CHAR_SELECT && PlayButton() && FrameIsVisible(PlayButton())) {
            Say("store: closed; back at character select");
            return true;
        }
        if (const FrameId confirm = StoreChild(STORE_CHILD_CONFIRM); confirm && storeState == STORE_STATE_CONFIRM)
            StoreClick(FrameGetChild(confirm, STORE_CONFIRM_CHILD_CLOSE));
        return false;
    }
    return false;
}

void OnTick(const EventInfo *, const void *) {
    if (s_road.step == ROAD_DONE)
        return;
    if (!s_road.started) {
        Begin();
        return;
    }
    const uint32_t now = NowMs();
    const uint32_t inStep = now - s_road.stepStartMs;
    const uint32_t state = UiGetState();
    switch (s_road.step) {
    case ROAD_SELECT:
        if (s_road.options.store) {
            s_store = RoadStore{};
            Enter(ROAD_STORE);
            return;
        }
        if (s_road.options.refusedPlay && s_road.acted) {
            if (state == UI_STATE_LOADING || state == UI_STATE_GAME) {
                Fail("the play went through");
                return;
            }
            const FrameId game = UiRoot() ? FrameGetChild(UiRoot(), UI_ROOT_CHILD_GAME) : 0;
            if (game && !NetWaitIsUp() && FrameGetChild(game, UI_GAME_CHILD_CONNECT_ERROR)) {
                Say("the play was refused: the wait box is down and the refusal's error box is up");
                Finish(0);
                return;
            }
            break;
        }
        if (PlayUntilLoading(now, state)) {
            Enter(ROAD_WORLD);
            return;
        }
        break;
    case ROAD_WORLD:
        if (state == UI_STATE_LOADING && !s_road.loadingMs) {
            s_road.loadingMs = now;
            Say("the loading screen is up");
        }
        if (state == UI_STATE_GAME && GmWorldIsLoaded()) {
            if (!s_road.worldMs) {
                s_road.worldMs = now;
                s_road.firstWorldRender = s_road.renders;
            } else if (s_road.renders > s_road.firstWorldRender) {
                const uint32_t loading = s_road.loadingMs ? s_road.loadingMs : s_road.worldMs;
                const uint32_t download = s_road.mapLoadMs > loading ? s_road.mapLoadMs - loading : 0;
                Say("first frame of the world; from the loading screen %u ms, of which the download of the "
                    "sample world %u ms",
                    now - loading, download);
                if (!s_road.options.expedition.empty()) {
                    s_exp = RoadExpedition{};
                    WindowPhaseEnter(WINDOW_OPEN);
                    Enter(ROAD_EXPEDITION);
                    return;
                }
                Enter(ROAD_SETTLE);
            }
            return;
        }
        break;
    case ROAD_SETTLE:
        // The figures and their textures build over several frames: on a
        // loaded machine the settle time passes before they are in, so the
        // picture also waits for them (a minute at most), and for the
        // creatures' names from the string files.
        if (const bool named = CreatureNamesRead();
            inStep >= s_road.options.settleMs &&
            ((CompositeIsIdle() && named && ((!GrTextureGetPendingFileCount() && !GrMaterialGetPendingFileCount()) ||
                                    inStep >= s_road.options.settleMs + ROAD_SETTLE_TEXTURES_EXTRA_MS)) ||
             inStep >= s_road.options.settleMs + ROAD_SETTLE_MAX_EXTRA_MS)) {
            if (GrTextureGetPendingFileCount() || GrMaterialGetPendingFileCount())
                Say("%u textures and %u materials still loading after %u ms", GrTextureGetPendingFileCount(),
                    GrMaterialGetPendingFileCount(), inStep);
            if (inStep >= s_road.options.settleMs + ROAD_SETTLE_MAX_EXTRA_MS)
                Say("the world's figures and textures still loading after %u ms (figures %s, textures %u, "
                    "materials %u): screenshot anyway",
                    inStep, CompositeIsIdle() ? "built" : "building", GrTextureGetPendingFileCount(),
                    GrMaterialGetPendingFileCount());
            SayWeapon();
            SayOthers();
            Press(SDL_SCANCODE_PRINTSCREEN);
            Enter(ROAD_CAPTURE);
        }
        return;
    case ROAD_CAPTURE:
        // The key reaches the root through the input queue on a later tick;
        // the picture is written at the end of the frame after it.
        if (!UiScreenshotIsPending() && s_road.renders > s_road.firstWorldRender + 2 &&
            inStep >= 500) {
            Say("screenshot taken");
            Key(SDL_SCANCODE_W, true);
            Enter(ROAD_WALK);
        }
        break;
    case ROAD_WALK:
        if (inStep >= s_road.options.walkMs) {
            Key(SDL_SCANCODE_W, false);
            Say("walked forward for %u ms", inStep);
            // The attack needs a foe: the nearest is targeted first (C).
            Press(SDL_SCANCODE_C);
            Press(SDL_SCANCODE_1);
            Say("nearest foe targeted, first skill's key pressed");
            Enter(ROAD_SKILL);
        }
        return;
    case ROAD_SKILL:
        if (inStep >= ROAD_SKILL_WAIT_MS) {
            SayMemory();
            s_fight = RoadFight{};
            Enter(ROAD_FIGHT);
        }
        return;
    case ROAD_FIGHT:
        if (FightTick()) {
            SayFight();
            if (s_road.options.measureMs) {
                s_road.measureRenders = s_road.renders;
                Enter(ROAD_MEASURE);
                return;
            }
            Enter(ROAD_CLICK_WALK);
        }
        return;
    case ROAD_MEASURE:
        if (inStep >= s_road.options.measureMs) {
            const uint32_t frames = s_road.renders - s_road.measureRenders;
            Say("%u frames in %u ms standing in the world at %ux%u: %.1f frames per second", frames, inStep,
                GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH), GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT),
                double(frames) * 1000.0 / double(inStep));
            Enter(ROAD_CLICK_WALK);
        }
        return;
    case ROAD_CLICK_WALK: {
        float x = 0, y = 0;
        if (!Standing(&x, &y)) {
            Fail("no controlled character");
            return;
        }
        if (!s_road.acted) {
            // He first comes to rest from the walk before: the click alone
            // moves him then.
            if (x != s_road.fromX || y != s_road.fromY) {
                s_road.fromX = x;
                s_road.fromY = y;
                s_road.stillTicks = 0;
                break;
            }
            if (++s_road.stillTicks < ROAD_STILL_TICKS)
                break;
            // The grass below and left of the character, clear of the
            // skill bar: the camera's ray finds the ground there.
            const uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
            const uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
            s_road.fromX = x;
            s_road.fromY = y;
            Click(int32_t(width * 2 / 5), int32_t(height * 3 / 4));
            s_road.acted = true;
            break;
        }
        const float dx = x - s_road.fromX, dy = y - s_road.fromY;
        if (dx * dx + dy * dy >= ROAD_CLICK_WALK_MIN * ROAD_CLICK_WALK_MIN) {
            Say("clicked the ground: the character walked from (%.0f, %.0f) to (%.0f, %.0f)", s_road.fromX,
                s_road.fromY, x, y);
            Enter(ROAD_TRAVEL_REFUSED);
            return;
        }
        break;
    }
    case ROAD_TRAVEL_REFUSED:
        if (!s_road.acted) {
            s_road.travelResults = 0;
            AskTravel(ROAD_NO_PLACE);
            s_road.acted = true;
            break;
        }
        if (s_road.travelResults) {
            // The player stays where he is, free to act: no wait box.
            if (state != UI_STATE_GAME || NetWaitIsUp() || MissionCliGetMissionId() != DEMO_WORLD_MAP) {
                Fail("after the refusal the interface is in state %u on map %u%s", state, MissionCliGetMissionId(),
                     NetWaitIsUp() ? " with the network-wait box up" : "");
                return;
            }
            Say("travel to map %u refused by the game server (code %u); still on map %u", ROAD_NO_PLACE,
                s_road.travelCode, MissionCliGetMissionId());
            Enter(ROAD_TRAVEL);
            return;
        }
        break;
    case ROAD_TRAVEL:
        if (!s_road.acted) {
            AskTravel(DEMO_WORLD_SECOND_MAP);
            s_road.acted = true;
            break;
        }
        if (state == UI_STATE_LOADING)
            s_road.sawLeaving = true;
        if (s_road.sawLeaving && WorldIsUp(state, DEMO_WORLD_SECOND_MAP)) {
            float x = 0, y = 0;
            Standing(&x, &y);
            Say("travelled to map %u: standing at (%.0f, %.0f)", MissionCliGetMissionId(), x, y);
            Enter(ROAD_TO_SELECT);
            return;
        }
        break;
    case ROAD_TO_SELECT:
        if (state == UI_STATE_GAME_LEAVING)
            s_road.sawLeaving = true;
        if (state == UI_STATE_GAME && !s_road.sawLeaving) {
            QuitDialogChoose(DLG_MSG_CODE_BTN_4);
            break;
        }
        if (state == UI_STATE_PREGAME_CHAR_SELECT && PlayButton()) {
            const uint32_t map = ListedMap();
            if (map != DEMO_WORLD_SECOND_MAP) {
                Fail("the select page lists the character on map %u, not the last place %u", map,
                     DEMO_WORLD_SECOND_MAP);
                return;
            }
            Say("\"Character selection\": back at character select, which lists the character on map %u", map);
            s_road.lastPlayMs = 0;
            Enter(ROAD_REENTER);
            return;
        }
        break;
    case ROAD_REENTER:
        if (PlayUntilLoading(now, state) && WorldIsUp(state, DEMO_WORLD_SECOND_MAP)) {
            const uint32_t lines = ChatLines();
            if (!lines) {
                Fail("the chat log is empty: the server's greeting is missing");
                return;
            }
            Say("back in the world on map %u; the chat log holds %u lines", MissionCliGetMissionId(), lines);
            Enter(ROAD_LOG_OUT);
            return;
        }
        break;
    case ROAD_LOG_OUT:
        if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_GAME_LEAVING || !GcApiIsLoggedIn())
            s_road.sawLeaving = true;
        if (state == UI_STATE_GAME && !s_road.sawLeaving) {
            QuitDialogChoose(DLG_MSG_CODE_BTN_6);
            break;
        }
        if (s_road.sawLeaving && state == UI_STATE_PREGAME_CHAR_SELECT && GcApiIsLoggedIn() && PlayButton()) {
            const uint32_t lines = ChatLines();
            if (lines) {
                Fail("the chat log still holds %u lines of the previous log-in", lines);
                return;
            }
            // The listing is the login server's again: it kept where he left.
            const uint32_t map = ListedMap();
            if (map != DEMO_WORLD_SECOND_MAP) {
                Fail("after logging in again the select page lists the character on map %u, not the last place %u",
                     map, DEMO_WORLD_SECOND_MAP);
                return;
            }
            Say("\"Log out\": logged out and in again, at character select, which lists the character on map %u; "
                "the chat log is empty",
                map);
            Enter(ROAD_QUIT);
            return;
        }
        break;
    case ROAD_EXPEDITION:
        if (ExpeditionTick(now)) {
            Say("expedition: %u windows visited, %u failed", s_exp.visited, s_exp.failures);
            Finish(s_exp.failures ? 5 : 0);
        }
        return;
    case ROAD_STORE:
        if (StoreTick(state))
            Enter(ROAD_QUIT);
        break;
    case ROAD_QUIT:
        // The program's orderly end, as closing the window starts it: on a
        // display the desktop's quit comes through the platform's own event
        // queue. Without one (the dummy video driver) no window pumps that
        // queue, and the driver quits as the quit dialog's exit does. The
        // client's exit status tells whether it came.
        Say("done, quitting");
        if (const OsSdlApi *sdl = OsShellHasDisplay() ? OsSdlVideo() : nullptr) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            if (sdl->SDL_PushEvent(&quit) == 1) {
                Enter(ROAD_DONE);
                return;
            }
        }
        Finish(0);
        return;
    case ROAD_DONE:
        return;
    }
    if (inStep > s_road.options.stepLimitMs) {
        const std::string boxes = BoxesUp();
        const std::string dialogs = LoginDialogsUp();
        Say("gave up waiting for %s after %u ms (interface state %u, %s%s%s%s)", s_waits[s_road.step], inStep, state,
            boxes.empty() ? "no box up" : "boxes up: ", boxes.c_str(),
            dialogs.empty() ? "" : "; the login page asks the player: ", dialogs.c_str());
        Finish(3);
    }
}

uint32_t EnvMs(const char *name, uint32_t fallback) {
    const char *value = getenv(name);
    if (!value || !value[0])
        return fallback;
    char *end = nullptr;
    const unsigned long parsed = strtoul(value, &end, 10);
    return end && !*end ? uint32_t(parsed) : fallback;
}
}  // namespace

RoadOptions RoadOptionsFromEnvironment() {
    RoadOptions options;
    options.walkMs = EnvMs("KS_ROAD_WALK_MS", options.walkMs);
    options.settleMs = EnvMs("KS_ROAD_SETTLE_MS", options.settleMs);
    options.measureMs = EnvMs("KS_ROAD_MEASURE_MS", options.measureMs);
    options.stepLimitMs = EnvMs("KS_ROAD_STEP_LIMIT_MS", options.stepLimitMs);
    if (const char *expedition = getenv("KS_ROAD_EXPEDITION"); expedition && strcmp(expedition, "0") != 0)
        options.expedition = expedition;
    options.refusedPlay = EnvMs("KS_ROAD_REFUSED_PLAY", 0) != 0;
    options.store = EnvMs("KS_ROAD_STORE", 0) != 0;
    options.windowLimitMs = EnvMs("KS_ROAD_WINDOW_LIMIT_MS", options.windowLimitMs);
    if (const char *wav = getenv("KS_ROAD_SOUND_WAV"))
        options.soundFile = wav;
    return options;
}

void RoadDriverInstall(const RoadOptions &options) {
    s_road = RoadState{};
    s_road.options = options;
    // The wav writer, one block per update (the sound library's output 5).
    if (!s_road.options.soundFile.empty())
        SonoDeviceSetOutput(5, s_road.options.soundFile.c_str());
    ClientSetTickHook(OnTick);
}
