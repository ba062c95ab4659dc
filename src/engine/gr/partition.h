// Uniform grid of square cells over a world rectangle in the horizontal
// plane. An object is filed as one tag per cell its rectangle covers, so the
// objects near a point are found by visiting a few cells, and a move touches
// only the cells that enter or leave the object's rectangle.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

struct PartitionRect {
    float minX, minY, maxX, maxY;
};

// Overlap of a and b; may come out empty (a minimum not below its maximum).
void RectIntersect(PartitionRect *out, const PartitionRect &a, const PartitionRect &b);

struct PartitionTag;

// Carried by every filed object; the partition reaches the object through it.
struct PartitionEntry {
    void *object = nullptr;
    PartitionTag *head = nullptr;  // the object's tags
    PartitionTag *tail = nullptr;
    uint8_t range[4] = {};  // half-open cell range x0, y0, x1, y1 holding the tags
    uint32_t stamp = 0xFFFFFFFF;
    uint32_t second = 0xFFFFFFFF;
};

struct PartitionTag {
    PartitionEntry *entry;
    uint8_t column;
    uint8_t row;
    PartitionTag *objPrev, *objNext;
    PartitionTag *cellPrev, *cellNext;
};

struct PartitionCell {
    PartitionTag *head = nullptr;
    PartitionTag *tail = nullptr;
    PartitionRect rect{};
};

struct IPartition {
    uint32_t m_created = 0;
    uint32_t m_dims[2] = {};
    float m_invCell = 0;
    uint32_t m_valid[4] = {};
    PartitionRect m_world{};
    std::vector<PartitionCell> m_cells;
    std::vector<std::unique_ptr<PartitionTag[]>> m_tagBlocks;
    PartitionTag *m_freeTags = nullptr;
    std::vector<PartitionCell *> m_results;  // of the last PartitionQueryCells
    uint32_t m_queryStamp = 0;               // the owner's de-duplication counter
};

inline constexpr float PARTITION_TILE_SIZE = 96.0f;

void PartitionInit(IPartition *part);
void PartitionCreate(IPartition *part, const PartitionRect &rect, uint32_t chunkTilesXy);
void PartitionClear(IPartition *part);
// Call after PartitionClear: filed objects are not touched.
void PartitionFree(IPartition *part);
void PartitionInsertRect(IPartition *part, PartitionEntry *entry, const PartitionRect &rect);
void PartitionInsertCircle(IPartition *part, PartitionEntry *entry, float x, float y, float radius);
void PartitionRemove(IPartition *part, PartitionEntry *entry);
// Half-open range, limited to the grid; all zero when rect misses the world.
void PartitionGetCellRange(const IPartition *part, uint32_t range[4], const PartitionRect &rect);
// m_results becomes the non-empty cells of the range, row by row.
void PartitionQueryCells(IPartition *part, const uint32_t range[4]);
void PartitionCellRangeToWindow(const uint32_t range[4], const int32_t origin[2], uint32_t level, uint32_t out[4]);
