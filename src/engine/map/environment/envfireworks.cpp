/*
 * Runs a fireworks show in which timers start events, events add sparks to four rows, and the rows
 * are written as view-facing quads into the vertex sets of one model. FireworksUpdate drives it in
 * a fixed order: new events, ageing and moving of sparks, event updates, then the vertex write.
 * One light is shared by the whole show and belongs to one spark at a time, tracked by lightActive
 * and the spark's lightFlag. The count of live events is shared by all shows. Negative z is up,
 * and sparks are placed in world coordinates.
 */
#include "engine/map/environment/envfireworks.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlrand.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/sound/sndmain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Shows are driven from the map's thread only.
uint32_t s_liveEvents = 0;

constexpr float PI = std::numbers::pi_v<float>;

struct RowMaterial {
    uint32_t texOp;
    uint32_t sortOrder;
};
// Indexed by row, in the same order as the texture files given to FireworksConstruct; the trail
// row is the one that differs.
constexpr RowMaterial ROW_MATERIALS[FIREWORKS_ROWS] = {{4, 10}, {4, 10}, {7, 9}, {4, 10}};
constexpr uint32_t ROW_LAYER_FLAGS = 0x1E2;  // modulate by the vertex colour and alpha, clamped
constexpr uint32_t ROW_MATERIAL_FLAGS = 0x1C0;
constexpr uint32_t SOUND_FLAGS = 1;

// Flashes and ring bursts share row 0, and with it one texture, material and vertex set.
constexpr uint32_t ROW_FLASH = 0;
constexpr uint32_t ROW_RING = 0;
constexpr uint32_t ROW_SPHERE = 1;
constexpr uint32_t ROW_TRAIL = 2;

constexpr float FLASH_LIFETIME = 0.6f;
constexpr float FLASH_START_SIZE = 250.0f;
constexpr float FLASH_END_SIZE = 5000.0f;
constexpr float ROCKET_RISE = 1.0f;
constexpr float TRAIL_INTERVAL = ROCKET_RISE / 40.0f;
constexpr float TRAIL_LIFETIME = 2.0f;
// Counts the 59 moving sparks and the light spark; the white flash at the centre comes on top.
constexpr uint32_t RING_SPARKS = 60;
constexpr float RING_SPEED_MIN = 1200.0f;
constexpr float RING_SPEED_MAX = 2500.0f;
// Made up of 99 moving sparks and the light spark.
constexpr uint32_t SPHERE_SPARKS = 100;
constexpr float SPHERE_SPEED = 2000.0f;
constexpr float BURST_LIFETIME = 2.0f;
constexpr float LIGHT_FACTOR = 2.0f;
constexpr float SKY_DISTANCE = 14036.0f;
// Four vertices a spark under 16-bit indices. The live-event bound keeps a row
// far below this; the cap only guards the indices.
constexpr uint32_t ROW_MAX_SPARKS = 0x10000 / 4;

constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t BLACK = 0;

MathVec3 Normalized(const MathVec3 &v) {
    MathVec3 out;
    MathNormalize3(&out, v);
    return out;
}

// Widens the box to hold the point. It works from an inverted box (low at +infinity, high at
// -infinity), where the first point sets both ends.
void Grow(MathVec3 *lo, MathVec3 *hi, const MathVec3 &p) {
    lo->x = std::min(lo->x, p.x);
    lo->y = std::min(lo->y, p.y);
    lo->z = std::min(lo->z, p.z);
    hi->x = std::max(hi->x, p.x);
    hi->y = std::max(hi->y, p.y);
    hi->z = std::max(hi->z, p.z);
}

// Stores the low byte first, so the order is blue, green, red, alpha: 0x30FFFFFF leaves 0x30 in
// color[3].
void SetColor(FireworkParticle *p, uint32_t argb) {
    p->color[0] = uint8_t(argb);
    p->color[1] = uint8_t(argb >> 8);
    p->color[2] = uint8_t(argb >> 16);
    p->color[3] = uint8_t(argb >> 24);
}

// Puts the bytes back as SetColor split them, but with the caller's alpha in place of color[3].
// Alpha must fit in 8 bits.
uint32_t ColorWord(const uint8_t color[4], uint32_t alpha) {
    return alpha << 24 | uint32_t(color[2]) << 16 | uint32_t(color[1]) << 8 | color[0];
}

