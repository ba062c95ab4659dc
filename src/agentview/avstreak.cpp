/*
 * Keeps a list of fading ribbons and steps them once per StreakUpdateAll call. StreakCreate
 * samples the model's two trail points, sets up the graphics objects and links the streak, with
 * one reference held by the list. Each update fades the existing segments first, then builds those
 * that have fallen due, then uploads the vertices, so a segment first appears unfaded and can
 * reuse a slot freed in the same update. Ribbon geometry runs one sample behind the model: new
 * segments reach the samples taken at the previous build. A finished streak leaves the list, but
 * the object lasts while a handle still refers to it.
 */
#include "agentview/avstreak.h"

#include <algorithm>
#include <cmath>

#include "agentview/avutil.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlapi.h"

namespace {

constexpr uint32_t TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;
constexpr uint32_t PLAIN_TEXTURE = 0xFFC04040;
constexpr uint32_t LAYER_OP = 7;
constexpr uint32_t LAYER_FLAGS = 66;
constexpr uint32_t MATERIAL_FLAGS = 194;
constexpr uint32_t CATEGORY = 2;

// Intrusive list linked through m_link; each entry accounts for one reference, which
// s_ReleaseListed gives back. s_count must change together with it.
TList<CStreak> s_streaks(LIST_LINK_OFFSET(CStreak, m_link));
uint32_t s_count = 0;

bool s_Finite(const MathVec3 &p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// False when the points cannot be read, lie at infinity, or nobody but the
// streak holds the model any more (its owner let it go).
bool s_Sample(HModel model, MathVec3 points[2], bool *readable) {
    *readable = AvModelGetActionPoints(model, STREAK_TRAIL_KEY, 2, points);
    if (!*readable)
        return false;
    return s_Finite(points[0]) && s_Finite(points[1]);
}

// The streak's own duplicate of the model handle accounts for one reference, so a count of 1 means
// every other holder has let go.
bool s_SourceGone(const CStreak *s) {
    const CHandleObject *object = HandleGetObject(HandleToRec(s->m_source), HANDLE_KEY_MODEL);
    return !object || object->m_refCount.load() <= 1;
}

// The box only grows: places where segments have already faded stay inside it.
void s_Bound(CStreak *s, const MathVec3 &p) {
    ASSERTMSG(p.x != float(HUGE_VAL), "position.x != (float)HUGE_VAL");
    const float v[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
        s->m_min[i] = std::min(s->m_min[i], v[i]);
        s->m_max[i] = std::max(s->m_max[i], v[i]);
    }
}

MathVec3 s_Lerp(const MathVec3 &a, const MathVec3 &b, float f) {
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

// The colour part stays white because the streak's colour is worked into the texture by s_Texture;
// vertices carry only the fade.
uint32_t s_Argb(uint8_t alpha) {
    return (uint32_t(alpha) << 24) | 0x00FFFFFF;
}

uint8_t s_Alpha(const StreakVertex &v) {
    return uint8_t(v.argb >> 24);
}

// Marks the slot used before returning it. Growing m_vertices can move its storage, so a slot must
// be taken before any pointer into the vertices is formed; s_BuildSegment receives its slot as an
// argument for that reason.
uint32_t s_TakeSlot(CStreak *s) {
    if (!s->m_freeSlots.empty()) {
        const uint32_t slot = s->m_freeSlots.back();
        s->m_freeSlots.pop_back();
        s->m_slotUsed[slot] = 1;
        return slot;
    }
    s->m_vertices.resize(s->m_vertices.size() + STREAK_SEGMENT_VERTICES);
    s->m_slotUsed.push_back(1);
    return uint32_t(s->m_slotUsed.size() - 1);
}

// The segment from the previous end (the last segment's new end, else the
// previous samples) to the samples interpolated by f.
void s_BuildSegment(CStreak *s, float f, uint32_t slot) {
    MathVec3 newEnd[2];
    // At f = 1 the sample is copied rather than interpolated, so the end lands on it without
    // rounding error.
    for (int i = 0; i < 2; ++i)
        newEnd[i] = f >= 1.0f ? s->m_current[i] : s_Lerp(s->m_previous[i], s->m_current[i], f);
    MathVec3 oldEnd[2] = {s->m_previous[0], s->m_previous[1]};
    float oldAlpha = float(s->m_startAlpha);
    // Joining to the last segment's end keeps the ribbon unbroken. Once that segment has faded,
    // s_Fade has set the index to -1 and the ribbon restarts from m_previous at the start alpha.
    if (s->m_lastSegment >= 0) {
        const StreakVertex *last = &s->m_vertices[size_t(s->m_lastSegment) * STREAK_SEGMENT_VERTICES];
        oldEnd[0] = {last[2].x, last[2].y, last[2].z};
        oldEnd[1] = {last[5].x, last[5].y, last[5].z};
        oldAlpha = float(s_Alpha(last[2]));
    }
    const float start = float(s->m_startAlpha);
    // Alpha climbs from the faded end back to the start value: with an old end at 150, a start of
    // 200 and f = 0.5 the new end gets 175.
    const uint8_t newAlpha = uint8_t(std::lround(oldAlpha + (start - oldAlpha) * f));
    const uint8_t old = uint8_t(std::lround(oldAlpha));
    // Texture u follows the number of segments built, not the slot, so reusing slots does not
    // disturb it: the second segment runs from 0.1 to 0.2.
    const float u0 = STREAK_SEGMENT_U * float(s->m_built);
    const float u1 = u0 + STREAK_SEGMENT_U;
    // Two triangles; vertex 2 and 5 are the new end's first and second
    // points (the next segment starts from them).
    const StreakVertex quad[STREAK_SEGMENT_VERTICES] = {
        {oldEnd[0].x, oldEnd[0].y, oldEnd[0].z, s_Argb(old), u0, 1},
        {oldEnd[1].x, oldEnd[1].y, oldEnd[1].z, s_Argb(old), u0, 0},
        {newEnd[0].x, newEnd[0].y, newEnd[0].z, s_Argb(newAlpha), u1, 1},
        {oldEnd[1].x, oldEnd[1].y, oldEnd[1].z, s_Argb(old), u0, 0},
        {newEnd[0].x, newEnd[0].y, newEnd[0].z, s_Argb(newAlpha), u1, 1},
        {newEnd[1].x, newEnd[1].y, newEnd[1].z, s_Argb(newAlpha), u1, 0},
    };
    std::copy(std::begin(quad), std::end(quad), s->m_vertices.begin() + ptrdiff_t(slot) * STREAK_SEGMENT_VERTICES);
    s_Bound(s, newEnd[0]);
    s_Bound(s, newEnd[1]);
    s->m_lastSegment = int32_t(slot);
    ++s->m_built;
}

// Returns true when some segment is still visible.
bool s_Fade(CStreak *s, float seconds) {
    // At start alpha 200 and a fade time of 1 s the rate is 200, so a 0.25 s step takes 50 off
    // each vertex.
    const int32_t d = int32_t(std::lround(seconds * s->m_fadeRate));
    bool visible = false;
    for (uint32_t slot = 0; slot < s->m_slotUsed.size(); ++slot) {
        if (!s->m_slotUsed[slot])
            continue;
        bool lit = false;
        StreakVertex *v = &s->m_vertices[size_t(slot) * STREAK_SEGMENT_VERTICES];
        for (uint32_t i = 0; i < STREAK_SEGMENT_VERTICES; ++i) {
            const int32_t alpha = std::max(0, int32_t(s_Alpha(v[i])) - d);
            v[i].argb = s_Argb(uint8_t(alpha));
            lit = lit || alpha > 0;
        }
        if (lit) {
            visible = true;
            continue;
        }
        s->m_slotUsed[slot] = 0;
        s->m_freeSlots.push_back(slot);
        // The freed slot may be overwritten by the next build, so it must no longer serve as the
        // ribbon's end.
        if (s->m_lastSegment == int32_t(slot))
            s->m_lastSegment = -1;
    }
    return visible;
}

// Rewrites the whole set, including freed slots, whose vertices stay at alpha 0 until reused.
// Vertices are not shared, so the indices simply count up; 16 bits cover 10922 slots.
void s_Upload(CStreak *s) {
    const uint32_t count = uint32_t(s->m_vertices.size());
    auto *out = static_cast<StreakVertex *>(GrDynasetLockVertices(s->m_vertexSet, count));
    std::copy(s->m_vertices.begin(), s->m_vertices.end(), out);
    GrDynasetUnlockVertices(s->m_vertexSet, s->m_min, s->m_max);
    uint16_t *indices = GrDynasetLockIndices(s->m_vertexSet, count);
    for (uint32_t i = 0; i < count; ++i)
        indices[i] = uint16_t(i);
    GrDynasetUnlockIndices(s->m_vertexSet);
}

// True when the streak is done.
bool s_Update(CStreak *s, float seconds) {
    const bool visible = s_Fade(s, seconds);
    s->m_age += seconds;
    ASSERTMSG(s->m_age >= 0.0f, "m_age >= 0.0f");
    ASSERTMSG(s->m_createRate >= 0.0f, "m_createRate >= 0.0f");
    // The cap at segmentCount ends building once the flight time is over. At one segment a second,
    // an age of 5 s gives a target of 5.
    const uint32_t target =
        uint32_t(std::floor(std::min(s->m_age * s->m_createRate, float(s->m_record.segmentCount))));
    const bool due = s->m_built < target;
    bool gone = false;
    if (due) {
        MathVec3 samples[2];
        bool readable = false;
        // A released model skips the sampling and leaves readable false, so it is logged below
        // like unreadable points; points at infinity end the streak without a log line.
        gone = s_SourceGone(s) || !s_Sample(s->m_source, samples, &readable);
        if (!gone) {
            // Only the first build adds its fresh samples to the box; later ones enter when a
            // segment reaches them.
            if (!s->m_built) {
                s_Bound(s, samples[0]);
                s_Bound(s, samples[1]);
            }
            // Segments reach the samples of the last build; these wait for
            // the next one.
            const uint32_t missing = target - s->m_built;
            // With 4 missing, f takes 0.25, 0.5, 0.75 and 1; between samples at x = 0 and x = 100
            // the new ends fall at 25, 50, 75 and 100.
            for (uint32_t k = 1; k <= missing; ++k)
                s_BuildSegment(s, float(k) / float(missing), s_TakeSlot(s));
            s->m_previous[0] = s->m_current[0];
            s->m_previous[1] = s->m_current[1];
            s->m_current[0] = samples[0];
            s->m_current[1] = samples[1];
        } else if (!readable) {
            AvLogf(2, u"streak: the model's trail points went away");
        }
    }
    s_Upload(s);
    // The loss of the source is noticed only when a segment is due, and then ends the streak even
    // if older segments still show. Otherwise it ends when something was built, nothing is lit and
    // nothing is due.
    return (s->m_built && !visible && !due) || (due && gone);
}

void s_ReleaseListed(CStreak *s) {
    s_streaks.UnlinkNode(s);
    --s_count;
    if (s->m_refCount.fetch_sub(1) == 1)
        delete s;
}

// The caller owns the returned handle, which may be null.
HGrTexture s_Texture(const ConstStreakRecord &record) {
    HGrTexture texture = nullptr;
    if (record.textureFileId) {
        char16_t path[3];
        BuildArchiveFilePath(record.textureFileId, path);
        texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
    } else {
        texture = GrTextureCreateSolidEx(&PLAIN_TEXTURE, TEXTURE_FLAGS);
    }
    if (texture) {
        float hue = 0, saturation = 1, intensity = 1;
        ConstStreakColorToAdjust(record.color, &hue, &saturation, &intensity);
        GrTextureAdjust(texture, 0, 1, hue, saturation, intensity);
    }
    return texture;
}

}  // namespace

CStreak::~CStreak() {
    HandleCloseSafe(HandleToRec(m_grModel));
    HandleCloseSafe(HandleToRec(m_vertexSet));
    HandleCloseSafe(HandleToRec(m_source));
}

HStreak StreakCreate(uint32_t streakClass, HModel model, float duration, uint32_t flags) {
    // Classes and flight times come from skill data and the server.
    if (streakClass >= STREAK_CLASSES) {
        AvLogf(2, u"streak class %u is not known: no streak", streakClass);
        return nullptr;
    }
    // Written as a negated comparison so that NaN is refused too; exactly 60 is also refused.
    if (!(duration < STREAK_MAX_SECONDS)) {
        AvLogf(2, u"streak of %g s is too long: no streak", double(duration));
        return nullptr;
    }
    // Keeps zero and negative durations away from the division that gives m_createRate.
    if (!model || !(duration > 0))
        return nullptr;
    MathVec3 samples[2];
    bool readable = false;
    if (!s_Sample(model, samples, &readable))
        return nullptr;

    auto *s = new CStreak();
    s->m_record = ConstStreakGet(streakClass);
    s->m_startAlpha = s->m_record.startAlpha;
    s->m_createRate = float(s->m_record.segmentCount) / duration;
    // Without a fade time the rate is made so large that a segment normally vanishes at the next
    // update.
    s->m_fadeRate = s->m_record.fadeSeconds > 0 ? float(s->m_startAlpha) / s->m_record.fadeSeconds
                                                 : float(s->m_startAlpha) * 1e6f;
    s->m_previous[0] = s->m_current[0] = samples[0];
    s->m_previous[1] = s->m_current[1] = samples[1];
    for (int i = 0; i < 3; ++i) {
        // An inverted box, so the first point bounded sets both limits.
        s->m_min[i] = HUGE_VALF;
        s->m_max[i] = -HUGE_VALF;
    }
    s->m_source = HandleFromRec<HModel>(HandleDuplicate(HandleToRec(model)));
    s->m_vertexSet = GrDynasetCreate(STREAK_VERTEX_FVF, 0);
    HGrTexture texture = s_Texture(s->m_record);
    const uint32_t op = LAYER_OP;
    const uint32_t layerFlags = LAYER_FLAGS;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, MATERIAL_FLAGS, GR_SORT_DEFAULT);
    // The local texture and material handles are closed once the next object has been created from
    // them; the streak keeps only the vertex set, the graphics model and the source.
    HandleCloseSafe(HandleToRec(texture));
    HandleRec *geometry = HandleToRec(s->m_vertexSet);
    s->m_grModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleCloseSafe(HandleToRec(material));
    if (s->m_grModel) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(s->m_grModel, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrModelSetCategory(s->m_grModel, CATEGORY);
    }

    // The list's reference.
    s->m_refCount.fetch_add(1);
    s_streaks.LinkTail(s);
    ++s_count;
    // Null is also the result of success here, so a caller passing this flag cannot tell it from a
    // refusal.
    if (flags & STREAK_FLAG_NO_HANDLE)
        return nullptr;
    return HandleFromRec<HStreak>(HandleCreate(s, "HStreak", 0, nullptr, nullptr));
}

bool StreakUpdateAll(float seconds, TArray<HGrModel> *models) {
    const uint32_t before = models ? models->Count() : 0;
    for (CStreak *s = s_streaks.Head(); s;) {
        // Fetched first, since s_ReleaseListed unlinks the streak and may delete it.
        CStreak *next = s_streaks.Next(s);
        if (s_Update(s, seconds))
            s_ReleaseListed(s);
        else if (models && s->m_grModel)
            models->Add(s->m_grModel);
        s = next;
    }
    if (!models || models->Count() == before)
        return false;
    // Covers only the models appended by this call; entries the caller already had are left out.
    GrModelArraySetFrustum(models->Count() - before, models->Ptr() + before);
    return true;
}

// Streaks still held through a handle survive this, unlinked and no longer updated.
void StreakShutdown() {
    while (CStreak *s = s_streaks.Head())
        s_ReleaseListed(s);
}

CStreak *StreakFromHandle(HStreak streak) {
    return HandleGetObjectT<CStreak>(streak, 0);
}

uint32_t StreakGetCount() {
    return s_count;
}

CStreak *StreakGetFirst() {
    return s_streaks.Head();
}

CStreak *StreakGetNext(const CStreak *streak) {
    return s_streaks.Next(streak);
}

// A slot counts while at least one of its six vertices had alpha above 0 at the last fade.
uint32_t StreakCountVisibleSegments(const CStreak *streak) {
    return uint32_t(std::count(streak->m_slotUsed.begin(), streak->m_slotUsed.end(), uint8_t(1)));
}
