/*
 * Shows a location on the map as two nested frames: a tag with a name and an icon, and an icon
 * with one image child per token. A collector turns the mission's type, world, progress and party
 * flag into an ordered token list, and a resolver turns a token into geometry and, on request, a
 * material. The icon compares each new list with the one it holds and touches only children that
 * differ. All icons share image lists that are built at class init, before an icon may be created,
 * and freed at class shutdown. Clicks travel from icon to tag to the tag's parent.
 */
#include "ui/game/map/maptag.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlbits.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliprogress.h"
#include "const/constmission.h"
#include "const/programmer/constaccount.h"
#include "const/programmer/constcolor.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/textapi.h"
#include "guild/cli/gucliapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "ui/game/gmapi.h"
#include "ui/game/map/mappos.h"
#include "ui/uitip.h"

// Each row gives picture size, image size, image count, insets and anchor. The third row is
// sixteen 32 by 32 images in a 128 by 128 picture (4 * 4 = 16).
const LocationImageShape LOCATION_IMAGE_SHAPE_TABLE[LOCATION_IMAGE_SHAPES] = {
    {256, 128, 128, 128, 2, {40, 27, 40, 27}, {64, 64}}, {128, 64, 64, 64, 2, {8, 2, 8, 2}, {30, 40}},
    {128, 128, 32, 32, 16, {2, 0, 2, 0}, {16, 2}},       {64, 32, 32, 32, 2, {3, 2, 3, 2}, {15, 20}},
    {256, 128, 128, 128, 2, {15, 23, 23, 15}, {64, 64}}, {128, 64, 64, 64, 2, {10, 10, 10, 10}, {32, 32}},
    {128, 64, 64, 64, 2, {16, 13, 16, 13}, {32, 32}},    {256, 128, 128, 128, 2, {30, 30, 30, 30}, {64, 64}},
    {256, 128, 128, 128, 2, {28, 22, 28, 22}, {64, 64}}, {128, 64, 64, 64, 2, {7, 2, 7, 2}, {32, 32}},
    {256, 128, 128, 128, 2, {21, 21, 21, 21}, {64, 64}}, {256, 128, 128, 128, 2, {23, 16, 23, 16}, {64, 64}},
    {256, 128, 128, 128, 2, {18, 18, 18, 18}, {64, 64}}, {256, 128, 128, 128, 2, {17, 17, 17, 17}, {64, 64}},
    {128, 64, 64, 64, 2, {8, 8, 8, 8}, {32, 32}},        {256, 128, 128, 128, 2, {36, 36, 36, 36}, {64, 64}},
    {256, 128, 128, 128, 2, {20, 20, 20, 20}, {64, 64}}, {128, 64, 64, 64, 2, {0, 0, 0, 0}, {32, 32}},
    {64, 32, 32, 32, 2, {0, 0, 0, 0}, {16, 16}},         {128, 64, 64, 64, 2, {16, 9, 16, 9}, {32, 32}},
    {128, 64, 64, 64, 2, {12, 12, 12, 12}, {32, 32}},    {256, 128, 128, 128, 2, {18, 18, 18, 18}, {64, 64}},
    {256, 128, 256, 64, 2, {0, 0, 0, 0}, {128, 56}},
};

// A row's position is the list number used by the tokens, so inserting or reordering rows means
// renumbering the constants in the collector. Several rows share one shape, and the same art file
// may appear with two shapes.
const LocationImageListDesc LOCATION_IMAGE_LIST_TABLE[LOCATION_IMAGE_LISTS] = {
    {55410, 1, 0, 17, 7},   {79517, 2, 0, 17, 7},   {79518, 2, 0, 21, 4},   {164508, 4, 0, 17, 7},
    {164510, 5, 0, 19, 7},  {164512, 0, 0, 17, 7},  {337393, 1, 0, 17, 7},  {175139, 0, 0, 17, 7},
    {175141, 0, 1, 21, 4},  {175143, 0, 1, 17, 7},  {175145, 0, 1, 17, 7},  {175147, 1, 0, 17, 7},
    {175149, 3, 0, 17, 7},  {175151, 1, 0, 17, 7},  {175153, 6, 0, 19, 7},  {175155, 8, 0, 19, 7},
    {175157, 7, 0, 19, 7},  {175159, 7, 1, 19, 4},  {175161, 7, 1, 19, 7},  {175163, 7, 1, 19, 7},
    {175165, 7, 1, 19, 7},  {175167, 8, 0, 19, 7},  {175169, 9, 0, 19, 7},  {175171, 7, 0, 19, 7},
    {265592, 12, 1, 21, 4}, {265594, 13, 1, 19, 7}, {265596, 13, 0, 19, 4}, {265594, 14, 1, 19, 7},
    {265596, 14, 0, 19, 4}, {229446, 11, 0, 19, 7}, {229448, 12, 0, 19, 7}, {229452, 12, 1, 19, 7},
    {229454, 12, 1, 19, 7}, {229456, 12, 1, 19, 7}, {229458, 12, 0, 19, 7}, {205483, 15, 0, 19, 7},
    {205485, 16, 0, 19, 7}, {275558, 10, 0, 19, 7}, {229462, 11, 0, 19, 7}, {229464, 12, 0, 19, 7},
    {229468, 12, 1, 19, 7}, {229470, 12, 1, 19, 7}, {229472, 12, 1, 19, 7}, {205487, 15, 0, 19, 7},
    {205489, 16, 0, 19, 7}, {329775, 17, 0, 0, 7},  {329775, 18, 0, 0, 7},  {329777, 19, 0, 0, 7},
    {329776, 20, 0, 0, 7},  {284001, 22, 0, 19, 7}, {284003, 21, 0, 19, 7}, {284005, 21, 1, 21, 4},
    {284007, 21, 1, 19, 7}, {284009, 21, 1, 19, 7}, {284011, 21, 1, 19, 7}, {284013, 21, 0, 19, 7},
    {329779, 19, 0, 0, 7},  {329778, 20, 0, 0, 7},
};