// fadeIn and hold are fractions of the lifetime, not seconds. With a lifetime of 2, a fadeIn of
// 0.1 and a hold of 0.3, the spark is at full strength from 0.2 s to 0.8 s and then fades until 2
// s. Their sum must stay below 1, because FireworksWriteRows divides by what is left.
FireworkParticle Spark(const MathVec3 &position, float lifetime, float startSize, float endSize, uint32_t argb,
                       float fadeIn, float hold) {
    FireworkParticle p{};
    p.position = position;
    p.lifetime = lifetime;
    p.startSize = startSize;
    p.endSize = endSize;
    SetColor(&p, argb);
    p.fadeIn = fadeIn;
    p.hold = hold;
    return p;
}

uint32_t BurstColor(const CEnvFireworks *show) {
    // Any kind other than 0 selects the second palette. The cast to unsigned keeps the remainder a
    // valid index.
    return FireworkPalettes[show->kind ? 1 : 0][uint32_t(Rand()) % FIREWORKS_PALETTE_SIZE];
}

// The burst's last spark stands still, invisible, and carries the light.
void AddLightSpark(CEnvFireworks *show, uint32_t row, const MathVec3 &at, uint32_t argb, float fadeIn, float hold) {
    // Asks for the light but gets it only when no other spark holds it; otherwise this spark has
    // no effect on the picture, since its size is 0.
    FireworksAddParticle(show, row, Spark(at, BURST_LIFETIME, 0, 0, argb, fadeIn, hold), true);
}

void FlashLightOff(CEnvFireworks *show) {
    GrLightSetColor(show->light, &BLACK, 0);
}

template <class T>
CFireworkEvent *CreateEvent(CEnvFireworks *show) {
    // A constructor has no address to store, so the event table points to one instance of this
    // function per event type.
    return new T(show);
}

HGrTexture OpenRowTexture(const char16_t *file) {
    // A row without a file draws untextured sparks rather than failing the show.
    return file && file[0] ? GrTextureCreateFromFile(file, 0) : nullptr;
}

}  // namespace

// Each row gives the values a and b and the creator. FireworksUpdate draws the delay as (a + (b -
// a) * r1) * r2: for the flash with both draws at 0.5 that is 3 * 0.5 = 1.5 seconds.
const FireworkEventKind FireworkEventTable[FIREWORKS_EVENT_KINDS] = {
    {5.0f, 1.0f, CreateEvent<CFireworkFlash>},
    {3.0f, 0.25f, CreateEvent<CFireworkRingRocket>},
    {3.0f, 0.5f, CreateEvent<CFireworkSphereRocket>},
};

const uint32_t FireworkPalettes[2][FIREWORKS_PALETTE_SIZE] = {
    {0xFF10F7FF, 0xFF0096E9, 0xFF00D3FF, 0xFFEE4500, 0xFFC82900, 0xFFF79E00},
    {0xFF21875A, 0xFF07FFE6, 0xFF4CC83F, 0xFF298906, 0xFF2CB983, 0xFFA36990},
};

// ---------------------------------------------------------------------------
// Events.

CFireworkEvent::CFireworkEvent(CEnvFireworks *show) : m_show(show) {
    // Counts from construction, before the event is in a list, so the limit test in
    // FireworksUpdate already includes the new event.
    ++s_liveEvents;
}

CFireworkEvent::~CFireworkEvent() {
    // Deleting an event is enough to take it out of the show. An event refused by the limit also
    // comes here, without ever having been linked.
    m_link.Unlink();
    ASSERT(s_liveEvents);
    --s_liveEvents;
}

// A flash lives for one update: it adds its spark and ends.
bool FireworkFlashUpdate(CEnvFireworks *show) {
    // The flash asks for the light itself, since it has no separate light spark.
    FireworksAddParticle(show, ROW_FLASH,
                         Spark(FireworkRandomSkyPoint(), FLASH_LIFETIME, FLASH_START_SIZE, FLASH_END_SIZE, WHITE,
                               0.1f, 0.0f),
                         true);
    // False tells FireworksUpdate to delete the event; the spark lives on in its row.
    return false;
}

bool CFireworkFlash::Update(float) {
    return FireworkFlashUpdate(m_show);
}

