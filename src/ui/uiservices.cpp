/*
 * Gives the shell's screens shared helpers that keep almost no state: each call looks up a table,
 * a preference or client data and returns an id, a handle or a broadcast. Web pages all end in one
 * UI_MSG_LAUNCH_URL broadcast carrying UTF-8 text. The art helpers turn an archive file id into a
 * short path and add content to a frame while it paints, and the frame procedures at the end build
 * on them. The one lasting state is the image list of the image buttons, counted by its users, so
 * each create must be paired with a destroy.
 */
#include "ui/uiservices.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "account/cli/acctclictx.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlstr.h"
#include "base/services/url.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "const/constskill.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/gr/grfvf.h"
#include "mission/cli/mscliapi.h"
#include "net/cli/gcapi.h"
#include "net/gamelib/gmrules.h"
#include "pref/prapi.h"
#include "pref/prmapping.h"

namespace {

constexpr uint32_t URL_CHARS = 256;
constexpr uint32_t TEXT_ID_NONE = 100298;
// Preferences hold unsigned words, so this value is stored as 0xFFFFFFFE and becomes -2 again
// through the int32_t cast in UiGetPreferredDistrict.
constexpr int32_t TERRITORY_INTERNATIONAL = -2;
// Inclusive, like LANGUAGE_LAST: 0 to 6 pass the range checks and 7 does not.
constexpr uint32_t TERRITORY_LAST = 6;
constexpr uint32_t LANGUAGE_LAST = 10;
constexpr uint32_t MISSION_TYPE_INTERNATIONAL = 19;

constexpr uint32_t PREF_VALUE_DISTRICT_LANGUAGE = 3;
constexpr uint32_t PREF_VALUE_DISTRICT_TERRITORY = 4;

constexpr uint32_t SOUND_FLAGS = 0x2042;
constexpr uint32_t SOUND_FLAG_EXTRA = 0x20;

constexpr uint32_t ART_HIGHLIGHT = 122679;
constexpr uint32_t ART_SELECTED = 122681;
constexpr uint32_t ART_HIGHLIGHT_SELECTED = 122683;
constexpr uint32_t ART_BOTTOM_BAR = 164426;
constexpr uint32_t ART_PANEL = 164437;
constexpr uint32_t ART_IMAGE_BUTTON = 151338;
constexpr uint32_t ART_MARKER = 192402;

// Features behind each unlock type; the second is 0 when there is one.
struct Unlock {
    uint32_t feature;
    uint32_t extraFeature;
    uint32_t textId;
};
// Indexed by unlock type, so the order of rows is part of the interface. A feature should stand in
// one row only, because the reverse lookup returns the first match.
constexpr Unlock s_unlocks[UI_UNLOCK_NONE] = {
    {5, 0, 2076}, {36, 0, 78987}, {4, 0, 2077}, {44, 2, 2074}, {45, 3, 2075},
};

// Shared by every image button: made with the first, closed with the last.
UiSharedImageList s_imageButtons;

}  // namespace

// ------------------------------------------------------------------ URLs

void UiLaunchUrlId(uint32_t urlId) {
    // Ids run from 1 to URL_NUM_IDS - 1; both ends are checked before the lookup.
    ASSERTMSG(urlId != URL_ID_NONE, "urlId != URL_ID_NONE");
    ASSERTMSG(urlId < URL_NUM_IDS, "urlId < URL_IDS");
    char url[URL_CHARS];
    UrlGet(urlId, URL_CHARS, url);
    ASSERTMSG(url[0], "url[0]");
    // The text lives on this function's stack, so a receiver that needs it after the broadcast has
    // to copy it.
    FrameBroadcastMsg(UI_MSG_LAUNCH_URL, url, nullptr);
}

void UiLaunchUrl(const char *url) {
    ASSERTMSG(url, "url");
    ASSERTMSG(url[0], "url[0]");
    FrameBroadcastMsg(UI_MSG_LAUNCH_URL, url, nullptr);
}

void UiLaunchUrlW(const char16_t *url) {
    ASSERTMSG(url, "url");
    ASSERTMSG(url[0], "url[0]");
    // The limit of 0xFFFFFFFF means the whole string is measured. The same byte count then sizes
    // the buffer and bounds the conversion, so the two cannot disagree.
    const uint32_t bytes = StrUtf8Size(url, 0xFFFFFFFFu);
    std::vector<char> narrow(bytes);
    StrUnicodeToUtf8(narrow.data(), url, bytes);
    FrameBroadcastMsg(UI_MSG_LAUNCH_URL, narrow.data(), nullptr);
}

