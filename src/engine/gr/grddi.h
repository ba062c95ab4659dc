// The driver request stream: records of little-endian 32-bit words handed to
// one driver entry, and the callback table through which the driver reads
// graphics objects back by id. Records that carry pointers are laid out
// naturally for 64-bit pointers; every size field counts the real record.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t DDI_CMD_CLEAR = 0;
inline constexpr uint32_t DDI_CMD_SET_CLIP_PLANES = 1;
inline constexpr uint32_t DDI_CMD_DESTROY_WINDOW = 2;
inline constexpr uint32_t DDI_CMD_COPY_TARGET = 3;
inline constexpr uint32_t DDI_CMD_SET_CURSOR = 4;
inline constexpr uint32_t DDI_CMD_DESTROY_DEVICE = 5;
inline constexpr uint32_t DDI_CMD_DISABLE_CAPS = 6;
inline constexpr uint32_t DDI_CMD_GET_INFO = 7;
inline constexpr uint32_t DDI_CMD_GET_WINDOW = 8;
inline constexpr uint32_t DDI_CMD_SET_FOG = 9;
inline constexpr uint32_t DDI_CMD_SET_HAZE = 10;
inline constexpr uint32_t DDI_CMD_WINDOW = 11;
inline constexpr uint32_t DDI_CMD_CREATE_DEVICE = 12;
inline constexpr uint32_t DDI_CMD_RESET = 13;
inline constexpr uint32_t DDI_CMD_PERF_HUD = 14;
inline constexpr uint32_t DDI_CMD_END_FRAME = 15;
inline constexpr uint32_t DDI_CMD_READ_BACK = 16;
inline constexpr uint32_t DDI_CMD_UPDATE_STATE = 17;
inline constexpr uint32_t DDI_CMD_SET_RENDER_TARGET = 18;
inline constexpr uint32_t DDI_CMD_SET_VIEWPORT = 20;
inline constexpr uint32_t DDI_CMD_DRAW_BATCH = 21;
inline constexpr uint32_t DDI_CMD_SET_TEXTURE_SET = 22;
inline constexpr uint32_t DDI_CMD_DRAW_DYNASET = 23;
inline constexpr uint32_t DDI_CMD_DRAW_GEOSET = 24;
inline constexpr uint32_t DDI_CMD_SET_SHADER = 25;
inline constexpr uint32_t DDI_CMD_ENUM_ADAPTERS = 26;
inline constexpr uint32_t DDI_CMD_ENUM_MODES = 27;
inline constexpr uint32_t DDI_CMD_FREE = 28;
inline constexpr uint32_t DDI_CMD_SET_LIGHT = 29;
inline constexpr uint32_t DDI_CMD_PERF_GRAPH = 30;
inline constexpr uint32_t DDI_CMD_VALIDATE_MATERIAL = 32;
inline constexpr uint32_t DDI_CMD_TEXTURE_CREATE = 33;
inline constexpr uint32_t DDI_CMD_TEXTURE_UPDATE = 34;
inline constexpr uint32_t DDI_CMDS = 35;

inline constexpr uint32_t DDI_OK = 0;
inline constexpr uint32_t DDI_ERR_STATE_NOT_APPLIED = 1;
inline constexpr uint32_t DDI_ERR_DEVICE_LOST = 2;
inline constexpr uint32_t DDI_ERR_TARGET = 3;
inline constexpr uint32_t DDI_ERR_NO_DEVICE = 4;
inline constexpr uint32_t DDI_ERR_RUNTIME = 5;
inline constexpr uint32_t DDI_ERR_MODE_INDEX = 6;
inline constexpr uint32_t DDI_ERR_NOT_SUPPORTED = 7;
inline constexpr uint32_t DDI_ERR_OUT_OF_VIDEO_MEMORY = 8;
inline constexpr uint32_t DDI_ERR_UNKNOWN = 9;

inline constexpr uint32_t DDI_CLEAR_COLOR = 1;
inline constexpr uint32_t DDI_CLEAR_DEPTH = 2;
inline constexpr uint32_t DDI_CLEAR_STENCIL = 4;
inline constexpr uint32_t DDI_CAPS_REFERENCE = 0x40000;

struct DdiCommand {
    uint32_t size;  // bytes of the whole record
    uint32_t type;
};

