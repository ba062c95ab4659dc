#include "composite/testsupport/cpstestparts.h"

#include <gtest/gtest.h>

#include "base/os/exe/exefileq.h"
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "composite/cpsint.h"
#include "composite/data/cpsdata.h"
#include "composite/testsupport/cpstestdata.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgadj.h"
#include "engine/gr/grtex2d.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlcomptest.h"

#include <algorithm>
#include <cstring>

namespace {

// Texture file ids: base + part x 0x40 + sex x 0x10 + texture slot x 2, plus
// 1 for the half-resolution file. Geometry files count from their own base.
constexpr uint32_t TEXTURE_BASE = 0x71000;
constexpr uint32_t TEXTURE_PART_STRIDE = 0x40;
constexpr uint32_t GEOMETRY_BASE = 0x7A000;
constexpr uint32_t ACTION_POINTS[4] = {0x0932B878, 0x5F19EA9B, 0x00009A20, 0x002AE38F};

uint32_t Expand5(uint32_t v) {
    return v << 3 | v >> 2;
}

uint32_t Expand6(uint32_t v) {
    return v << 2 | v >> 4;
}

uint32_t Mix(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352D;
    v ^= v >> 15;
    v *= 0x846CA68B;
    v ^= v >> 16;
    return v;
}

MdlExpSkeleton PlainSkeleton() {
    MdlCompBones b;
    b.bones = 2;
    b.moving = 2;  // none moves
    return MdlCompSkeleton(b, false);
}

// The composite's own skeleton: the link points' action points and a
// bounding cylinder of height 72 (linked items keep scale 1).
MdlExpSkeleton CompositeSkeleton() {
    MdlCompBones b;
    b.bones = 2;
    b.moving = 2;
    MdlExpSkeleton s = MdlCompSkeleton(b, true);
    for (uint32_t i = 0; i < 4; ++i) {
        MdlExpSkeleton::ActionPoint ap;
        ap.key = ACTION_POINTS[i];
        ap.position[0] = float(i) * 4.0f;
        ap.position[2] = 40.0f;
        s.actionPoints.push_back(ap);
    }
    s.cylinders.push_back(MdlExpSkeleton::Cylinder{0, 10.0f, 72.0f, 0.0f});
    return s;
}

class CWorldWriter {
public:
    explicit CWorldWriter(const CpsTestWorldOptions &options) : m_options(options), m_data(CPS_TEST_ROWS) {}

    // A part: its entry, geometry files per sex (unless noGeometry) and the
    // texture slots in textureMask (bit t) per sex.
    CpsTestPart Part(uint32_t type, uint32_t profession, uint32_t wordFlags, bool geometry, uint32_t textureMask,
                     int32_t blitSlot, uint32_t itemModel = 0) {
        CpsTestPart p;
        p.type = type;
        const uint32_t index = m_parts++;
        std::vector<CpsTestFile> files;
        for (uint32_t sex = 0; sex < 2; ++sex) {
            const uint32_t slotBase = sex ? COMPOSITE_SLOT_GEOMETRY_SEX1 : COMPOSITE_SLOT_GEOMETRY_SEX0;
            if (geometry) {
                p.geometry[sex] = GEOMETRY_BASE + 2 * index + sex;
                PutGeometry(p.geometry[sex], index, sex, blitSlot);
                files.push_back({slotBase, p.geometry[sex]});
            }
            for (uint32_t t = 0; t < 4; ++t) {
                if (!(textureMask & (1u << t)))
                    continue;
                p.texture[sex][t] = TEXTURE_BASE + index * TEXTURE_PART_STRIDE + sex * 0x10 + t * 2;
                files.push_back({slotBase + 1 + t, p.texture[sex][t]});
            }
            CpsTestPutPartTextures(p, sex, m_options.fullTextures, m_options.lowTextures);
        }
        if (itemModel)
            files.push_back({COMPOSITE_SLOT_ITEM_MODEL, itemModel});
        const uint32_t word = wordFlags | type << COMPOSITE_WORD_CLASS_SHIFT | profession << COMPOSITE_WORD_PROFESSION_SHIFT;
        p.id = AddEntry(word, files);
        return p;
    }

    uint32_t AddEntry(uint32_t word, const std::vector<CpsTestFile> &files) {
        uint32_t ids[COMPOSITE_FILE_SLOTS] = {};
        for (const CpsTestFile &f : files) {
            word |= 1u << f.slot;
            ids[f.slot] = f.fileId;
        }
        std::vector<uint32_t> present;
        for (uint32_t slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot)
            if (word & (1u << slot))
                present.push_back(ids[slot]);
        return m_data.AddRawEntry(word, present);
    }

