// Plays the client's road without a person at the keys: from the character
// select page (reached by the command line's automatic login) it presses
// Play, waits for the world, takes a screenshot, walks forward, uses the
// first skill, clicks the ground and walks there, asks to travel where the
// shard has no place and then to the sample world's second place, leaves to
// character select through the quit dialog and plays again, logs out and
// in again through the quit dialog, and quits. Its input goes
// through the platform's input queue, as a player's would, and the travels
// are the world map's requests; it waits for what the client shows, never
// for a fixed time, except where the walk itself is timed.
//
// The store mode buys from the select page instead of playing: its Store
// button, the start page's first product, Add, Checkout, the card and
// billing forms typed in, Buy; the confirmation is written to a screenshot
// whose place the driver says ("Road: store: confirmation FILE at X0 Y0 X1
// Y1"), and its Close Store leads back to the select page before the client
// quits.
//
// The expedition mode visits the game screen's windows one step each from
// the world: each is opened as a player opens it (its key, or the
// non-player character's dialogue), drawn and written to a screenshot whose
// place the driver says ("Road: expedition: NAME: window FILE at X0 Y0 X1
// Y1"), and its main action done and its answer awaited. A step that does
// not come within its limit says "Road: expedition: NAME: failed: ..." and
// the next step starts from the world with every window closed; the
// client's exit code is then 5. It visits every window, or the steps of the
// groups and windows named (ROAD_EXPEDITION_GROUPS), each from the world of
// its own log-in.
//
// Each step is said on standard error as "Road: ..." with the milliseconds
// since the process started; a step that does not come within the limit
// ends the client with exit code 3 and the line "Road: gave up waiting for
// ...", one that comes wrong with exit code 4 and "Road: failed while
// waiting for ...".
#pragma once
#include <cstdint>
#include <string>

struct RoadOptions {
    uint32_t walkMs = 2000;          // how long the forward key is held
    uint32_t settleMs = 3000;        // in the world before the screenshot
    uint32_t measureMs = 0;          // frames counted standing in the world (0: none)
    uint32_t stepLimitMs = 300000;   // the longest wait for any one step
    // The expedition: from the world, each window in turn instead of the
    // walk, the travels and the leaving. "1": every window; else a comma list
    // of groups and window names, visited in that order (empty: none).
    std::string expedition;
    // Play is expected to be refused: the road ends once the wait box is
    // down and the refusal's error box is up.
    bool refusedPlay = false;
    // The store instead of the world: from the select page its Store
    // button, a product into the cart, the checkout with the card the
    // quote offers, the confirmation pictured, the store closed; then the
    // client quits.
    bool store = false;
    uint32_t windowLimitMs = 60000;  // the longest wait of one window's step
    // Where the sound library's wav writer records the client's mix (empty:
    // the usual output). Each step's line then also says how far the
    // recording had come ("recorded N bytes"): one mixer block is written
    // per frame, so the recording's time is the game's, not the clock's.
    std::string soundFile;
};

// The expedition in parts that each play from a log-in of their own (the
// end-to-end test runs them side by side): a step that needs another's
// doing keeps it in its group (the guild registrar's guild before its
// tabard and the guild window, the trainer's skill and the travel before
// the outpost's skill bar, the travel before the outpost's trade, party
// windows and the leaving, which names the place left, before the
// mission the outpost's Enter leads to, and before the outpost's PvP
// equipment; the watch of the match before its score chart). The windows
// without an action and without a sound stand beside the merchant's, whose
// coins are heard against them.
struct RoadExpeditionGroup {
    const char *name;
    const char *steps;  // the windows' names, comma separated
    // The character it plays (null: the road's own): the PvP equipment is
    // a PvP character's.
    const char16_t *character = nullptr;
};
inline constexpr RoadExpeditionGroup ROAD_EXPEDITION_GROUPS[] = {
    {"wares", "merchant,sell page,storage,friends,map window,character,quest log"},
    {"services", "trader,trader sell page,crafter,collector,inventory"},
    {"registrar", "guild registrar,tabard,guild"},
    {"skills", "skill trainer,world map,skills,trade"},
    {"outpost", "world map,henchmen,heroes,party window,quit dialog,character select"},
    {"mission", "world map,mission"},
    {"crafts", "customizer,salvage,book"},
    {"arena", "world map,pvp items,observer,score chart", u"Kestrel Dunmore"},
};

// From KS_ROAD_WALK_MS, KS_ROAD_SETTLE_MS, KS_ROAD_MEASURE_MS,
// KS_ROAD_STEP_LIMIT_MS, KS_ROAD_EXPEDITION (1: every window; else groups
// and windows, comma separated), KS_ROAD_REFUSED_PLAY (1: on), KS_ROAD_STORE
// (1: on) and
// KS_ROAD_WINDOW_LIMIT_MS and KS_ROAD_SOUND_WAV where set.
RoadOptions RoadOptionsFromEnvironment();

// Hooks the driver into the client's ticks; call before the client starts.
void RoadDriverInstall(const RoadOptions &options);