struct DdiCmdClear { DdiCommand hdr; uint32_t flags; uint32_t argb; };
struct DdiCmdClipPlanes { DdiCommand hdr; uint32_t applyNow; uint32_t count; /* float planes[count][4] */ };
struct DdiCmdCopyTarget { DdiCommand hdr; uint32_t textureId; };
struct DdiCmdSetCursor { DdiCommand hdr; uint32_t textureId; int32_t x; int32_t y; };
struct DdiCmdDisableCaps { DdiCommand hdr; uint32_t bits; };
struct DdiCmdGetWindow { DdiCommand hdr; void **window; };
struct DdiCmdSetFog { DdiCommand hdr; uint32_t color; float start; float end; uint32_t applyNow; };
struct DdiCmdSetHaze { DdiCommand hdr; float start; float end; uint32_t applyNow; };
struct DdiCmdWindow { DdiCommand hdr; uint32_t op; uint32_t a; uint32_t b; };
struct DdiCallbackTable;
struct DdiCmdCreateDevice { DdiCommand hdr; uint32_t adapter; const DdiCallbackTable *callbacks; };
struct DdiCmdDestroyDevice { DdiCommand hdr; };
struct DdiCmdPerfHud { DdiCommand hdr; uint32_t show; };
struct DdiCmdEndFrame { DdiCommand hdr; uint32_t skipPresent; };
using DdiReadBackProc = void (*)(void *bits, uint32_t format, const uint32_t *size, uint32_t sourcePitch,
                                 uint32_t sourceFormat, const uint32_t *sourceSize, const void *sourceBits);
struct DdiCmdReadBack {
    DdiCommand hdr;
    DdiReadBackProc callback;
    uint32_t format;
    uint32_t width;
    uint32_t height;
    void *bits;
};
struct DdiCmdUpdateState { DdiCommand hdr; uint32_t pending; };
struct DdiCmdSetRenderTarget { DdiCommand hdr; uint32_t textureId; uint32_t useDepth; };
struct DdiCmdSetViewport { DdiCommand hdr; float x0, y0, x1, y1; uint32_t applyNow; };
struct DdiCmdDrawBatch { DdiCommand hdr; uint32_t ambient; uint32_t batchBytes; };
struct DdiCmdSetShader { DdiCommand hdr; uint32_t shaderId; uint32_t driverFlags; };
struct DdiCmdSetTextureSet { DdiCommand hdr; uint32_t textureSetId; float nearestDepth; };
struct DdiCmdDraw {
    DdiCommand hdr;
    uint32_t modelId;
    uint32_t submodel;
    uint32_t setId;  // dynaset or geoset id
    uint32_t frustumId;
    uint32_t materialFlags;
    uint32_t color;
    uint32_t sequence;
    uint32_t lightMask;
    const void *constants;
    uint32_t constantCount;
};
struct DdiCmdEnumAdapters {
    DdiCommand hdr;
    uint32_t adapter;
    uint32_t nameChars;
    char16_t *name;
    uint32_t *capsFlags;
    uint64_t *videoMemory;  // 64-bit: video memory beyond 4 GB is not cut off
};
struct DdiCmdEnumModes {
    DdiCommand hdr;
    uint32_t adapter;
    uint32_t mode;
    uint32_t *width;
    uint32_t *height;
    uint32_t *colorBits;
    uint32_t *refreshRate;
};
struct DdiCmdFree { DdiCommand hdr; uint32_t idType; uint32_t id; };
inline constexpr uint32_t GR_LIGHT_DIRECTIONAL = 0;
inline constexpr uint32_t GR_LIGHT_OMNI = 1;
// words: type, main colour (3 floats), second colour (3), direction or
// position (3), near and far distance.
struct DdiCmdSetLight { DdiCommand hdr; uint32_t slot; uint32_t words[12]; };
struct DdiCmdPerfGraph { DdiCommand hdr; uint32_t graphId; const float *values; };
struct DdiCmdValidateMaterial { DdiCommand hdr; uint32_t shaderId; };
struct DdiCmdTextureCreate { DdiCommand hdr; uint32_t count; /* uint32_t mask[count] */ };
struct DdiCmdTextureUpdate { DdiCommand hdr; uint32_t textureId; uint32_t rect[4]; };

