// The catalogue page's sliding list of product tiles and the tile itself,
// which the start page's strips and the phone page reuse. Tiles stand in
// ascending display key; clicking one selects the product store-wide.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Tile styles: compact (no category icon, no selection marker) and the tall
// picture (200 units instead of 128).
inline constexpr uint32_t STORE_TILE_STYLE_COMPACT = 0x2000;
inline constexpr uint32_t STORE_TILE_STYLE_TALL = 0x4000;

// Tile messages: 70 answers the tile's store id; 71 (value store id) moves
// the selection marker.
inline constexpr uint32_t STORE_TILE_MSG_GET_ID = 70;
inline constexpr uint32_t STORE_TILE_MSG_SELECT = 71;
// Header message 70 (value category): 2 fades the text out, any other value
// names the category whose heading fades in.
inline constexpr uint32_t STORE_LIST_HEADER_MSG_CATEGORY = 70;
inline constexpr uint32_t STORE_LIST_NO_CATEGORY = 2;

// The display key of a store id (0-99); ids past the table sort last.
uint32_t StoreDisplayKey(uint32_t storeId);

// Frame-list sort function: non-zero when tile a must stand after tile b.
int32_t StoreItemListSort(FrameId a, FrameId b);

// StoreItemList: the whole sliding list (handler object); no create parameter.
int32_t StoreItemListProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// StoreItemListHeader: the list's heading above the tiles.
int32_t StoreItemListHeaderProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// StoreItemTile: create parameter the store id.
int32_t StoreItemTileProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// StoreHoverHighlight: pushed as a class; glows around the frame while the
// mouse is over it.
int32_t StoreHoverHighlightProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// For tests: the list's slide and choice.
struct StoreItemListView {
    float current;
    float target;
    uint32_t category;
    uint32_t selectedItem;
};
// Class message of the list: out StoreItemListView *.
inline constexpr uint32_t STORE_LIST_MSG_GET_VIEW = 90;
bool StoreItemListGetView(FrameId list, StoreItemListView *view);
