/*
 * Describes the start menu's fixed items and manages the icons made from them. One constant table
 * gives each item its text, key, condition flags, image and preference, and item numbers are
 * indices into it. The show and enable checks test an item's flags against the current mission,
 * and availability needs both to pass. The icon functions share the item's window preference:
 * placing writes it, restoring reads it, and removing stores a marker that GmStartMenuIconIsPlaced
 * looks for.
 */
#include "ui/game/hud/gmstartmenu.h"

#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "char/cli/charclimorale.h"
#include "const/constids.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "pref/prapi.h"
#include "ui/game/hud/gmstartmenubar.h"

namespace {

// Shown only when every one of these holds.
constexpr uint32_t SHOW_PLAYER_FLAG4 = 0x01;
constexpr uint32_t SHOW_FLAG4_OR_GM = 0x02;
constexpr uint32_t SHOW_GAME_MAP = 0x10;
constexpr uint32_t SHOW_OUTPOST = 0x200;
constexpr uint32_t SHOW_OBSERVER = 0x100;
constexpr uint32_t SHOW_NOT_OBSERVER = 0x80;
// Enabled only when every one of these holds.
constexpr uint32_t ENABLE_OPEN_GAME = 0x800;
constexpr uint32_t ENABLE_OUTPOST = 0x400;
constexpr uint32_t ENABLE_NOT_OBSERVER = 0x40;
constexpr uint32_t ENABLE_NOT_TYPE_4 = 0x04;
constexpr uint32_t ENABLE_FORMATION = 0x1000;
constexpr uint32_t ENABLE_SCORES = 0x2000;
constexpr uint32_t ENABLE_NOT_CHAPTER_5 = 0x08;

constexpr uint32_t MISSION_FLAG_OPEN_GAME = 0x40000;
constexpr uint32_t MISSION_FLAG_NO_FORMATION = 0x80000;

constexpr uint32_t ITEM_DECK = 2;
constexpr uint32_t ITEM_PARTY_SEARCH = 14;
constexpr uint32_t TEXT_DECK_CHAPTER_5 = 78943;

struct StartMenuItem {
    uint32_t text;
    uint32_t key;
    // SHOW_ and ENABLE_ bits together, as their values do not overlap: 0x480 is ENABLE_OUTPOST
    // with SHOW_NOT_OBSERVER.
    uint32_t flags;
    uint32_t image;
    uint32_t pref;
};

// The order is fixed: ITEM_DECK and ITEM_PARTY_SEARCH name rows by index. Items 10 and 11 share
// key 194 and preference 45, and items 13 and 14 share key 191 and preference 47. Their SHOW_ bits
// exclude each other, so at most one of each pair is shown.
constexpr StartMenuItem ITEMS[START_MENU_ITEMS] = {
    {843, 184, 0x48, 2, 35},     {844, 138, 0x48, 0, 36},    {35893, 143, 0x40, 3, 37},
    {846, 135, 0, 9, 38},        {847, 185, 0, 8, 39},       {848, 186, 0, 7, 40},
    {69098, 228, 0, 17, 41},     {849, 139, 0x48, 1, 42},    {850, 140, 0, 6, 43},
    {851, 182, 0x04, 12, 44},    {852, 194, 0x480, 14, 45},  {853, 194, 0x100, 15, 45},
    {854, 141, 0, 11, 46},       {855, 191, 0x10, 13, 47},   {47732, 191, 0x1200, 13, 47},
    {856, 142, 0x40, 5, 49},     {1151, 189, 0x2000, 10, 50},
};

const StartMenuItem &Item(uint32_t item) {
    ASSERTMSG(item < START_MENU_ITEMS, "item < START_MENU_ITEMS");
    return ITEMS[item];
}

// Before the first map there is no mission record to read.
bool HasMission() {
    return MissionCliGetMissionId() < MISSIONS;
}

// Without a mission the flags read as 0, so ENABLE_OPEN_GAME fails while ENABLE_FORMATION passes.
uint32_t MissionFlags() {
    return HasMission() ? MissionCliGetMissionFlags() : 0;
}

uint32_t MissionType() {
    return HasMission() ? MissionCliGetMissionType() : 0;
}

bool Chapter5() {
    return HasMission() && MissionCliIsChapter5Mission();
}

bool OnGameMap() {
    return MissionCliGetMap() == MISSION_MAP_GAME;
}

bool InOpenGame() {
    return OnGameMap() && (MissionFlags() & MISSION_FLAG_OPEN_GAME);
}

bool HasScoreHistory() {
    uint32_t cursor = 0;
    uint32_t series = 0;
    // One series is enough, so only the first is asked for.
    return CharCliScoreEnumSeries(&cursor, &series);
}

void DestroyChild(FrameId parent, int32_t code) {
    // Loops until no child answers to the code, in case several share it.
    while (const FrameId old = FrameGetChild(parent, code))
        FrameDestroy(old);
}

}  // namespace

