// Appearance tracks: texture coordinates that slide and scale, submodel
// colours, animated material constants and visibility tracks that show and
// hide geosets, lights, clouds, action points and cloths.
#include "engine/model/mdlanim.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The bits below are tested against the flag words of texture animations, then of materials, then
// of material constants, so equal values in different groups are unrelated.
constexpr uint32_t TEXANIM_FREE_RUNNING = 0x8000000;
constexpr uint32_t TEXANIM_PROJECTED = 0x20000000;
constexpr uint32_t MTL_STATE_NO_COLOUR_ROW = 0x1;
constexpr uint32_t MTL_STATE_FOLLOW_SEQUENCE = 0x4;
constexpr uint32_t CONST_FOLLOW_SEQUENCE = 0x1;
constexpr uint32_t CONST_SCALAR = 0x2;
constexpr uint32_t CONST_BYTE_OR_COLOUR = 0x4;

// A table track: {u32 key, u32 count, i32 times[count], values[count]}.
uint32_t TrackCount(const uint8_t *track) {
    return MdlRead32(track + 4);
}
int32_t TrackTime(const uint8_t *track, uint32_t i) {
    return MdlReadI32(track + 8 + 4 * size_t(i));
}
const uint8_t *TrackValues(const uint8_t *track) {
    // The values start straight after the last time, so their offset depends on the key count:
    // with two keys they begin at byte 8 + 8 = 16.
    return track + 8 + 4 * size_t(TrackCount(track));
}

// Key search on a table track (two or more keys).
void TrackSearch(const uint8_t *track, int32_t t, uint32_t *i, float *f) {
    // On return f is the share of the way from key i to key i + 1. Callers blend those two keys,
    // which is why a track needs at least two.
    ModelKeySearchBytes(track + 8, TrackCount(track), t, i, f);
}

// The clock's non-negative remainder over a period of ticks; 0 without one.
int32_t FreeRunning(int64_t period) {
    if (period <= 0)
        return 0;
    // The remainder is taken unsigned because the clock may be past 2^31, where a signed one would
    // turn negative. A clock of 2^32 - 200 over a period of 1000 gives 96.
    return int32_t(uint64_t(ModelGetClock()) % uint64_t(period));
}

// Picks the time a table track is read at: the play time when it follows the sequence, else the
// clock wrapped over the span between first and last key. The wrapped time counts from 0 and is
// not shifted by the first key: keys at 100 and 600 give a period of 500, so clock 1250 reads the
// track at 250.
int32_t TableTime(const uint8_t *track, bool followSequence, const CModel *m) {
    if (followSequence)
        return int32_t(m->m_play.time);
    const uint32_t n = TrackCount(track);
    if (n < 2)
        return 0;
    // Widened to 64 bits before subtracting, so that two key times far apart cannot overflow.
    return FreeRunning(int64_t(TrackTime(track, n - 1)) - TrackTime(track, 0));
}

struct TexKeys {
    uint32_t count = 0;
    const uint8_t *times = nullptr;
    const uint8_t *values = nullptr;
};

// Blends linearly between two neighbouring keys of three floats, 12 bytes a key.
void Vec3At(const TexKeys &k, int32_t t, float out[3]) {
    uint32_t i;
    float f;
    ModelKeySearchBytes(k.times, k.count, t, &i, &f);
    for (int c = 0; c < 3; ++c) {
        const float v0 = MdlReadF32(k.values + 12 * size_t(i) + 4 * c);
        const float v1 = MdlReadF32(k.values + 12 * size_t(i + 1) + 4 * c);
        out[c] = v0 + f * (v1 - v0);
    }
}

void SetSubmodelVisible(CModel *m, uint32_t submodel, uint32_t visible) {
    // An index past the last submodel is ignored, so callers need not check their own.
    if (submodel >= ModelSubmodelCount(m->m_geom))
        return;
    GrModelSetSubmodelVisible(m->m_grModel, submodel, visible);
    // The overlay model repeats the main model's submodels here, so both must switch together or a
    // hidden part would still show in the overlay.
    if ((m->m_flags & MODEL_FLAG_OVERLAY_SLOTS) && m->m_grEffectModel)
        GrModelSetSubmodelVisible(m->m_grEffectModel, submodel, visible);
}

