// Pixel tests of the model system on the OpenGL back-end: textured quads
// written as model geometry, a full-view quad drawn with one material, and
// base textures read ahead of the first draw.
#pragma once
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlwriteexp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A width x height OpenGL device looking at the pixel view up to `depth`, a
// test archive named by `archive`, and the models the test made, closed
// before the model system shuts down. Skips, or fails under CI, without GL.
class MdlTestGlFixture : public ::testing::Test {
protected:
    MdlTestGlFixture(uint32_t width, uint32_t height, float depth, const char *archive)
        : m_width(width), m_height(height), m_depth(depth), m_archive(archive) {}
    void SetUp() override;
    void TearDown() override;

    uint32_t m_width, m_height;
    float m_depth;
    const char *m_archive;
    HGrDevice m_device = nullptr;
    CRtlTestArchive m_files;
    std::vector<HModel> m_models;
};

// One material and one layer of `layerFlags` over a geoset of the four
// vertices (x, y, z, u, v), drawn with both windings so that it shows
// whichever way the device culls.
MdlExpGeometry MdlTestTexturedQuad(uint16_t layerFlags, const float vertices[4][5]);
// Writes a size x size ATEX texture of texel(x, y) at `path` and answers its
// texels as the device gets them (the file holds the DXT1 coding), or
// nothing, with a test failure, when it cannot be written or read back.
std::vector<uint32_t> MdlTestWriteAtex(const std::u16string &path, uint32_t size,
                                       const std::function<uint32_t(uint32_t, uint32_t)> &texel);
// The base textures read their files when first drawn; this reads them now
// so that the model's materials are ready.
void MdlTestPrepareTextures(HModel h);
// Clears to `background`, draws the list with its frustum set and reads the
// width x height frame back.
std::vector<uint32_t> MdlTestDrawList(HGrDevice device, uint32_t width, uint32_t height, uint32_t background,
                                      uint32_t count, HGrModel *models);
// A width x height quad covering the pixel view at depth 20, texture
// coordinates running 0..1 across it, in vertex colour `diffuse` where fvf
// has one, with the material and model colour `color`, its world slot 0 and
// frustum set. `geometry` takes the geoset, closed by the caller after the
// model.
HGrModel MdlTestViewQuad(uint32_t width, uint32_t height, uint32_t fvf, uint32_t diffuse, HGrMaterial material,
                         uint32_t color, HandleRec **geometry);