// The sizes of records without pointers are those of the stream format.
static_assert(sizeof(DdiCmdClear) == 16 && sizeof(DdiCmdSetCursor) == 20 && sizeof(DdiCmdSetFog) == 24);
static_assert(sizeof(DdiCmdSetViewport) == 28 && sizeof(DdiCmdDrawBatch) == 16 && sizeof(DdiCmdSetLight) == 60);
static_assert(sizeof(DdiCmdTextureUpdate) == 28 && sizeof(DdiCmdClipPlanes) == 16 && sizeof(DdiCmdTextureCreate) == 12);

// Records start on 8-byte boundaries so that pointers in them are aligned;
// a record's size counts its padding.
inline constexpr size_t DDI_RECORD_ALIGN = 8;
inline constexpr size_t DdiAlign(size_t bytes) {
    return (bytes + DDI_RECORD_ALIGN - 1) & ~(DDI_RECORD_ALIGN - 1);
}
// Fixed record size of a request type, padding included; 0 for variable or
// unassigned types.
size_t DdiCmdSize(uint32_t type);

// One texture stage of a material pass as the driver reads it (nine words;
// arrays of them cross the callback table as they stand). The last record of
// a pass has alphaOp 24 and the frame-blend operation in colorOp.
struct DdiStageDef {
    uint32_t args;
    uint32_t colorOp;
    uint32_t alphaOp;
    uint32_t texFlags;
    int32_t layer;
    int32_t texArray;
    int32_t texTransform;
    int32_t program;
    int32_t secondProgram;
};
static_assert(sizeof(DdiStageDef) == 36);

// Callback table: 44 slots in a fixed order. Slots of objects this library
// does not build yet hold DdiDoNothing.
using DdiCallback = void (*)();
struct GrMatrix;
void DdiDoNothing();

struct GrPerfGraphInfo;