// Applies one visibility list. Its entries are pairs of kind and index, and the index counts
// within its kind, so each case checks it against that kind's own number of objects and passes
// over one that is out of range.
void ShowObjects(CModel *m, const MdlVisList &list, bool show) {
    const CModelGeometry *g = m->m_geom;
    for (uint32_t i = 0; i < list.count; ++i) {
        const uint32_t type = list.entries[2 * i], index = list.entries[2 * i + 1];
        switch (type) {
            case MDL_VIS_GEOSET:
            case MDL_VIS_GEOSET_2: SetSubmodelVisible(m, index, show); break;
            case MDL_VIS_LIGHT:
                if (index < m->m_lights.size()) {
                    if (show)
                        GrLightEnable(m->m_lights[index]);
                    else
                        GrLightDisable(m->m_lights[index]);
                }
                break;
            case MDL_VIS_CLOUD:
                if (index < m->m_clouds.size())
                    m->m_clouds[index].active = show;
                break;
            case MDL_VIS_ACTION_POINT:
                if (index < m->m_actionPoints.size())
                    m->m_actionPoints[index].active = show;
                break;
            case MDL_VIS_CLOTH:
                // Cloths come after the geosets and clouds in submodel order. With 3 geosets and 2
                // clouds, cloth 1 is submodel 3 + 2 + 1 = 6. Geosets come first and need no shift.
                if (index < g->m_clothCount)
                    SetSubmodelVisible(m, g->m_geoCount + g->m_cloudCount + index, show);
                break;
            default:
                // The loader refuses other kinds.
                LOG_THROTTLED_A(2, "%S: visibility entry of kind %u", MdlPrintableName(g->m_fileName.c_str()).c_str(),
                                type);
                break;
        }
    }
}

// The colour row of a submodel's material (1-based, 0 none) and whether it
// follows the sequence.
uint32_t SubmodelColourRow(const CModelGeometry *g, uint32_t submodel, bool effect, bool *followSequence) {
    // One index runs over both material lists, layered ones first. With 2 layered and 3 binary
    // materials, index 4 is binary material 2, while index 5 matches neither and leaves row 0. The
    // subtraction in the second test cannot wrap, since the first test has already ruled out
    // smaller indexes.
    const uint32_t index = ModelSubmodelMtlIndex(g, submodel);
    uint32_t state = 0, row = 0;
    if (index < g->m_layeredMtls.mtlCount) {
        state = g->m_layeredMtls.mtls[index].stateBits;
        row = g->m_layeredMtls.mtls[index].colourTrackRow;
        // An alternative colour source takes no colour row.
        if (state & MTL_STATE_NO_COLOUR_ROW)
            row = 0;
    } else if (index - g->m_layeredMtls.mtlCount < g->m_binaryMtls.mtlCount) {
        const MdlBinaryMtl &b = g->m_binaryMtls.mtls[index - g->m_layeredMtls.mtlCount];
        state = b.stateBits;
        row = b.colourTrackRow;
    }
    // Clouds and lightnings with bit 0x1 take their colours as ramps.
    if (effect && (state & MTL_STATE_NO_COLOUR_ROW))
        row = 0;
    *followSequence = (state & MTL_STATE_FOLLOW_SEQUENCE) != 0;
    return row;
}

uint32_t Argb(const uint8_t rgba[4]) {
    // Moves the bytes from r, g, b, a order to a packed word with alpha on top: {0x4B, 0x64, 0x1E,
    // 0x80} becomes 0x804B641E.
    return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
}

}  // namespace

// Reads a colour track at time t. The factor k scales alpha only, so opacity fades a submodel
// without darkening it. With fewer than two keys there is no pair to blend, and the result is
// white with k as its alpha.
void ModelColorKeyValue(const uint8_t *track, int32_t t, float k, uint8_t rgba[4]) {
    if (TrackCount(track) < 2) {
        rgba[0] = rgba[1] = rgba[2] = 255;
        rgba[3] = uint8_t(int32_t(k * 255.0f));
        return;
    }
    uint32_t i;
    float f;
    TrackSearch(track, t, &i, &f);
    // Four bytes a key, so c1 is the key right after c0.
    const uint8_t *c0 = TrackValues(track) + 4 * size_t(i), *c1 = c0 + 4;
    for (int c = 0; c < 3; ++c)
        rgba[c] = uint8_t(int32_t(float(c0[c]) + f * (float(c1[c]) - float(c0[c]))));
    // The fraction is dropped, not rounded, as for the other channels: a blend of 101.5 is stored
    // as 101.
    rgba[3] = uint8_t(int32_t(k * (float(c0[3]) + f * (float(c1[3]) - float(c0[3])))));
}

