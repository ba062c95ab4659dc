// The constant topology of a chunk's level of detail: the triangle tree
// (progressive vertex numbering), the box quadtree and its Moore curve, built
// once at start-up; and the per-chunk box states with their leaf chains.
#pragma once

#include "base/rtl/rtlarray.h"

#include <cstdint>

inline constexpr uint32_t TRN_TRIANGLES = 4094;
inline constexpr uint32_t TRN_VERTICES = 1089;  // 33 × 33
inline constexpr uint32_t TRN_BOXES = 1365;
inline constexpr uint32_t TRN_SPLITTABLE_BOXES = 341;  // (4^5 − 1) / 3
inline constexpr uint32_t DIRECTIONS = 4;              // left, right, top, bottom

enum : uint32_t {
    EDGE_NONE = 0,
    EDGE_VERTICAL = 0x10,
    EDGE_HORIZONTAL = 0x20,
    EDGE_LEFT = 0x11,
    EDGE_RIGHT = 0x12,
    EDGE_TOP = 0x24,
    EDGE_BOTTOM = 0x28,
};

struct TrnPoint {
    int32_t x, y;
};
struct TrnTriVerts {
    int32_t apex, first, second;  // right-angle vertex, then the hypotenuse
};

extern TrnPoint s_vertCoords[TRN_VERTICES];
extern int32_t s_vertIndex[33 * 33];
extern TrnTriVerts s_triVerts[TRN_TRIANGLES];
extern int32_t s_triBaseNeighbor[TRN_TRIANGLES];
extern uint8_t s_triOnBorder[4096];
extern uint8_t s_triOrientation[4096];
extern int32_t s_triSpan[TRN_TRIANGLES];
extern TrnPoint s_triSquareOrigin[TRN_TRIANGLES];
extern int32_t s_boxSize[TRN_BOXES + 1];
extern TrnPoint s_boxOrigin[TRN_BOXES];
extern int32_t s_boxNeighbor[DIRECTIONS][TRN_BOXES + 1];
extern int32_t s_boxOnBorder[DIRECTIONS][TRN_BOXES + 1];
extern int32_t s_boxBorderMask[TRN_BOXES + 1];
extern int32_t s_boxTriBitOffset[TRN_BOXES + 1];
extern int32_t s_boxTriPair[TRN_BOXES][2];
extern uint8_t s_boxCurveFirst[TRN_SPLITTABLE_BOXES];
extern int32_t s_boxCurveNext[TRN_BOXES + 1];
extern const uint32_t s_edgeOfTriangle[8];
// 256 / i and 65536 / i for i = 1..255 (entry 0 unused), for the texturing.
extern uint32_t s_reciprocal8[256];
extern uint32_t s_reciprocal16[256];

// Fill the tables; run once at start-up in this order (idempotent).
void TrnTableInit();
void TrnBoxTablesInit();
void TrnBoxCurveInit();
// All of the above and the reciprocal tables, once; a static initialiser runs
// it before any terrain exists, and the terrain's construction calls it too.
void TrnLodTablesInit();

// ---------------------------------------------------------------------------
// Chains of u16 values growing in 17-u16 nodes {next, 16 values} from a
// shared node buffer whose node 0 means "none".

struct TrnChainNode {
    uint16_t next;
    uint16_t values[16];
};
static_assert(sizeof(TrnChainNode) == 34);

struct TrnChainAllocator {
    TArray<TrnChainNode> *nodes;  // the chunk manager's m_chunkBuffer
    uint16_t *freeNode;           // first free node, 0 = none
};

struct TrnChain {
    TrnChainAllocator m_allocator;
    uint16_t inlineValues[4];
    uint16_t firstNode;
    uint16_t cursorNode;
    uint16_t count;
    uint16_t walked;
};
void TrnChainInit(TrnChain *chain);
// Returns the chain's nodes to the front of the free list; the chain is empty.
void TrnChainFree(TrnChain *chain);
// Replaces the chain's values.
void TrnChainSet(TrnChain *chain, const uint16_t *values, uint32_t count);
// Frees the target's nodes, then takes the source's (same allocator).
void TrnChainMove(TrnChain *target, TrnChain *source);
void TrnChainWalkBegin(TrnChain *chain);
// False once every value was visited.
bool TrnChainWalkNext(TrnChain *chain, uint16_t *value);

// ---------------------------------------------------------------------------
// Box states: which boxes of a chunk exist (box map) and which triangles of
// each leaf box's tree (triangle bit map).

inline constexpr uint32_t TRN_BOX_MAP_BYTES = 684;  // 172 box map + 512 triangle bits
inline constexpr uint32_t TRN_TRI_BITS_OFFSET = 172;

struct TrnBoxState {
    uint32_t leafCount;
    TrnChain leaves;
    uint8_t *m_boxMap;
    uint32_t signature;
    uint8_t *triBits;  // m_boxMap + 172
};
void TrnBoxStateInit(TrnBoxState *state);
void TrnBoxStateFree(TrnBoxState *state);
// Attaches the chain to a node buffer and clears the state (one leaf).
void TrnBoxStateAttach(TrnBoxState *state, const TrnChainAllocator &allocator);
void TrnBoxStateReset(TrnBoxState *state);
void TrnBoxStateSetFull(TrnBoxState *state);
void TrnBoxSplit(TrnBoxState *state, uint32_t box);
bool TrnBoxIsSplit(const TrnBoxState *state, uint32_t box);
bool TrnBoxExists(const TrnBoxState *state, uint32_t box);
uint32_t TrnBoxFindPresent(const TrnBoxState *state, uint32_t box);
void TrnBoxStateCopy(TrnBoxState *state, TrnBoxState *rhs);
void TrnBoxStateMoveLeaves(TrnBoxState *state, TrnBoxState *rhs);
void TrnBoxStateBuildLeafList(TrnBoxState *state);

struct TrnTriView {
    const uint8_t *map;  // triangle bit map
    uint32_t m_bitOffset;
    uint32_t nodeCount;  // triangles of the box's tree: 4 · size²
};
bool IsTriSplit(const TrnTriView &view, uint32_t triangle);