// A plain, case-sensitive substring search over the entire URL: "wiki." must appear with its dot,
// so a path ending in "/wiki" does not count.
int32_t UiUrlIsWiki(const char *url) {
    ASSERTMSG(url, "url");
    return std::strstr(url, "wiki.") != nullptr;
}

// ----------------------------------------------------------------- sound

HSound UiPlaySound(const char16_t *file, int32_t flag) {
    // Any non-zero flag counts: the result is 0x2062 with it and 0x2042 without.
    return SndPlay(file, SOUND_FLAGS | (flag ? SOUND_FLAG_EXTRA : 0));
}

// ------------------------------------------------------------- game data

uint32_t UiSkillGetIconFile(uint32_t skill) {
    const ConstSkill &record = ConstSkillGet(skill);
    // Both conditions are needed: a skill without alternative art has 0 there and falls back to
    // its normal icon even in such a territory.
    if (MissionCliIsAltArtTerritory() && record.iconFileIdAlt)
        return record.iconFileIdAlt;
    return record.iconFileId;
}

// Territories 5 and 6 share one text. Values outside -2 and 0 to 6, such as -1 or 7, give
// TEXT_ID_NONE instead of failing, so unchecked values may be passed.
uint32_t UiTerritoryGetTextId(int32_t territory) {
    switch (territory) {
    case 0:
        return 2576;
    case 1:
        return 2580;
    case 2:
        return 2578;
    case 3:
        return 2581;
    case 4:
        return 2579;
    case 5:
    case 6:
        return 2577;
    case TERRITORY_INTERNATIONAL:
        return 2575;
    default:
        return TEXT_ID_NONE;
    }
}

// Settles the territory first, then the language, because which languages are valid depends on the
// territory. The outputs are written only at the end, from values that have passed through every
// fallback.
void UiGetPreferredDistrict(uint32_t mission, int32_t *territory, int32_t *language) {
    ASSERTMSG(mission != MISSIONS, "MISSIONS != mission");
    ASSERTMSG(territory, "preferredTerritory");
    ASSERTMSG(language, "preferredLanguage");
    int32_t t = int32_t(PrefGetValue(PREF_VALUE_DISTRICT_TERRITORY));
    uint32_t l = PrefGetValue(PREF_VALUE_DISTRICT_LANGUAGE);
    // A stored 7 or -1 is rejected, while -2 is accepted as the international territory. The
    // current territory is tried next under the same test, and the account's territory is taken
    // last without a test. The sign is checked before the unsigned comparison.
    if (t != TERRITORY_INTERNATIONAL && (t < 0 || uint32_t(t) > TERRITORY_LAST)) {
        t = int32_t(GcApiGetCurrentTerritory());
        if (t != TERRITORY_INTERNATIONAL && (t < 0 || uint32_t(t) > TERRITORY_LAST))
            t = int32_t(GcApiGetAccountTerritory());
    }
    // A language is kept only if GmRegionLanguage maps it to itself in this territory; otherwise
    // the language of the current district is mapped into the territory instead.
    if (l > LANGUAGE_LAST || GmRegionLanguage(t, l) != l)
        l = GmRegionLanguage(t, MissionCliGetDistrictLanguage());
    // An international mission overrides the preference, but only when the account's territory has
    // access to the international one. The language is then mapped once more, since it was chosen
    // for a different territory.
    if (ConstMissionGetClientData(mission).type == MISSION_TYPE_INTERNATIONAL &&
        GmRegionIsAvailable(GcApiGetAccountTerritory(), TERRITORY_INTERNATIONAL)) {
        t = TERRITORY_INTERNATIONAL;
        l = GmRegionLanguage(TERRITORY_INTERNATIONAL, l);
    }
    *territory = t;
    *language = int32_t(l);
}

uint32_t UiAccountUnlockGetTextId(uint32_t unlockType) {
    ASSERTMSG(unlockType < UI_UNLOCK_NONE, "unlockType < UI_UNLOCK_NONE");
    return s_unlocks[unlockType].textId;
}

// Adds up both features of a type where it has two: type 3 gives the available count of feature 44
// plus that of feature 2. An extra feature of 0 means there is none and is not queried.
uint32_t UiAccountUnlockGetAvailCount(uint32_t unlockType) {
    ASSERTMSG(unlockType < UI_UNLOCK_NONE, "unlockType < UI_UNLOCK_NONE");
    const Unlock &u = s_unlocks[unlockType];
    uint32_t count = AccountCliFeatureGetAvailable(u.feature);
    if (u.extraFeature)
        count += AccountCliFeatureGetAvailable(u.extraFeature);
    return count;
}

