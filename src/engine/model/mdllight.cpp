// Lights animated by their tracks, sounds started by sequence events and
// moved with the model until they end, the model's sound variables, and
// cloths stepped under wind and gravity.
#include "engine/model/mdlanim.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlpath.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t EVENT_SOUND_FLAGS = 0x801;
// The flags of a normal event sound with 0x2000 added, passed for models created with
// MODEL_CREATE_QUIET_EVENT_SOUNDS.
constexpr uint32_t EVENT_SOUND_QUIET_FLAGS = 0x2801;
constexpr uint32_t PATH_CHARS = 260;
constexpr float GRAVITY = 980.0f;
// One second is 100000 ticks, so a step of 1000 ticks simulates 0.01 seconds.
constexpr float SECONDS_PER_TICK = 0.00001f;
// Byte offsets into a cloth header. The weight is a four-byte float at 13, so it ends just before
// the rigidness byte at 17.
constexpr uint32_t CLOTH_RIGIDNESS = 17;
constexpr uint32_t CLOTH_WEIGHT = 13;

const ModelSoundCalls s_soundManager = {SndPlay3d, SndSetPosition, SndSetScriptVariable};
// One table for all models. Play, move and variable calls go through this pointer, so a swap takes
// effect at the next call.
const ModelSoundCalls *s_sound = &s_soundManager;

// An empty name counts as relative. Reading p[1] is valid because p[0] is then known not to be the
// terminator. "s0" is relative; "d:\snd\b.wav" is not, for its colon at index 1.
bool IsRelative(const char16_t *p) {
    if (!p[0])
        return true;
    if (p[0] == u'\\' || p[0] == u'/')
        return false;
    return p[1] != u':';
}

// The model-to-world placement without scale applied to a local offset.
SndVec3 Place(const CModel *m, const float offset[3]) {
    float rows[3][4];
    ModelBuildPlacementMatrix(m->m_position, m->m_forward, m->m_up, 1.0f, rows);
    float p[3];
    // Column 3 holds the translation, so an unturned model at x 10 with an offset x of 5 gives 15.
    for (int r = 0; r < 3; ++r)
        p[r] = rows[r][0] * offset[0] + rows[r][1] * offset[1] + rows[r][2] * offset[2] + rows[r][3];
    return {p[0], p[1], p[2]};
}

// Samples one float track, or returns the passed default when the track has no keys. A fraction of
// 0.5 between the values 1 and 3 gives 2.
float KeyFloat(const int32_t *times, const float *values, uint32_t count, int32_t t, float value) {
    if (!count)
        return value;
    uint32_t i = 0;
    float f = 0;
    ModelKeySearch(times, count, t, &i, &f);
    return values[i] + f * (values[i + 1] - values[i]);
}

// Sound records are dropped by moving the last one into their place.
void RefreshList(CModel *m, std::vector<ModelSound> *list) {
    for (size_t i = 0; i < list->size();) {
        ModelSound &s = (*list)[i];
        const SndVec3 at = Place(m, s.offset);
        // A record without a sound fails the first test and is dropped without a move call.
        if (s.sound && s_sound->setPosition(s.sound, &at)) {
            m->m_flags |= MODEL_FLAG_SOUNDS_3D;
            ++i;
            continue;
        }
        // The handle is closed before its record is overwritten, since the record holds the value
        // needed to close it. The index stays put so that the record moved in from the end is
        // checked next.
        HandleCloseSafe(HandleToRec(s.sound));
        s = list->back();
        list->pop_back();
    }
}

}  // namespace

// Keeps the pointer and not a copy, so the table must outlive its use. Null brings back the sound
// manager's own calls.
void ModelSetSoundCalls(const ModelSoundCalls *calls) {
    s_sound = calls ? calls : &s_soundManager;
}

