/*
 * Sorts flat rectangles into a grid of square cells and finds the occupied cells in a given range.
 * Each cell an entry covers gets one tag, linked into two lists at once: the entry's and the
 * cell's. Inserting turns a rectangle into a cell range and changes only the tags that differ from
 * the entry's stored range. PartitionInit comes first, then PartitionCreate, then inserts and
 * queries. Ranges are {first column, first row, end column, end row} with the ends excluded, and
 * row 0 is the top one, at maxY.
 */
#include "engine/gr/partition.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmath.h"

#include <algorithm>

namespace {

constexpr uint32_t TAG_BLOCK = 64;

bool RangeEmpty(const uint32_t r[4]) {
    return r[0] >= r[2] || r[1] >= r[3];
}

bool InRange(const uint32_t r[4], uint32_t column, uint32_t row) {
    return column >= r[0] && column < r[2] && row >= r[1] && row < r[3];
}

// Zeroes the range, which marks the entry as being in no cell, but leaves head and tail alone; the
// tags are unlinked separately.
void ResetEntry(PartitionEntry *entry) {
    entry->range[0] = entry->range[1] = entry->range[2] = entry->range[3] = 0;
    entry->stamp = 0xFFFFFFFF;
    entry->second = 0xFFFFFFFF;
}

// Free tags are chained through objNext and refilled 64 at a time. Blocks stay until
// PartitionFree, and growing m_tagBlocks moves only the owning pointers, so tag addresses remain
// valid.
PartitionTag *TakeTag(IPartition *part) {
    if (!part->m_freeTags) {
        part->m_tagBlocks.push_back(std::make_unique<PartitionTag[]>(TAG_BLOCK));
        PartitionTag *block = part->m_tagBlocks.back().get();
        for (uint32_t i = 0; i < TAG_BLOCK; ++i) {
            block[i].objNext = part->m_freeTags;
            part->m_freeTags = &block[i];
        }
    }
    PartitionTag *tag = part->m_freeTags;
    part->m_freeTags = tag->objNext;
    return tag;
}

PartitionCell &CellAt(IPartition *part, uint32_t column, uint32_t row) {
    return part->m_cells[size_t(row) * part->m_dims[0] + column];
}

// Where a neighbour is missing, the list's head or tail is updated instead. The cell is found
// through m_dims, so tags must be unlinked before the dims change. The tag goes back to the free
// list and can be reused by the next TakeTag.
void UnlinkTag(IPartition *part, PartitionTag *tag) {
    PartitionEntry *entry = tag->entry;
    (tag->objPrev ? tag->objPrev->objNext : entry->head) = tag->objNext;
    (tag->objNext ? tag->objNext->objPrev : entry->tail) = tag->objPrev;
    PartitionCell &cell = CellAt(part, tag->column, tag->row);
    (tag->cellPrev ? tag->cellPrev->cellNext : cell.head) = tag->cellNext;
    (tag->cellNext ? tag->cellNext->cellPrev : cell.tail) = tag->cellPrev;
    tag->objNext = part->m_freeTags;
    part->m_freeTags = tag;
}

void AddTag(IPartition *part, PartitionEntry *entry, uint32_t column, uint32_t row) {
    PartitionTag *tag = TakeTag(part);
    tag->entry = entry;
    // One byte each is enough because PartitionCreate asserts fewer than 256 columns and rows.
    tag->column = uint8_t(column);
    tag->row = uint8_t(row);
    tag->objPrev = entry->tail;
    tag->objNext = nullptr;
    (entry->tail ? entry->tail->objNext : entry->head) = tag;
    entry->tail = tag;
    PartitionCell &cell = CellAt(part, column, row);
    tag->cellPrev = cell.tail;
    tag->cellNext = nullptr;
    (cell.tail ? cell.tail->cellNext : cell.head) = tag;
    cell.tail = tag;
}

// Tags of the new range outside keep (which may be empty).
void AddTags(IPartition *part, PartitionEntry *entry, const uint32_t range[4], const uint32_t keep[4]) {
    for (uint32_t row = range[1]; row < range[3]; ++row)
        for (uint32_t column = range[0]; column < range[2]; ++column)
            if (!InRange(keep, column, row))
                AddTag(part, entry, column, row);
}

}  // namespace

