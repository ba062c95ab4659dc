// Blits of part textures into a composite model's blit textures, the blit
// textures themselves, the player model on its skeleton, and guild capes.
//
// A part texture is a packed picture of the bounding box of its component's
// regions: each region is cut from it at its place relative to the box and
// put at its own place in the blit texture. The blit modes are the graphics
// core's blit flags: 0 copy, 1 blend, 3 blend keeping the destination's
// alpha, 4 the source's alpha only (a mask), 5 blend of the alpha only.
#include "composite/cpsint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "const/constids.h"
#include "const/programmer/constaccount.h"
#include "const/programmer/constcolor.h"
#include "const/tool/constcomposite.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexcube.h"
#include "engine/map/mapapi.h"

#include <algorithm>

namespace {

// Composes character textures by cutting regions out of packed part pictures and blitting them
// into the model's blit textures, optionally recoloured through a mask. Layout tables are in
// full-size pixels, and the resolution index picks the divisor here: 0 is full size, 1 is half.
// The same file creates the blit textures, hands them to a new player model, and paints capes in
// layers from a shape, trim, pattern and emblem. Textures fetched or created along the way are
// closed by the function that got them, unless they are its result.
constexpr uint32_t s_scaleR[] = {1, 2};
constexpr uint32_t BLIT_COPY = 0;
constexpr uint32_t BLIT_BLEND_KEEP_ALPHA = 3;
constexpr uint32_t BLIT_MASK = 4;
constexpr uint32_t BLIT_BLEND_ALPHA = 5;
constexpr uint32_t UNPACK_LOW_ALPHA = 1;
constexpr uint32_t TABARD_PATTERNS = 13;
constexpr float TRIM_TEAM_DARKEN = 0.25f;

// Brightness, contrast, hue angle, saturation, intensity of patterns 1-13.
constexpr float s_patternAdjust[TABARD_PATTERNS][5] = {
    {0.15f, 0.6f, 0.0f, 0.0f, 1.0f},  {0.15f, 1.0f, 0.8f, 0.65f, 1.0f}, {0.15f, 1.0f, 0.6f, 0.9f, 0.4f},
    {0.15f, 0.9f, 0.0f, 0.9f, 0.35f}, {0.15f, 1.0f, 3.8f, 0.8f, 0.5f},  {0.15f, 0.8f, 2.2f, 0.6f, 0.7f},
    {0.15f, 0.5f, 5.0f, 1.0f, 0.2f},  {0.15f, 1.0f, 0.5f, 0.8f, 0.7f},  {0.15f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.3f, 0.8f, 0.0f, 0.0f, 1.0f},   {0.15f, 1.0f, 5.8f, 0.7f, 0.6f},  {0.3f, 1.0f, 0.0f, 0.0f, 1.0f},
    {0.9f, 1.0f, 2.8f, 0.9f, 1.0f},
};

// x1 and y1 lie just past the last pixel, so a box with equal edges is empty and not valid.
struct Bounds {
    uint32_t x0, y0, x1, y1;
    bool Valid() const { return x0 < x1 && y0 < y1; }
};

// Returns the region table and its bounding box in full-size pixels. The box starts inside out, at
// the full size and 0, so the first region sets all edges; with no regions it stays that way and
// is not valid. Regions 64x32 at (0, 0) and 32x48 at (64, 16) give the box 0, 0, 96, 64.
const ConstCompositeEntry *Regions(uint32_t profession, uint32_t sex, uint32_t blitId, uint32_t component,
                                   uint32_t *count, Bounds *bounds) {
    const ConstCompositeEntry *regions = ConstCompositeGetEntries(profession, sex, blitId, component, count);
    const ConstCompositeSize full = ConstCompositeGetBlitSize(blitId);
    *bounds = {full.width, full.height, 0, 0};
    for (uint32_t i = 0; i < *count; ++i) {
        const ConstCompositeEntry &r = regions[i];
        bounds->x0 = std::min<uint32_t>(bounds->x0, r.x);
        bounds->y0 = std::min<uint32_t>(bounds->y0, r.y);
        bounds->x1 = std::max<uint32_t>(bounds->x1, uint32_t(r.x) + r.width);
        bounds->y1 = std::max<uint32_t>(bounds->y1, uint32_t(r.y) + r.height);
    }
    return regions;
}

// The source rectangle of a region in the packed picture, and its place.
void RegionPlace(const ConstCompositeEntry &r, uint32_t s, const Bounds &origin, Coord2u *dest, Rect2u *source) {
    // Edges are scaled rather than widths, so neighbours still meet after rounding. At half size,
    // x 5 with width 3 becomes 2 to 4, and a region starting at 8 begins at 4. The origin must
    // already be scaled by the same divisor.
    const uint32_t x0 = r.x / s, y0 = r.y / s, x1 = (uint32_t(r.x) + r.width) / s, y1 = (uint32_t(r.y) + r.height) / s;
    *dest = {x0, y0};
    *source = {x0 - origin.x0, y0 - origin.y0, x1 - origin.x0, y1 - origin.y0};
}

// Gives 64 for 64, 128 for 65, and 1 for 0.
uint32_t RoundUpPow2(uint32_t v) {
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

void CheckBlitArgs(uint32_t blitId, uint32_t component, uint32_t profession, uint32_t resolution) {
    ASSERTMSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitId < MODEL_NUM_TEX_BLITIDS");
    ASSERTMSG(component < COMPOSITE_COMPONENTS, "component < COMPOSITE_COMPONENTS");
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERTMSG(resolution < std::size(s_scaleR), "resolution < arrsize(s_scaleR)");
}

HGrTexture CacheTexture(uint32_t fileId, uint32_t requestFlags) {
    return CompositeTextureCacheGet(fileId, requestFlags, nullptr);
}

// The five values are in the order of the pattern table: brightness, contrast, hue, saturation,
// intensity.
void Adjust(HGrTexture texture, const float v[5]) {
    GrTextureAdjust(texture, v[0], v[1], v[2], v[3], v[4]);
}

// Guild colours are packed colour indices below 256; they come with the
// guild's data from the server, so one out of range is logged and leaves the
// picture as it is.
void GuildColor(uint32_t packed, const char *what, float out[5]) {
    // These values change nothing when passed to Adjust, so the caller needs no separate path for
    // a bad colour.
    static constexpr float IDENTITY[5] = {0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
    if (packed >= COLOR_COUNT_GUILD * COLOR_COUNT_GUILD_BRIGHTNESS) {
        LogMsgA(2, "Composite: tabard %s colour %u out of range", what, packed);
        std::copy(IDENTITY, IDENTITY + 5, out);
        return;
    }
    ConstColorShift shift;
    ConstColorGuildGetShiftPacked(packed, &shift);
    std::copy(shift.s, shift.s + 5, out);
}

// A copy of the texture blitted into dest with mode 5, adjusted, its low
// alpha half unpacked and blitted again over it.
void PaintLayer(HGrTexture dest, Coord2u at, HGrTexture texture, const float adjust[5]) {
    HGrTexture work = GrTextureDuplicate(texture);
    const Rect2u all{0, 0, 0xFFFFFFFF, 0xFFFFFFFF};
    // This blit has to come first, because it needs the alpha as it was before the adjusting and
    // unpacking below alter the work texture.
    GrTextureBlt(dest, at, work, all, 0, BLIT_BLEND_ALPHA);
    Adjust(work, adjust);
    GrTextureUnpack(work, UNPACK_LOW_ALPHA);
    GrTextureBlt(dest, at, work, all, 0, BLIT_BLEND_KEEP_ALPHA);
    GrTextureClose(work);
}

}  // namespace

// Blits the source's regions unchanged, with the caller's mode. A model without this blit texture
// is skipped silently, while ITextureBlit logs it.
void CompositeBlitRegions(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                          uint32_t component, uint32_t resolution, uint32_t blitMode) {
    CheckBlitArgs(blitId, component, profession, resolution);
    HGrTexture blit = nullptr;
    ModelGetBlitTexture(model, int32_t(blitId), &blit, nullptr);
    if (!blit)
        return;
    const uint32_t s = s_scaleR[resolution];
    uint32_t count = 0;
    Bounds bounds;
    const ConstCompositeEntry *regions = Regions(profession, sex, blitId, component, &count, &bounds);
    // RegionPlace reads only the top left corner of the origin, so the other two edges can stay 0.
    const Bounds origin{bounds.x0 / s, bounds.y0 / s, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        Coord2u dest;
        Rect2u rect;
        RegionPlace(regions[i], s, origin, &dest, &rect);
        GrTextureBlt(blit, dest, source, rect, 0, blitMode);
    }
    GrTextureClose(blit);
}

namespace Composite {
// Without a mask, the recoloured work texture is blitted with the caller's mode. With one, the
// plain source goes in first and the recoloured copy is blended over it by the mask's alpha, so
// the colour shows only where the mask lets it.
void ITextureBlit(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                  uint32_t component, uint32_t resolution, uint32_t blitMode, const CCompositeColor *color,
                  HGrTexture mask) {
    CheckBlitArgs(blitId, component, profession, resolution);
    HGrTexture blit = nullptr;
    ModelGetBlitTexture(model, int32_t(blitId), &blit, nullptr);
    if (!blit) {
        LogMsgA(2, "Composite::ITextureBlit(): ModelGetTexture() with blit id %u failed", blitId);
        return;
    }
    const uint32_t s = s_scaleR[resolution];
    uint32_t count = 0;
    Bounds bounds;
    const ConstCompositeEntry *regions = Regions(profession, sex, blitId, component, &count, &bounds);
    const Bounds rect{bounds.x0 / s, bounds.y0 / s, bounds.x1 / s, bounds.y1 / s};
    // Must come before the assertion, since a component with no regions leaves the box inside out
    // and would fail it.
    if (!count) {
        GrTextureClose(blit);
        return;
    }
    ASSERTMSG(rect.Valid(), "MathRectIsValid(rect)");
    HGrTexture work;
    if (mask) {
        // Sides are rounded up to powers of two, and the width is never less than the height: a
        // 96x160 box gives 128 and 256, so the texture is 256x256, while 300x100 gives 512x128.
        const uint32_t w = RoundUpPow2(rect.x1 - rect.x0), h = RoundUpPow2(rect.y1 - rect.y0);
        work = GrTextureCreateEmpty(GR_FORMAT_DXT5, Coord2u{std::max(w, h), h}, 0, GR_TEXTURE_ENABLE_MODIFICATION);
        const Rect2u all{0, 0, 0xFFFFFFFF, 0xFFFFFFFF};
        // The source is copied to the corner, so rectangles relative to the box fit both textures.
        // The mask follows because it replaces only the alpha, which the copy would otherwise
        // overwrite.
        GrTextureBlt(work, Coord2u{0, 0}, source, all, 0, BLIT_COPY);
        GrTextureBlt(work, Coord2u{0, 0}, mask, all, 0, BLIT_MASK);
    } else {
        work = GrTextureDuplicate(source);
    }
    if (color)
        color->Apply(work);
    for (uint32_t i = 0; i < count; ++i) {
        Coord2u dest;
        Rect2u r;
        RegionPlace(regions[i], s, rect, &dest, &r);
        if (mask) {
            // The plain picture goes first; in the other order it could cover the coloured one.
            GrTextureBlt(blit, dest, source, r, 0, blitMode);
            GrTextureBlt(blit, dest, work, r, 0, BLIT_BLEND_KEEP_ALPHA);
        } else {
            GrTextureBlt(blit, dest, work, r, 0, blitMode);
        }
    }
    GrTextureClose(work);
    GrTextureClose(blit);
}
}  // namespace Composite

// The full size is divided by the resolution's divisor, so 1024x512 becomes 512x256 at resolution
// 1, which also adds the detail bias flag.
HGrTexture CompositeCreateBlitTexture(uint32_t blitId, uint32_t resolution, uint32_t textureFlags) {
    ASSERTMSG(resolution < std::size(s_scaleR), "resolution < arrsize(s_scaleR)");
    const ConstCompositeSize full = ConstCompositeGetBlitSize(blitId);
    const uint32_t s = s_scaleR[resolution];
    if (resolution == 1)
        textureFlags |= GR_TEXTURE_DETAIL_BIAS;
    return GrTextureCreateEmpty(GrFormat(ConstCompositeGetBlitFormat(blitId)),
                                Coord2u{full.width / s, full.height / s}, 0, textureFlags);
}

// Builds the blit textures, creates the model with them and then closes the local handles. The
// armour texture is always made; MODEL_CREATE_NO_BLIT_SOURCES leaves the cape and skin slots null.
HModel CompositeCreatePlayerModel(uint32_t skeletonFileId, uint32_t resolution, const float position[3],
                                  uint32_t modelFlags) {
    HGrTexture blit[MODEL_NUM_TEX_BLITIDS] = {};
    blit[COMPOSITE_BLIT_ARMOR] = CompositeCreateBlitTexture(COMPOSITE_BLIT_ARMOR, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
    if (!(modelFlags & MODEL_CREATE_NO_BLIT_SOURCES)) {
        blit[COMPOSITE_BLIT_CAPE] = CompositeCreateBlitTexture(COMPOSITE_BLIT_CAPE, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
        blit[COMPOSITE_BLIT_SKIN] = CompositeCreateBlitTexture(COMPOSITE_BLIT_SKIN, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
    }
    // The map's own character cube map is preferred; the fixed environment file is loaded only
    // when the map has none.
    HGrTextureCube cube = MapGetCubeMapTexture(MAP_CUBE_MAP_CHARACTER);
    if (!cube) {
        char16_t path[4];
        BuildArchiveFilePath(COMPOSITE_ENVIRONMENT_FILE_ID, path);
        cube = GrTextureCubeCreateFromFile(path, 0);
    }
    // The model keeps cube textures in its blit slots as texture handles.
    blit[COMPOSITE_BLIT_ENVIRONMENT] = reinterpret_cast<HGrTexture>(cube);
    char16_t path[4];
    BuildArchiveFilePath(skeletonFileId, path);
    HModel model = ModelCreateFromSkeleton(path, position, modelFlags, blit);
    ASSERTMSG(model, "model");
    // The environment slot is left out because it holds a cube handle under a cast, which has to
    // be closed by the cube function below.
    for (uint32_t id : {COMPOSITE_BLIT_SKIN, COMPOSITE_BLIT_ARMOR, COMPOSITE_BLIT_CAPE})
        if (blit[id])
            GrTextureClose(blit[id]);
    if (cube)
        GrTextureCubeClose(cube);
    return model;
}

// Uses the cape's blit size, so CompositeBuildTabardTexture must be given the same resolution for
// its offsets to fit.
HGrTexture CompositeCreateTabardTexture(uint32_t resolution) {
    return CompositeCreateBlitTexture(COMPOSITE_BLIT_CAPE, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
}

// Paints from the bottom up: cape shape, background or team colour, trim, pattern, emblem. A team
// colour replaces the background and trim colours but not the emblem's. Without a tabard, shape 0
// is used and only the team colour is applied.
void CompositeBuildTabardTexture(HGrTexture texture, uint32_t resolution, const CompositeTabard *tabard,
                                 uint32_t teamColorId) {
    ASSERTMSG(teamColorId || tabard, "teamColorId || tabard");
    ASSERTMSG(texture, "texture");
    ASSERTMSG(resolution < std::size(s_scaleR), "resolution < arrsize(s_scaleR)");
    const uint32_t request = resolution == 1 ? COMPOSITE_REQUEST_HALF | COMPOSITE_REQUEST_SUBSTITUTE : 0;
    // The cape shape's texture is both its base and the picture its pattern is painted from.
    const uint32_t capeFile = ConstGuildGetTabardShape(tabard ? tabard->shape : 0);
    HGrTexture cape = CacheTexture(capeFile, request);
    // The base is copied and then coloured in the target, because the trim and pattern below still
    // need the cape's uncoloured picture.
    GrTextureCopy(texture, Coord2u{0, 0}, cape, BLIT_COPY);

    float team[5] = {};
    if (teamColorId) {
        const ConstTeamColorInfo &info = ConstColorGetTeamColorInfo(teamColorId);
        std::copy(info.shift, info.shift + 5, team);
        Adjust(texture, team);
    } else {
        float background[5];
        // The tabard cannot be null here, as the assertion above demands one when there is no team
        // colour.
        GuildColor(tabard->backgroundColor, "background", background);
        Adjust(texture, background);
    }

    if (tabard) {
        if (const uint32_t trimFile = ConstGuildGetTabardPattern(tabard->trim)) {
            float color[5];
            if (teamColorId) {
                std::copy(team, team + 5, color);
                // Darkens the trim against the cape by lowering brightness, so 0.10 becomes -0.15.
                // Only the local copy changes.
                color[0] -= TRIM_TEAM_DARKEN;
            } else {
                GuildColor(tabard->trimColor, "trim", color);
            }
            HGrTexture trim = CacheTexture(trimFile, request);
            HGrTexture work = GrTextureDuplicate(cape);
            // The work texture keeps the cape's colours and takes the trim's alpha, so the blend
            // below touches only the trim's shape.
            GrTextureCopy(work, Coord2u{0, 0}, trim, BLIT_MASK);
            Adjust(work, color);
            GrTextureCopy(texture, Coord2u{0, 0}, work, BLIT_BLEND_KEEP_ALPHA);
            GrTextureClose(work);
            GrTextureClose(trim);
        }
        // Patterns count from 1 and the table from 0, so pattern 13 reads row 12. Pattern 0 means
        // none and is not logged.
        if (tabard->pattern >= 1 && tabard->pattern <= TABARD_PATTERNS) {
            PaintLayer(texture, Coord2u{0, 0}, cape, s_patternAdjust[tabard->pattern - 1]);
        } else if (tabard->pattern) {
            // Guild data from the server: a pattern we do not know is left off.
            LogMsgA(2, "Composite: tabard pattern %u out of range", tabard->pattern);
        }
        if (const uint32_t emblemFile = ConstGuildGetEmblem(tabard->emblem).fileId) {
            float color[5];
            GuildColor(tabard->emblemColor, "emblem", color);
            const uint32_t w = ConstCompositeGetBlitSize(COMPOSITE_BLIT_CAPE).width;
            // The division by 6 drops its remainder before the multiplication: a width of 512
            // gives 4 * 85 - 64 = 276, or 138 at half size. The width must be at least 96, or the
            // unsigned subtraction wraps.
            const Coord2u at{(4 * (w / 6) - 64) / s_scaleR[resolution], 0};
            HGrTexture emblem = CacheTexture(emblemFile, request);
            PaintLayer(texture, at, emblem, color);
            GrTextureClose(emblem);
        }
    }
    GrTextureClose(cape);
}

// Refuses a call with neither team colour nor cape, which would otherwise hit the assertion in
// CompositeBuildTabardTexture. The value is the team colour id, with 0 for none.
bool CompositeDrawTabard(HGrTexture texture, uint32_t resolution, uint32_t value, const uint32_t *cape) {
    if (!value && !cape) {
        LogMsgA(2, "Composite: tabard without team colour or cape");
        return false;
    }
    if (!cape) {
        CompositeBuildTabardTexture(texture, resolution, nullptr, value);
        return true;
    }
    // The cape must point to seven values in the order of CompositeTabard's fields, since they are
    // assigned by position.
    const CompositeTabard tabard{cape[0], cape[1], cape[2], cape[3], cape[4], cape[5], cape[6]};
    CompositeBuildTabardTexture(texture, resolution, &tabard, value);
    return true;
}
