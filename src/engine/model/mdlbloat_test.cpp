#include "engine/model/mdlbloat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/testsupport/mdlwrite.h"

namespace {

constexpr uint32_t FILE_ID = 0x4321;

std::vector<std::string> Lines(HLogQueue q) {
    std::vector<std::string> out;
    int sev;
    while (const char16_t *l = LogQueueRead(q, &sev))
        out.emplace_back(l, l + std::char_traits<char16_t>::length(l));
    return out;
}

MdlwGeoset Quad() {
    MdlwGeoset g;
    g.indexes = {0, 1, 2, 2, 1, 3};
    g.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    g.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    g.setCount = 1;
    g.coords = {0, 0, 1, 0, 0, 1, 1, 1};
    g.groupVertices = {4};
    return g;
}

MdlwSkeleton Skeleton() {
    MdlwSkeleton s;
    s.cylinders = MdlBytes(16, 0);
    MdlwBone bone;
    bone.rotTimes = {0, 500};
    bone.rotCodes = {32768, 32768, 32768, 32768, 40000, 32768};
    s.bones.push_back(bone);
    s.timeTicks = {10, 20};
    s.timeCodes = {1, 2};
    s.sequences.push_back({100, 0, 1000, 0, 2});
    return s;
}

class MdlBloatTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ksmdlbXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        char16_t path[600];
        OsPathFromNative(path, (dir + "/Ks.dat").c_str(), 600);
        archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr, nullptr);
        ASSERT_NE(archive, nullptr);
        ArchiveSetDefault(archive);
        log = LogQueueCreate(0);
    }
    void TearDown() override {
        LogQueueDestroy(log);
        ArchiveSetDefault(nullptr);
        ArchiveClose(archive);
        ExeFileTaskDrain();
        std::filesystem::remove_all(dir);
    }
    static MdlBytes Read(uint32_t id, uint32_t stream) {
        if (!FileExists(nullptr, id, stream))
            return {};
        HFile f = FileOpenInArchive(nullptr, id, stream, FILE_OPEN_READ, nullptr);
        uint32_t bytes = 0;
        const auto *p = static_cast<const uint8_t *>(FileLock(f, &bytes));
        MdlBytes out(p, p + bytes);
        FileUnlock(f, p);
        FileClose(f);
        return out;
    }
    static MdlBytes Chunk(const MdlBytes &file, uint32_t id) {
        HRiff r = RiffOpen(0, uint32_t(file.size()), file.data());
        if (!r)
            return {};
        uint32_t n = 0;
        const auto *p = static_cast<const uint8_t *>(RiffChunkLock(r, id, &n));
        MdlBytes out(p, p + n);
        if (p)
            RiffChunkUnlock(r, id);
        HandleClose(HandleToRec(r));
        return out;
    }
    std::string dir;
    HArchive archive = nullptr;
    HLogQueue log = nullptr;
};

TEST(MdlBloatChecksum, KnownVectors) {
    EXPECT_EQ(MdlDecompChecksum(0, nullptr), 0xa20b56f5u);
    EXPECT_EQ(MdlDecompChecksum(3, "abc"), 0x105abcf6u);
    const uint8_t zeros[2] = {0, 0};
    EXPECT_EQ(MdlDecompChecksum(2, zeros), 0x882d5bd4u);
}

TEST_F(MdlBloatTest, GeometryOnlyFileGivesChunk4000AndClassFlags) {
    MdlwGeometry g;
    g.classFlags = 0x1234;
    g.geosets.push_back(Quad());
    MdlBytes file = MdlwChunkFile(2, {{3000, MdlwGeometryChunk(g)}});
    EXPECT_TRUE(MdlBloat(FILE_ID, uint32_t(file.size()), file.data(), nullptr));
    MdlBytes expanded = Read(FILE_ID, 2);
    ASSERT_FALSE(expanded.empty());
    EXPECT_EQ(expanded[4], 2);
    MdlBytes geom = Chunk(expanded, 4000);
    ASSERT_GE(geom.size(), 84u);
    EXPECT_EQ(MdlGetU32(geom.data()), 38u);
    EXPECT_EQ(MdlGetU32(geom.data() + 68), 1u);
    EXPECT_TRUE(Chunk(expanded, 4001).empty());
    MdlBytes collision = Read(FILE_ID, 11);
    EXPECT_EQ(collision[4], 2);
    MdlBytes flags = Chunk(collision, 4012);
    ASSERT_EQ(flags.size(), 12u);
    EXPECT_EQ(MdlGetU32(flags.data()), 1u);
    EXPECT_EQ(MdlGetU32(flags.data() + 4), 0x1234u);
    EXPECT_EQ(MdlGetU32(flags.data() + 8), 0u);
    EXPECT_TRUE(Chunk(collision, 4004).empty());
}

