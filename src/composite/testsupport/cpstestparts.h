// A small composite world in the test's archive, written by the project's
// own writers: one skeleton file, a part geometry file per part and sex
// (a strip of quads sampling a blit slot), part textures as full-resolution
// file F and low-resolution file F + 1, and the composite data file naming
// them for race rows 0-2 and every profession 0-10.
//
// Texture sizes follow the layout constants: texture 0 and its mask
// (texture 1) cover the bounding box of a component's regions in blit id 1
// (CPS_TEST_ARMOR_DIMS), texture 2 and its mask (texture 3) those of blit
// id 0 (CPS_TEST_SKIN_DIMS). Texels are constant over 4 x 4 blocks with
// colours exact in 5-6-5, so blits into block-compressed textures keep them.
#pragma once
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <string>

#include <cstdint>
#include <functional>
#include <vector>

inline constexpr uint32_t CPS_TEST_ROWS = 3;
// The profession of every item entry but the one of another profession.
inline constexpr uint32_t CPS_TEST_PROFESSION = 1;
inline constexpr uint32_t CPS_TEST_OTHER_PROFESSION = 2;
inline constexpr uint32_t CPS_TEST_ARMOR_DIMS[2] = {32, 64};  // full resolution; half at F + 1
inline constexpr uint32_t CPS_TEST_SKIN_DIMS[2] = {32, 32};
// Emblem and cape textures of the guild constants are not part of the world.

// The files of one composite id.
struct CpsTestPart {
    uint32_t id = 0;             // composite id
    uint32_t type = 0;           // part type (class) of the entry word
    uint32_t geometry[2] = {};   // per sex: model file id, 0 none
    uint32_t texture[2][4] = {}; // per sex: texture file ids F (F + 1 the half-resolution file), 0 none
};

struct CpsTestWorld {
    uint32_t dataFileId = 0;     // the composite data file written
    uint32_t skeletonFile = 0;   // skeleton model file of part type 1 (both sexes)
    uint32_t skeletonAltFile = 0;// of part type 2
    CpsTestPart skeleton;        // type 1
    CpsTestPart skeletonAlt;     // type 2
    CpsTestPart face[2][2];      // [sex][choice]: types 11 (sex 0) and 10 (sex 1); textures 0 and 2
    CpsTestPart hair[2][2];      // [sex][choice]: types 13 (sex 0) and 12 (sex 1); textures 0 and mask 1
    CpsTestPart body[4];         // types 3, 4, 5, 6 (components 3, 6, 4, 5); textures 0, 2 and mask 3
    CpsTestPart emblem;          // type 9 (component 7); texture 0
    // Items: the entry's class is the part type (14 or more), the profession
    // CPS_TEST_PROFESSION unless said otherwise.
    CpsTestPart itemDyed;        // class 15 (component 3): textures 0-3, both colours of a dye
    CpsTestPart itemOverlay;     // class 16 (component 4): overlay bit, texture 0
    CpsTestPart itemNoGeometry;  // class 14 (component 6): texture 0, no geometry
    CpsTestPart itemDev;         // class 18 (component 5): DEV bit
    CpsTestPart itemOtherProfession;  // class 15, profession CPS_TEST_OTHER_PROFESSION
    CpsTestPart itemModel;       // class 17 (component 2): file slot 10 names itemModelFile
    CpsTestPart itemNoFirstTexture;   // class 18 (component 5): textures 0 and 3, no texture 1
    uint32_t itemModelFile = 0;  // a plain model file (its own skeleton and one quad)
    // Every part above, in the order written.
    std::vector<const CpsTestPart *> Parts() const;
};

struct CpsTestWorldOptions {
    uint32_t dataFileId = 13290;
    bool fullTextures = true;    // files F
    bool lowTextures = true;     // files F + 1
    bool sharedSkeleton = true;  // type 2 uses the type 1 skeleton file (no second file written)
};

// Writes the world into the default archive (a CRtlTestArchive the test
// opened). The composite data is not loaded: CompositeDataLoad(dataFileId).
CpsTestWorld CpsTestPutWorld(const CpsTestWorldOptions &options = {});

// The texel (ARGB) of texture file `fileId` at level-0 texel (x, y); mask
// files (texture 1 and 3) carry alpha 0, 0x80 or 0xFF per block, the others
// alpha 0xFF.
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
// Dims of texture slot t (0-3) at resolution 0 or 1.
void CpsTestTextureDims(uint32_t t, uint32_t resolution, uint32_t dims[2]);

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
    std::vector<std::u16string> m_lines;
};
