/*
 * Puts the world writer's files into the test archive and reads textures back for comparison. The
 * file lists made by the CpsWorld functions all pass through CpsTestPutFiles. In a CpsWorldTest,
 * SetUp opens the archive, PutWorld writes a world and loads its data, and CpsTestSettleTextures
 * works off file reads and texture changes so that CpsTestReadTexture finds pixels. TearDown lets
 * go of caches, data and models before it settles and counts the textures left.
 */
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

#include <algorithm>
#include <cstring>

uint32_t CpsTestTexel(uint32_t fileId, uint32_t x, uint32_t y) {
    return CpsWorldTexel(fileId, x, y);
}

bool CpsTestIsMaskFile(uint32_t fileId) {
    return CpsWorldIsMaskFile(fileId);
}

void CpsTestPutFiles(const std::vector<CpsWorldFile> &files) {
    CExeArchiveObj *archive = FileGetArchiveObject(nullptr);
    ASSERT_NE(archive, nullptr);
    for (const CpsWorldFile &f : files) {
        // Models are the files in this stream and go through the model helper; textures and the
        // composite data file use stream 0 and are written below.
        if (f.stream == MDL_STREAM_EXPANDED) {
            MdlTestWriteStream(f.fileId, f.stream, f.bytes);
            continue;
        }
        // Stored as is: compressing every texture of the world costs more than the test.
        ExeFileRec *opened = nullptr;
        EXPECT_TRUE(ExeFileWrite(archive, f.fileId, f.stream, f.bytes.data(), uint32_t(f.bytes.size()),
                                 EXE_FILE_WRITE_UNCOMPRESSED, &opened));
        ExeFileClose(&opened);
    }
}

void CpsTestPutTexture(uint32_t fileId, uint32_t width, uint32_t height) {
    // The texel function takes the file id as well as the position, so the pixels tell which file
    // a texture was read from.
    CpsTestPutImage(fileId, width, height, [fileId](uint32_t x, uint32_t y) { return CpsTestTexel(fileId, x, y); });
}

void CpsTestPutImage(uint32_t fileId, uint32_t width, uint32_t height,
                     const std::function<uint32_t(uint32_t x, uint32_t y)> &texel, GrFormat format) {
    std::vector<uint8_t> bytes = CpsWorldImageFile(width, height, texel, format);
    EXPECT_FALSE(bytes.empty());
    CpsTestPutFiles({{fileId, 0, std::move(bytes)}});
}

void CpsTestTextureDims(uint32_t t, uint32_t resolution, uint32_t dims[2]) {
    CpsWorldTextureDims(t, resolution, dims);
}

void CpsTestPutPartTextures(const CpsTestPart &part, uint32_t sex, bool full, bool low) {
    std::vector<CpsWorldFile> files;
    CpsWorldPartTextures(part, sex, full, low, &files);
    CpsTestPutFiles(files);
}

CpsTestWorld CpsTestPutWorld(const CpsTestWorldOptions &options) {
    std::vector<CpsWorldFile> files;
    const CpsTestWorld w = CpsWorldWrite(options, &files);
    // One commit of the archive's directory for the whole world.
    ArchiveSetAutoCommit(nullptr, false);
    CpsTestPutFiles(files);
    ArchiveSetAutoCommit(nullptr, true);
    return w;
}

bool CpsTestSettleTextures() {
    // A pass finishes file tasks before it runs a texture frame, so that files just read can be
    // used in the same pass. The limit of 200 ends the wait when a count never drops to zero.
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
    // The size is handed out before this check, so the caller gets the reported dims along with an
    // empty result.
    if (!bits)
        return {};
    // The texture may be in another format, so its bits are converted into an image owned here;
    // the pixels are copied out before that image is freed.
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
    m_texturesBefore = GrTextureGetLiveCount();
    GrTextureLimitModifications(false);
    m_files.Open("kscpsworld");
    ModelSetKeepUnusedFiles(0);
    m_log = LogQueueCreate(0);
}

void CpsWorldTest::TearDown() {
    CompositeTextureCacheClear();
    CompositeDataFree();
    ModelShutdown();
    // Runs after the caches, data and models are gone and while the archive is still open, so that
    // pending reads can finish and do not hold textures when they are counted.
    CpsTestSettleTextures();
    m_files.Close();
    // At most, not exactly: textures left by earlier tests may also go away during this one.
    EXPECT_LE(GrTextureGetLiveCount(), m_texturesBefore);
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
    // Brightness 0 with contrast 1 changes nothing, nor does hue 0 with saturation 1 and intensity
    // 1, and such a step is left out. With {0, 1, 0, 0.5, 1} the matrix gets the hue and
    // saturation step alone. When both apply, brightness and contrast come first.
    if (values[0] != 0.0f || values[1] != 1.0f)
        ImgAdjustBrightnessContrast(values[0], values[1], &m);
    if (values[2] != 0.0f || values[3] != 1.0f || values[4] != 1.0f)
        ImgAdjustHueSaturation(values[2], values[3], values[4], &m);
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, nullptr);
    // All 16 texels of the 4 x 4 image hold the same colour, so the first one gives the result.
    std::fill_n(static_cast<uint32_t *>(bits[0]), 16, argb);
    ImgAdjustApply(bits, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, &m);
    const uint32_t out = static_cast<uint32_t *>(bits[0])[0];
    GrImageFree(bits);
    return out;
}