namespace {

constexpr uint32_t PAGE_FLAGS = 18;
constexpr uint32_t CHILD_STYLES = 768;
constexpr int32_t NAME_STYLE_TRAVEL = 8;
constexpr int32_t NAME_STYLE_PLAIN = 7;
constexpr uint32_t MISSION_FLAG_HOLDABLE_PARTNER = 0x10000000;
constexpr uint32_t QUEST_SPECIAL_MISSION = 17;
constexpr uint32_t QUEST_SPECIAL_QUEST_MISSION = 837;
constexpr int32_t TIMER_PULSE_UP = 0;
constexpr int32_t TIMER_PULSE_DOWN = 1;
// One full pulse lasts 0.2 + 1.1 = 1.3 seconds, with opacity moving between 0.2 and 0.5.
constexpr float PULSE_LOW = 0.2f, PULSE_HIGH = 0.5f, PULSE_UP_SECONDS = 0.2f, PULSE_DOWN_SECONDS = 1.1f;
constexpr uint32_t FADE_NOW = 4;
constexpr uint32_t OP_MODULATE = 7;
constexpr uint32_t ARG_FILL = 18;
constexpr uint32_t ARG_EMBLEM = 2066;
constexpr uint32_t MATERIAL_FLAGS = 992;
constexpr uint32_t EMBLEM_TEXTURE_FLAGS = 80;
constexpr uint32_t CAPE_EMBLEM_WORD = 5;
constexpr uint32_t TOKEN_LIMIT = 0xFFFFFF;

// Notifications of tag and icon.
constexpr uint32_t UI_MSG_FRONTIERS = 0x100000cb;
constexpr uint32_t UI_MSG_PROGRESS = 0x10000118;
constexpr uint32_t UI_MSG_QUEST_REMOVED = 0x1000014d;
constexpr uint32_t UI_MSG_QUEST_CLEARED = 0x1000014b;
constexpr uint32_t UI_MSG_QUEST_CHANGED = 0x1000014e;
constexpr uint32_t UI_MSG_MISSION_A = 0x10000152;
constexpr uint32_t UI_MSG_MISSION_B = 0x10000153;

struct ImageListEntry {
    float anchor[2];
    uint32_t count;
    float size[2];
    HFrameImageList list;
    float insets[4];
};

// Shared by all icons and owned here: the handles stay open until class shutdown, and tokens refer
// to entries by index.
TArray<ImageListEntry> sm_locationImageLists{LOCATION_IMAGE_LISTS};

// One per icon frame, allocated on create and freed on destroy. Token i belongs to the child with
// code MAP_TAG_CHILD_IMAGE_FIRST + i, so the array and the children must change together.
struct IconRecord {
    FrameId frame = 0;
    uint32_t mission = MISSIONS;
    TArray<LocationImageToken> tokens{16};
    uint32_t mode = 0;
};

// Holds no child frames; they are looked up by code each time because the icon can come and go.
struct TagRecord {
    FrameId frame = 0;
    uint32_t mission = MISSIONS;
};

void BuildImageLists() {
    // A second build without a shutdown in between would append another set and shift no index,
    // but leave the count wrong for later checks.
    ASSERTMSG(!sm_locationImageLists.Count(), "!sm_locationImageLists.Count()");
    for (const LocationImageListDesc &d : LOCATION_IMAGE_LIST_TABLE) {
        const LocationImageShape &s = LOCATION_IMAGE_SHAPE_TABLE[d.shape];
        // A single-image list uses a picture of exactly the image's size, whatever count and
        // picture size its shape row states.
        const uint32_t count = d.single ? 1 : s.imageCount;
        const Coord2u image = {s.imageW, s.imageH};
        const Coord2u art = d.single ? image : Coord2u{s.artW, s.artH};
        char16_t path[3];
        BuildArchiveFilePath(d.artFile, path);
        HFrameImageList list = FrameImageListCreate(GrFormat(d.a), d.b, PAGE_FLAGS, image, art, path, count);
        ASSERTMSG(list, "m_imageList");
        ImageListEntry e = {{float(s.anchor[0]), float(s.anchor[1])},
                            count,
                            {float(s.imageW), float(s.imageH)},
                            list,
                            {float(s.insets[0]), float(s.insets[1]), float(s.insets[2]), float(s.insets[3])}};
        sm_locationImageLists.Add(e);
    }
    ASSERTMSG(sm_locationImageLists.Count() == LOCATION_IMAGE_LISTS,
              "LOCATION_IMAGE_LISTS == sm_locationImageLists.Count()");
}

// Frees the array as well as the handles, so a later class init finds it empty as its assertion
// demands.
void FreeImageLists() {
    for (uint32_t i = 0; i < sm_locationImageLists.Count(); ++i) {
        ASSERTMSG(sm_locationImageLists[i].list, "m_imageList");
        FrameImageListClose(sm_locationImageLists[i].list);
    }
    sm_locationImageLists.Free();
}

// ---- Token collection.

struct Inputs {
    uint32_t mission;
    uint32_t type;
    // Selects the alternative progress record and, for many types, another set of pictures.
    bool alt;
    // The hover state as 0 or 1, used directly as an image index: image 1 is the one shown under
    // the mouse.
    uint32_t h;
    bool compact;
    bool special;
    uint32_t world;
    uint32_t progress;  // 2 first bit, 1 second bit
    bool unfinished;
};

uint32_t Progress(uint32_t mission, bool alt) {
    return alt ? CharCliMissionGetProgressAlt(mission) : CharCliMissionGetProgress(mission);
}

// What counts as unfinished depends on the world: world 0 looks only at the first bit, so progress
// 1 is still unfinished there, while in worlds 2, 4 and 5 any progress ends it.
bool Unfinished(const Inputs &in) {
    switch (in.world) {
    case 0:
        return in.type == 5 && !(in.progress & 2);
    case 2:
        return (in.type == 5 || in.type == 6) && in.progress == 0;
    case 4:
    case 5:
        return in.type == 5 && in.progress == 0;
    default:
        return false;
    }
}

// Appends tokens in stacking order. It keeps a reference to the inputs and a pointer to the
// output, so both must outlive it.
class CTokens {
public:
    CTokens(const Inputs &in, TArray<LocationImageToken> *out) : m_in(in), m_out(out) {}
    // Follows the mouse by taking the hover image; T below names a fixed image, for pictures that
    // do not react to hovering.
    void L(uint32_t list) { m_out->Add({IMAGE_TOKEN_TYPE_IMAGE_LIST, list, m_in.h, 0}); }
    void T(uint32_t list, uint32_t image, uint32_t pulse) { m_out->Add({IMAGE_TOKEN_TYPE_IMAGE_LIST, list, image, pulse}); }
    void Placeholder() { m_out->Add({IMAGE_TOKEN_TYPE_PLACEHOLDER, 0, m_in.h, 0}); }
    void Fill() {
        // An unowned location gets neither token. Otherwise the background goes in before the
        // emblem so that the two stack in that order.
        if (MapMissionGetFactionOwner(m_in.mission) == MAP_FACTION_NONE)
            return;
        m_out->Add({IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND, MAP_TAG_FILL_LIST, m_in.h, 0});
        m_out->Add({IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM, MAP_TAG_FILL_LIST, m_in.h, 0});
    }

