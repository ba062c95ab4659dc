// The material phase of the texture task: the chunk's light-map and colour
// textures and its material by display mode, and the per-frame light
// constants. The plain and shiny looks come from the terrain's embedded
// material blocks; a device that reports capability bit 0x200 gets the same
// looks built by hand from the terrain's own programs.
#include "engine/map/terrain/trnint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgmem.h"
#include "engine/map/mapapi.h"
#include "engine/map/terrain/trnmatdata.h"
#include "engine/map/terrain/trntexlight.h"

#include <algorithm>

namespace {

constexpr int32_t FULL_MATERIAL_COST = 500;
// Indexed by the chunk's texture level; the whole cost is charged even where the cap below lets a
// smaller budget start the step.
constexpr int32_t LOW_MATERIAL_COST[TRN_LIGHT_LEVELS] = {1300, 900, 90, 50};
// Level 0 costs 1300 but may start with 1000 left, which takes the budget to -300. The other
// levels cost less than the cap and need their full price.
constexpr int32_t LOW_MATERIAL_NEED_CAP = 1000;
constexpr uint32_t LIGHT_MAP_FLAGS = GR_TEXTURE_TRANSFER_OWNERSHIP;
constexpr uint32_t COLOR_MAP_FLAGS = GR_TEXTURE_TRANSFER_OWNERSHIP | 0x10;

// Capability word bits (device metric 19).
constexpr uint32_t CAP_HAND_BUILT = 0x200;
constexpr uint32_t CAP_PIXEL_PROGRAMS = 0x8000;
constexpr uint32_t CAP_VERTEX_BOTH = 0x400000;
constexpr uint32_t CAP_VERTEX_PROGRAMS = 0x800000;

// A program state starts at 1, not tried yet.
constexpr uint32_t STATE_ACCEPTED = 2, STATE_REJECTED = 0;
// Indices into the terrain's programState. A is the full-detail pixel program, B the full-detail
// build from stage operations, C the low-detail pixel program. The verdicts are shared by all
// chunks of the terrain.
enum { PROGRAM_STATE_A, PROGRAM_STATE_B, PROGRAM_STATE_C };

constexpr uint32_t LIGHT_ARG = 0x180;
constexpr uint32_t OVERLAY_ARG = 0x980;
constexpr uint32_t HIGHLIGHT_ARG = 0x400180;
constexpr uint32_t FIXED_ARG = 0x62;
constexpr uint32_t SHINY_FULL_ARGB = 0xFF0000FF;
constexpr uint32_t SHINY_LOW_ARGB = 0xFF8080FF;
constexpr uint32_t SHINY_FLAGS = 0x1000000;
constexpr uint32_t PROGRAM_FLAGS = 0x1000400;
constexpr uint32_t FRAME_ADD = 3;
// Stand-ins for images or textures that are missing: white tiles, and a
// light map whose alpha 0 leaves everything lit.
constexpr uint32_t WHITE_ARGB = 0xFFFFFFFF;
// The light map stores darkness in its alpha, so alpha 0 means full light.
constexpr uint32_t FULL_LIGHT_ARGB = 0x00000000;
constexpr uint32_t GREY_CUBE_ARGB = 0xFF808080;

// Without a device no bit is set: the plain looks then come from the embedded blocks and the shiny
// ones fall back to plain.
uint32_t Caps() {
    return GrDeviceExists() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
}

// Textures a material names: borrowed ones, and stand-ins made here that
// are closed once the material holds them.
struct Textures {
    HGrTexture made[6] = {};
    uint32_t count = 0;
    HGrTexture Solid(uint32_t argb) {
        ASSERT(count < 6);
        // The slot counts even when creation gives null, which is why the destructor tests each
        // handle.
        return made[count++] = GrTextureCreateSolid(&argb);
    }
    HGrTexture Or(HGrTexture texture, uint32_t argb) { return texture ? texture : Solid(argb); }
    ~Textures() {
        for (uint32_t i = 0; i < count; ++i)
            if (made[i])
                GrTextureClose(made[i]);
    }
};

// What the material builders of one chunk share. The full path fills atlas and leaves colour null,
// the low path the reverse; light is set in both. Nothing here is owned, so the Textures behind
// own must outlive it.
struct Chunk {
    TrnTex *tex;
    const TrnChunk *chunk;
    uint32_t caps;
    uint32_t word;  // the layer argument word
    HGrTexture atlas, light, colour;
    Textures *own;
};

HGrMaterial FromBlock(uint32_t block, uint32_t variant, uint32_t count, const HGrTexture *textures, uint32_t flags) {
    // The order of the textures is part of the block's layout, so count and order have to change
    // together with the block.
    const TrnMatBytes b = TrnMatGetBlock(block, variant);
    return GrMaterialCreateFromData(b.bytes, b.data, count, textures, 0, nullptr, flags);
}

// Once per state: a material the device turns down is closed and its step
// never tried again.
HGrMaterial Validated(uint32_t *state, HGrMaterial material) {
    // Takes over the material: the caller gets it back or it is closed here. A failed creation
    // counts as a rejection too, even after an earlier acceptance.
    if (!material) {
        *state = STATE_REJECTED;
        return nullptr;
    }
    // Once accepted, later materials of the same kind skip the device check.
    if (*state == STATE_ACCEPTED)
        return material;
    // With no device the material is rejected as well, and the state keeps that verdict for later
    // chunks.
    if (GrDeviceExists() && GrDeviceValidateMaterial(nullptr, material)) {
        *state = STATE_ACCEPTED;
        return material;
    }
    GrMaterialClose(material);
    *state = STATE_REJECTED;
    return nullptr;
}

// The programs live as long as the materials made from them.
struct Programs {
    HGrMaterialProgram handles[2] = {};
    // TRN_PROGRAMS, one past the last program number, stands for no second program.
    Programs(uint32_t first, uint32_t second = TRN_PROGRAMS) {
        handles[0] = Make(first);
        if (second < TRN_PROGRAMS)
            handles[1] = Make(second);
    }
    // Runs when OnePass or TwoPasses returns, after the create call has taken the handles; the
    // early returns on a missing program are cleaned up here too.
    ~Programs() {
        for (HGrMaterialProgram p : handles)
            if (p)
                GrMaterialProgramClose(p);
    }
    static HGrMaterialProgram Make(uint32_t program) {
        const TrnMatBytes b = TrnMatGetProgram(program);
        return GrMaterialProgramCreate(TrnMatGetProgramKind(program), b.bytes, b.data, TRN_PROGRAM_CONSTANT_COUNT,
                                       TrnMatGetProgramConstants());
    }
};

// One pass of a pixel program over the first pass's textures.
HGrMaterial OnePass(uint32_t program, uint32_t count, const HGrTexture *textures, const uint32_t *args,
                    const int32_t *sets) {
    Programs p(program);
    // Null travels on to Validated, which marks the step as rejected, so the caller moves to its
    // next fallback.
    if (!p.handles[0])
        return nullptr;
    const uint32_t frameBlend = 0;
    return GrMaterialCreateFromPrograms(1, p.handles, nullptr, &count, textures, args, sets, nullptr, &frameBlend,
                                        PROGRAM_FLAGS, 1);
}

// The first pass's program, then the shine's pixel program with its vertex
// program, added to the frame.
HGrMaterial TwoPasses(uint32_t first, uint32_t second, uint32_t vertex, const uint32_t counts[2],
                      const HGrTexture *textures, const uint32_t *args, const int32_t *sets) {
    Programs pixel(first, second);
    Programs vertices(vertex);
    // All three programs are needed. A null result sends the shiny builders on to a simpler look.
    if (!pixel.handles[0] || !pixel.handles[1] || !vertices.handles[0])
        return nullptr;
    // The arrays are indexed by pass: the first pass has no vertex program. Textures, args and
    // sets are one run split by counts, so {4, 1} means entries 0 to 3 for the first pass and
    // entry 4 for the second.
    const HGrMaterialProgram secondPrograms[2] = {nullptr, vertices.handles[0]};
    const uint32_t frameBlend[2] = {0, FRAME_ADD};
    return GrMaterialCreateFromPrograms(2, pixel.handles, secondPrograms, counts, textures, args, sets, nullptr,
                                        frameBlend, PROGRAM_FLAGS, 1);
}

bool ShininessApplies(const TrnTex *tex, const TrnChunk *chunk) {
    // zRange[0] is compared with its sign turned: at -500 a shinyHeight of 500 or more qualifies
    // and 499 does not. A strength of 0 switches the shine off for all chunks.
    return tex->shinyStrength != 0 && tex->shinyHeight >= -chunk->zRange[0];
}

// The shiny texture is one field: whichever material needs it first
// decides its solid colour.
HGrTexture ShinyTexture(TrnTex *tex, uint32_t argb) {
    // Kept in the terrain and not in Textures, since it has to survive this build for later
    // chunks. If creation fails the field stays null and the next call tries again.
    if (!tex->shinyTexture)
        tex->shinyTexture = GrTextureCreateSolid(&argb);
    return tex->shinyTexture;
}

// The map's cube map nearest to the chunk's top; a grey one made here when
// no map is current.
HGrTexture Environment(const Chunk &c) {
    HGrTextureCube cube = nullptr;
    // The position is the chunk's origin in x and y with zRange[0] as height.
    if (MapIsLoaded())
        cube = MapGetNearestCubeMap(MathVec3{c.chunk->origin[0], c.chunk->origin[1], c.chunk->zRange[0]});
    if (!cube) {
        const uint32_t grey = GREY_CUBE_ARGB;
        HGrTextureCube made = GrTextureCubeCreateSolid(&grey, 0);
        ASSERT(c.own->count < 6);
        // Recorded by hand because Solid makes flat textures only. The map's own cube map below is
        // borrowed and must stay out of this list, or the destructor would close it.
        c.own->made[c.own->count++] = HandleFromRec<HGrTexture>(HandleToRec(made));
        return c.own->made[c.own->count - 1];
    }
    // Both handle kinds reach the same texture view.
    return HandleFromRec<HGrTexture>(HandleToRec(cube));
}

// ---------------------------------------------------------------------------
// Full detail: three atlas layers and the light map.

HGrMaterial FullPlain(const Chunk &c) {
    // The atlas is bound once for each of the three layers; the light map comes last.
    const HGrTexture t[4] = {c.atlas, c.atlas, c.atlas, c.light};
    if (!(c.caps & CAP_HAND_BUILT))
        return FromBlock(TRN_BLOCK_FULL_PLAIN, c.tex->materialVariant, 4, t, 0);
    uint32_t *states = c.tex->programState;
    const uint32_t w = c.word;
    // Hand-built looks are tried from best to simplest: the pixel program, then stage operations,
    // then a fixed build that is not validated. A step rejected once is skipped for later chunks
    // without creating anything.
    if ((c.caps & CAP_PIXEL_PROGRAMS) && (c.caps & CAP_VERTEX_BOTH) && states[PROGRAM_STATE_A] != STATE_REJECTED) {
        const uint32_t args[4] = {w, w, w, LIGHT_ARG};
        const int32_t sets[4] = {0, 1, 2, 3};
        if (HGrMaterial m = Validated(&states[PROGRAM_STATE_A], OnePass(TRN_PROGRAM_P128, 4, t, args, sets)))
            return m;
    }
    if (states[PROGRAM_STATE_B] != STATE_REJECTED) {
        const uint32_t bufferOp = 0, stageCount = 4;
        const uint32_t values[4] = {3, 3, 3, 0x30};
        // This build has no light map: its fourth stage carries no texture and takes set -1.
        const HGrTexture stages[4] = {c.atlas, c.atlas, c.atlas, nullptr};
        const uint32_t colorOps[4] = {0, 7, 7, 13}, alphaOps[4] = {16, 16, 16, 16};
        const uint32_t args[4] = {w, w, w, 0};
        const int32_t sets[4] = {0, 1, 2, -1};
        HGrMaterial m = GrMaterialCreatePasses(1, &bufferOp, &stageCount, 4, values, stages, colorOps, alphaOps,
                                               args, sets, nullptr, 0x1000000, 1);
        if ((m = Validated(&states[PROGRAM_STATE_B], m)))
            return m;
    }
    // Last resort: a count of 3 leaves the light map in t[3] unread, so only the atlas layers are
    // drawn.
    const uint32_t ops[3] = {0, 7, 7};
    const uint32_t args[3] = {w | FIXED_ARG, w | FIXED_ARG, w | FIXED_ARG};
    const int32_t sets[3] = {0, 1, 2};
    return GrMaterialCreate(3, t, ops, args, sets, nullptr, 0, 1);
}

// Tries the bumped shine at quality 3 and up, then the simple shine, then FullPlain. A null
// material from one step is what starts the next, so a failed build costs the look and not the
// chunk.
HGrMaterial FullShiny(const Chunk &c) {
    if (!(c.caps & CAP_VERTEX_PROGRAMS) || !(c.caps & CAP_PIXEL_PROGRAMS))
        return FullPlain(c);
    const bool hand = c.caps & CAP_HAND_BUILT;
    const uint32_t w = c.word;
    const HGrTexture env = Environment(c);
    HGrMaterial m = nullptr;
    if (c.tex->quality >= 3) {
        const HGrTexture shiny = ShinyTexture(c.tex, SHINY_FULL_ARGB);
        if (!hand) {
            const HGrTexture t[6] = {c.atlas, c.atlas, c.atlas, c.light, shiny, env};
            m = FromBlock(TRN_BLOCK_FULL_BUMPED, 0, 6, t, SHINY_FLAGS);
        } else {
            // The second pass binds the shiny texture three times, once for each atlas layer,
            // where the block above takes it once.
            const HGrTexture t[8] = {c.atlas, c.atlas, c.atlas, c.light, shiny, shiny, shiny, env};
            const uint32_t counts[2] = {4, 4};
            const uint32_t args[8] = {w, w, w, LIGHT_ARG, 0, 0, 0, 0};
            // Set numbers start again at 0 for the second pass.
            const int32_t sets[8] = {0, 1, 2, 3, 0, 1, 2, 3};
            m = TwoPasses(TRN_PROGRAM_P128, TRN_PROGRAM_P64, TRN_PROGRAM_V592, counts, t, args, sets);
        }
    }
    // Reached with null both below quality 3, where nothing was tried, and after a failed bumped
    // build.
    if (!m) {
        if (!hand) {
            const HGrTexture t[5] = {c.atlas, c.atlas, c.atlas, c.light, env};
            m = FromBlock(TRN_BLOCK_FULL_SHINE, 0, 5, t, SHINY_FLAGS);
        } else {
            const HGrTexture t[5] = {c.atlas, c.atlas, c.atlas, c.light, env};
            const uint32_t counts[2] = {4, 1};
            const uint32_t args[5] = {w, w, w, LIGHT_ARG, 0};
            const int32_t sets[5] = {0, 1, 2, 3, 0};
            m = TwoPasses(TRN_PROGRAM_P128, TRN_PROGRAM_P28, TRN_PROGRAM_V496, counts, t, args, sets);
        }
    }
    return m ? m : FullPlain(c);
}

HGrMaterial FullHighlight(const Chunk &c) {
    // A missing highlight texture is replaced by colour 0. The highlight takes the light map's
    // place in the last slot, so this look has no light map.
    const HGrTexture t[4] = {c.atlas, c.atlas, c.atlas, c.own->Or(c.tex->highlightTexture, 0)};
    const uint32_t ops[4] = {0, 7, 7, 13};
    const uint32_t args[4] = {c.word, c.word, c.word, HIGHLIGHT_ARG};
    const int32_t sets[4] = {0, 1, 2, 3};
    return GrMaterialCreate(4, t, ops, args, sets, nullptr, 0, 1);
}

// Chooses the look by display mode: 0 is the normal one, 1 the overlay, 2 the highlight on chunks
// where the shine applies, 3 the highlight on all chunks, 4 the grey block. Overlay and highlight
// replace the light map.
HGrMaterial FullMaterial(const Chunk &c) {
    const bool shiny = ShininessApplies(c.tex, c.chunk);
    switch (c.tex->m_displayMode) {
    case 0:
        return shiny ? FullShiny(c) : FullPlain(c);
    case 1: {
        ASSERTMSG(c.tex->m_overlayTexture, "m_overlayTexture");
        const HGrTexture t[4] = {c.atlas, c.atlas, c.atlas, c.own->Or(c.tex->m_overlayTexture, WHITE_ARGB)};
        const uint32_t ops[4] = {0, 7, 7, 3};
        const uint32_t args[4] = {c.word, c.word, c.word, OVERLAY_ARG};
        const int32_t sets[4] = {0, 1, 2, 3};
        const int32_t values[4] = {-1, -1, -1, 0};
        return GrMaterialCreate(4, t, ops, args, sets, values, 0, 1);
    }
    case 2:
        return shiny ? FullHighlight(c) : FullPlain(c);
    case 3:
        return FullHighlight(c);
    case 4: {
        const HGrTexture t[4] = {c.atlas, c.atlas, c.atlas, c.light};
        return FromBlock(TRN_BLOCK_FULL_GREY, c.tex->materialVariant, 4, t, 0);
    }
    default:
        ASSERTMSG(false, "No valid case for switch variable 'm_displayMode'");
        // HandOver accepts this null and passes it on to the chunk as its pending material.
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Low detail: the chunk's colour texture and the light map.

HGrMaterial LowPlain(const Chunk &c) {
    // The colour texture already holds the blended layers, so one texture stands in for the three
    // atlas bindings of full detail.
    const HGrTexture t[2] = {c.colour, c.light};
    if (!(c.caps & CAP_HAND_BUILT))
        return FromBlock(TRN_BLOCK_LOW_PLAIN, c.tex->materialVariant, 2, t, 0);
    uint32_t *states = c.tex->programState;
    if ((c.caps & CAP_PIXEL_PROGRAMS) && (c.caps & CAP_VERTEX_BOTH) && states[PROGRAM_STATE_C] != STATE_REJECTED) {
        const uint32_t args[2] = {c.word, LIGHT_ARG};
        // Both textures use set 0, unlike full detail, where each has a set of its own.
        const int32_t sets[2] = {0, 0};
        if (HGrMaterial m = Validated(&states[PROGRAM_STATE_C], OnePass(TRN_PROGRAM_P72, 2, t, args, sets)))
            return m;
    }
    // Low detail has no stage-operation build between: after the program it drops straight to the
    // colour texture alone, without the light map.
    const uint32_t op = 0, arg = c.word | FIXED_ARG;
    return GrMaterialCreate(1, t, &op, &arg, nullptr, nullptr, 0, 1);
}

// The same ladder as FullShiny with its two-texture first pass: bumped shine, simple shine,
// LowPlain.
HGrMaterial LowShiny(const Chunk &c) {
    if (!(c.caps & CAP_VERTEX_PROGRAMS) || !(c.caps & CAP_PIXEL_PROGRAMS))
        return LowPlain(c);
    const bool hand = c.caps & CAP_HAND_BUILT;
    const HGrTexture env = Environment(c);
    HGrMaterial m = nullptr;
    if (c.tex->quality >= 3) {
        const HGrTexture shiny = ShinyTexture(c.tex, SHINY_LOW_ARGB);
        if (!hand) {
            const HGrTexture t[4] = {c.colour, c.light, shiny, env};
            m = FromBlock(TRN_BLOCK_LOW_BUMPED, 0, 4, t, SHINY_FLAGS);
        } else {
            const HGrTexture t[6] = {c.colour, c.light, shiny, shiny, shiny, env};
            // Two textures for the first pass and four for the shine, matching the six entries of
            // t, args and sets.
            const uint32_t counts[2] = {2, 4};
            const uint32_t args[6] = {c.word, LIGHT_ARG, 0, 0, 0, 0};
            const int32_t sets[6] = {0, 0, 0, 1, 2, 3};
            m = TwoPasses(TRN_PROGRAM_P72, TRN_PROGRAM_P64, TRN_PROGRAM_V592, counts, t, args, sets);
        }
    }
    if (!m) {
        const HGrTexture t[3] = {c.colour, c.light, env};
        if (!hand) {
            m = FromBlock(TRN_BLOCK_LOW_SHINE, 0, 3, t, SHINY_FLAGS);
        } else {
            const uint32_t counts[2] = {2, 1};
            const uint32_t args[3] = {c.word, LIGHT_ARG, 0};
            const int32_t sets[3] = {0, 0, 0};
            m = TwoPasses(TRN_PROGRAM_P72, TRN_PROGRAM_P28, TRN_PROGRAM_V496, counts, t, args, sets);
        }
    }
    return m ? m : LowPlain(c);
}

HGrMaterial LowHighlight(const Chunk &c) {
    const HGrTexture t[2] = {c.colour, c.own->Or(c.tex->highlightTexture, 0)};
    const uint32_t ops[2] = {0, 13};
    const uint32_t args[2] = {c.word, HIGHLIGHT_ARG};
    return GrMaterialCreate(2, t, ops, args, nullptr, nullptr, 0, 1);
}

// The modes mean the same as in FullMaterial, so a chunk keeps its look when its detail changes; a
// new mode has to be added to both.
HGrMaterial LowMaterial(const Chunk &c) {
    const bool shiny = ShininessApplies(c.tex, c.chunk);
    switch (c.tex->m_displayMode) {
    case 0:
        return shiny ? LowShiny(c) : LowPlain(c);
    case 1: {
        ASSERTMSG(c.tex->m_overlayTexture, "m_overlayTexture");
        const HGrTexture t[2] = {c.colour, c.own->Or(c.tex->m_overlayTexture, WHITE_ARGB)};
        const uint32_t ops[2] = {0, 3};
        const uint32_t args[2] = {c.word, OVERLAY_ARG};
        const int32_t values[2] = {-1, 0};
        return GrMaterialCreate(2, t, ops, args, nullptr, values, 0, 1);
    }
    case 2:
        return shiny ? LowHighlight(c) : LowPlain(c);
    case 3:
        return LowHighlight(c);
    case 4: {
        const HGrTexture t[2] = {c.colour, c.light};
        return FromBlock(TRN_BLOCK_LOW_GREY, c.tex->materialVariant, 2, t, 0);
    }
    default:
        ASSERTMSG(false, "No valid case for switch variable 'm_displayMode'");
        return nullptr;
    }
}

// ---------------------------------------------------------------------------

// The pending image becomes a texture that takes it over; null without one.
HGrTexture MakeTexture(ImgBits *pending, GrFormat format, uint32_t side, uint32_t flags) {
    // The field is cleared before the texture is made because the flags hand the image over; a
    // pointer left behind would be a second owner.
    ImgBits image = *pending;
    *pending = nullptr;
    if (!image)
        return nullptr;
    const Coord2u dims{side, side};
    // The level count comes from the side alone, so the image must hold the whole chain down to 1
    // × 1, as TrnLightCompress builds it.
    return GrTextureCreate(image, format, dims, ImgCalcLevelCount(dims), flags);
}

// The chunk keeps its own references to both.
void HandOver(TrnChunk *chunk, HGrTexture lightMap, HGrMaterial material) {
    TrnChunkSetLightMap(chunk, lightMap);
    TrnChunkSetPendingMaterial(chunk, material);
    if (lightMap)
        GrTextureClose(lightMap);
    if (material)
        GrMaterialClose(material);
}

}  // namespace

// Returns 0 with nothing changed while the budget is short, so the step can be called again, and 1
// once the chunk has its material. 500 units are enough and leave 0; 499 are not.
uint32_t TrnTexBuildFullMaterial(CTerrain *terrain, TrnTextureTask *task, int32_t *budget) {
    ASSERTMSG(task, "task");
    TrnChunk *chunk = TrnTexTaskChunk(terrain, task);
    ASSERTMSG(chunk, "chunk");
    ASSERTMSG(chunk->textureLevel == 0, "level == 0");
    if (*budget < FULL_MATERIAL_COST)
        return 0;
    *budget -= FULL_MATERIAL_COST;
    TrnTex *tex = &terrain->tex;
    const HGrTexture lightMap = MakeTexture(&tex->m_lightMap, GR_FORMAT_DXT5, TrnLightMapSide(0), LIGHT_MAP_FLAGS);
    Textures own;
    const Chunk c{tex,
                  chunk,
                  Caps(),
                  TrnTexGetLayerArg(),
                  own.Or(tex->atlas.texture, WHITE_ARGB),
                  own.Or(lightMap, FULL_LIGHT_ARGB),
                  nullptr,
                  &own};
    // The argument is evaluated first: the material is built while lightMap is still open, and
    // only then does HandOver close it.
    HandOver(chunk, lightMap, FullMaterial(c));
    return 1;
}

uint32_t TrnTexBuildLowMaterial(CTerrain *terrain, TrnTextureTask *task, int32_t *budget) {
    ASSERTMSG(task, "task");
    TrnChunk *chunk = TrnTexTaskChunk(terrain, task);
    ASSERTMSG(chunk, "chunk");
    // The cast turns a negative level into a huge one, so the single upper check covers both ends.
    const uint32_t level = uint32_t(chunk->textureLevel);
    ASSERTMSG(level < TRN_LIGHT_LEVELS, "level < TRN_LIGHT_LEVELS");
    const int32_t cost = LOW_MATERIAL_COST[level];
    // Only the start condition is capped; the line below still takes the full cost, so the budget
    // can end below zero.
    if (*budget < std::min(cost, LOW_MATERIAL_NEED_CAP))
        return 0;
    *budget -= cost;
    TrnTex *tex = &terrain->tex;
    // Both pending images are taken at the chunk's own level, so their sides shrink together,
    // halving with each level.
    const HGrTexture colour = MakeTexture(&tex->m_colorMap, GR_FORMAT_DXT1, TRN_COLOR_MAP_SIDE >> level, COLOR_MAP_FLAGS);
    const HGrTexture lightMap =
        MakeTexture(&tex->m_lightMap, GR_FORMAT_DXT5, TrnLightMapSide(level), LIGHT_MAP_FLAGS);
    Textures own;
    const Chunk c{tex,      chunk,   Caps(), TrnTexGetLayerArg(), nullptr, own.Or(lightMap, FULL_LIGHT_ARGB),
                  own.Or(colour, WHITE_ARGB), &own};
    HandOver(chunk, lightMap, LowMaterial(c));
    // HandOver deals with the light map and material only. The chunk gets no colour texture of its
    // own, so this handle is dropped once the material has been built from it.
    if (colour)
        GrTextureClose(colour);
    return 1;
}

void TrnTexSetLightConstants(CTerrain *terrain, const uint8_t diffuseColor[3], float diffuseScale,
                             const uint8_t ambientColor[3], float ambientScale, const MathVec3 &lightDir) {
    ASSERTMSG(terrain, "terrainPtr");
    // Must stay ahead of the two static names below: they are registered on the first call that
    // gets past this check and reused afterwards.
    if (!GrDeviceExists())
        return;
    static const uint32_t s_ambient = GrMatConstRegister("lightAmbient");
    static const uint32_t s_lit = GrMatConstRegister("lightDiffusePlusAmbient");
    float ambient[4], lit[4];
    // Colours are B, G, R; the constants R, G, B, A.
    for (int k = 0; k < 3; ++k) {
        // Constant 0, red, reads byte 2 and constant 2, blue, reads byte 0.
        const int byte = 2 - k;
        ambient[k] = ambientScale * float(ambientColor[byte]) / 255.0f;
        // Only the z part of the direction counts. Ambient 51 at scale 1 is 0.2; diffuse 255 at
        // scale 1 with z = 0.5 adds 0.5 for 0.7, while z = 1 would reach 1.2 and is cut to 1.
        lit[k] = std::min(1.0f, ambient[k] + diffuseScale * lightDir.z * float(diffuseColor[byte]) / 255.0f);
    }
    ambient[3] = 1;
    lit[3] = 1;
    GrDeviceSetShaderConstant(nullptr, s_ambient, ambient);
    GrDeviceSetShaderConstant(nullptr, s_lit, lit);
}