// Each animated light starts from its stored definition, and only tracks with keys replace a part
// of it. Nothing carries over from the previous call.
void ModelAnimateLights(CModel *m, int32_t time) {
    const CModelGeometry *g = m->m_geom;
    if (m->m_lights.size() != g->m_lightCount)
        return;  // the placeholder
    for (const MdlLightAnim &a : g->m_lightAnims) {
        ASSERTMSG(a.lightId, "anim->lightId");
        // Light ids count from 1, which leaves 0 as invalid.
        const uint32_t index = a.lightId - 1;
        ASSERTMSG(index < g->m_lightCount, "lightIndex<m_geom->m_lightCount");
        const uint8_t *def = g->m_lights + size_t(MDL_LIGHT_BYTES) * index;
        uint8_t colour[4] = {def[1], def[2], def[3], 0};
        if (const uint32_t n = a.keyCount[0]) {
            uint32_t i = 0;
            float f = 0;
            ModelKeySearch(a.times[0], n, time, &i, &f);
            for (int k = 0; k < 3; ++k) {
                const float c0 = a.colours[3 * i + k], c1 = a.colours[3 * (i + 1) + k];
                // The cast cuts off the fraction: half way from 0 to 255 is 127.5 and becomes 127.
                colour[k] = uint8_t(int32_t(c0 + f * (c1 - c0)));
            }
        }
        // The colour track uses times[0] and has its own value array, so the index into values is
        // one lower than the index into times.
        const float intensity = KeyFloat(a.times[1], a.values[0], a.keyCount[1], time, MdlReadF32(def + 4));
        const float start = KeyFloat(a.times[2], a.values[1], a.keyCount[2], time, MdlReadF32(def + 8));
        const float end = KeyFloat(a.times[3], a.values[2], a.keyCount[3], time, MdlReadF32(def + 12));
        HGrLight light = m->m_lights[index];
        GrLightSetColor(light, colour, intensity);
        // A directional light (file type 1) has no range.
        if (end != 0 && def[0] != 1)
            GrLightSetRange(light, start, end);
    }
}

// Plays the events of one sequence with from <= time < to. The end is left out so that adjoining
// intervals don't play an event twice.
void ModelPlaySoundEvents(CModel *m, const MdlSequence *sequence, int32_t from, int32_t to) {
    const CModelSkeleton *s = m->m_skel;
    if (!s->m_soundEventCount || (m->m_flags & MODEL_CREATE_NO_SOUNDS) || !sequence || s->m_sequences.empty())
        return;
    // The index below comes from pointer subtraction, so a sequence outside this skeleton's array
    // is ignored.
    if (sequence < s->m_sequences.data() || sequence >= s->m_sequences.data() + s->m_sequences.size())
        return;
    const uint32_t seq = uint32_t(sequence - s->m_sequences.data());
    const uint32_t *seqs = s->m_soundEventSeqs;
    // The binary search needs the events ordered by sequence index. Within a sequence they must be
    // ordered by time, because the loop stops at the first event at or past the end.
    uint32_t i = uint32_t(std::lower_bound(seqs, seqs + s->m_soundEventCount, seq) - seqs);
    char16_t folder[PATH_CHARS] = {};
    bool folderRead = false;
    for (; i < s->m_soundEventCount && seqs[i] == seq; ++i) {
        const uint8_t *e = s->m_soundEvents + size_t(MDL_SOUND_EVENT_BYTES) * i;
        const int32_t time = MdlReadI32(e);
        if (time >= to)
            break;
        if (time < from)
            continue;
        const uint32_t pathIndex = MdlRead32(e + 4);
        ASSERTMSG(pathIndex < s->m_soundNames.count, "pathIndex<m_skel->m_soundPathCount");
        // The folder is worked out once, at the first event that plays. It stays empty for a model
        // from an archive, whose sound names are then used unchanged.
        if (!folderRead) {
            folderRead = true;
            if (!ExtractArchiveFileId(s->m_fileName.c_str(), nullptr))
                PathGetDir(folder, s->m_fileName.c_str(), PATH_CHARS);
        }
        const char16_t *sound = s->m_soundNames.names[pathIndex];
        char16_t name[PATH_CHARS] = {};
        if (folder[0] && IsRelative(sound))
            PathJoin(name, folder, sound, PATH_CHARS);
        else
            std::u16string(sound).copy(name, PATH_CHARS - 1);
        ModelSound record;
        for (int k = 0; k < 3; ++k)
            record.offset[k] = float(int16_t(MdlRead16(e + 12 + 2 * k)));
        const SndVec3 at = Place(m, record.offset);
        const uint32_t flags =
            (m->m_flags & MODEL_CREATE_QUIET_EVENT_SOUNDS) ? EVENT_SOUND_QUIET_FLAGS : EVENT_SOUND_FLAGS;
        record.sound = s_sound->play3d(name, flags, &at, MdlReadF32(e + 8));
        // Recorded even if no sound was started; the next refresh drops such a record.
        m->m_soundEvents.push_back(record);
        if (record.sound)
            for (const ModelSoundVariable &v : m->m_soundVariables)
                s_sound->setVariable(record.sound, v.id, int32_t(v.value));
        m->m_flags |= MODEL_FLAG_SOUNDS_3D;
    }
}