    void Base() {
        const Inputs &in = m_in;
        // Never-locked missions have one picture per mode, whatever their type or progress.
        if (in.special) {
            L(in.compact ? 4 : 3);
            return;
        }
        if (in.compact) {
            uint32_t first = 0, length = 0;
            // The sixteen images of list 1 are shared out by type: 0 to 4, 5 to 9, 10 to 14 and
            // 15. The mission id picks within the range, so a type 5 location with id 23 always
            // gets image 0 + 23 % 5 = 3.
            switch (in.type) {
            case 1: case 12: case 15: first = 10; length = 5; break;
            case 4: first = 15; length = 1; break;
            case 5: case 6: case 7: case 9: first = 0; length = 5; break;
            case 13: case 19: first = 5; length = 5; break;
            default: return;
            }
            const uint32_t i = first + in.mission % length;
            T(1, i, 0);
            // The same index in list 2 adds the matching pulsing picture.
            if (in.unfinished)
                T(2, i, 1);
            return;
        }
        const bool p = in.progress & 2, s = in.progress & 1;
        switch (in.type) {
        case 1: case 12: case 15: L(11); break;
        case 2:
            if (in.alt)
                T(49, CharCliMissionBits4()->BitTest(in.mission) ? 0 : 1, 0);
            break;
        case 4: L(0); break;
        case 5:
            // The second bit's overlay goes in before the first bit's, and the hover-sensitive
            // picture follows both, so the stacking depends on this order.
            if (s)
                T(in.alt ? 53 : 10, 0, 0);
            if (p)
                T(in.alt ? 52 : 9, 0, 0);
            L(in.alt ? (p && s ? 55 : 50) : 7);
            if (in.unfinished)
                T(in.alt ? 51 : 8, 0, 1);
            break;
        case 10: L(12); break;
        case 11: L(5); break;
        case 13: L(13); break;
        // Here the image tells the progress, not the hover state: image 1 once the first bit is
        // set.
        case 17: T(in.alt ? 56 : 47, p ? 1 : 0, 0); break;
        case 18: T(in.alt ? 57 : 48, p ? 1 : 0, 0); break;
        case 19: L(6); break;
        default: Placeholder(); break;
        }
    }

    // The progress overlays shared by worlds 2, 4 and 5.
    void Progress(uint32_t first, const uint32_t overlay[3], uint32_t pulse, bool fill) {
        // Combines the base picture, optional faction fill, progress overlays and the pulsing
        // picture for one location. The base comes first normally, but the alternative set puts
        // its frame last, over the overlays.
        const Inputs &in = m_in;
        const uint32_t d = in.progress;
        if (!in.alt)
            L(first);
        if (fill)
            Fill();
        static constexpr uint32_t ALT[3] = {52, 53, 54};
        // The overlays add up: progress 2 adds entries 0 and 1, progress 3 adds all three.
        for (uint32_t k = 0; k < 3; ++k)
            if (d > k)
                T(in.alt ? ALT[k] : overlay[k], 0, 0);
        if (in.unfinished)
            T(in.alt ? 51 : pulse, 0, 1);
        // The alternative frame has its own version for full progress, 3.
        if (in.alt)
            L(d < 3 ? 50 : 55);
    }

    void World2() {
        static constexpr uint32_t OVERLAY[3] = {18, 19, 20};
        switch (m_in.type) {
        case 1: case 12: case 15: L(21); break;
        // These types look the same in each world that has them, so the common picture is reused.
        case 2: case 18: Base(); break;
        case 5: case 6: Progress(16, OVERLAY, 17, true); break;
        case 7: case 9: L(15); Fill(); break;
        case 10: L(22); Fill(); break;
        case 13: L(23); Fill(); break;
        default: Placeholder(); break;
        }
    }
    void World4() {
        static constexpr uint32_t OVERLAY[3] = {31, 32, 33};
        switch (m_in.type) {
        case 1: L(34); break;
        case 2: case 18: Base(); break;
        case 5: Progress(30, OVERLAY, 24, false); break;
        case 9: L(29); break;
        case 10: L(35); break;
        case 13: L(36); break;
        default: Placeholder(); break;
        }
    }
    void World5() {
        static constexpr uint32_t OVERLAY[3] = {40, 41, 42};
        switch (m_in.type) {
        case 2: Base(); break;
        case 5: Progress(39, OVERLAY, 24, false); break;
        case 8: L(37); break;
        case 9: L(38); break;
        case 10: L(43); break;
        case 13: L(44); break;
        default: Placeholder(); break;
        }
    }

private:
    const Inputs &m_in;
    TArray<LocationImageToken> *m_out;
};

}  // namespace

