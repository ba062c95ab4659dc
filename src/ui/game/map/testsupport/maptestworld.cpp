/*
 * Supplies map tests with mission records, solid-colour map images and an explored grid. The
 * constructor installs the object's own mission table and the destructor removes it, while the
 * static helpers work on the open archive and the client context. Images pass from WriteWorld
 * through WriteImage to WriteBytes, which needs an archive open for writing. The explored grid can
 * be set directly in the client context, or encoded and sent as messages so that the client's own
 * decoding runs. ASSERT failures in the helpers return only from the helper concerned, so its
 * caller carries on.
 */
#include "ui/game/map/testsupport/maptestworld.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/rtl/rtlbits.h"
#include "base/rtl/rtlfile.h"
#include "char/cli/charclictx.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constids.h"
#include "engine/gr/grimage.h"

namespace {

// Id 0 means that there is no file; WriteWorld skips such tiles.
uint32_t PathId(const char16_t *path) {
    return path ? ExtractArchiveFileId(path, nullptr) : 0;
}

}  // namespace

CMapTestWorld::CMapTestWorld() : m_missions(MISSIONS) {
    for (ConstMission &m : m_missions) {
        m = {};
        m.world = WORLDS - 1;
        // One past the last valid mission id, so no record has a successor.
        m.successor = MISSIONS;
        m.locationBit = MISSION_LOCATION_BIT_NONE;
    }
    // The table is handed over as a bare pointer into m_missions, so the vector must not be
    // resized while it is in use.
    ConstMissionUseTable(m_missions.data());
}

CMapTestWorld::~CMapTestWorld() {
    // Runs before m_missions is freed, so the pointer given to the constant tables never dangles.
    ConstMissionUseTable(nullptr);
}

uint32_t CMapTestWorld::WorldMission(uint32_t world, uint32_t n) {
    uint32_t count = 0;
    const uint32_t *ids = ConstMissionGetWorldMissions(world, &count);
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    // A bad n yields MISSIONS, which is no valid id.
    EXPECT_LT(n, count);
    return n < count ? ids[n] : MISSIONS;
}

void CMapTestWorld::WriteBytes(uint32_t fileId, const std::vector<uint8_t> &bytes) {
    HFile f = FileOpenById(fileId, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(f, nullptr) << "file " << fileId << ": is a test archive open?";
    EXPECT_TRUE(FileWrite(f, bytes.data(), uint32_t(bytes.size())));
    FileClose(f);
}

void CMapTestWorld::WriteImage(uint32_t fileId, uint32_t argb, uint32_t width, uint32_t height, GrFormat format) {
    ImgBits pixels = GrImageAlloc(GR_FORMAT_ARGB8888, {width, height}, 1, nullptr);
    ASSERT_NE(pixels, nullptr);
    auto *p = static_cast<uint32_t *>(pixels[0]);
    for (uint32_t i = 0; i < width * height; ++i)
        p[i] = argb;
    // For ARGB8888 both names refer to one buffer, which is why bits is freed separately only when
    // a conversion allocated it. Both are freed before the write is checked, so a failure leaks
    // nothing.
    ImgBits bits = pixels;
    if (format != GR_FORMAT_ARGB8888) {
        bits = GrImageAlloc(format, {width, height}, 1, nullptr);
        GrImageBlt(bits, nullptr, format, pixels, nullptr, GR_FORMAT_ARGB8888, {width, height}, 1, 0);
    }
    ImgByteArray data;
    const bool written = GrImageWrite(&data, u"image.dds", bits, nullptr, format, {width, height}, 1);
    if (bits != pixels)
        GrImageFree(bits);
    GrImageFree(pixels);
    ASSERT_TRUE(written);
    WriteBytes(fileId, std::vector<uint8_t>(data.Ptr(), data.Ptr() + data.Count()));
}

uint32_t CMapTestWorld::ChunkFileId(uint32_t world, uint32_t x, uint32_t y) {
    return PathId(ConstWorldMapGetChunkFile(world, {x, y}));
}

uint32_t CMapTestWorld::ParchmentFileId(uint32_t world, uint32_t x, uint32_t y) {
    return PathId(ConstWorldMapGetParchmentFile(world, {x, y}));
}

uint32_t CMapTestWorld::SatelliteFileId(uint32_t world, uint32_t x, uint32_t y) {
    return PathId(ConstWorldMapGetSatelliteFile(world, {x, y}));
}

uint32_t CMapTestWorld::SatelliteSize(uint32_t world) {
    const ConstWorld &w = ConstWorldGetData(world);
    // With 4 chunks and 2 satellite tiles across, this gives 4 * 512 / 8 / 2 = 128 texels. A world
    // without satellite tiles gives 0 instead of dividing by zero.
    return w.satelliteCX ? w.chunkCX * 512 / 8 / w.satelliteCX : 0;
}

void CMapTestWorld::WriteWorld(uint32_t world, uint32_t chunkArgb, uint32_t parchmentArgb, uint32_t satelliteArgb,
                               uint32_t chunkSize, uint32_t parchmentSize) {
    const ConstWorld &w = ConstWorldGetData(world);
    for (uint32_t y = 0; y < w.chunkCY; ++y)
        for (uint32_t x = 0; x < w.chunkCX; ++x)
            if (uint32_t id = ChunkFileId(world, x, y))
                WriteImage(id, chunkArgb, chunkSize, chunkSize);
    for (uint32_t y = 0; y < w.parchmentCY; ++y)
        for (uint32_t x = 0; x < w.parchmentCX; ++x)
            if (uint32_t id = ParchmentFileId(world, x, y))
                WriteImage(id, parchmentArgb, parchmentSize, parchmentSize);
    const uint32_t s = SatelliteSize(world);
    for (uint32_t y = 0; y < w.satelliteCY; ++y)
        for (uint32_t x = 0; x < w.satelliteCX; ++x)
            if (uint32_t id = SatelliteFileId(world, x, y))
                WriteImage(id, satelliteArgb, s, s, GR_FORMAT_DXT3);
}

void CMapTestWorld::WriteRamp() {
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, {16, 1}, 1, nullptr);
    ASSERT_NE(bits, nullptr);
    auto *p = static_cast<uint32_t *>(bits[0]);
    for (uint32_t i = 0; i < 16; ++i) {
        // 17 spreads 0 to 15 evenly over 0 to 255: texel 5 becomes 0x55555555 and texel 15
        // 0xFFFFFFFF.
        const uint32_t v = i * 17;
        p[i] = v << 24 | v << 16 | v << 8 | v;
    }
    ImgByteArray data;
    const bool written = GrImageWrite(&data, u"ramp.dds", bits, nullptr, GR_FORMAT_ARGB8888, {16, 1}, 1);
    GrImageFree(bits);
    ASSERT_TRUE(written);
    WriteBytes(52024, std::vector<uint8_t>(data.Ptr(), data.Ptr() + data.Count()));
}