CFireworkRocket::CFireworkRocket(CEnvFireworks *show)
    : CFireworkEvent(show), m_start{}, m_end(FireworkRandomSkyPoint()) {
    // The start is on the ground directly below the burst point, so the rocket climbs straight up.
    // It is set here because it needs m_end, which is drawn in the initialiser list.
    m_start = {m_end.x, m_end.y, 0};
}

// Moves the rocket along its path, drops trail sparks and returns true once the rise is over. The
// clamp on t keeps a long step from carrying it past m_end.
bool CFireworkRocket::Rise(float seconds) {
    m_age += seconds;
    const float t = std::min(m_age / ROCKET_RISE, 1.0f);
    const MathVec3 position = MathAdd3(m_start, MathScale3(MathSub3(m_end, m_start), t));
    m_trailTimer += seconds;
    // At most one trail spark per update, and the excess time is dropped. At 60 updates a second
    // the timer passes 0.025 on every second update, giving about 30 sparks a second instead of
    // 40.
    if (m_trailTimer > TRAIL_INTERVAL) {
        m_trailTimer = 0;
        FireworksAddParticle(m_show, ROW_TRAIL,
                             Spark(position, TRAIL_LIFETIME, 100.0f, 2000.0f, 0x30FFFFFF, 0.1f, 0.4f), false);
    }
    return m_age >= ROCKET_RISE;
}

bool CFireworkRingRocket::Update(float seconds) {
    // The burst happens once: the same age test that lets it start makes this function return
    // false, and the event is deleted.
    if (Rise(seconds)) {
        const uint32_t color = BurstColor(m_show);
        // Room for the flash, 59 ring sparks and the light spark, 61 in all.
        m_show->rows[ROW_RING].ReserveExtra(RING_SPARKS + 1);
        // One draw sets both speed and flash size, so faster rings get bigger flashes: 0 gives
        // speed 1200 and end size 4000, 1 gives 2500 and 7500.
        const float r = RandomFloat();
        const float speed = RING_SPEED_MIN + r * (RING_SPEED_MAX - RING_SPEED_MIN);
        const MathVec3 axis = Normalized(FireworkRandomDirection());
        const float fadeIn = RandomFloatRange(0.05f, 0.15f);
        // The largest fadeIn and hold add up to 0.75, which leaves a quarter of the lifetime for
        // fading out.
        const float hold = RandomFloatRange(0.0f, 0.6f);
        // Passes false for the light, which is left to the burst's last spark in its own colour.
        FireworksAddParticle(
            m_show, ROW_RING,
            Spark(m_end, FLASH_LIFETIME, FLASH_START_SIZE, FLASH_END_SIZE * (0.8f + 0.7f * r), WHITE, fadeIn, hold),
            false);
        for (uint32_t i = 0; i + 1 < RING_SPARKS; ++i) {
            MathVec3 d = Normalized(FireworkRandomDirection());
            // A dot product of 0.95 is about 18 degrees from the axis. So close to it little is
            // left across the axis to give the spark its direction, so another one is drawn.
            if (MathDot3(d, axis) >= 0.95f)
                d = Normalized(FireworkRandomDirection());
            FireworkParticle p = Spark(m_end, BURST_LIFETIME, 100.0f, 500.0f, color, 0.1f, 0.3f);
            // Only the part across the axis: the sparks spread in a ring.
            p.velocity = MathScale3(Normalized(MathSub3(d, MathScale3(axis, MathDot3(d, axis)))), speed);
            FireworksAddParticle(m_show, ROW_RING, p, false);
        }
        AddLightSpark(m_show, ROW_RING, m_end, color, 0.1f, 0.3f);
    }
    return m_age < ROCKET_RISE;
}

bool CFireworkSphereRocket::Update(float seconds) {
    if (Rise(seconds)) {
        const uint32_t color = BurstColor(m_show);
        m_show->rows[ROW_SPHERE].ReserveExtra(SPHERE_SPARKS);
        for (uint32_t i = 0; i + 1 < SPHERE_SPARKS; ++i) {
            FireworkParticle p = Spark(m_end, BURST_LIFETIME, 100.0f, 1000.0f, color, 0.1f, 0.3f);
            // All these sparks leave at the same speed, so they stay on a growing sphere around
            // m_end.
            p.velocity = MathScale3(Normalized(FireworkRandomDirection()), SPHERE_SPEED);
            FireworksAddParticle(m_show, ROW_SPHERE, p, false);
        }
        AddLightSpark(m_show, ROW_SPHERE, m_end, color, 0.1f, 0.3f);
    }
    return m_age < ROCKET_RISE;
}