    void PutGeometry(uint32_t fileId, uint32_t index, uint32_t sex, int32_t blitSlot) {
        MdlCompPart part;
        part.x0 = float(index) * 3.0f - 30.0f;
        part.y0 = float(sex) * 5.0f;
        part.z = 0;
        part.width = 2;
        part.height = 4;
        part.blitSlot = blitSlot;
        part.twoSided = true;
        part.texture = MdlTestArchivePath(TEXTURE_BASE + index * TEXTURE_PART_STRIDE + sex * 0x10);
        MdlTestPutModel(fileId, MdlCompPartFile(part, m_plain));
    }

    void SetLists(uint32_t type, std::vector<uint16_t> ids) {
        for (uint32_t row = 0; row < CPS_TEST_ROWS; ++row)
            for (uint32_t p = 0; p < COMPOSITE_PROFESSIONS; ++p)
                m_data.SetList(row, p, type, ids);
    }

    CpsTestWorldOptions m_options;
    CCpsDataWriter m_data;
    MdlExpSkeleton m_plain = PlainSkeleton();
    uint32_t m_parts = 0;
};

}  // namespace

std::vector<const CpsTestPart *> CpsTestWorld::Parts() const {
    std::vector<const CpsTestPart *> out = {&skeleton, &skeletonAlt};
    for (const auto &sex : face)
        for (const CpsTestPart &p : sex)
            out.push_back(&p);
    for (const auto &sex : hair)
        for (const CpsTestPart &p : sex)
            out.push_back(&p);
    for (const CpsTestPart &p : body)
        out.push_back(&p);
    for (const CpsTestPart *p : {&emblem, &itemDyed, &itemOverlay, &itemNoGeometry, &itemDev, &itemOtherProfession,
                                 &itemModel, &itemNoFirstTexture})
        out.push_back(p);
    return out;
}

uint32_t CpsTestTexel(uint32_t fileId, uint32_t x, uint32_t y) {
    const uint32_t h = Mix(fileId * 0x9E3779B1u ^ Mix((x / 4) | (y / 4) << 12));
    const uint32_t r = Expand5(h & 31), g = Expand6((h >> 5) & 63), b = Expand5((h >> 11) & 31);
    uint32_t a = 0xFF;
    if (CpsTestIsMaskFile(fileId)) {
        static constexpr uint32_t ALPHAS[3] = {0x00, 0x80, 0xFF};
        a = ALPHAS[(h >> 16) % 3];
    }
    return a << 24 | r << 16 | g << 8 | b;
}

bool CpsTestIsMaskFile(uint32_t fileId) {
    if (fileId < TEXTURE_BASE || fileId >= GEOMETRY_BASE)
        return false;
    const uint32_t slot = ((fileId - TEXTURE_BASE) >> 1) & 7;
    return slot == 1 || slot == 3;
}

void CpsTestPutTexture(uint32_t fileId, uint32_t width, uint32_t height) {
    CpsTestPutImage(fileId, width, height, [fileId](uint32_t x, uint32_t y) { return CpsTestTexel(fileId, x, y); });
}

void CpsTestPutImage(uint32_t fileId, uint32_t width, uint32_t height,
                     const std::function<uint32_t(uint32_t x, uint32_t y)> &texel, GrFormat format) {
    const Coord2u dims{width, height};
    const uint32_t levels = GrImageCalcLevelCount(dims);
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    for (uint32_t l = 0; l < levels; ++l) {
        const uint32_t w = std::max(1u, width >> l), h = std::max(1u, height >> l);
        auto *p = static_cast<uint32_t *>(bits[l]);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                p[y * w + x] = texel(x << l, y << l);
    }
    if (format != GR_FORMAT_ARGB8888) {
        ImgBits coded = GrImageAlloc(format, dims, levels, nullptr);
        GrImageBlt(coded, nullptr, format, bits, nullptr, GR_FORMAT_ARGB8888, dims, levels, 0);
        GrImageFree(bits);
        bits = coded;
    }
    TArray<uint8_t> out;
    EXPECT_TRUE(GrImageWrite(&out, u"part.dds", bits, nullptr, format, dims, levels));
    GrImageFree(bits);
    // Stored as is: compressing every texture of the world costs more than the test.
    CExeArchiveObj *archive = FileGetArchiveObject(nullptr);
    ASSERT_NE(archive, nullptr);
    ExeFileRec *opened = nullptr;
    EXPECT_TRUE(ExeFileWrite(archive, fileId, 0, out.Ptr(), out.Count(), EXE_FILE_WRITE_UNCOMPRESSED, &opened));
    ExeFileClose(&opened);
    out.Free();
}