// Builds one texture matrix per animation and stores it under the animation's index. Each
// transform call acts on the coordinates before the calls already made, so a coordinate is first
// moved by -0.5, then scaled, then offset. With a base of 0.5 the scaling is therefore about the
// texture's centre. The ratio is the weight of the previous play state: 0 uses the current one
// alone.
void ModelPoseTextureTransforms(CModel *m, float ratio) {
    if (!(m->m_flags & MODEL_FLAG_HAS_GEOMETRY) || !m->m_grModel)
        return;
    const int32_t now = int32_t(m->m_play.time), before = int32_t(m->m_prevPlay.time);
    const std::vector<MdlTexAnim> &anims = m->m_skel->m_texAnims;
    for (uint32_t s = 0; s < anims.size(); ++s) {
        const MdlTexAnim &a = anims[s];
        TexKeys k[2];
        const uint8_t *at = a.track + 4;
        for (int i = 0; i < 2; ++i) {
            // The track opens with two 16-bit counts, for translations and scales. Each set is its
            // times followed by its 12-byte values, the second directly after the first. With two
            // translation keys the times are at byte 4, the values at 12 and the scale times at
            // 36.
            k[i].count = MdlRead16(a.track + 2 * i);
            k[i].times = at;
            k[i].values = at + 4 * size_t(k[i].count);
            at = k[i].values + 12 * size_t(k[i].count);
        }
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        const bool free = (a.flags & TEXANIM_FREE_RUNNING) != 0;
        int32_t t = now;
        if (free) {
            int32_t last = 0;
            // Translation and scale share one period, the later of their two last keys, so that
            // they stay in step. Without keys it stays 0 and the time is 0 too.
            for (const TexKeys &keys : k)
                if (keys.count && MdlReadI32(keys.times + 4 * size_t(keys.count - 1)) > last)
                    last = MdlReadI32(keys.times + 4 * size_t(keys.count - 1));
            t = FreeRunning(last);
        }
        float offset[3] = {a.base[0], a.base[1], a.base[2]}, v[3];
        // Only animations on the play time blend with the previous state; the clock has no earlier
        // position to blend from.
        if (ratio != 0 && !free) {
            if (k[0].count) {
                Vec3At(k[0], now, v);
                // The two weighted reads add up on top of the base. At ratio 0.25, a value of 4
                // now and 8 before adds 3 + 2 = 5.
                for (int c = 0; c < 3; ++c)
                    offset[c] += (1 - ratio) * v[c];
                Vec3At(k[0], before, v);
                for (int c = 0; c < 3; ++c)
                    offset[c] += ratio * v[c];
            }
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
            if (k[1].count) {
                float s0[3], s1[3], sc[3];
                Vec3At(k[1], now, s0);
                Vec3At(k[1], before, s1);
                for (int c = 0; c < 3; ++c)
                    sc[c] = (1 - ratio) * s0[c] + ratio * s1[c];
                GrTransformScale(GR_TRANSFORM_TEXTURE, sc);
            }
        } else {
            if (k[0].count) {
                Vec3At(k[0], t, v);
                for (int c = 0; c < 3; ++c)
                    offset[c] += v[c];
            }
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
            // Without scale keys no scale is applied and the matrix keeps its unit scale.
            if (k[1].count) {
                Vec3At(k[1], t, v);
                GrTransformScale(GR_TRANSFORM_TEXTURE, v);
            }
        }
        const float centre[3] = {-0.5f, -0.5f, 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, centre);
        // The half step cancels the centring above, then the scale halves both axes and flips the
        // second. With a base of 0.5 and no keys, coordinates from -1 to 1 map to 0 to 1, with the
        // second axis running the other way.
        if (a.flags & TEXANIM_PROJECTED) {
            const float half[3] = {0.5f, 0.5f, 0}, flip[3] = {0.5f, -0.5f, 1.0f};
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, half);
            GrTransformScale(GR_TRANSFORM_TEXTURE, flip);
        }
        GrModelSetTextureTransform(m->m_grModel, s);
    }
}

