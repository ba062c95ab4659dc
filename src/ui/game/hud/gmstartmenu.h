// The start menu's 17 items: their texts, hot keys, window preferences and
// when they are shown and usable, and the placing, restoring and removing
// of an item's icon on the game screen. The game screen carries an item
// out; the menu and the icons themselves are the start-menu bar's.
// UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t START_MENU_ITEMS = 17;
// Wherever an item is expected: no item.
inline constexpr uint32_t START_MENU_ITEM_NONE = START_MENU_ITEMS;
// The OS key reported when no key is bound to an item's hot key.
inline constexpr uint32_t START_MENU_NO_OS_KEY = 117;

// Window preference flag bits of an icon's placement.
inline constexpr uint32_t START_MENU_ICON_STORED = 0x1;
inline constexpr uint32_t START_MENU_ICON_NONE = 0x2;

uint32_t GmStartMenuItemGetPref(uint32_t item);
// The item's group of four icon images.
uint32_t GmStartMenuItemGetImage(uint32_t item);
// Coded text of the item's name.
const char16_t *GmStartMenuItemGetText(uint32_t item);
bool GmStartMenuItemIsShown(uint32_t item);
bool GmStartMenuItemIsEnabled(uint32_t item);
// Shown and enabled; the party search item also needs a party.
bool GmStartMenuItemIsAvailable(uint32_t item);
// The item's key and the first OS key bound to it (START_MENU_NO_OS_KEY
// when none); either out pointer may be null. Returns the key.
uint32_t GmStartMenuItemGetHotKey(uint32_t item, uint32_t *outKey, uint32_t *outOsKey);
// The *counter-th item whose hot key is key, adding one to *counter;
// START_MENU_ITEM_NONE when there is no further one.
uint32_t GmStartMenuItemFindByKey(uint32_t key, uint32_t *counter);

bool GmStartMenuIconIsPlaced(uint32_t item);
// Each destroys the parent's child with that code first.
void GmStartMenuIconRestore(uint32_t item, FrameId parent, int32_t code);
void GmStartMenuIconPlace(uint32_t item, FrameId parent, int32_t code, FramePoint point);
void GmStartMenuIconRemove(uint32_t item, FrameId parent, int32_t code);
// The anchor flags for an icon of size (w, h) dropped at point in a parent
// of size (W, H): the nearest horizontal and vertical edges, or centred.
uint32_t GmStartMenuIconAnchor(FrameSize parent, FrameSize icon, FramePoint point);