void CMapTestWorld::SetExplored(uint32_t width, uint32_t height,
                                std::initializer_list<std::pair<uint32_t, uint32_t>> cells) {
    CharCliContext *c = CharCliContextGet();
    // The width has to be set before any cell is marked, because Explore uses it as the row
    // stride. Clearing the bits drops cells marked under earlier dimensions.
    c->mapDims[0] = width;
    c->mapDims[1] = height;
    c->mapBits.Clear();
    for (const auto &[x, y] : cells)
        Explore(x, y);
}

void CMapTestWorld::SetExploredAll(uint32_t width, uint32_t height) {
    SetExplored(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            Explore(x, y);
}

void CMapTestWorld::Explore(uint32_t x, uint32_t y) {
    CharCliContext *c = CharCliContextGet();
    // With a width of 32, cell (3, 2) is bit 67. An x at or beyond the width would mark a cell in
    // a later row.
    c->mapBits.BitArraySetBit(x + y * c->mapDims[0]);
}

std::vector<uint8_t> CMapTestWorld::EncodeExplored(uint32_t width, uint32_t height,
                                                   const std::vector<std::pair<uint32_t, uint32_t>> &cells) {
    std::vector<bool> bits(size_t(width) * height);
    for (const auto &[x, y] : cells)
        bits[x + size_t(y) * width] = true;
    // Writes a count as bytes of 255 followed by one smaller byte that ends it: 300 becomes 255,
    // 45, and 255 becomes 255, 0.
    auto code = [](std::vector<uint8_t> *out, uint32_t n) {
        for (; n >= 255; n -= 255)
            out->push_back(255);
        out->push_back(uint8_t(n));
    };
    std::vector<uint8_t> image;
    const size_t band = size_t(width) * 16;
    // Only whole bands are encoded, so rows beyond the last multiple of 16 would be left out.
    for (uint32_t b = 0; b < height / 16; ++b) {
        std::vector<uint8_t> runs;
        // Runs alternate, unexplored first (possibly empty); later runs are
        // coded one short. A trailing unexplored run needs no code.
        bool explored = false, first = true;
        size_t at = b * band;
        const size_t end = at + band;
        while (at < end) {
            size_t n = 0;
            while (at + n < end && bits[at + n] == explored)
                ++n;
            if (at + n == end && !explored)
                break;
            // Every run after the first holds at least one cell, so n - 1 can't wrap. With only
            // cells 3 and 4 of a band explored, the runs 3 and 2 are coded as 3, 1 and the rest is
            // dropped.
            code(&runs, uint32_t(first ? n : n - 1));
            at += n;
            explored = !explored;
            first = false;
        }
        EXPECT_LT(runs.size(), 0x10000u);
        // Each band starts with its code length in two bytes, low byte first. That example gives
        // 2, 0, 3, 1, and a wholly unexplored band is just 0, 0.
        image.push_back(uint8_t(runs.size()));
        image.push_back(uint8_t(runs.size() >> 8));
        image.insert(image.end(), runs.begin(), runs.end());
    }
    return image;
}

void CMapTestWorld::SendExplored(CharTestWire *wire, uint32_t width, uint32_t height,
                                 const std::vector<std::pair<uint32_t, uint32_t>> &cells, uint32_t pieceWords) {
    const std::vector<uint8_t> image = EncodeExplored(width, height, cells);
    // The header goes first and gives the length in bytes, since the words that follow may end in
    // up to three bytes of padding.
    ASSERT_TRUE(wire->Send(CharTestRecv(139, {width, height, uint32_t(image.size())})));
    std::vector<uint32_t> words((image.size() + 3) / 4, 0);
    for (size_t i = 0; i < image.size(); ++i)
        words[i / 4] |= uint32_t(image[i]) << (8 * (i % 4));
    // 150 words in pieces of 64 go out as 64, 64 and 22. pieceWords must not be 0, or the loop
    // would never advance.
    for (size_t first = 0; first < words.size(); first += pieceWords) {
        const size_t last = std::min(words.size(), first + pieceWords);
        const std::vector<uint32_t> piece(words.begin() + first, words.begin() + last);
        ASSERT_TRUE(wire->Send(CharTestRecv(138, {piece})));
    }
}

// Goes through the client's message handling, whereas Explore sets a single bit directly in the
// context.
void CMapTestWorld::SendExplore(CharTestWire *wire, uint32_t x, uint32_t y) {
    ASSERT_TRUE(wire->Send(CharTestRecv(140, {x, y})));
}