void LocationIconCollect(uint32_t mission, uint32_t mode, uint32_t hover, TArray<LocationImageToken> *tokens) {
    // The list is emptied first, so a mission beyond the table yields no tokens rather than the
    // previous ones.
    tokens->Clear();
    if (mission >= MISSIONS)
        return;
    const ConstMission &m = ConstMissionGetClientData(mission);
    Inputs in = {};
    in.mission = mission;
    in.type = GmMissionGetLocationType(mission);
    in.alt = PartyCliHasFlag10();
    in.h = hover ? 1 : 0;
    in.compact = mode == 1;
    in.special = (m.flags & MAP_MISSION_FLAG_NEVER_LOCKED) != 0;
    in.world = m.world;
    // Only the low two bits count, which keeps progress within 0 to 3 for the overlay loop.
    in.progress = Progress(mission, in.alt) & 3;
    // Must come after type, world and progress are filled in, since it reads all three.
    in.unfinished = Unfinished(in);
    CTokens t(in, tokens);
    // Missions with a successor are drawn by their own id, ahead of the world and type rules; ids
    // without a picture here get the placeholder.
    if (m.flags & MAP_MISSION_FLAG_SUCCESSOR) {
        if (mission == 374 || mission == 383) {
            t.T(in.compact ? 27 : 25, 0, 0);
            t.L(in.compact ? 28 : 26);
        } else if (mission >= 756 && mission <= 758) {
            t.L(in.compact ? 46 : 45);
        } else {
            t.Placeholder();
        }
        return;
    }
    // Compact and never-locked icons look the same in all worlds, so they bypass the
    // world-specific pictures. The placeholder still applies to an unknown world.
    const bool baseOnly = in.special || in.compact;
    switch (in.world) {
    case 0: case 1: case 3: t.Base(); break;
    case 2: baseOnly ? t.Base() : t.World2(); break;
    case 4: baseOnly ? t.Base() : t.World4(); break;
    case 5: baseOnly ? t.Base() : t.World5(); break;
    default: t.Placeholder(); break;
    }
}

uint32_t LocationImageListCount() {
    return sm_locationImageLists.Count();
}

namespace {

void FromList(const ImageListEntry &e, LocationImageProperties *p) {
    p->anchor[0] = e.anchor[0];
    p->anchor[1] = e.anchor[1];
    p->size[0] = e.size[0];
    p->size[1] = e.size[1];
    std::copy(e.insets, e.insets + 4, p->insets);
}

// The anchor is the middle and nothing is trimmed: side 24 gives anchor (12, 12) and size 24 by
// 24.
void FixedSize(float side, LocationImageProperties *p) {
    p->anchor[0] = p->anchor[1] = side / 2;
    p->size[0] = p->size[1] = side;
    std::fill(p->insets, p->insets + 4, 0.0f);
}

HGrMaterial OneLayer(HGrTexture texture, uint32_t arg) {
    const uint32_t op = OP_MODULATE;
    return GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, 0);
}

}  // namespace

// Returns false when the token names no existing image. True with a null material is valid: the
// image has a size but nothing to draw. The caller must close a material it receives.
bool LocationImageResolve(const LocationImageToken &token, uint32_t mission, bool materials,
                          LocationImageProperties *imageProperties) {
    ASSERTMSG(imageProperties, "imageProperties");
    LocationImageProperties *p = imageProperties;
    // Cleared before the switch because callers reuse one properties object across a loop, and the
    // previous token's transforms must not carry over.
    p->material = nullptr;
    p->texSize = {1, 1};
    p->texPos = {0, 0};
    p->transforms.Clear();
    switch (token.imageTokenType) {
    case IMAGE_TOKEN_TYPE_IMAGE_LIST: {
        if (token.imageListIndex >= sm_locationImageLists.Count())
            return false;
        const ImageListEntry &e = sm_locationImageLists[token.imageListIndex];
        if (token.imageIndex >= e.count)
            return false;
        FromList(e, p);
        // Measuring and placing need only the geometry, so they pass false and no material is made
        // for them.
        if (materials)
            p->material = FrameImageListGetMaterial(e.list, token.imageIndex, &p->texSize, &p->texPos);
        return true;
    }
    case IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND: {
        // The fill has no list of its own: it takes size, anchor and picture from the source list
        // and then recolours the picture.
        if (sm_locationImageLists.Count() <= MAP_TAG_FILL_SOURCE_LIST)
            return false;
        const ImageListEntry &e = sm_locationImageLists[MAP_TAG_FILL_SOURCE_LIST];
        FromList(e, p);
        if (!materials || token.imageIndex >= e.count)
            return true;
        // The owner is looked up here and not stored in the token, so a token equal to the old one
        // may still need a new material after the owner changes.
        const ConstTeamColorInfo &info =
            ConstColorGetTeamColorInfo(MapFactionGetColorId(MapMissionGetFactionOwner(mission)));
        FrameTexPoint dims, pos;
        if (HGrTexture texture = FrameImageListCreateTexture(e.list, token.imageIndex, &dims, &pos)) {
            GrTextureAdjust(texture, info.shift[0], info.shift[1], info.shift[2], info.shift[3], info.shift[4]);
            p->material = OneLayer(texture, ARG_FILL);
            // The material was built from the texture, so the local handle is no longer needed;
            // leaving it open would leak one per rebuild.
            GrTextureClose(texture);
        }
        return true;
    }
    case IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM: {
        // The size is set before the holder is looked up, so an emblem that cannot be drawn still
        // measures 24 by 24 and the icon keeps its layout.
        FixedSize(24, p);
        if (!materials)
            return true;
        const GuildLocation *holder = GuildCliLocationFind(mission);
        if (!holder)
            return true;
        const ConstGuildEmblem &emblem = ConstGuildGetEmblem(holder->cape[CAPE_EMBLEM_WORD]);
        if (!emblem.fileId)
            return true;
        char16_t path[3];
        BuildArchiveFilePath(emblem.fileId, path);
        if (HGrTexture texture = GrTextureCreateFromFile(path, EMBLEM_TEXTURE_FLAGS)) {
            GrTextureRemoveLevel(texture, false);
            GrTextureUnpack(texture, 1);
            // Greyed: darker normally, lighter under the mouse.
            GrTextureAdjust(texture, token.imageIndex ? 0.9f : 0.7f, 1, 0, 0, 1);
            p->material = OneLayer(texture, ARG_EMBLEM);
            GrTextureClose(texture);
        }
        // A quarter turn about the z axis, applied to the emblem's texture coordinates.
        p->transforms.Add({0, {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}});
        return true;
    }
    case IMAGE_TOKEN_TYPE_PLACEHOLDER: {
        FixedSize(64, p);
        if (materials) {
            // The image index is the hover state for this token kind, so it selects a colour
            // instead of a picture.
            const uint32_t argb = token.imageIndex == 1 ? MAP_TAG_PLACEHOLDER_HOVER_ARGB : MAP_TAG_PLACEHOLDER_ARGB;
            p->material = GrMaterialCreateSolid(&argb, MATERIAL_FLAGS, 0);
        }
        return true;
    }
    default:
        return false;
    }
}

