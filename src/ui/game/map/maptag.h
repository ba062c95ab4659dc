// Location tags of the world map screen: a small control per town, outpost
// and mission showing the location's icon (a stack of images chosen by the
// location's type, world, progress and faction) with its name below. The
// icon pulses while the location waits to be completed, highlights under
// the mouse and reports clicks (6, double click 7) to its owner. The icons
// share 58 image lists, built with the icon class. UI thread only.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/frame/frmsg.h"
#include "engine/frame/frmodel.h"
#include "engine/gr/grmaterial.h"

inline constexpr uint32_t LOCATION_IMAGE_LISTS = 58;
inline constexpr uint32_t LOCATION_IMAGE_SHAPES = 23;

enum : uint32_t {
    IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND = 0,
    IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM = 1,
    IMAGE_TOKEN_TYPE_PLACEHOLDER = 2,
    IMAGE_TOKEN_TYPE_IMAGE_LIST = 3,
};

// Class messages of tag and icon: 70 out the mission id, 71 the mode
// (0 normal with name, 1 compact without).
inline constexpr uint32_t MAP_TAG_MSG_GET_MISSION = 70;
inline constexpr uint32_t MAP_TAG_MSG_SET_MODE = 71;
inline constexpr int32_t MAP_TAG_NOTIFY_CLICK = 6;
inline constexpr int32_t MAP_TAG_NOTIFY_TRAVEL = 7;
inline constexpr int32_t MAP_TAG_CHILD_ICON = 0;
inline constexpr int32_t MAP_TAG_CHILD_NAME = 1;
inline constexpr int32_t MAP_TAG_CHILD_IMAGE_FIRST = 0x1000000;
inline constexpr uint32_t MAP_TAG_NAME_GREEN = 0xFF00FF00;
inline constexpr uint32_t MAP_TAG_PLACEHOLDER_ARGB = 0xFFB000B0;
inline constexpr uint32_t MAP_TAG_PLACEHOLDER_HOVER_ARGB = 0xFFFF00FF;
inline constexpr uint32_t MAP_TAG_FILE_CURSOR = 36880;
// The fill tokens take list 58's slot: the recoloured background of list 14.
inline constexpr uint32_t MAP_TAG_FILL_LIST = 58;
inline constexpr uint32_t MAP_TAG_FILL_SOURCE_LIST = 14;

struct LocationImageToken {
    uint32_t imageTokenType;
    uint32_t imageListIndex;
    uint32_t imageIndex;
    uint32_t pulse;

    bool operator==(const LocationImageToken &) const = default;
};

struct LocationImageShape {
    uint32_t artW, artH;
    uint32_t imageW, imageH;
    uint32_t imageCount;
    uint32_t insets[4];  // left, top, right, bottom
    uint32_t anchor[2];
};

struct LocationImageListDesc {
    uint32_t artFile;
    uint32_t shape;
    uint32_t single;
    uint32_t a, b;  // page format and texture operation
};

extern const LocationImageShape LOCATION_IMAGE_SHAPE_TABLE[LOCATION_IMAGE_SHAPES];
extern const LocationImageListDesc LOCATION_IMAGE_LIST_TABLE[LOCATION_IMAGE_LISTS];

struct LocationTexTransform {
    uint32_t slot;
    float rows[3][4];
};

struct LocationImageProperties {
    HGrMaterial material = nullptr;
    FrameTexPoint texSize = {1, 1};
    FrameTexPoint texPos = {0, 0};
    TArray<LocationTexTransform> transforms{4};
    float anchor[2] = {};
    float size[2] = {};
    float insets[4] = {};
};

// The tokens of a location's icon (mode 1 compact, hover 1 under the mouse).
void LocationIconCollect(uint32_t mission, uint32_t mode, uint32_t hover, TArray<LocationImageToken> *tokens);
// Sizes, anchor and insets; with materials also the material (owned by the
// caller) and texture coordinates. False for a token naming no image.
bool LocationImageResolve(const LocationImageToken &token, uint32_t mission, bool materials,
                          LocationImageProperties *imageProperties);
// The shared lists (tests): null until the icon class is initialised.
uint32_t LocationImageListCount();

int32_t GmMapLocationTagProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmMapLocationIconProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The tokens an icon frame shows now (tests); null for another frame.
const TArray<LocationImageToken> *GmMapLocationIconTokens(FrameId icon);