void ModelRefreshSounds(CModel *m) {
    // Cleared first and set again by RefreshList for each sound that still plays, so it ends up
    // clear when none is left.
    m->m_flags &= ~MODEL_FLAG_SOUNDS_3D;
    RefreshList(m, &m->m_soundEvents);
    RefreshList(m, &m->m_placedSounds);
}

// Keeps the variables sorted by id for the binary search, and sends a new or changed value to the
// sounds already playing. Later sounds get the stored values when they start.
void ModelSetSoundVariable(HModel model, uint32_t id, int32_t value) {
    CModel *m = MODEL_FROM_HANDLE(model);
    std::vector<ModelSoundVariable> &vars = m->m_soundVariables;
    auto it = std::lower_bound(vars.begin(), vars.end(), id,
                               [](const ModelSoundVariable &v, uint32_t key) { return v.id < key; });
    if (it != vars.end() && it->id == id) {
        if (it->value == uint32_t(value))
            return;
        it->value = uint32_t(value);
    } else {
        // The position is kept as an index because reserve may move the storage and invalidate the
        // iterator.
        const ptrdiff_t at = it - vars.begin();
        if (vars.size() == vars.capacity())
            vars.reserve(vars.size() + 32);
        vars.insert(vars.begin() + at, ModelSoundVariable{id, uint32_t(value)});
    }
    for (const std::vector<ModelSound> *list : {&m->m_soundEvents, &m->m_placedSounds})
        for (const ModelSound &s : *list)
            if (s.sound)
                s_sound->setVariable(s.sound, id, value);
}

void ModelClothForce(const float wind[3], float weight, float force[3]) {
    force[0] = wind[0] / weight;
    force[1] = wind[1] / weight;
    force[2] = wind[2] / weight + GRAVITY * weight;
}

// Accepts the same range, 1 to 31, that ModelStepCloths asserts.
bool ModelCheckCloths(const CModelGeometry *g) {
    for (const uint8_t *h : g->m_clothHdrs)
        if (h[CLOTH_RIGIDNESS] < 1 || h[CLOTH_RIGIDNESS] > 31)
            return false;
    return true;
}

void ModelStepCloths(CModel *m, uint32_t ticks, bool allowModeChange) {
    const CModelGeometry *g = m->m_geom;
    if (m->m_iCloths.size() != g->m_clothCount || !g->m_clothCount || !m->m_grModel)
        return;
    // Level mask 2 or 4: detail level 1 or 2.
    const bool reduced = (m->m_stateFlags & MODEL_STATE_LOD_MASK & 0x6) != 0;
    // True only if the wanted mode differs from the one stored in the state flags, so cloths are
    // not switched again on each step.
    const bool change = allowModeChange && reduced != ((m->m_stateFlags & MODEL_STATE_CLOTH_MODE) != 0);
    const float seconds = float(ticks) * SECONDS_PER_TICK;
    for (uint32_t i = 0; i < g->m_clothCount; ++i) {
        const uint8_t *h = g->m_clothHdrs[i];
        const uint32_t rigidness = h[CLOTH_RIGIDNESS];
        ASSERTMSG(rigidness > 0 && rigidness < 32, "pCloth->rigidness > 0 && pCloth->rigidness < 32");
        if (change)
            GrClothSetLod(m->m_iCloths[i], reduced ? 1 : 0);
        const float weight = MdlReadF32(h + CLOTH_WEIGHT);
        float force[3];
        ModelClothForce(ModelGetWind(), weight, force);
        // Cloths are numbered after the geometry and cloud entries: with 2 and 1 of those, cloth 0
        // is entry 3.
        GrClothSimulate(m->m_iCloths[i], seconds, rigidness, m->m_grModel, g->m_geoCount + g->m_cloudCount + i, force,
                        weight);
    }
    // Stored after the loop, once every cloth has been switched.
    if (change)
        m->m_stateFlags = reduced ? (m->m_stateFlags | MODEL_STATE_CLOTH_MODE) : (m->m_stateFlags & ~MODEL_STATE_CLOTH_MODE);
}