uint32_t UiAccountFeatureGetUnlockType(uint32_t feature) {
    for (uint32_t type = 0; type < UI_UNLOCK_NONE; ++type) {
        // The last test keeps feature 0 from matching the empty second column. Without it, 0 would
        // be reported as type 0 instead of UI_UNLOCK_NONE.
        if (s_unlocks[type].feature == feature || (s_unlocks[type].extraFeature == feature && feature))
            return type;
    }
    return UI_UNLOCK_NONE;
}

void UiPrefGetSkillListValues(uint32_t pref, uint32_t *a, uint32_t *b) {
    // The pairs themselves are the preference tables' (PrefGetUiMapping): a
    // pointer does not fit the first word, which stays 0; the second is the
    // number of pairs.
    *a = 0;
    const PrefMappingPair *table = nullptr;
    PrefGetUiMapping(pref, &table, b);
}

// -------------------------------------------------------------- placement

uint32_t UiPlacementGetAnchors(FramePoint position, FrameSize size, FrameSize parentSize, int32_t noCentre) {
    uint32_t anchors = 0;
    const float dLeft = std::fabs(position.x);
    const float dRight = std::fabs(position.x + size.w - parentSize.w);
    uint32_t h = dLeft > dRight ? UI_ANCHOR_RIGHT : UI_ANCHOR_LEFT;
    // The axis counts as centred when the two centres are closer than either pair of edges. For a
    // window 100 wide at x 440 in a parent 1000 wide, the centres are 10 apart and the edges 440
    // and 460, so no horizontal bit is set.
    if (!noCentre && std::fabs(position.x + size.w / 2 - parentSize.w / 2) < std::fmin(dLeft, dRight))
        h = 0;
    // The y axis points up, so position.y is the gap to the bottom edge.
    const float dBottom = std::fabs(position.y);
    const float dTop = std::fabs(position.y + size.h - parentSize.h);
    uint32_t v = dBottom > dTop ? UI_ANCHOR_TOP : UI_ANCHOR_BOTTOM;
    if (!noCentre && std::fabs(position.y + size.h / 2 - parentSize.h / 2) < std::fmin(dBottom, dTop))
        v = 0;
    anchors = h | v;
    return anchors;
}

// -------------------------------------------------------------------- art

int32_t UiArtSetHighlight(FrameId frameId, const FrameRect *rect, uint32_t layer, int32_t selected,
                          int32_t highlighted, HGrModel *outModel) {
    uint32_t art;
    if (selected && highlighted)
        art = ART_HIGHLIGHT_SELECTED;
    else if (selected)
        art = ART_SELECTED;
    else if (highlighted)
        art = ART_HIGHLIGHT;
    else
        return 0;
    // The frame art surrounds the item: a rectangle from (0, 0) to (10, 10) is drawn from (-2, -2)
    // to (12, 12).
    const FrameRect grown{rect->x0 - 2, rect->y0 - 2, rect->x1 + 2, rect->y1 + 2};
    char16_t path[3];
    FrameContentAddNineGridThirds(frameId, &grown, UiArtPath(art, path), {16, 16}, 0, 0, layer, outModel);
    return 1;
}

void UiArtAddBottomBar(FrameId frameId, float width, uint32_t layer) {
    const FrameRect rect{0, 0, width, 64};
    char16_t path[3];
    FrameContentAddArt(frameId, &rect, UiArtPath(ART_BOTTOM_BAR, path), {256, 64}, {0, 0}, {256, 64}, 0, 0, layer,
                       nullptr);
}

// Builds interleaved vertices, each with 3 position floats followed by one (u, v) pair per texture
// set. With two sets a vertex has 7 floats, or 28 bytes. The new geoset belongs to the caller, who
// closes it.
HGrGeoset UiArtBuildQuad(FrameSize size, uint32_t setCount, const FramePoint *extents, const FramePoint *origins) {
    ASSERTMSG(setCount && setCount <= 8, "setCount");
    // The first corner is at the top left, as y points up, and gets the texture origin. So v grows
    // while y falls. This order must stay in step with cu and cv below.
    const FramePoint corners[4] = {{0, size.h}, {size.w, size.h}, {0, 0}, {size.w, 0}};
    // Texture corners in the same order: origin, +u, +v, +u+v.
    const float cu[4] = {0, 1, 0, 1}, cv[4] = {0, 0, 1, 1};
    std::vector<float> vertices;
    for (uint32_t i = 0; i < 4; ++i) {
        vertices.insert(vertices.end(), {corners[i].x, corners[i].y, 0});
        for (uint32_t s = 0; s < setCount; ++s) {
            vertices.push_back(origins[s].x + cu[i] * extents[s].x);
            vertices.push_back(origins[s].y + cv[i] * extents[s].y);
        }
    }
    // Two triangles sharing the edge between corners 1 and 2, both with the same winding.
    static const uint16_t s_indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(setCount), vertices.data(), 6, s_indices, 0);
}