void RectIntersect(PartitionRect *out, const PartitionRect &a, const PartitionRect &b) {
    *out = {std::max(a.minX, b.minX), std::max(a.minY, b.minY), std::min(a.maxX, b.maxX), std::min(a.maxY, b.maxY)};
}

void PartitionInit(IPartition *part) {
    *part = IPartition{};
    part->m_results.reserve(64);
}

void PartitionCreate(IPartition *part, const PartitionRect &rect, uint32_t chunkTilesXy) {
    ASSERTMSG(MathIsPow2(chunkTilesXy), "MathIsPow2(chunkTilesXy)");
    ASSERTMSG(chunkTilesXy >= 2, "chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY");
    ASSERTMSG(chunkTilesXy < 64, "chunkTilesXy < (1 << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS))");
    const float side = float(chunkTilesXy) * PARTITION_TILE_SIZE;
    // Clearing must come before m_dims changes. It also zeroes the ranges of linked entries;
    // otherwise inserting one again at the same range would return early and leave it without
    // tags.
    if (part->m_created)
        PartitionClear(part);
    else
        part->m_created = 1;
    part->m_world = rect;
    part->m_invCell = 1.0f / side;
    part->m_dims[0] = MathRoundUnsigned((rect.maxX - rect.minX) / side);
    part->m_dims[1] = MathRoundUnsigned((rect.maxY - rect.minY) / side);
    ASSERTMSG(part->m_dims[0] < 256, "m_dims.x < 256");
    ASSERTMSG(part->m_dims[1] < 256, "m_dims.y < 256");
    part->m_valid[0] = part->m_valid[1] = 0;
    part->m_valid[2] = part->m_dims[0];
    part->m_valid[3] = part->m_dims[1];
    part->m_cells.assign(size_t(part->m_dims[0]) * part->m_dims[1], PartitionCell{});
    float top = rect.maxY;
    for (uint32_t row = 0; row < part->m_dims[1]; ++row) {
        const float bottom = top - side;
        float x = rect.minX;
        for (uint32_t column = 0; column < part->m_dims[0]; ++column) {
            CellAt(part, column, row).rect = {x, bottom, x + side, top};
            x += side;
        }
        top = bottom;
    }
}

void PartitionClear(IPartition *part) {
    if (!part->m_created)
        return;
    for (PartitionCell &cell : part->m_cells) {
        while (PartitionTag *tag = cell.head) {
            ResetEntry(tag->entry);
            UnlinkTag(part, tag);
        }
    }
}

void PartitionFree(IPartition *part) {
    part->m_results = {};
    part->m_tagBlocks.clear();
    part->m_freeTags = nullptr;
    part->m_cells = {};
}

// Example with cell side 10 and a world of 0 to 40 on both axes: x from 12 to 25 gives floor(1.2)
// = 1 and ceil(2.5) = 3. Rows are measured down from 40, so y from 18 to 35 gives floor(0.5) = 0
// and ceil(2.2) = 3. The range covers columns 1 to 2 and rows 0 to 2.
void PartitionGetCellRange(const IPartition *part, uint32_t range[4], const PartitionRect &rect) {
    PartitionRect r;
    RectIntersect(&r, rect, part->m_world);
    range[0] = range[1] = range[2] = range[3] = 0;
    if (!(r.minX < r.maxX) || !(r.minY < r.maxY))
        return;
    const PartitionRect &w = part->m_world;
    const float inv = part->m_invCell;
    // A rectangle whose sides are not whole cells may round past the last
    // row or column; the range stays inside the grid.
    range[0] = std::min(MathFloorUnsigned((r.minX - w.minX) * inv), part->m_dims[0]);
    range[2] = std::min(MathCeilUnsigned((r.maxX - w.minX) * inv), part->m_dims[0]);
    range[1] = std::min(MathFloorUnsigned((w.maxY - r.maxY) * inv), part->m_dims[1]);
    range[3] = std::min(MathCeilUnsigned((w.maxY - r.minY) * inv), part->m_dims[1]);
}