void CpsTestTextureDims(uint32_t t, uint32_t resolution, uint32_t dims[2]) {
    const uint32_t *full = t < 2 ? CPS_TEST_ARMOR_DIMS : CPS_TEST_SKIN_DIMS;
    dims[0] = full[0] >> (resolution ? 1 : 0);
    dims[1] = full[1] >> (resolution ? 1 : 0);
}

void CpsTestPutPartTextures(const CpsTestPart &part, uint32_t sex, bool full, bool low) {
    for (uint32_t t = 0; t < 4; ++t) {
        const uint32_t f = part.texture[sex][t];
        if (!f)
            continue;
        uint32_t dims[2];
        if (full) {
            CpsTestTextureDims(t, 0, dims);
            CpsTestPutTexture(f, dims[0], dims[1]);
        }
        if (low) {
            CpsTestTextureDims(t, 1, dims);
            CpsTestPutTexture(f + 1, dims[0], dims[1]);
        }
    }
}

CpsTestWorld CpsTestPutWorld(const CpsTestWorldOptions &options) {
    CpsTestWorld w;
    // One commit of the archive's directory for the whole world.
    ArchiveSetAutoCommit(nullptr, false);
    CWorldWriter out(options);
    w.dataFileId = options.dataFileId;

    w.skeletonFile = GEOMETRY_BASE - 2;
    MdlTestPutModel(w.skeletonFile, MdlCompSkeletonFile(CompositeSkeleton()));
    w.skeletonAltFile = w.skeletonFile;
    if (!options.sharedSkeleton) {
        w.skeletonAltFile = GEOMETRY_BASE - 1;
        MdlTestPutModel(w.skeletonAltFile, MdlCompSkeletonFile(CompositeSkeleton()));
    }
    const auto skeletonPart = [&](uint32_t type, uint32_t file) {
        CpsTestPart p;
        p.type = type;
        p.geometry[0] = p.geometry[1] = file;
        p.id = out.AddEntry(type << COMPOSITE_WORD_CLASS_SHIFT,
                            {{COMPOSITE_SLOT_GEOMETRY_SEX0, file}, {COMPOSITE_SLOT_GEOMETRY_SEX1, file}});
        return p;
    };
    w.skeleton = skeletonPart(COMPOSITE_TYPE_SKELETON, w.skeletonFile);
    w.skeletonAlt = skeletonPart(COMPOSITE_TYPE_SKELETON_ALT, w.skeletonAltFile);

    constexpr uint32_t T0 = 1, T1 = 2, T2 = 4, T3 = 8;
    for (uint32_t sex = 0; sex < 2; ++sex)
        for (uint32_t c = 0; c < 2; ++c) {
            w.face[sex][c] = out.Part(sex ? COMPOSITE_TYPE_FACE_SEX1 : COMPOSITE_TYPE_FACE_SEX0, 0, 0, true,
                                      T0 | T2, 0);
            w.hair[sex][c] = out.Part(sex ? COMPOSITE_TYPE_HAIR_SEX1 : COMPOSITE_TYPE_HAIR_SEX0, 0, 0, true,
                                      T0 | T1, 1);
        }
    for (uint32_t i = 0; i < 4; ++i)
        w.body[i] = out.Part(3 + i, 0, 0, true, T0 | T2 | T3, 1);
    w.emblem = out.Part(COMPOSITE_TYPE_EMBLEM, 0, 0, true, T0, 2);

    const uint32_t P = CPS_TEST_PROFESSION;
    w.itemDyed = out.Part(15, P, 0, true, T0 | T1 | T2 | T3, 1);
    w.itemOverlay = out.Part(16, P, COMPOSITE_WORD_OVERLAY, true, T0, 1);
    w.itemNoGeometry = out.Part(14, P, 0, false, T0, 1);
    w.itemDev = out.Part(18, P, COMPOSITE_WORD_DEV, true, T0, 1);
    w.itemOtherProfession = out.Part(15, CPS_TEST_OTHER_PROFESSION, 0, true, T0, 1);
    w.itemNoFirstTexture = out.Part(18, P, 0, true, T0 | T3, 1);

    // The item with a prebuilt model: geometry and texture like the others,
    // and a plain model file in slot 10.
    w.itemModelFile = GEOMETRY_BASE + 0x800;
    {
        MdlCompPart part;
        part.width = 4;
        part.height = 4;
        part.twoSided = true;
        MdlTestPutModel(w.itemModelFile, MdlCompPartFile(part, PlainSkeleton()));
    }
    w.itemModel = out.Part(17, P, 0, true, T0, 1, w.itemModelFile);

    out.SetLists(COMPOSITE_TYPE_SKELETON, {uint16_t(w.skeleton.id)});
    out.SetLists(COMPOSITE_TYPE_SKELETON_ALT, {uint16_t(w.skeletonAlt.id)});
    out.SetLists(COMPOSITE_TYPE_FACE_SEX0, {uint16_t(w.face[0][0].id), uint16_t(w.face[0][1].id)});
    out.SetLists(COMPOSITE_TYPE_FACE_SEX1, {uint16_t(w.face[1][0].id), uint16_t(w.face[1][1].id)});
    out.SetLists(COMPOSITE_TYPE_HAIR_SEX0, {uint16_t(w.hair[0][0].id), uint16_t(w.hair[0][1].id)});
    out.SetLists(COMPOSITE_TYPE_HAIR_SEX1, {uint16_t(w.hair[1][0].id), uint16_t(w.hair[1][1].id)});
    for (uint32_t i = 0; i < 4; ++i)
        out.SetLists(3 + i, {uint16_t(w.body[i].id)});
    out.SetLists(COMPOSITE_TYPE_EMBLEM, {uint16_t(w.emblem.id)});

    CpsTestPutFile(w.dataFileId, out.m_data.Bytes());
    ArchiveSetAutoCommit(nullptr, true);
    return w;
}