TEST_F(MdlBloatTest, ShortGeometryChunksAndBadVersionsAreReported) {
    const struct {
        uint32_t id;
        MdlBytes chunk;
        bool ok;
        uint32_t checksum;
    } cases[] = {
        {3000, MdlBytes(4, 7), true, 0},
        {3000, MdlBytes(20, 0), false, MdlDecompChecksum(20, MdlBytes(20, 0).data())},
        {3004, MdlwNameList({u"a.wav"}, 2), false, 0},
        {3002, {2, 0, 0, 0, 5, 0, 0, 0}, false, 0},  // five records announced, none there
        {3007, {1, 0, 0, 0, 0, 0, 0, 0}, false, 0},  // no entries
    };
    for (const auto &c : cases) {
        MdlBytes file = MdlwChunkFile(2, {{c.id, c.chunk}});
        Lines(log);
        EXPECT_EQ(MdlBloat(FILE_ID, uint32_t(file.size()), file.data(), nullptr), c.ok) << c.id;
        auto lines = Lines(log);
        MdlBytes expanded = Read(FILE_ID, 2);
        EXPECT_TRUE(Chunk(expanded, 4000).empty());
        EXPECT_TRUE(Chunk(expanded, 4006).empty());
        EXPECT_FALSE(Read(FILE_ID, 11).empty());
        if (!c.ok) {
            ASSERT_EQ(lines.size(), 2u) << c.id;
            EXPECT_EQ(lines[0], "Model Decomp failed on '0x004321' chunk " + std::to_string(c.id) + " size " +
                                    std::to_string(c.chunk.size()) + " flags 0");
            if (c.checksum) {
                char text[32];
                snprintf(text, sizeof text, "checksum %x", c.checksum);
                EXPECT_EQ(lines[1], text);
            }
        }
    }
}

TEST_F(MdlBloatTest, OtherFileTypesWriteNothing) {
    MdlBytes file = MdlwChunkFile(3, {{3000, MdlwGeometryChunk({})}});
    uint32_t state = 0;
    EXPECT_TRUE(MdlBloat(FILE_ID, uint32_t(file.size()), file.data(), &state));
    EXPECT_EQ(state, 0u);
    EXPECT_FALSE(FileExists(nullptr, FILE_ID, 2));
    EXPECT_FALSE(FileExists(nullptr, FILE_ID, 11));
}

TEST_F(MdlBloatTest, UnwritableStreamsReportFailure) {
    ArchiveSetDefault(nullptr);
    MdlBytes file = MdlwChunkFile(2, {{3000, MdlwGeometryChunk({})}});
    uint32_t state = 0;
    EXPECT_FALSE(MdlBloat(FILE_ID, uint32_t(file.size()), file.data(), &state));
    EXPECT_EQ(state, 0u);
    ArchiveSetDefault(archive);
}