uint32_t FireworksGetLiveEventCount() {
    return s_liveEvents;
}

// The result is not of unit length; callers normalise it.
MathVec3 FireworkRandomDirection() {
    // rand() * 32769 / 2^29 - 1 spans [-1, 1) in steps of about 2 / 32768.
    constexpr float STEP = 32769.0f / 536870912.0f;
    MathVec3 d;
    d.x = float(Rand()) * STEP - 1.0f;
    d.y = float(Rand()) * STEP - 1.0f;
    d.z = float(Rand()) * STEP - 1.0f;
    // Vectors shorter than 0.1 are replaced by straight up, so that callers never normalise
    // something close to zero.
    if (MathDot3(d, d) < 0.01f)
        return {0, 0, -1};
    return d;
}

MathVec3 FireworkRandomSkyPoint() {
    const float azimuth = RandomFloatRange(-PI, 0.0f);
    const float elevation = RandomFloatRange(PI / 16.0f, 2.0f * PI / 5.0f);
    // Every point is SKY_DISTANCE away horizontally, on the half circle where y is not positive.
    // The height runs from about 2738 at π/16 to about 13349 at 2π/5, negated because up is
    // negative z.
    return {SKY_DISTANCE * std::cos(azimuth), SKY_DISTANCE * std::sin(azimuth), -SKY_DISTANCE * std::sin(elevation)};
}

// ---------------------------------------------------------------------------
// The show.

CEnvFireworks::CEnvFireworks() : events(LIST_LINK_OFFSET(CFireworkEvent, m_link)) {
    for (TArray<FireworkParticle> &row : rows)
        row.SetChunk(3);
}

void FireworksConstruct(CEnvFireworks *show, const char16_t *file1, const char16_t *file2, const char16_t *file3,
                        const char16_t *file4, const char16_t *soundFile, uint32_t kind) {
    show->kind = kind;
    const char16_t *files[FIREWORKS_ROWS] = {file1, file2, file3, file4};

    // Starts black with factor 0, so it adds nothing until a spark takes it.
    show->light = GrLightCreate(0, &BLACK, 0);
    const float down[3] = {0, 0, 1};
    GrLightSetDirection(show->light, down, false);

    HandleRec *geometry[FIREWORKS_ROWS];
    HGrMaterial materials[FIREWORKS_ROWS];
    // Index r ties together vertex set, texture and material, and the model receives both arrays
    // in this order.
    for (uint32_t r = 0; r < FIREWORKS_ROWS; ++r) {
        show->rowSets[r] = GrDynasetCreate(FIREWORKS_VERTEX_FVF, 0);
        geometry[r] = HandleToRec(show->rowSets[r]);
        HGrTexture texture = OpenRowTexture(files[r]);
        const uint32_t op = ROW_MATERIALS[r].texOp;
        const uint32_t layerFlags = ROW_LAYER_FLAGS;
        materials[r] = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, ROW_MATERIAL_FLAGS,
                                        ROW_MATERIALS[r].sortOrder);
        // The local handle is needed only while the material is created; it is null for a row
        // without a file.
        HandleCloseSafe(HandleToRec(texture));
    }
    show->model = GrModelCreate(FIREWORKS_ROWS, geometry, materials, nullptr, nullptr);
    // Closed after the model has been created from them, never before. The vertex sets stay open
    // in rowSets, as each update rewrites them.
    for (HGrMaterial m : materials)
        HandleCloseSafe(HandleToRec(m));
    // The vertices already hold world positions, so the model's transform is set under an identity
    // matrix. Push and pop keep the caller's world transform out of this and restore it
    // afterwards.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    if (show->model)
        GrModelSetTransform(show->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);

    if (soundFile && soundFile[0])
        show->sound = SndPlay(soundFile, SOUND_FLAGS);
}

CEnvFireworks *FireworksCreate(const char16_t *file1, const char16_t *file2, const char16_t *file3,
                               const char16_t *file4, const char16_t *soundFile, uint32_t kind) {
    auto *show = new CEnvFireworks;
    FireworksConstruct(show, file1, file2, file3, file4, soundFile, kind);
    return show;
}