void ModelUpdateSubmodelColors(CModel *m) {
    if (!(m->m_flags & (MODEL_FLAG_PUSH_COLORS | MODEL_FLAG_ANIM_COLORS)) ||
        !(m->m_flags & MODEL_FLAG_HAS_GEOMETRY) || !m->m_grModel)
        return;
    // Read before the flag is cleared below, because a push is a request for one call. It is used
    // up even when an effect colour ends the call early.
    const bool push = (m->m_flags & MODEL_FLAG_PUSH_COLORS) != 0;
    const uint32_t defaultColour = ModelDefaultSubmodelColor(m);
    m->m_flags &= ~MODEL_FLAG_PUSH_COLORS;
    if (m->m_flags & MODEL_FLAG_EFFECT_COLOR)
        return;
    const float k = float(m->m_appliedOpacity) / 255.0f;
    // The colour tracks belong to the skeleton that holds the playing sequence; the model's own
    // stands in when nothing plays or none is found.
    const CModelSkeleton *s = m->m_play.sequence ? ModelSequenceSkeleton(m, m->m_play.sequence) : m->m_skel;
    if (!s)
        s = m->m_skel;
    const CModelGeometry *g = m->m_geom;
    // Submodels are numbered geosets, clouds, cloths, lightnings. With 3, 2 and 1 of the first
    // three, clouds are 3 and 4, the cloth is 5 and lightnings start at 6.
    const uint32_t clouds = g->m_geoCount, cloths = clouds + g->m_cloudCount, lightnings = cloths + g->m_clothCount;
    const uint32_t end = lightnings + g->m_lightningSystemCount;
    for (uint32_t i = 0; i < end; ++i) {
        const bool effect = (i >= clouds && i < cloths) || i >= lightnings;
        bool follow = false;
        const uint32_t row = SubmodelColourRow(g, i, effect, &follow);
        if (row) {
            // Stays white at the applied opacity when the row lies past the end of the colour
            // table.
            uint8_t rgba[4] = {255, 255, 255, uint8_t(int32_t(k * 255.0f))};
            if (row <= s->m_colourTracks.size()) {
                const uint8_t *track = s->m_colourTracks[row - 1];
                ModelColorKeyValue(track, TableTime(track, follow, m), k, rgba);
            }
            const uint32_t argb = Argb(rgba);
            GrModelSetSubmodelColor(m->m_grModel, i, &argb);
        } else if (push) {
            GrModelSetSubmodelColor(m->m_grModel, i, &defaultColour);
        }
    }
}