int32_t UiPanelProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {8, 14, 16, 10};
        return 0;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & (1u << UI_ART_LAYER)) {
            char16_t path[3];
            FrameContentAddNineGridThirds(hdr->frameId, &paint->frame, UiArtPath(ART_PANEL, path), {128, 128}, 0, 0,
                                          UI_ART_LAYER, nullptr);
        }
        break;
    }
    // Answered here, so the default procedure does not get to handle hit tests for a panel.
    case FRAME_MSG_HIT_TEST:
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Draws a button from a three-image strip on top of the standard button behaviour. Creation,
// destruction and painting also continue to FrameDefProc after the work here; only the base class
// and size queries are answered completely.
int32_t UiImageButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlBtnProc;
        return 0;
    case FRAME_MSG_CREATE:
        // The 64 by 32 art has room for four images of 32 by 16, of which three are used: 0
        // normal, 1 active, 2 disabled.
        UiSharedImageListTake(&s_imageButtons, {32, 16}, {64, 32}, ART_IMAGE_BUTTON, 3);
        break;
    case FRAME_MSG_DESTROY:
        UiSharedImageListGive(&s_imageButtons);
        break;
    case FRAME_MSG_MEASURE: {
        float *size = static_cast<const FrameMsgMeasure *>(msg)->size;
        size[0] = 32;
        size[1] = 16;
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & (1u << UI_ART_LAYER)) {
            const FrameId id = hdr->frameId;
            uint32_t index = 0;
            // Disabled is tested first, so a disabled button under the mouse or in the checked
            // state still shows image 2.
            if (!FrameIsEnabled(id))
                index = 2;
            else if (FrameIsMouseOver(id) || FrameSendMsg(id, CTLBTN_MSG_IS_CHECKED, nullptr, nullptr) ||
                     FrameSendMsg(id, CTLBTN_MSG_IS_PUSHED, nullptr, nullptr))
                index = 1;
            FrameContentAddImage(id, &paint->client, s_imageButtons.list, index, UI_ART_LAYER, nullptr);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiMarkerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & (1u << UI_ART_LAYER)) {
            const FrameRect &c = paint->client;
            // A 16 by 16 square just left of the client area, near its top and reaching 4 above
            // it. A client area from (0, 0) to (100, 20) puts it from (-16, 8) to (0, 24).
            const FrameRect rect{c.x0 - 16, c.y1 - 12, c.x0, c.y1 + 4};
            char16_t path[3];
            FrameContentAddArt(hdr->frameId, &rect, UiArtPath(ART_MARKER, path), {16, 16}, {0, 0}, {16, 16}, 0, 0,
                               UI_ART_LAYER, nullptr);
        }
    }
    return FrameDefProc(hdr, msg, out);
}

// Returns the caller's own buffer so that the call can stand directly in an argument list; the
// result lives only as long as that buffer.
const char16_t *UiArtPath(uint32_t fileId, char16_t path[3]) {
    BuildArchiveFilePath(fileId, path);
    return path;
}

void UiSharedImageListTake(UiSharedImageList *shared, Coord2u imageDims, Coord2u artDims, uint32_t artFile,
                           uint32_t imageCount) {
    // Only the taker that finds the count at 0 creates the list. Later takers share it and their
    // size and file arguments are ignored, so all users of one shared list must pass the same
    // ones.
    if (shared->users++)
        return;
    shared->list = UiArtImageList(GR_FORMAT_ARGB8888, 0, 0, imageDims, artDims, artFile, imageCount);
}

HFrameImageList UiArtImageList(GrFormat format, uint32_t op, uint32_t flags, Coord2u imageDims, Coord2u artDims,
                               uint32_t art, uint32_t count) {
    char16_t path[3];
    return FrameImageListCreate(format, op, flags, imageDims, artDims, UiArtPath(art, path), count);
}

// Clearing the handle makes a second call harmless and lets a null handle mean that there is no
// list.
void UiImageListClose(HFrameImageList *list) {
    if (*list)
        FrameImageListClose(*list);
    *list = nullptr;
}

void UiSharedImageListGive(UiSharedImageList *shared) {
    ASSERTMSG(shared->users, "shared->users");
    // The last user closes the list and leaves it null with a count of 0, the state from which the
    // next take builds it again.
    if (--shared->users)
        return;
    UiImageListClose(&shared->list);
}
