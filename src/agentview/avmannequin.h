// Mannequins: posed player figures standing at fixed places without an
// agent, dressed in given items and shown at 2.5 times normal size. The
// character client makes, places and removes them by index; the view
// manager's render pass draws those near the camera.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlmath.h"

HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HCompositePlayer);
template <class T>
class TArray;

inline constexpr uint32_t AV_MANNEQUINS = 64;
inline constexpr uint32_t MANNEQUIN_SEQUENCE = 0x8985FC38;
inline constexpr float MANNEQUIN_SCALE = 2.5f;
// Drawn within this distance of the camera's eye.
inline constexpr float MANNEQUIN_DRAW_DISTANCE = 5000.0f;

struct AvMannequin {
    float facing[2] = {1.0f, 0.0f};
    float position[3] = {};
    HCompositePlayer composite = nullptr;
    HModel model = nullptr;
};

// Grows the table to the index and makes the record when missing.
AvMannequin *MannequinGet(uint32_t index);
// Null when the record was never made (for tests).
AvMannequin *MannequinFind(uint32_t index);
uint32_t MannequinGetTableCount();

// Server data reaches these: an index of 64 or more is logged and ignored.
// The placement holds for the next figure; one standing now stays put.
void AvMannequinSetPlacement(uint32_t index, const float position[3], float facingX, float facingY);
// Replaces the figure at the index: a player composite of the appearance
// wearing each item i with its words A and B.
void AvMannequinCreate(uint32_t index, uint32_t appearance, uint32_t itemCount, const uint32_t *itemIds,
                       const uint32_t *wordsA, const uint32_t *wordsB);
// Takes the figure away; the placement stays.
void AvMannequinRemove(uint32_t index);

// Render pass: poses the figures near the eye (they never animate) and
// appends their graphics models.
void MannequinCollect(const MathVec3 &eye, float seconds, TArray<HGrModel> *models);
void MannequinShutdown();