bool CpsTestSettleTextures() {
    for (int pass = 0; pass < 200; ++pass) {
        ExeFileTaskDrain();
        GrTextureUpdateFrame();
        if (!GrTextureGetPendingFileCount() && !GrTextureGetQueuedCount())
            return true;
    }
    return false;
}

std::vector<uint32_t> CpsTestReadTexture(HGrTexture texture, uint32_t dims[2]) {
    void *bits = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u d{};
    GrTextureGetLevel(texture, 0, &bits, &format, &d);
    dims[0] = d.x;
    dims[1] = d.y;
    if (!bits)
        return {};
    ImgBits argb = GrImageAlloc(GR_FORMAT_ARGB8888, d, 1, nullptr);
    void *source[1] = {bits};
    GrImageBlt(argb, nullptr, GR_FORMAT_ARGB8888, source, nullptr, format, d, 1, 0);
    const auto *p = static_cast<const uint32_t *>(argb[0]);
    std::vector<uint32_t> out(p, p + size_t(d.x) * d.y);
    GrImageFree(argb);
    return out;
}

void CpsWorldTest::SetUp() {
    GrDeviceTest::SetUp();
    GrTextureLimitModifications(false);
    m_files.Open("kscpsworld");
    ModelSetKeepUnusedFiles(0);
    m_log = LogQueueCreate(0);
}

void CpsWorldTest::TearDown() {
    CompositeTextureCacheClear();
    CompositeDataFree();
    ModelShutdown();
    CpsTestSettleTextures();
    m_files.Close();
    EXPECT_EQ(GrTextureGetLiveCount(), 0u);
    LogQueueDestroy(m_log);
    GrDeviceTest::TearDown();
}

void CpsWorldTest::PutWorld(const CpsTestWorldOptions &options) {
    m_world = CpsTestPutWorld(options);
    ASSERT_TRUE(CompositeDataLoad(m_world.dataFileId));
}

uint32_t CpsWorldTest::LogCount(const std::u16string &part) {
    return RtlTestLogCount(m_log, &m_lines, part);
}

uint32_t CpsTestAdjusted(uint32_t argb, const float values[5]) {
    ImgAdjustMatrix m;
    ImgAdjustMatrixInit(&m);
    if (values[0] != 0.0f || values[1] != 1.0f)
        ImgAdjustBrightnessContrast(values[0], values[1], &m);
    if (values[2] != 0.0f || values[3] != 1.0f || values[4] != 1.0f)
        ImgAdjustHueSaturation(values[2], values[3], values[4], &m);
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, nullptr);
    std::fill_n(static_cast<uint32_t *>(bits[0]), 16, argb);
    ImgAdjustApply(bits, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, &m);
    const uint32_t out = static_cast<uint32_t *>(bits[0])[0];
    GrImageFree(bits);
    return out;
}