uint32_t GmStartMenuItemGetPref(uint32_t item) {
    return Item(item).pref;
}

uint32_t GmStartMenuItemGetImage(uint32_t item) {
    return Item(item).image;
}

const char16_t *GmStartMenuItemGetText(uint32_t item) {
    // Only this item's text depends on the mission, so it is looked up before the table.
    if (item == ITEM_DECK && Chapter5())
        return TextEncodeId(TEXT_DECK_CHAPTER_5);
    return TextEncodeId(Item(item).text);
}

// Each bit can only hide the item, so one without SHOW_ bits is always shown.
bool GmStartMenuItemIsShown(uint32_t item) {
    const uint32_t flags = Item(item).flags;
    if ((flags & SHOW_PLAYER_FLAG4) && !MissionCliHasPlayerFlag4())
        return false;
    if ((flags & SHOW_FLAG4_OR_GM) && !MissionCliHasPlayerFlag4() && !MissionCliIsGameMaster())
        return false;
    if ((flags & SHOW_GAME_MAP) && MissionCliGetMap() != MISSION_MAP_GAME)
        return false;
    if ((flags & SHOW_OUTPOST) && MissionCliGetMap() != MISSION_MAP_OUTPOST)
        return false;
    if ((flags & SHOW_OBSERVER) && !MissionCliIsObserver())
        return false;
    if ((flags & SHOW_NOT_OBSERVER) && MissionCliIsObserver())
        return false;
    return true;
}

bool GmStartMenuItemIsEnabled(uint32_t item) {
    const uint32_t flags = Item(item).flags;
    if ((flags & ENABLE_OPEN_GAME) && !InOpenGame())
        return false;
    if ((flags & ENABLE_OUTPOST) && MissionCliGetMap() != MISSION_MAP_OUTPOST)
        return false;
    if ((flags & ENABLE_NOT_OBSERVER) && MissionCliIsObserver())
        return false;
    if ((flags & ENABLE_NOT_TYPE_4) && MissionType() == 4)
        return false;
    if ((flags & ENABLE_FORMATION) && (MissionFlags() & MISSION_FLAG_NO_FORMATION))
        return false;
    // During an open game the scores are enabled without any history; elsewhere at least one
    // recorded series is needed.
    if ((flags & ENABLE_SCORES) && !InOpenGame() && !HasScoreHistory())
        return false;
    // Applies only on the game map: in a chapter 5 outpost the item stays enabled.
    if ((flags & ENABLE_NOT_CHAPTER_5) && OnGameMap() && Chapter5())
        return false;
    return true;
}

bool GmStartMenuItemIsAvailable(uint32_t item) {
    if (!GmStartMenuItemIsShown(item) || !GmStartMenuItemIsEnabled(item))
        return false;
    // The party condition is tested only here, so party search can be shown and enabled and still
    // not be available.
    return item != ITEM_PARTY_SEARCH || PartyCliGetPlayerPartyId() != 0;
}

// Either output may be null. A key for which no OS key is found gives START_MENU_NO_OS_KEY.
uint32_t GmStartMenuItemGetHotKey(uint32_t item, uint32_t *outKey, uint32_t *outOsKey) {
    const uint32_t key = Item(item).key;
    if (outKey)
        *outKey = key;
    if (outOsKey) {
        uint32_t index = 0;
        uint32_t osKey = 0;
        *outOsKey = FrameKeyFindOsKey(key, &index, &osKey) ? osKey : START_MENU_NO_OS_KEY;
    }
    return key;
}

// Steps through the items that share a key, with *counter as the number already returned; start it
// at 0 for each key. For key 194 the calls give item 10 (counter 1), item 11 (counter 2), then
// START_MENU_ITEM_NONE with the counter left at 2.
uint32_t GmStartMenuItemFindByKey(uint32_t key, uint32_t *counter) {
    ASSERTMSG(counter, "counter");
    uint32_t seen = 0;
    for (uint32_t item = 0; item < START_MENU_ITEMS; ++item) {
        if (ITEMS[item].key != key)
            continue;
        if (seen++ == *counter) {
            ++*counter;
            return item;
        }
    }
    return START_MENU_ITEM_NONE;
}