void FireworksDestroy(CEnvFireworks *show) {
    if (!show)
        return;
    // Each destructor unlinks its event, which moves the head on and ends the loop. This must come
    // before the show is deleted, since the events are linked into its list.
    while (CFireworkEvent *e = show->events.Head())
        delete e;
    HandleCloseSafe(HandleToRec(show->model));
    for (HGrDynaset &set : show->rowSets)
        HandleCloseSafe(HandleToRec(set));
    HandleCloseSafe(HandleToRec(show->light));
    SndClose(show->sound);
    delete show;
}

void FireworksAddParticle(CEnvFireworks *show, uint32_t row, const FireworkParticle &particle, bool wantsLight) {
    ASSERT(row < FIREWORKS_ROWS);
    FireworkParticle *p = show->rows[row].New();
    *p = particle;
    // Clears whatever the caller had in the flag, so that only this function hands out the light.
    // The first spark to ask while it is free gets it, and FireworksUpdateParticles frees it when
    // that spark dies.
    p->lightFlag = 0;
    if (wantsLight && !show->lightActive) {
        show->lightActive = 1;
        p->lightFlag = 1;
    }
}

void FireworksUpdateParticles(CEnvFireworks *show, float seconds, MathVec3 *boundsMin, MathVec3 *boundsMax) {
    for (TArray<FireworkParticle> &row : show->rows) {
        // Goes backwards because a dead spark is replaced by the row's last one. That one has
        // already been handled in this pass, so none is skipped or aged twice.
        for (uint32_t i = row.Count(); i--;) {
            FireworkParticle &p = row[i];
            p.age += seconds;
            if (p.age > p.lifetime) {
                if (p.lightFlag) {
                    show->lightActive = 0;
                    FlashLightOff(show);
                }
                // Copy first, then shrink. If the dead spark is itself the last, the copy changes
                // nothing and the shrink removes it.
                p = *row.Top();
                row.Reduce(row.Count() - 1);
                continue;
            }
            // Half a step of acceleration goes into the move, which is exact while the
            // acceleration is constant: from rest, with 10 over 0.1 s, the spark moves 0.05 and
            // ends at speed 1.
            const MathVec3 halfStep = MathScale3(p.acceleration, seconds / 2);
            p.position = MathAdd3(p.position, MathScale3(MathAdd3(p.velocity, halfStep), seconds));
            p.velocity = MathAdd3(p.velocity, MathScale3(p.acceleration, seconds));
            Grow(boundsMin, boundsMax, p.position);
        }
    }
}

