// The composite world of the world writer (composite/write/cpsworldwrite.h)
// in the test's archive, under the tests' names.
#pragma once
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "composite/write/cpsworldwrite.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <string>

#include <cstdint>
#include <functional>
#include <vector>

inline constexpr uint32_t CPS_TEST_ROWS = CPS_WORLD_ROWS;
inline constexpr uint32_t CPS_TEST_PROFESSION = CPS_WORLD_PROFESSION;
inline constexpr uint32_t CPS_TEST_OTHER_PROFESSION = CPS_WORLD_OTHER_PROFESSION;
inline constexpr uint32_t CPS_TEST_ARMOR_DIMS[2] = {CPS_WORLD_ARMOR_DIMS[0], CPS_WORLD_ARMOR_DIMS[1]};
inline constexpr uint32_t CPS_TEST_SKIN_DIMS[2] = {CPS_WORLD_SKIN_DIMS[0], CPS_WORLD_SKIN_DIMS[1]};

using CpsTestPart = CpsWorldPart;
using CpsTestWorld = CpsWorld;
using CpsTestWorldOptions = CpsWorldOptions;

// Writes the world into the default archive (a CRtlTestArchive the test
// opened). The composite data is not loaded: CompositeDataLoad(dataFileId).
CpsTestWorld CpsTestPutWorld(const CpsTestWorldOptions &options = {});

// CpsWorldTexel and CpsWorldIsMaskFile.
uint32_t CpsTestTexel(uint32_t fileId, uint32_t x, uint32_t y);
bool CpsTestIsMaskFile(uint32_t fileId);
// Writes texture file `fileId` (dims, full mip chain, texels CpsTestTexel).
void CpsTestPutTexture(uint32_t fileId, uint32_t width, uint32_t height);
// The same with texels of one's own (level l holds texel(x << l, y << l)),
// stored in `format` (guild capes and emblems are DXT5: blits that blend
// alpha only exist between DXT5 textures).
void CpsTestPutImage(uint32_t fileId, uint32_t width, uint32_t height,
                     const std::function<uint32_t(uint32_t x, uint32_t y)> &texel,
                     GrFormat format = GR_FORMAT_ARGB8888);
// Writes a part's full-resolution or half-resolution texture files for one
// sex (a file arriving later).
void CpsTestPutPartTextures(const CpsTestPart &part, uint32_t sex, bool full, bool low);
// The colour GrTextureAdjust makes of argb with the five values
// (brightness, contrast, hue angle, saturation, intensity).
uint32_t CpsTestAdjusted(uint32_t argb, const float values[5]);
// CpsWorldTextureDims.
void CpsTestTextureDims(uint32_t t, uint32_t resolution, uint32_t dims[2]);
// Writes the files into the default archive (textures uncompressed).
void CpsTestPutFiles(const std::vector<CpsWorldFile> &files);

// Reads finished texture files and runs queued texture modifications until
// none is left; false when some stay (a file that is not in the archive).
bool CpsTestSettleTextures();
// Level 0 of a texture as ARGB8888 (its data on the CPU side), with its size;
// empty while it has no pixels.
std::vector<uint32_t> CpsTestReadTexture(HGrTexture texture, uint32_t dims[2]);

// A recording device, the test archive with the world in it (PutWorld), its
// data loaded, texture modifications unlimited and the log recorded. The
// caches, data and models go when the test ends, and every texture with them.
class CpsWorldTest : public GrDeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void PutWorld(const CpsTestWorldOptions &options = {});
    // Lines logged since SetUp that contain part.
    uint32_t LogCount(const std::u16string &part);

    CRtlTestArchive m_files;
    CpsTestWorld m_world;
    HLogQueue m_log = nullptr;
    // Textures alive before the test (process-wide caches of earlier tests
    // in the same program): the test must leave no more.
    uint32_t m_texturesBefore = 0;
    std::vector<std::u16string> m_lines;
};