// Reads the preference, not the screen: an icon counts as placed unless GmStartMenuIconRemove has
// left its marker.
bool GmStartMenuIconIsPlaced(uint32_t item) {
    PrefWindow record{};
    PrefGetWindow(GmStartMenuItemGetPref(item), &record);
    return !(record.flags & START_MENU_ICON_NONE);
}

// Replaces whatever stands under the code and leaves the preference unchanged.
// START_MENU_ICON_NONE is not looked at here; GmStartMenuIconIsPlaced tests for it.
void GmStartMenuIconRestore(uint32_t item, FrameId parent, int32_t code) {
    const uint32_t pref = GmStartMenuItemGetPref(item);
    DestroyChild(parent, code);
    const FrameId icon = FrameCreate(parent, 0, code, GmStartMenuIconProc, item, nullptr);
    if (!icon)
        return;
    PrefWindow record{};
    PrefGetWindow(pref, &record);
    FramePosition position{};
    PrefWindowToPlacement(record, &position);
    FrameSetPosition(icon, &position);
}

// Picks for each axis the nearest of two edges and the centre, where no bit means centred. In a
// parent 1000 wide, an icon 40 wide at x 470 is 470 from the left, 490 from the right and 10 off
// centre, so it is centred; at x 950 it is 10 from the right and anchors there. Comparisons are
// strict, so a tie keeps the earlier choice: left or bottom, then right or top, then centre.
uint32_t GmStartMenuIconAnchor(FrameSize parent, FrameSize icon, FramePoint point) {
    uint32_t flags = FRAME_ANCHOR_LEFT;
    float best = std::fabs(point.x);
    if (const float d = std::fabs(point.x + icon.w - parent.w); d < best) {
        flags = FRAME_ANCHOR_RIGHT;
        best = d;
    }
    if (std::fabs(point.x + icon.w / 2 - parent.w / 2) < best)
        flags = 0;
    uint32_t vertical = FRAME_ANCHOR_BOTTOM;
    best = std::fabs(point.y);
    if (const float d = std::fabs(point.y + icon.h - parent.h); d < best) {
        vertical = FRAME_ANCHOR_TOP;
        best = d;
    }
    if (std::fabs(point.y + icon.h / 2 - parent.h / 2) < best)
        vertical = 0;
    return flags | vertical;
}

void GmStartMenuIconPlace(uint32_t item, FrameId parent, int32_t code, FramePoint point) {
    const uint32_t pref = GmStartMenuItemGetPref(item);
    DestroyChild(parent, code);
    const FrameId icon = FrameCreate(parent, 0, code, GmStartMenuIconProc, item, nullptr);
    // By now the old icon is gone, but the stored preference is still the earlier one.
    if (!icon)
        return;
    FrameSize parentSize{};
    // The parent's size is asked through the new icon, which is why the icon is made before its
    // anchor is chosen.
    FrameGetPlacement(icon, nullptr, nullptr, &parentSize, nullptr);
    const FrameSize size = FrameGetPreferredSize(icon, 0, 0);
    FrameSetRectAnchored(icon, point, size, GmStartMenuIconAnchor(parentSize, size, point));
    FramePosition position{};
    // Read back after anchoring, so what is stored is the frame's own position with its anchors
    // and not the bare point; GmStartMenuIconRestore sets it again from that.
    FrameGetPosition(icon, &position);
    PrefWindow record{};
    PrefWindowFromPlacement(pref, position, &record);
    // Added after the conversion, which fills the record.
    record.flags |= START_MENU_ICON_STORED;
    PrefSetWindow(pref, record);
}

// Overwrites the stored place with zeros, so it cannot be brought back. Items with a common
// preference are marked together: removing item 10 makes item 11 count as not placed too.
void GmStartMenuIconRemove(uint32_t item, FrameId parent, int32_t code) {
    const uint32_t pref = GmStartMenuItemGetPref(item);
    DestroyChild(parent, code);
    PrefSetWindow(pref, PrefWindow{START_MENU_ICON_STORED | START_MENU_ICON_NONE, 0, 0, 0, 0});
}
