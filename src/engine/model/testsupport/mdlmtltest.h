// Fixture for the material tests: the recording device, a geometry record
// whose layered materials are filled field by field, solid base textures,
// and effect tables written in the AMET layout (layered records only).
#pragma once

#include "base/rtl/rtllog.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/model/mdlint.h"

#include <cstdint>
#include <vector>

struct MdlTestLayer {
    uint32_t slot = 0;  // texture slot word
    uint32_t blit = 6;  // blit slot word
    uint32_t flags = 0;
    uint32_t op = 0;
    int32_t source = 0;
    uint32_t transform = 0;
};

struct MdlTestEffect {
    uint32_t id = 0;
    uint32_t flags = 0;  // bit 0 owns the colour, bit 1 environment transform
    std::vector<uint32_t> ops, colours;  // one layer per entry; colour textures by index
    std::vector<uint32_t> layerFlags;    // already converted
    std::vector<int32_t> sources;
};

class MdlMtlTest : public GrDeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Base texture i is a solid of colour 0xFF000010 + i.
    void SetBaseTextures(CModelGeometry *g, uint32_t count);
    // Appends a layered material; answers its index.
    static uint32_t AddMaterial(CModelGeometry *g, const std::vector<MdlTestLayer> &layers, uint32_t modeCode = 0,
                                uint32_t pixelShader = 0, uint32_t renderFlags = 0);
    // Fills effect table `which` (ids ascending) with one colour texture per
    // entry of `colours`.
    static void SetEffects(uint32_t which, const std::vector<MdlTestEffect> &effects,
                           const std::vector<uint32_t> &colours);
    // A solid texture closed at tear-down.
    HGrTexture Solid(uint32_t argb);
    // GrMaterialCreate, closed at tear-down.
    HGrMaterial Expected(const std::vector<HGrTexture> &textures, const std::vector<uint32_t> &ops,
                         const std::vector<uint32_t> &flags, const std::vector<int32_t> &sources,
                         uint32_t materialFlags, uint32_t sortOrder);
    // Materials are interned: equal requests give one record.
    static bool Same(HGrMaterial a, HGrMaterial b);
    // Closes every set of the geometry (held ones released first) and its textures.
    static void DropSets(CModelGeometry *g);

    CModelGeometry m_geom;
    std::vector<HGrTexture> m_textures;
    std::vector<HGrMaterial> m_materials;
    HLogQueue m_log = nullptr;
};

// Destroys an instance record a test made by hand on a geometry that is no
// file record: its sets are released, its handles closed, no record touched.
void MdlTestDeleteBareModel(CModel *m);