TEST_F(MdlBloatTest, TwoCallProtocolKeepsTheStateOfImpostorFilesOnly) {
    MdlwGeometry g;
    g.geosets.push_back(Quad());
    MdlBytes model2 = MdlwChunkFile(2, {{3000, MdlwGeometryChunk(g)}});
    uint32_t state = 0;
    EXPECT_TRUE(MdlBloat(FILE_ID, uint32_t(model2.size()), model2.data(), &state));
    EXPECT_EQ(state, 0u);

    MdlBytes model5 = MdlwChunkFile(5, {{3000, MdlwGeometryChunk(g)}, {4003, {1, 2, 3}}});
    const uint32_t id = FILE_ID + 1;
    EXPECT_TRUE(MdlBloat(id, uint32_t(model5.size()), model5.data(), &state));
    EXPECT_NE(state, 0u);
    EXPECT_FALSE(Read(id, 2).empty());
    EXPECT_TRUE(Read(id, 1).empty());
    // The second call writes only the impostor streams.
    FileDelete(nullptr, id);
    EXPECT_TRUE(MdlBloat(id, uint32_t(model5.size()), model5.data(), &state));
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(Read(id, 1), (MdlBytes{1, 2, 3}));
    EXPECT_FALSE(FileExists(nullptr, id, 12));
    EXPECT_FALSE(FileExists(nullptr, id, 2));
}

TEST_F(MdlBloatTest, OneFileAlwaysExpandsToTheSameBytes) {
    MdlwGeometry g;
    g.lod1 = 0.5f;
    g.lod2 = 2.0f;
    MdlwGeoset grid;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            grid.positions.insert(grid.positions.end(), {float(x), float(y), float((x * y) % 3) * 0.1f});
            grid.normals.insert(grid.normals.end(), {0, 0, 1});
            grid.coords.insert(grid.coords.end(), {x / 5.0f, y / 5.0f});
        }
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            uint16_t a = uint16_t(y * 6 + x);
            grid.indexes.insert(grid.indexes.end(), {a, uint16_t(a + 1), uint16_t(a + 6), uint16_t(a + 6),
                                                     uint16_t(a + 1), uint16_t(a + 7)});
        }
    grid.setCount = 1;
    grid.groupVertices = {36};
    g.geosets.push_back(grid);
    MdlBytes file = MdlwChunkFile(2, {{3000, MdlwGeometryChunk(g)}, {3001, MdlwSkeletonChunk(Skeleton())}});
    ASSERT_TRUE(MdlBloat(FILE_ID, uint32_t(file.size()), file.data(), nullptr));
    MdlBytes first2 = Read(FILE_ID, 2), first11 = Read(FILE_ID, 11);
    ASSERT_TRUE(MdlBloat(FILE_ID, uint32_t(file.size()), file.data(), nullptr));
    EXPECT_EQ(Read(FILE_ID, 2), first2);
    EXPECT_EQ(Read(FILE_ID, 11), first11);
    EXPECT_FALSE(Chunk(first2, 4001).empty());
    EXPECT_EQ(Chunk(first11, 4007).size(), 8u + 16u);
}

TEST_F(MdlBloatTest, DamagedFilesFailCleanly) {
    MdlwGeometry g;
    g.lod1 = 0.5f;
    g.geosets.push_back(Quad());
    MdlBytes geom = MdlwGeometryChunk(g), skel = MdlwSkeletonChunk(Skeleton());
    // Every truncation of each chunk.
    for (const MdlBytes *chunk : {&geom, &skel}) {
        for (size_t n = 0; n < chunk->size(); ++n) {
            MdlBytes cut(chunk->begin(), chunk->begin() + ptrdiff_t(n));
            MdlBytes file = MdlwChunkFile(2, {{chunk == &geom ? 3000u : 3001u, cut}});
            bool ok = MdlBloat(FILE_ID, uint32_t(file.size()), file.data(), nullptr);
            EXPECT_EQ(ok, n <= 4) << n;
        }
    }
    // Random bytes and raised counts.
    uint32_t x = 99;
    for (int round = 0; round < 300; ++round) {
        MdlBytes chunk = round % 2 ? geom : skel;
        for (int k = 0; k < 4; ++k) {
            x = x * 1103515245u + 12345u;
            chunk[(x >> 8) % chunk.size()] = uint8_t(x >> 20);
        }
        MdlBytes file = MdlwChunkFile(2, {{round % 2 ? 3000u : 3001u, chunk}});
        MdlBloat(FILE_ID, uint32_t(file.size()), file.data(), nullptr);
    }
    Lines(log);
}

}  // namespace