void FireworksWriteRows(CEnvFireworks *show, const MathVec3 &viewDirection, MathVec3 *boundsMin,
                        MathVec3 *boundsMax) {
    // For a view along (0, 1, 0), right is (1, 0, 0) and up is (0, 0, -1), which matches negative
    // z being up.
    const MathVec3 right = Normalized({viewDirection.y, -viewDirection.x, 0});
    const MathVec3 up = MathCross3(viewDirection, right);
    // Halved so that a spark's size is the full width of its quad.
    const MathVec3 R = MathScale3(right, 0.5f), U = MathScale3(up, 0.5f);
    // Order is top left, top right, bottom right, bottom left, and must match UV and the index
    // pattern below.
    const MathVec3 corners[4] = {MathSub3(U, R), MathAdd3(U, R), MathSub3(R, U), MathScale3(MathAdd3(R, U), -1.0f)};
    static constexpr float UV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

    for (uint32_t r = 0; r < FIREWORKS_ROWS; ++r) {
        const TArray<FireworkParticle> &row = show->rows[r];
        const uint32_t count = std::min(row.Count(), ROW_MAX_SPARKS);
        auto *vertices = static_cast<FireworkVertex *>(GrDynasetLockVertices(show->rowSets[r], 4 * count));
        uint16_t *indices = GrDynasetLockIndices(show->rowSets[r], 6 * count);
        for (uint32_t k = 0; k < count; ++k) {
            const FireworkParticle &p = row[k];
            const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
            const float size = p.startSize + t * (p.endSize - p.startSize);
            float fade;
            // The test for 0 avoids a division by zero; such a spark starts at full strength.
            if (p.fadeIn != 0 && t < p.fadeIn)
                fade = t / p.fadeIn;
            else if (t < p.fadeIn + p.hold)
                fade = 1;
            else
                fade = 1 - (t - (p.fadeIn + p.hold)) / (1 - (p.fadeIn + p.hold));
            // A trail spark at t = 0.75 has a fade of 0.5, so the level is 127. With its own alpha
            // of 48 the vertex alpha becomes 127 * 48 / 255 = 23.
            const int level = std::clamp(int(std::floor(fade * 255.0f)), 0, 255);
            const uint32_t color = ColorWord(p.color, uint32_t(level) * p.color[3] / 255);
            for (uint32_t c = 0; c < 4; ++c) {
                const MathVec3 at = MathAdd3(p.position, MathScale3(corners[c], size));
                FireworkVertex &v = vertices[4 * k + c];
                v.position[0] = at.x;
                v.position[1] = at.y;
                v.position[2] = at.z;
                v.color = color;
                v.uv[0] = UV[c][0];
                v.uv[1] = UV[c][1];
                // Covers the corners, not just the centres, and also the sparks added by events in
                // this update, which FireworksUpdateParticles has not seen yet.
                Grow(boundsMin, boundsMax, at);
            }
            // The last spark allowed is 16383, whose corners are 65532 to 65535, still within 16
            // bits.
            const uint16_t base = uint16_t(4 * k);
            // Two triangles share the edge from corner 1 to corner 3 and wind the same way.
            const uint16_t quad[6] = {base, uint16_t(base + 1), uint16_t(base + 3),
                                      uint16_t(base + 3), uint16_t(base + 1), uint16_t(base + 2)};
            std::copy(quad, quad + 6, indices + 6 * k);
            // The light shines from the spark towards the origin in the spark's colour. Its factor
            // follows the fade, so it peaks at 2 and dims with the spark.
            if (p.lightFlag) {
                const MathVec3 dir = Normalized(MathScale3(p.position, -1.0f));
                const float d[3] = {dir.x, dir.y, dir.z};
                GrLightSetDirection(show->light, d, false);
                const uint32_t rgb = ColorWord(p.color, 0);
                GrLightSetColor(show->light, &rgb, LIGHT_FACTOR * fade);
            }
        }
        GrDynasetUnlockIndices(show->rowSets[r]);
    }
    const float lo[3] = {boundsMin->x, boundsMin->y, boundsMin->z};
    const float hi[3] = {boundsMax->x, boundsMax->y, boundsMax->z};
    // Vertices are unlocked only now because all sets are given the same box, which is complete
    // once every row has been written.
    for (HGrDynaset set : show->rowSets)
        GrDynasetUnlockVertices(set, lo, hi);
}

void FireworksUpdate(CEnvFireworks *show, float seconds, const MathVec3 &, const MathVec3 &viewDirection) {
    for (uint32_t k = 0; k < FIREWORKS_EVENT_KINDS; ++k) {
        show->eventTimers[k] -= seconds;
        if (show->eventTimers[k] > 0)
            continue;
        const FireworkEventKind &kind = FireworkEventTable[k];
        const float m = kind.a + (kind.b - kind.a) * RandomFloat();
        // The next delay is set before the limit is checked, so an event refused below is dropped
        // and not tried again on the next update.
        show->eventTimers[k] = m * RandomFloat();
        CFireworkEvent *e = kind.create(show);
        if (s_liveEvents <= FIREWORKS_MAX_LIVE_EVENTS)
            show->events.LinkTail(e);
        else
            delete e;
    }

    constexpr float INF = std::numeric_limits<float>::infinity();
    MathVec3 lo{INF, INF, INF}, hi{-INF, -INF, -INF};
    // Ageing comes before the event updates, so a spark added below is first drawn at age 0.
    FireworksUpdateParticles(show, seconds, &lo, &hi);

    for (CFireworkEvent *e = show->events.Head(); e;) {
        // Fetched before the update, because e may be deleted and its link is gone then. An event
        // created above gets its first update here too.
        CFireworkEvent *next = show->events.Next(e);
        if (!e->Update(seconds))
            delete e;
        e = next;
    }

    // Last, so that sparks added by this update's events are in the picture.
    FireworksWriteRows(show, viewDirection, &lo, &hi);
}

void EnvFireworksUpdate(CEnvFireworks *show, float seconds, const MathVec3 &focusPoint,
                        const MathVec3 &viewDirection) {
    if (show)
        FireworksUpdate(show, seconds, focusPoint, viewDirection);
}

void FireworksRender(CEnvFireworks *show, TArray<HGrModel> *list) {
    // The show still owns the model and closes it in FireworksDestroy.
    if (show && show->model)
        list->Add(show->model);
}
