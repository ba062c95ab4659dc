// Inside the impostor system: the records shared by the sheet pool, the
// capture and the display. Render thread only.
#pragma once

#include "engine/model/mdlanim.h"

#include <cstdint>

inline constexpr uint32_t MODEL_IMPOSTOR_ANGLES = 8;
inline constexpr uint32_t IMP_STATUS_NOT_AVAILABLE = 0;
inline constexpr uint32_t IMP_STATUS_HELD = 1;
inline constexpr uint32_t IMP_SHEET_COUNT = 14;
inline constexpr uint32_t IMP_SHEET_SIZE = 256;
inline constexpr int32_t IMP_FADE_FULL = 150000;
// Capture cameras stand on a ring of this radius over the impostor distance.
inline constexpr float IMP_RING = 0.9659258f;

enum ImpCounter : uint32_t {
    IMP_COUNTER_TARGETS,
    IMP_COUNTER_64X64,
    IMP_COUNTER_32X32,
    IMP_COUNTER_OTHER,
    IMP_COUNTER_ONE_PASS,
    IMP_COUNTER_TWO_PASS,
    IMP_COUNTERS,
};

struct ImpostorTarget {
    float camera[3] = {};
    uint32_t requestStamp = 0;
    uint32_t requestCount = 0;
    uint32_t width = 0, height = 0;
    HGrMaterial mtl = nullptr;
    HGrTexture renderTarget = nullptr;
    uint32_t status = IMP_STATUS_NOT_AVAILABLE;
    float cell[4] = {};  // x0, y0, x1, y1 as fractions of the sheet
    uint32_t highestFade = 0;
};

struct ImpostorTargetSet {
    uint32_t hash = 0;
    CModelGeometry *geom = nullptr;
    CModelSkeleton *skel = nullptr;
    uint32_t angleKey = 0;
    uint32_t flag = 0;
    uint32_t onePass = 0;
    uint32_t count = 0;
    uint32_t index = 0;
    uint32_t numAngles = 0;
    float position[3] = {};
    float direction[3] = {};
    float viewRect[4] = {};  // left, bottom, right, top at the near depth
    float nearDepth = 0;
    ImpostorTarget targets[MODEL_IMPOSTOR_ANGLES];
};

struct ModelImpostor {
    HGrModel quad = nullptr;
    HGrMaterial shownMtl = nullptr;  // not owned
    uint32_t numAngles = 0;
    uint8_t alpha = 0;
    uint32_t targetId = 0;
    float position[3] = {};
    uint32_t fadeStamp = 0;
    int32_t fadeWeight = -1;
    float tiltA[4] = {0, 0, 0, 1}, tiltB[4] = {0, 0, 0, 1};
    uint32_t index = 0;
};

// Sheets, sets, cells (mdlimpsheet.cpp).
// The start-up with a given pool (ImpostorsInitialize: 14 of 256 x 256).
void ImpostorSheetsCreate(uint32_t count, uint32_t width, uint32_t height);
uint32_t ImpostorAlloc();
void ImpostorFree(uint32_t id);
ModelImpostor *ImpostorGet(uint32_t id);
uint32_t ImpostorCount();  // ids handed out so far, placeholder included
ImpostorTargetSet *ImpostorSetGet(uint32_t targetId);
uint32_t ImpostorSetAcquire(uint32_t impostorId, CModelGeometry *geom, CModelSkeleton *skel,
                            const float position[3], const float forward[3], uint32_t flag);
void ImpostorSetRelease(uint32_t targetId);
bool ImpostorCellAcquire(uint32_t targetId, uint32_t angle);
void ImpostorCellRelease(uint32_t targetId, uint32_t angle);
// Some sheet with room has a free cell of that size.
bool ImpostorHasRoom(uint32_t width, uint32_t height);
HGrMaterial ImpostorDummyMaterial();
void ImpostorCountCapture();
uint32_t ImpostorGetCounter(ImpCounter counter);
uint32_t ImpostorGetCaptureCount();
void ImpostorGetSheetCounts(uint32_t *withRoom, uint32_t *full);
// Cell size of a bounding cylinder.
void ImpostorCellSize(float radius, float top, float bottom, uint32_t *width, uint32_t *height);

// Capture (mdlimpcapture.cpp).
extern const float IMP_ANGLE_TABLE[MODEL_IMPOSTOR_ANGLES][2];
void ImpostorCaptureGeometry(ImpostorTargetSet *set);
void ImpostorCapture(uint32_t targetId, uint32_t angle);
// The impostor material: the cell texture through texture transform 0.
HGrMaterial ImpostorCreateMaterial(HGrTexture cell);

// Display (mdlimpdisplay.cpp).
uint32_t ImpostorOctant(float x, float y);
void ImpostorMakeQuad(ModelImpostor *imp);