// Works in two passes: first every constant is evaluated to four floats, then each submodel is
// handed those its material uses. A constant shared by several materials is thus evaluated once.
void ModelUpdateMaterialConstants(CModel *m) {
    if (!(m->m_flags & MODEL_FLAG_ANIM_CONSTS) || !(m->m_flags & MODEL_FLAG_HAS_GEOMETRY) || !m->m_grModel)
        return;
    const CModelGeometry *g = m->m_geom;
    const CModelSkeleton *s = m->m_skel;
    const std::vector<MdlMtlConst> &consts = g->m_binaryMtls.consts;
    // Starts at zero, which is what a constant keeps when it has no row, a row out of range or a
    // track of fewer than two keys.
    std::vector<float> values(4 * consts.size(), 0.0f);
    for (size_t c = 0; c < consts.size(); ++c) {
        const MdlMtlConst &rec = consts[c];
        float *v = &values[4 * c];
        const MdlTrackList *table = &s->m_vectorTracks;
        // The two bits together choose the table: none is vectors, 0x2 floats, 0x4 colours and 0x6
        // bytes.
        switch (rec.flags & (CONST_SCALAR | CONST_BYTE_OR_COLOUR)) {
            case CONST_BYTE_OR_COLOUR: table = &s->m_colourTracks; break;
            case CONST_SCALAR: table = &s->m_floatTracks; break;
            case CONST_SCALAR | CONST_BYTE_OR_COLOUR: table = &s->m_byteTracks; break;
            default: break;
        }
        if (!rec.trackRow || rec.trackRow > table->size())
            continue;
        const uint8_t *track = (*table)[rec.trackRow - 1];
        if (TrackCount(track) < 2)
            continue;
        const int32_t t = TableTime(track, (rec.flags & CONST_FOLLOW_SEQUENCE) != 0, m);
        if (table == &s->m_colourTracks) {
            uint8_t rgba[4];
            ModelColorKeyValue(track, t, 1.0f, rgba);
            for (int i = 0; i < 4; ++i)
                v[i] = float(rgba[i]) / 255.0f;
            continue;
        }
        uint32_t i;
        float f;
        TrackSearch(track, t, &i, &f);
        const uint8_t *values0 = TrackValues(track);
        if (table == &s->m_byteTracks) {
            const float a = values0[i], b = values0[i + 1];
            // A single value fills all four components. Bytes are brought to 0 to 1: a quarter of
            // the way from 0 to 255 gives 0.25.
            v[0] = v[1] = v[2] = v[3] = (a + f * (b - a)) / 255.0f;
        } else if (table == &s->m_floatTracks) {
            const float a = MdlReadF32(values0 + 4 * size_t(i)), b = MdlReadF32(values0 + 4 * size_t(i + 1));
            v[0] = v[1] = v[2] = v[3] = a + f * (b - a);
        } else {
            for (int q = 0; q < 4; ++q) {
                const float a = MdlReadF32(values0 + 16 * size_t(i) + 4 * q);
                const float b = MdlReadF32(values0 + 16 * size_t(i + 1) + 4 * q);
                v[q] = a + f * (b - a);
            }
        }
    }
    // The index ranges used below must come from the material set that matches the current
    // opacity; an effect colour keeps the opaque set.
    const CModelMtls *set = m->m_iOpaqueMtls;
    if (!(m->m_flags & MODEL_FLAG_EFFECT_COLOR) && m->m_appliedOpacity < 255)
        set = m->m_iTranslucentMtls;
    if (!set)
        return;
    const uint32_t submodels = ModelSubmodelCount(g);
    for (uint32_t i = 0; i < submodels; ++i) {
        const uint32_t mtl = ModelSubmodelMtlIndex(g, i);
        if (mtl >= set->animStart.size() || mtl >= set->animEnd.size())
            continue;
        // Each material owns a half-open range of the shared index list: start 2 and end 5 cover
        // entries 2, 3 and 4.
        for (uint32_t j = set->animStart[mtl]; j < set->animEnd[mtl] && j < set->animIndexes.size(); ++j) {
            const uint32_t c = set->animIndexes[j];
            if (c < consts.size())
                GrModelSetSubmodelConstant(m->m_grModel, i, consts[c].reg, &values[4 * size_t(c)]);
        }
    }
}

// Works out each track's state from the play time and compares it with its bit in the visibility
// mask, which lasts between calls. Objects are touched only when the state changes.
void ModelUpdateVisibility(CModel *m) {
    if (!(m->m_flags & MODEL_FLAG_HAS_GEOMETRY) || !m->m_grModel || !m->m_play.sequence)
        return;
    const CModelSkeleton *s = ModelSequenceSkeleton(m, m->m_play.sequence);
    if (!s)
        return;
    const CModelGeometry *g = m->m_geom;
    const int32_t t = int32_t(m->m_play.time);
    // The mask has one bit per track, so 32 is the limit.
    const uint32_t tracks = std::min<uint32_t>(uint32_t(s->m_visTracks.size()), 32);
    for (uint32_t i = 0; i < tracks; ++i) {
        const uint8_t *track = s->m_visTracks[i];
        const uint32_t gate = MdlRead32(track) & 31, n = MdlRead32(track + 4), initial = MdlRead32(track + 8);
        bool on = false;
        // A track is off while its gate bit is clear or when it has no keys. The mask changes
        // during the loop, so a gate on an earlier track sees this call's state, and one on a
        // later track sees the previous call's.
        if ((m->m_visibilityMask >> gate & 1) && n) {
            uint32_t last = 0;
            // Finds the last key at or before t; a time ahead of the first key counts as key 0.
            while (last + 1 < n && MdlReadI32(track + 12 + 4 * size_t(last + 1)) <= t)
                ++last;
            // Each key toggles the state. With an initial value of 1, keys 0, 1 and 2 give on,
            // off, on; with 0 they give off, on, off.
            on = last % 2 != initial;
        }
        const uint32_t bit = 1u << i;
        const bool applied = (m->m_visibilityMask & bit) != 0;
        if (on == applied)
            continue;
        if (on)
            m->m_visibilityMask |= bit;
        else
            m->m_visibilityMask &= ~bit;
        // The bit is updated even without a list, since other tracks may be gated by it.
        if (i < g->m_visLists.size())
            ShowObjects(m, g->m_visLists[i], on);
    }
}