namespace {

// ---- The icon.

IconRecord *Icon(const FrameMsgHdr *hdr) {
    // The frame's parameter word holds the record pointer. It is 0 before create and after
    // destroy, so handlers must allow for a null record.
    return hdr->param && *hdr->param ? reinterpret_cast<IconRecord *>(*hdr->param) : nullptr;
}

bool AnyPulse(const TArray<LocationImageToken> &tokens) {
    for (uint32_t i = 0; i < tokens.Count(); ++i)
        if (tokens[i].pulse)
            return true;
    return false;
}

// The largest visible width and height over all images, each without its insets. For list 0 that
// is 64 - 8 - 8 = 48 by 64 - 2 - 2 = 60. Without tokens the size is 0 by 0.
FrameSize IconMeasure(const IconRecord &r) {
    FrameSize size = {0, 0};
    LocationImageProperties p;
    for (uint32_t i = 0; i < r.tokens.Count(); ++i) {
        if (!LocationImageResolve(r.tokens[i], r.mission, false, &p))
            continue;
        size.w = std::max(size.w, p.size[0] - p.insets[0] - p.insets[2]);
        size.h = std::max(size.h, p.size[1] - p.insets[1] - p.insets[3]);
    }
    return size;
}

void SetUpImage(const IconRecord &r, FrameId child, const LocationImageToken &token) {
    LocationImageProperties p;
    if (!LocationImageResolve(token, r.mission, true, &p)) {
        LogMsgA(2, "Map tag %u: image %u of list %u does not exist; drawn empty.\n", r.mission, token.imageIndex,
                token.imageListIndex);
    }
    // A token that failed to resolve has a null material; it is still sent, so a reused child does
    // not keep its former picture.
    const CtlImgRecord image = {p.material, p.texSize, p.texPos, {p.size[0], p.size[1]}};
    FrameSendMsg(child, CTLIMG_MSG_SET_IMAGE, &image, nullptr);
    // The handle was created for this call and is released once the child has been given the
    // image.
    if (p.material)
        GrMaterialClose(p.material);
    // Sent even with a count of 0, which clears transforms left by an earlier token. The pointer
    // refers to the local array and is good only during the message.
    const CtlImgTransforms transforms = {p.transforms.Count(),
                                         reinterpret_cast<const CtlImgTexTransform *>(p.transforms.Ptr())};
    FrameSendMsg(child, CTLIMG_MSG_SET_TRANSFORMS, &transforms, nullptr);
    // A pulsing image starts at the low value, where the first upward fade begins, so it does not
    // jump. The other branch brings back full opacity for a child that was pulsing before.
    if (token.pulse)
        FrameSetOpacity(child, PULSE_LOW);
    else
        FrameFade(child, 1, 1, 0, FADE_NOW);
}

// Puts each image's anchor on the icon's centre: at width 100 an anchor x of 30 places the left
// edge at 50 - 30 = 20. Insets play no part, so an image may reach past the icon's measured size.
void PlaceImages(const IconRecord &r, float w, float h) {
    LocationImageProperties p;
    for (uint32_t i = r.tokens.Count(); i-- > 0;) {
        const FrameId child = FrameGetChild(r.frame, MAP_TAG_CHILD_IMAGE_FIRST + int32_t(i));
        if (!child || !LocationImageResolve(r.tokens[i], r.mission, false, &p))
            continue;
        FrameSetRect(child, {w / 2 - p.anchor[0], h / 2 - p.anchor[1]}, {p.size[0], p.size[1]});
    }
}

// Deterministic per location so that neighbouring tags do not pulse in step.
float PulseDelay(uint32_t mission) {
    // Ranges from 0 to 1.3 seconds, the length of one pulse. Mission 10 waits 370 % 131 = 108
    // hundredths, or 1.08 seconds.
    return float((mission * 37u) % 131u) / 100.0f;
}

void LocationIconApply(IconRecord *r, const TArray<LocationImageToken> &imageSet) {
    ASSERTMSG(imageSet.Count() <= TOKEN_LIMIT, "imageSet.Count() <= (CHILD_IMAGE_TERM - CHILD_IMAGE_FIRST)");
    // Pulse state and size must be taken before the tokens change, since both are compared with
    // the new ones at the end.
    const bool pulsed = AnyPulse(r->tokens);
    const FrameSize before = IconMeasure(*r);
    const uint32_t shared = std::min(imageSet.Count(), r->tokens.Count());
    for (uint32_t i = 0; i < shared; ++i) {
        // An unchanged token keeps its child, material and running fade as they are.
        if (r->tokens[i] == imageSet[i])
            continue;
        r->tokens[i] = imageSet[i];
        SetUpImage(*r, FrameGetChild(r->frame, MAP_TAG_CHILD_IMAGE_FIRST + int32_t(i)), imageSet[i]);
    }
    for (uint32_t i = shared; i < imageSet.Count(); ++i) {
        const int32_t code = MAP_TAG_CHILD_IMAGE_FIRST + int32_t(i);
        // A child already using this code would mean that tokens and children have drifted apart.
        ASSERTMSG(!FrameGetChild(r->frame, code), "!FrameGetChild(m_frameId, imageChildCode)");
        const FrameId child = FrameCreate(r->frame, CHILD_STYLES, code, CtlImgProc, 0, nullptr);
        if (!child)
            continue;
        // The layer is the token's index, so the collector's order becomes the stacking order.
        FrameSetLayer(child, int32_t(i));
        r->tokens.Add(imageSet[i]);
        SetUpImage(*r, child, imageSet[i]);
    }
    ASSERTMSG(r->tokens.Count() >= imageSet.Count(), "m_currentImages.Count() >= imageSet.Count()");
    // Surplus children go while the old count is still known; the array is cut down only
    // afterwards.
    for (uint32_t i = imageSet.Count(); i < r->tokens.Count(); ++i) {
        const FrameId child = FrameGetChild(r->frame, MAP_TAG_CHILD_IMAGE_FIRST + int32_t(i));
        ASSERTMSG(child, "imageFrameId");
        FrameDestroy(child);
    }
    r->tokens.Reduce(imageSet.Count());
    const bool pulses = AnyPulse(r->tokens);
    // Timers are touched only when pulsing starts or stops, so a rebuild on hover does not restart
    // a running pulse. Stopping kills both, as either one may be pending.
    if (pulses && !pulsed) {
        FrameSetTimer(r->frame, TIMER_PULSE_UP, PulseDelay(r->mission));
    } else if (!pulses && pulsed) {
        FrameKillTimer(r->frame, TIMER_PULSE_UP);
        FrameKillTimer(r->frame, TIMER_PULSE_DOWN);
    }
    const FrameSize after = IconMeasure(*r);
    // Asks for a new layout only on a real size change; the tolerance absorbs float noise.
    if (std::fabs(after.w - before.w) > 0.01f || std::fabs(after.h - before.h) > 0.01f)
        FrameInvalidateSize(r->frame);
}

void LocationIconRebuild(IconRecord *r) {
    TArray<LocationImageToken> set{16};
    // Reads the hover state at this moment, so mouse, progress and mode changes can all use the
    // same rebuild.
    LocationIconCollect(r->mission, r->mode, FrameIsMouseOver(r->frame) ? 1 : 0, &set);
    LocationIconApply(r, set);
}

void IconPulse(IconRecord *r, int32_t timer) {
    const bool up = timer == TIMER_PULSE_UP;
    for (uint32_t i = 0; i < r->tokens.Count(); ++i) {
        if (!r->tokens[i].pulse)
            continue;
        if (const FrameId child = FrameGetChild(r->frame, MAP_TAG_CHILD_IMAGE_FIRST + int32_t(i)))
            FrameFade(child, up ? PULSE_LOW : PULSE_HIGH, up ? PULSE_HIGH : PULSE_LOW,
                      up ? PULSE_UP_SECONDS : PULSE_DOWN_SECONDS, 0);
    }
    // The timer that fired is killed before its counterpart is set, so only one of the two is
    // running at a time.
    FrameKillTimer(r->frame, timer);
    if (up)
        FrameSetTimer(r->frame, TIMER_PULSE_DOWN, PULSE_UP_SECONDS);
    else
        FrameSetTimer(r->frame, TIMER_PULSE_UP, PULSE_DOWN_SECONDS);
}

// A non-zero threshold marks a location that can change hands, and thus one whose fill may need
// redrawing.
bool Holdable(uint32_t mission) {
    return mission < MISSIONS && ConstMissionGetClientData(mission).guildThreshold != 0;
}

bool UnlockedNow(uint32_t mission, uint32_t bit) {
    if (mission >= MISSIONS)
        return false;
    const uint32_t own = ConstMissionGetClientData(mission).locationBit;
    // The bit from the message is tested only if it equals the record's own, so an unrelated value
    // never reaches the bit array.
    return own == bit && CharCliLocationBits()->BitTest(bit);
}

// ---- The tag.

TagRecord *Tag(const FrameMsgHdr *hdr) {
    return hdr->param && *hdr->param ? reinterpret_cast<TagRecord *>(*hdr->param) : nullptr;
}

// Besides locations with the second travel bit, show-only missions carrying the partner flag get
// an icon while the party flag is set.
bool IconWanted(uint32_t mission) {
    const uint32_t travel = MapMissionGetTravelFlags(mission);
    if (travel & MAP_TRAVEL_FLAG_SECOND)
        return true;
    const ConstMission &m = ConstMissionGetClientData(mission);
    return m.type == MAP_MISSION_TYPE_SHOW_ONLY && (m.flags & MISSION_FLAG_HOLDABLE_PARTNER) && PartyCliHasFlag10();
}

// May be called repeatedly: it creates a missing icon, destroys an unwanted one and leaves an
// existing wanted one alone.
void TagUpdateIcon(const TagRecord &r) {
    const FrameId icon = FrameGetChild(r.frame, MAP_TAG_CHILD_ICON);
    if (!IconWanted(r.mission)) {
        if (icon)
            FrameDestroy(icon);
        return;
    }
    if (icon)
        return;
    const FrameId made = FrameCreate(r.frame, CHILD_STYLES, MAP_TAG_CHILD_ICON, GmMapLocationIconProc, r.mission, nullptr);
    if (!made)
        return;
    FrameSetLayer(made, 0);
    // The mask 6 covers the second and show bits. Second without show means the tag has no name
    // text, so the icon carries the name as a tooltip; with both bits (6) the name is already on
    // the map.
    if ((MapMissionGetTravelFlags(r.mission) & 6) == MAP_TRAVEL_FLAG_SECOND) {
        const char16_t *coded = TextEncodeId(ConstMissionGetClientData(r.mission).nameId);
        uint32_t chars = 0;
        while (coded[chars])
            ++chars;
        // The size is in bytes and includes the terminator: five characters make (5 + 1) * 2 = 12.
        FrameSetTooltip(made, 0, UiTipProc, coded, (chars + 1) * sizeof(char16_t));
    }
}

void TagUpdateColour(const TagRecord &r) {
    const FrameId name = FrameGetChild(r.frame, MAP_TAG_CHILD_NAME);
    if (!name)
        return;
    const uint32_t quest = MapGetActiveQuestMission();
    // MISSIONS means no quest is active and must not match. The second pair lets one location
    // stand for a quest that belongs to a different mission.
    const bool green = (quest != MISSIONS && quest == r.mission) ||
                       (r.mission == QUEST_SPECIAL_MISSION && quest == QUEST_SPECIAL_QUEST_MISSION);
    const uint32_t colour = green ? MAP_TAG_NAME_GREEN : 0;
    // The 0 is sent as well, so the green goes away when another quest becomes active.
    FrameSendMsg(name, CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
}

void TagCreate(TagRecord *r) {
    FrameSetMouseFlags(r->frame, 0, ~0u);
    const uint32_t travel = MapMissionGetTravelFlags(r->mission);
    // The name is created only here; later messages change its colour or visibility but never add
    // it.
    if (travel & MAP_TRAVEL_FLAG_SHOW) {
        const FrameId name =
            FrameCreate(r->frame, CHILD_STYLES, MAP_TAG_CHILD_NAME, CtlTextProc,
                        reinterpret_cast<uintptr_t>(TextEncodeId(ConstMissionGetClientData(r->mission).nameId)), nullptr);
        if (name) {
            FrameSetLayer(name, 1);
            FrameSetTextStyle(name, (travel & MAP_TRAVEL_FLAG_SECOND) ? NAME_STYLE_TRAVEL : NAME_STYLE_PLAIN);
        }
    }
    // Icon and name must exist in the record's frame before colour and layout can find them by
    // code, so the updates follow the name's creation.
    TagUpdateIcon(*r);
    TagUpdateColour(*r);
    for (uint32_t id : {UI_MSG_PROGRESS, UI_MSG_QUEST_CHANGED, UI_MSG_QUEST_CLEARED})
        FrameRegisterMsg(r->frame, id);
}

// An absent child counts as 0 by 0, which lets the layout formulas run without special cases.
FrameSize ChildSize(FrameId child, float maxW, float maxH) {
    return child ? FrameGetPreferredSize(child, maxW, maxH) : FrameSize{0, 0};
}

}  // namespace

const TArray<LocationImageToken> *GmMapLocationIconTokens(FrameId icon) {
    // The class is checked first because the message number is private to the icon and could mean
    // something else to another frame. The returned pointer is the icon's own array, so it changes
    // with a rebuild and dies with the icon.
    if (!FrameHasClass(icon, GmMapLocationIconProc))
        return nullptr;
    const TArray<LocationImageToken> *tokens = nullptr;
    FrameSendMsg(icon, FRAME_MSG_EX + 9, nullptr, &tokens);
    return tokens;
}

// Messages that break out of the switch also go to the default handler; those answered completely
// return 0. The record may be null in any case, as class messages arrive without one.
int32_t GmMapLocationIconProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    IconRecord *r = Icon(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        BuildImageLists();
        break;
    case FRAME_MSG_CLASS_SHUTDOWN:
        FreeImageLists();
        break;
    case FRAME_MSG_CREATE: {
        // Without a parameter word there is nowhere to keep the record, and an existing record
        // must not be replaced and leaked.
        if (!hdr->param || r)
            break;
        ASSERTMSG(sm_locationImageLists.Count() == LOCATION_IMAGE_LISTS,
                  "LOCATION_IMAGE_LISTS == sm_locationImageLists.Count()");
        r = new IconRecord;
        *hdr->param = reinterpret_cast<uintptr_t>(r);
        r->frame = hdr->frameId;
        const uintptr_t mission = *static_cast<const uintptr_t *>(msg);
        // Checked at full pointer width, before the cast to 32 bits could turn a large value into
        // a valid id.
        ASSERTMSG(mission < MISSIONS, "m_mission < MISSIONS");
        r->mission = uint32_t(mission);
        if (MapMissionGetTravelFlags(r->mission) & MAP_TRAVEL_FLAG_TRAVEL) {
            char16_t path[3];
            BuildArchiveFilePath(MAP_TAG_FILE_CURSOR, path);
            FrameSetCursorArt(hdr->frameId, path, {0, 0});
        }
        // Needs the frame and mission set above, since it looks up the hover state and creates
        // children.
        LocationIconRebuild(r);
        for (uint32_t id : {UI_MSG_FRONTIERS, UI_MSG_PROGRESS, UI_MSG_QUEST_REMOVED, UI_MSG_MISSION_A, UI_MSG_MISSION_B})
            FrameRegisterMsg(hdr->frameId, id);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (r) {
            *hdr->param = 0;
            // The parameter word has been zeroed before the delete, so a message arriving later
            // finds no record instead of a dangling one.
            delete r;
            r = nullptr;
        }
        break;
    case FRAME_MSG_CLIENT_HIT_TEST:
        if (r) {
            const ConstMission &m = ConstMissionGetClientData(r->mission);
            // Type 2 locations never take the mouse, nor do compact icons unless they have a
            // successor or are never locked; a click there passes through the icon.
            const bool miss = GmMissionGetLocationType(r->mission) == 2 ||
                              (r->mode == 1 && !(m.flags & (MAP_MISSION_FLAG_SUCCESSOR | MAP_MISSION_FLAG_NEVER_LOCKED)));
            if (miss) {
                *static_cast<const FrameMsgHitTest *>(msg)->result = 0;
                return 0;
            }
        }
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (r) {
            // Only button 0 counts, and the message's flag decides between the travel and the
            // plain click notification.
            const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
            if (mouse->button == 0)
                FrameNotifyParent(hdr->frameId, mouse->flag ? MAP_TAG_NOTIFY_TRAVEL : MAP_TAG_NOTIFY_CLICK, 0, 0);
        }
        break;
    case FRAME_MSG_MOUSE_OVER:
    case UI_MSG_PROGRESS:
        if (r)
            LocationIconRebuild(r);
        break;
    case FRAME_MSG_SIZE:
        if (r) {
            const auto *size = static_cast<const FrameMsgSize *>(msg);
            PlaceImages(*r, size->width, size->height);
        }
        break;
    case FRAME_MSG_MEASURE:
        if (r) {
            const FrameSize s = IconMeasure(*r);
            const auto *m = static_cast<const FrameMsgMeasure *>(msg);
            // The icon's size depends on its tokens alone; the limits offered in the message are
            // not used.
            m->size[0] = s.w;
            m->size[1] = s.h;
            return 0;
        }
        break;
    case FRAME_MSG_TIMER:
        if (r)
            IconPulse(r, static_cast<const FrameMsgTimer *>(msg)->code);
        break;
    case MAP_TAG_MSG_GET_MISSION:
        if (r && out)
            *static_cast<uint32_t *>(out) = r->mission;
        return 0;
    case MAP_TAG_MSG_SET_MODE: {
        const uint32_t mode = uint32_t(FrameMsgValue(msg));
        // The value is compared as unsigned, so a negative mode becomes large and is refused along
        // with anything above 1.
        if (r && mode != r->mode && mode <= 1) {
            r->mode = mode;
            LocationIconRebuild(r);
            FrameInvalidateSize(hdr->frameId);
        }
        return 0;
    }
    case FRAME_MSG_EX + 9:
        if (out)
            *static_cast<const TArray<LocationImageToken> **>(out) = r ? &r->tokens : nullptr;
        return 0;
    case UI_MSG_FRONTIERS:
        if (r && Holdable(r->mission)) {
            // The owner is not part of a token, so a plain rebuild would find equal tokens and
            // keep the old colour. Applying an empty list first destroys the children and forces
            // fresh materials.
            TArray<LocationImageToken> none{16};
            LocationIconApply(r, none);
            LocationIconRebuild(r);
        }
        break;
    case UI_MSG_QUEST_REMOVED:
        // The message carries a location bit; only the icon whose record owns that bit is rebuilt.
        if (r && msg && UnlockedNow(r->mission, *static_cast<const uint32_t *>(msg)))
            LocationIconRebuild(r);
        break;
    case UI_MSG_MISSION_A:
    case UI_MSG_MISSION_B:
        // These two messages concern the mission the player is in, so other icons stay as they
        // are.
        if (r && MissionCliGetMissionId() == r->mission)
            LocationIconRebuild(r);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Owns the name and icon frames, lays them out and passes the icon's clicks upwards. Progress may
// create or destroy the icon, while quest messages only recolour the name.
int32_t GmMapLocationTagProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    TagRecord *r = Tag(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        if (!hdr->param || r)
            break;
        const uintptr_t mission = *static_cast<const uintptr_t *>(msg);
        ASSERTMSG(mission < MISSIONS, "m_mission < MISSIONS");
        r = new TagRecord{hdr->frameId, uint32_t(mission)};
        *hdr->param = reinterpret_cast<uintptr_t>(r);
        TagCreate(r);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (r) {
            *hdr->param = 0;
            delete r;
            r = nullptr;
        }
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // Only the icon's two click codes are forwarded, unchanged, so the parent hears them from
        // the tag and not from the inner frame.
        if (r && n->childCode == MAP_TAG_CHILD_ICON &&
            (n->notifyCode == MAP_TAG_NOTIFY_CLICK || n->notifyCode == MAP_TAG_NOTIFY_TRAVEL))
            FrameNotifyParent(hdr->frameId, n->notifyCode, 0, 0);
        break;
    }
    case FRAME_MSG_SIZE:
        if (r) {
            const auto *size = static_cast<const FrameMsgSize *>(msg);
            // A frame without area cannot be laid out, so the children keep their places.
            if (size->width <= 0 || size->height <= 0)
                break;
            const FrameId icon = FrameGetChild(hdr->frameId, MAP_TAG_CHILD_ICON);
            const FrameId name = FrameGetChild(hdr->frameId, MAP_TAG_CHILD_NAME);
            const FrameSize is = ChildSize(icon, size->width, size->height);
            const FrameSize ns = ChildSize(name, size->width, size->height);
            // The icon's centre is the tag's centre; the name sits below it.
            if (icon)
                FrameSetRect(icon, {(size->width - is.w) / 2, (size->height - is.h) / 2}, is);
            // With a tag 100 high, an icon 60 high and a name 20 high, the icon starts at (100 -
            // 60) / 2 = 20 and the name at 20 - 20 = 0, directly next to it.
            if (name)
                FrameSetRect(name, {(size->width - ns.w) / 2, (size->height - is.h) / 2 - ns.h}, ns);
        }
        break;
    case FRAME_MSG_MEASURE:
        if (r) {
            const auto *m = static_cast<const FrameMsgMeasure *>(msg);
            const FrameId icon = FrameGetChild(hdr->frameId, MAP_TAG_CHILD_ICON);
            const FrameId name = FrameGetChild(hdr->frameId, MAP_TAG_CHILD_NAME);
            // A name hidden in compact mode takes no room, so the tag shrinks to its icon.
            const FrameSize ns = name && FrameIsShown(name) ? ChildSize(name, m->maxWidth, m->maxHeight) : FrameSize{};
            if (!icon) {
                m->size[0] = ns.w;
                m->size[1] = ns.h;
            } else {
                const FrameSize is = ChildSize(icon, m->maxWidth, m->maxHeight);
                m->size[0] = std::max(is.w, ns.w);
                // The name's height is counted on both sides of the icon so that the icon's centre
                // stays the tag's centre: 20 + (20 + 60) = 100. A single name height would push it
                // off the location.
                m->size[1] = ns.h + (ns.h + is.h);
            }
            return 0;
        }
        break;
    case MAP_TAG_MSG_GET_MISSION:
        ASSERTMSG(out, "mission");
        if (r)
            *static_cast<uint32_t *>(out) = r->mission;
        return 0;
    case MAP_TAG_MSG_SET_MODE: {
        // Kept signed so that a negative value is logged as it was sent.
        const intptr_t mode = FrameMsgValue(msg);
        if (mode != 0 && mode != 1) {
            LogMsgA(2, "Map tag: mode %d is neither 0 nor 1; ignored.\n", int(mode));
            return 0;
        }
        if (r) {
            // Mode 1 hides the name and makes the icon compact; the tag's own size must then be
            // worked out again, as both children may have changed.
            if (const FrameId name = FrameGetChild(hdr->frameId, MAP_TAG_CHILD_NAME))
                FrameShow(name, mode == 0);
            if (const FrameId icon = FrameGetChild(hdr->frameId, MAP_TAG_CHILD_ICON))
                FrameSendMsg(icon, MAP_TAG_MSG_SET_MODE, FrameMsgFromValue(mode), nullptr);
            FrameInvalidateSize(hdr->frameId);
        }
        return 0;
    }
    // Progress can change the travel flags, so the icon's existence is checked again; an icon that
    // stays redraws itself on the same message.
    case UI_MSG_PROGRESS:
        if (r)
            TagUpdateIcon(*r);
        break;
    case UI_MSG_QUEST_CLEARED:
    case UI_MSG_QUEST_CHANGED:
        if (r)
            TagUpdateColour(*r);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
