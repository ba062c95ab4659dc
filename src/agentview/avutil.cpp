/*
 * Gives the agent views model action point lookups, a ray test against upright cylinders, angle
 * wrapping, logging and the choice of an effect's model file. The two lookups share one scratch
 * array, which AvUtilShutdown frees. Log text is formatted into a fixed buffer first; the agent
 * variant then sends it through the text encoder and decoder, and s_LogDecoded writes the result.
 */
#include "agentview/avutil.h"

#include <cstdarg>
#include <numbers>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "const/constview.h"
#include "engine/model/mdlapi.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"

namespace {

// Must be empty on entry to either lookup, which clears it again before returning, so one lookup
// cannot run inside another.
TArray<MathVec3> s_actionPoints;

constexpr uint32_t AV_LOG_CHARS = 256;
constexpr uint32_t AV_STRING_AGENT_LOG = 1864;
constexpr uint32_t AV_TEXT_KIND_LITERAL = 8;
constexpr uint32_t AV_TEXT_KIND_CODED = 10;

void s_LogDecoded(uintptr_t severity, const char16_t *text) {
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    LogMsg(int(severity), u"%s", text);
}

}  // namespace

bool AvModelGetActionPoint(HModel model, uint32_t key, MathVec3 *point) {
    ASSERTMSG(!s_actionPoints.Count(), "!s_actionPoints.Count()");
    ModelGetActionPoints(model, key, &s_actionPoints, nullptr);
    const bool found = s_actionPoints.Count() != 0;
    *point = found ? s_actionPoints[0] : MathVec3{0, 0, 0};
    s_actionPoints.Clear();
    return found;
}

bool AvModelGetActionPoints(HModel model, uint32_t key, uint32_t count, MathVec3 *points) {
    ASSERTMSG(!s_actionPoints.Count(), "!s_actionPoints.Count()");
    ModelGetActionPoints(model, key, &s_actionPoints, nullptr);
    // With too few points the caller's array stays untouched; a count of 0 succeeds.
    const bool found = s_actionPoints.Count() >= count;
    if (found)
        for (uint32_t i = 0; i < count; ++i)
            points[i] = s_actionPoints[i];
    s_actionPoints.Clear();
    return found;
}

void AvUtilShutdown() {
    s_actionPoints.Free();
}

bool HitCylinder(const AvCylinder &cylinder, const MathVec3 &origin, const MathVec3 &direction, float *distance) {
    float t0, t1;
    // Solved in the map plane first. t0 and t1 are multiples of direction, so *distance is in the
    // same unit and is a length when direction is a unit vector.
    if (!MathIntersectLineCircle(MathCircle{cylinder.x, cylinder.y, cylinder.radius}, MathVec2{origin.x, origin.y},
                                 MathVec2{direction.x, direction.y}, &t0, &t1))
        return false;
    if (t0 > *distance && t1 > *distance)
        return false;
    // The crossings are those of the whole line: a cylinder behind the origin
    // is not on the ray.
    if (t0 < 0 && t1 < 0)
        return false;
    // Height is checked where the ray crosses the side. With top -100 and bottom 0, crossings at
    // -150 and -50 count as a hit, since the ray passes through the top; -150 and -120 both lie
    // above it and miss.
    const float z0 = origin.z + t0 * direction.z;
    const float z1 = origin.z + t1 * direction.z;
    if ((cylinder.top >= z0 && cylinder.top >= z1) || (z0 >= cylinder.bottom && z1 >= cylinder.bottom))
        return false;
    const float nearest = t0 < t1 ? t0 : t1;
    *distance = nearest > 0 ? nearest : 0;  // from inside, it is hit at the origin
    return true;
}

void AvWrapAngle(float *angle) {
    constexpr float pi = std::numbers::pi_v<float>;
    if (*angle > pi)
        *angle -= 2 * pi;
    else if (*angle < -pi)
        *angle += 2 * pi;
}

void AvLogf(int severity, const char16_t *format, ...) {
    char16_t text[AV_LOG_CHARS];
    va_list args;
    va_start(args, format);
    StrVPrintf(text, AV_LOG_CHARS, format, args);
    va_end(args);
    LogMsg(severity, u"%s", text);
}

void AvLogAgentf(int severity, const char16_t *agentName, const char16_t *format, ...) {
    char16_t text[AV_LOG_CHARS];
    va_list args;
    va_start(args, format);
    StrVPrintf(text, AV_LOG_CHARS, format, args);
    va_end(args);
    // Control words would end the literal early; the encoder asserts on them.
    TextCleanLiteral(text);
    const char16_t *coded = TextEncode(AV_STRING_AGENT_LOG, AV_TEXT_KIND_CODED, agentName, AV_TEXT_KIND_LITERAL, text,
                                       uint32_t(0));
    // The severity travels as the callback's parameter and is turned back into an int there.
    TextDecode(coded, s_LogDecoded, uintptr_t(severity));
}

uint32_t AvEffectModelFile(uint32_t effect) {
    if (effect >= CONST_EFFECTS)
        return 0;
    const ConstEffect &e = ConstEffectGet(effect);
    // The alternative needs both the territory and a non-zero id; otherwise the normal file is
    // used.
    return MissionCliIsAltArtTerritory() && e.modelFileIdAlt ? e.modelFileIdAlt : e.modelFileId;
}