void PartitionRemove(IPartition *part, PartitionEntry *entry) {
    ASSERT(part->m_created);
    ResetEntry(entry);
    while (entry->head)
        UnlinkTag(part, entry->head);
}

void PartitionInsertRect(IPartition *part, PartitionEntry *entry, const PartitionRect &rect) {
    ASSERT(part->m_created);
    uint32_t next[4];
    PartitionGetCellRange(part, next, rect);
    if (RangeEmpty(next)) {
        // A rectangle that lies outside the world leaves the grid instead of staying in its old
        // cells.
        PartitionRemove(part, entry);
        return;
    }
    const uint32_t old[4] = {entry->range[0], entry->range[1], entry->range[2], entry->range[3]};
    if (std::equal(old, old + 4, next))
        return;
    // The overlap of old and new range, whose tags can stay. Moving from columns 1..4 to 2..5
    // (ends excluded) keeps 2..4, so only column 1 is unlinked and only column 4 added.
    const uint32_t keep[4] = {std::max(old[0], next[0]), std::max(old[1], next[1]), std::min(old[2], next[2]),
                              std::min(old[3], next[3])};
    if (RangeEmpty(keep) || RangeEmpty(old)) {
        while (entry->head)
            UnlinkTag(part, entry->head);
        const uint32_t none[4] = {};
        AddTags(part, entry, next, none);
    } else {
        for (PartitionTag *tag = entry->head; tag;) {
            // Read first, since UnlinkTag overwrites objNext with the free list link.
            PartitionTag *following = tag->objNext;
            if (!InRange(keep, tag->column, tag->row))
                UnlinkTag(part, tag);
            tag = following;
        }
        AddTags(part, entry, next, keep);
    }
    for (int i = 0; i < 4; ++i)
        entry->range[i] = uint8_t(next[i]);
}

void PartitionInsertCircle(IPartition *part, PartitionEntry *entry, float x, float y, float radius) {
    PartitionInsertRect(part, entry, {x - radius, y - radius, x + radius, y + radius});
}

// m_valid limits queries only; inserts ignore it. Results point into m_cells and last until the
// next query, PartitionCreate or PartitionFree. An entry covering several cells is reachable from
// each of them; nothing is merged here.
void PartitionQueryCells(IPartition *part, const uint32_t range[4]) {
    ASSERT(part->m_created);
    const uint32_t r[4] = {std::max(range[0], part->m_valid[0]), std::max(range[1], part->m_valid[1]),
                           std::min(range[2], part->m_valid[2]), std::min(range[3], part->m_valid[3])};
    part->m_results.clear();
    if (RangeEmpty(r))
        return;
    for (uint32_t row = r[1]; row < r[3]; ++row)
        for (uint32_t column = r[0]; column < r[2]; ++column) {
            PartitionCell &cell = CellAt(part, column, row);
            if (cell.head)
                part->m_results.push_back(&cell);
        }
}

// level must be at most 4, or k wraps. Example with level 0, so k = 4, range 35 to 38 and origin
// 10: 35 & 15 = 3, the block is 2 - 10 + 12 = 4, and 4 << 4 = 64, which gives 67 to 70.
void PartitionCellRangeToWindow(const uint32_t range[4], const int32_t origin[2], uint32_t level, uint32_t out[4]) {
    const uint32_t k = 4 - level;
    const uint32_t mask = (1u << k) - 1;
    for (int axis = 0; axis < 2; ++axis) {
        // The shift is done unsigned so that a negative block difference comes back as a negative
        // lo: with origin 20 the example gives 3 - 96 = -93, which becomes 0 below.
        const int32_t lo = int32_t(range[axis] & mask) +
                           int32_t(uint32_t(int32_t(range[axis] >> k) - origin[axis] + 12) << k);
        out[axis] = lo < 0 ? 0 : uint32_t(lo);
        out[axis + 2] = out[axis] + (range[axis + 2] - range[axis]);
    }
}
