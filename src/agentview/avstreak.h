// Streaks: fading ribbons drawn behind a moving model (a weapon swing, a
// flying projectile). Each frame a streak samples the model's two trail
// points and builds ribbon segments between the last and the new samples at
// a steady rate; every segment fades out over the class's fade time.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllist.h"
#include "base/rtl/rtlmath.h"
#include "const/programmer/constcostume.h"

HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrDynaset);
HANDLE_DECLARE(HStreak);

inline constexpr uint32_t STREAK_CLASSES = CONST_STREAK_CLASSES;
// The model's two trail points.
inline constexpr uint32_t STREAK_TRAIL_KEY = 0x5D820664;
// No handle: the streak lives until it is done.
inline constexpr uint32_t STREAK_FLAG_NO_HANDLE = 0x1;
// Longer flights are refused: the server's flight times are not trusted.
inline constexpr float STREAK_MAX_SECONDS = 60.0f;
inline constexpr uint32_t STREAK_VERTEX_FVF = 265;
inline constexpr uint32_t STREAK_SEGMENT_VERTICES = 6;
inline constexpr float STREAK_SEGMENT_U = 0.1f;

struct StreakVertex {
    float x, y, z;
    uint32_t argb;
    float u, v;
};
static_assert(sizeof(StreakVertex) == 24);

class CStreak : public CHandleObject {
public:
    CStreak() = default;
    ~CStreak() override;

    float m_age = 0;
    ConstStreakRecord m_record{};
    uint8_t m_startAlpha = 0;
    float m_createRate = 0;  // segments per second
    float m_fadeRate = 0;    // alpha units per second
    HGrDynaset m_vertexSet = nullptr;
    HGrModel m_grModel = nullptr;
    HModel m_source = nullptr;
    MathVec3 m_previous[2]{};
    MathVec3 m_current[2]{};
    int32_t m_lastSegment = -1;
    uint32_t m_built = 0;
    // Slot k holds vertices 6k .. 6k + 5; faded slots are reused first.
    std::vector<StreakVertex> m_vertices;
    std::vector<uint8_t> m_slotUsed;
    std::vector<uint32_t> m_freeSlots;
    float m_min[3] = {};
    float m_max[3] = {};
    TLink m_link;
};

// Null without a model, for a duration of 0 or less (or 60 s and more), an
// unknown class, or a model whose trail points cannot be read.
HStreak StreakCreate(uint32_t streakClass, HModel model, float duration, uint32_t flags);
// Updates every streak; finished ones leave the list. Appends the graphics
// models of the others; true when models were added.
bool StreakUpdateAll(float seconds, TArray<HGrModel> *models);
void StreakShutdown();

CStreak *StreakFromHandle(HStreak streak);
// Streaks in the list, oldest first.
uint32_t StreakGetCount();
CStreak *StreakGetFirst();
CStreak *StreakGetNext(const CStreak *streak);
// Segments of the streak not yet faded out.
uint32_t StreakCountVisibleSegments(const CStreak *streak);