struct DdiCallbackTable {
    // The texture ids of a texture set's layers.
    void (*textureSetQuery)(uint32_t textureSetId, uint32_t *count, const uint32_t **textureIds);  // 0
    DdiCallback doNothing;                                                          // 1
    void (*queryShaderConstants)(uint32_t device, uint32_t *count, const float **constants);  // 2
    bool (*queryMetric)(uint32_t device, uint32_t metric, uint32_t *value);         // 3
    bool (*queryMode)(uint32_t device, uint32_t *mode);                             // 4
    void *(*queryOwnerWindow)(uint32_t device);                                     // 5
    const char *(*queryTitle)(uint32_t device);                                     // 6
    void (*reportMetric)(uint32_t device, uint32_t mode, uint32_t metric, uint32_t value, uint32_t markPending);  // 7
    void (*reportMode)(uint32_t device, uint32_t mode, uint32_t markAll);           // 8
    void (*reportReset)(uint32_t device);                                           // 9
    uint32_t (*dynasetGetVertexFvf)(uint32_t dynasetId);                             // 10
    uint32_t (*dynasetGetIndexCount)(uint32_t dynasetId);                           // 11
    uint32_t (*dynasetGetVertexCount)(uint32_t dynasetId);                          // 12
    void (*dynasetOutput)(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
                          uint16_t *indices, uint32_t dynasetId, uint32_t frustumId, const GrMatrix *transforms,
                          uint32_t *transformed, uint32_t pass);                    // 13
    void (*fvfComputeDistances)(float *distances, const void *vertices, uint32_t fvf, uint32_t count,
                                const float (*planes)[4]);                          // 14
    void (*fvfConvert)(void *dest, uint32_t destFvf, const void *source, uint32_t sourceFvf, uint32_t count,
                       const GrMatrix *transforms);                                 // 15
    void (*geosetGetIndices)(uint32_t geosetId, uint32_t *indexCount, const uint16_t **indices,
                             uint32_t *usedVertexCount);                            // 16
    void (*geosetGetVertices)(uint32_t geosetId, uint32_t *vertexCount, const void **vertices,
                              uint32_t *vertexFvf);                                 // 17
    const uint32_t *(*markCreated)(uint32_t device, uint32_t type, uint32_t id);    // 18
    uint32_t (*modelGetTag)(uint32_t modelId);                                      // 19
    void (*perfAddCounter)(uint32_t counter, uint32_t amount);                      // 20
    void (*perfGraphQuery)(uint32_t graphId, GrPerfGraphInfo *info);                // 21
    void (*perfGraphSetToggles)(uint32_t graphId, uint32_t toggles);                // 22
    // One pass of a shader: stageCount[pass] is the record capacity on entry
    // and the records written on return; false writes the fallback pass.
    bool (*shaderGetPass)(uint32_t shaderId, uint32_t pass, uint32_t *stageCount, DdiStageDef *stages,
                          uint32_t *shaderFlags, uint32_t *isLastPass);            // 23
    uint32_t (*matConstRegister)(const char *name, uint32_t registerCount);         // 24
    const char *(*matConstGetName)(uint32_t index);                                 // 25
    // A chunk of a file shader's material file, at its identifier; null when absent.
    const void *(*shaderGetFileChunk)(uint32_t shaderId, uint32_t chunkId, uint32_t *shaderFlags,
                                      uint32_t *transformCount, const int32_t **transforms);  // 26
    // Material programs of id types 8 and 9.
    void (*programQuery)(uint32_t programId, uint32_t *bytes, const void **data, uint32_t *constantCount,
                         const char *const **constants);                           // 27
    void (*programOtherQuery)(uint32_t programId, uint32_t *bytes, const void **data, uint32_t *constantCount,
                              const char *const **constants);                      // 28
    bool (*shaderIsFile)(uint32_t shaderId);                                        // 29
    void (*textureUploaded)(uint32_t textureId);                                    // 30
    // One level converted into the driver's memory (rows destPitch bytes apart).
    void (*textureBlt)(uint32_t textureId, void *dest, uint32_t destFormat, uint32_t destPitch, uint32_t level);  // 31
    // A rectangle of the first levels converted into the driver's level
    // memory; destDims are the level-0 dims of the driver's texture.
    void (*textureBltRect)(uint32_t textureId, void *const *destLevels, uint32_t destFormat, const uint32_t destPos[2],
                           const uint32_t destDims[2], const uint32_t *destPitches, const uint32_t sourceRect[4],
                           uint32_t levels);                                        // 32
    void (*textureCubeBlt)(uint32_t textureId, uint32_t face, void *dest, uint32_t destFormat, uint32_t destPitch,
                           uint32_t level);                                         // 33
    void (*textureGetInfo)(uint32_t textureId, uint32_t dims[2], uint32_t *levels, uint32_t *flags);  // 34
    bool (*textureGetFormat)(uint32_t textureId, uint32_t index, uint32_t *format, uint32_t *bitsPerPixel);  // 35
    uint32_t (*textureGetType)(uint32_t textureId);                                 // 36
    bool (*textureExists)(uint32_t textureId);                                      // 37
    void (*frustumMatrices)(uint32_t frustumId, float view[16], float proj[16], float eye[3]);  // 38
    // One depth plane per combined transform of the submodel, in model space.
    void (*submodelDepthPlanes)(uint32_t frustumId, uint32_t modelId, uint32_t submodel,
                                const float (**planes)[4]);                         // 39
    void (*submodelTransforms)(uint32_t modelId, uint32_t submodel, uint32_t *count,
                               const GrMatrix **matrices);                          // 40
    // 3x4 rows of four per transform group.
    void (*submodelMatrices)(uint32_t modelId, uint32_t submodel, uint32_t *count,
                             const float (**matrices)[12]);                         // 41
    // Per index (not -1): the bump perturbation, the stage transform's 2x2 part
    // (m00, m10, m01, m11); identity for a slot the model does not hold.
    void (*textureTransforms)(uint32_t modelId, uint32_t count, const uint32_t *index, float (*out)[4]);  // 42
    // Per index (not -1): the coordinate transform of a stage from the model's
    // texture-transform slots, whole or in its 2-D form; identity when missing.
    void (*stageTransforms)(uint32_t modelId, uint32_t count, const uint32_t *index, const uint32_t *full,
                            float (*out)[16]);                                      // 43
};
static_assert(sizeof(DdiCallbackTable) == 44 * sizeof(void *));

// Driver entry: executes the records of the buffer in order and answers the
// result of the last one (2 and 3 count as 0).
using DdiProcType = uint32_t (*)(uint32_t device, size_t bytes, const void *buffer);
// The null device: refuses everything.
uint32_t DdiNullProc(uint32_t device, size_t bytes, const void *buffer);
