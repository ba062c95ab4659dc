/*
 * Sets up geometries, effect tables and expected materials for the material tests without loading
 * a file. The fixture keeps the textures and materials it hands out and closes them in TearDown,
 * where the live count must fall to zero. SetBaseTextures and AddMaterial fill the geometry,
 * SetEffects installs an effect table in its binary form, and Same compares a resulting material
 * with one from Expected.
 */
#include "engine/model/testsupport/mdlmtltest.h"

#include "engine/gr/grmatint.h"
#include "engine/gr/grtex.h"
#include "engine/model/mdlamet.h"

#include <cstring>

void MdlMtlTest::SetUp() {
    GrDeviceTest::SetUp();
    m_log = LogQueueCreate(0);
    ModelSetMaterialVariant(0);
}

void MdlMtlTest::TearDown() {
    // Material sets go first, then the shared state, then the handles the fixture holds; only
    // after that can the live count be expected to be zero. The device has to last until the end.
    DropSets(&m_geom);
    ModelMtlsShutdown();
    ModelSetMaterialVariant(0);
    for (HGrMaterial m : m_materials)
        GrMaterialClose(m);
    for (HGrTexture t : m_textures)
        GrTextureClose(t);
    EXPECT_EQ(GrMaterialGetLiveCount(), 0u);
    LogQueueDestroy(m_log);
    GrDeviceTest::TearDown();
}

void MdlMtlTest::DropSets(CModelGeometry *g) {
    // A copy, so that changes to m_lMtls made by the calls in the loop cannot disturb the
    // iteration.
    const std::vector<CModelMtls *> sets = g->m_lMtls;
    for (CModelMtls *s : sets) {
        // Forced to zero whoever still holds the set, so set pointers held by a test are not to be
        // used after this.
        s->refCount = 0;
        if (!s->unused)
            ModelMtlsDestroy(s);
    }
    ModelMtlsFreeUnused();
    for (HGrTexture &t : g->m_baseTexs)
        GrTextureClose(t);
    for (HGrTexture &t : g->m_mipViewTexs)
        GrTextureClose(t);
    for (HGrTexture &t : g->m_slotTexs)
        if (t)
            GrTextureClose(t);
    // Emptied so that a second call, such as the one in TearDown, does not close the same handles
    // again.
    g->m_baseTexs.clear();
    g->m_mipViewTexs.clear();
    std::memset(g->m_slotTexs, 0, sizeof g->m_slotTexs);
}

void MdlMtlTest::SetBaseTextures(CModelGeometry *g, uint32_t count) {
    // Eight names, so count must not exceed 8.
    static const char16_t *const s_names[] = {u"t0", u"t1", u"t2", u"t3", u"t4", u"t5", u"t6", u"t7"};
    g->m_baseTexNames.count = count;
    g->m_baseTexNames.names.assign(s_names, s_names + count);
    for (uint32_t i = 0; i < count; ++i) {
        // The index goes into the low byte, so the textures differ: number 3 is 0xFF000013.
        // Textures are appended while the names are replaced, so a second call on the same
        // geometry needs DropSets first.
        const uint32_t argb = 0xFF000010u + i;
        g->m_baseTexs.push_back(GrTextureCreateSolid(&argb));
    }
}

uint32_t MdlMtlTest::AddMaterial(CModelGeometry *g, const std::vector<MdlTestLayer> &layers, uint32_t modeCode,
                                 uint32_t pixelShader, uint32_t renderFlags) {
    MdlLayeredMtls &m = g->m_layeredMtls;
    MdlMaterial mtl;
    mtl.renderFlags = renderFlags;
    mtl.layerCount = uint32_t(layers.size());
    mtl.modeCode = modeCode;
    mtl.pixelShaderId = pixelShader;
    m.mtls.push_back(mtl);
    // The layer arrays run in parallel; one push to each per layer keeps an index meaning the same
    // layer in all of them.
    for (const MdlTestLayer &l : layers) {
        m.blitSlot.push_back(l.blit);
        m.flags.push_back(l.flags);
        m.coordSource.push_back(l.source);
        m.texTransformHash.push_back(0);
        m.texTransformIndex.push_back(l.transform);
        m.texOp.push_back(l.op);
        m.texSlot.push_back(l.slot);
    }
    m.layerCount += mtl.layerCount;
    // Answers the index of the new material, 0 for the first, and counts it.
    return m.mtlCount++;
}

void MdlMtlTest::SetEffects(uint32_t which, const std::vector<MdlTestEffect> &effects,
                            const std::vector<uint32_t> &colours) {
    // Words of the file; offsets are self-relative byte distances.
    std::vector<uint32_t> w(AMET_HEADER_BYTES / 4, 0);
    const uint32_t e = uint32_t(effects.size());
    // Works on word indexes and not pointers, so it stays valid while w grows. A field at word 5
    // that points at word 25 gets 4 * 20 = 80.
    auto offset = [&](uint32_t fieldWord, uint32_t targetWord) { w[fieldWord] = 4 * (targetWord - fieldWord); };
    const uint32_t ids = uint32_t(w.size());
    for (const MdlTestEffect &x : effects)
        w.push_back(x.id);
    const uint32_t recordOffsets = uint32_t(w.size());
    w.resize(w.size() + 2 * e);  // record offsets, binary table offsets
    const uint32_t colourWord = uint32_t(w.size());
    for (uint32_t c : colours)
        w.push_back(c);
    w.push_back(0);  // room for the empty arrays to point at
    for (uint32_t i = 0; i < e; ++i) {
        const MdlTestEffect &x = effects[i];
        const uint32_t n = uint32_t(x.ops.size());
        const uint32_t r = uint32_t(w.size());
        offset(recordOffsets + i, r);
        offset(recordOffsets + e + i, colourWord);
        // A record is 7 words (flags, count, five offsets) and then five arrays of n words. With n
        // = 2 it takes 17 words, and the arrays start at r + 7, 9, 11, 13 and 15.
        w.resize(r + 7 + 5 * n);
        w[r] = x.flags;
        w[r + 1] = n;
        for (uint32_t a = 0; a < 5; ++a)
            offset(r + 2 + a, r + 7 + a * n);
        for (uint32_t k = 0; k < n; ++k) {
            w[r + 7 + k] = x.ops[k];
            w[r + 7 + n + k] = AMET_TEX_COLOR;
            // Colours have no fallback, so there must be at least as many as ops; missing layer
            // flags and sources become 0.
            w[r + 7 + 2 * n + k] = x.colours[k];
            w[r + 7 + 3 * n + k] = k < x.layerFlags.size() ? x.layerFlags[k] : 0;
            w[r + 7 + 4 * n + k] = uint32_t(k < x.sources.size() ? x.sources[k] : 0);
        }
    }
    w[0] = AMET_MAGIC;
    w[1] = AMET_VERSION;
    w[2] = 16;
    w[3] = AMET_FLAG_FILE_IDS;
    w[4] = e;
    offset(5, ids);
    offset(7, recordOffsets);
    offset(9, colourWord);
    offset(10, recordOffsets + e);
    offset(12, colourWord);
    offset(14, colourWord);
    w[15] = uint32_t(colours.size());
    offset(16, colourWord);
    offset(18, colourWord);

    ModelEffectTable *t = ModelEffectTableGet(which);
    ModelEffectsClear(t);
    t->bytes.resize(4 * w.size());
    std::memcpy(t->bytes.data(), w.data(), t->bytes.size());
    // Points into bytes, so it is taken only after the resize; any later resize would leave it
    // dangling.
    t->header = reinterpret_cast<const AmetHeader *>(t->bytes.data());
    for (uint32_t c : colours)
        t->colorTextures.push_back(GrTextureCreateSolid(&c));
}

HGrTexture MdlMtlTest::Solid(uint32_t argb) {
    HGrTexture t = GrTextureCreateSolid(&argb);
    // The fixture closes the texture in TearDown; the test must not close it as well.
    m_textures.push_back(t);
    return t;
}

HGrMaterial MdlMtlTest::Expected(const std::vector<HGrTexture> &textures, const std::vector<uint32_t> &ops,
                                 const std::vector<uint32_t> &flags, const std::vector<int32_t> &sources,
                                 uint32_t materialFlags, uint32_t sortOrder) {
    std::vector<int32_t> transforms(textures.size(), 0);
    // Only bare pointers are passed, so ops, flags and sources each need at least as many entries
    // as there are textures.
    HGrMaterial m = GrMaterialCreate(uint32_t(textures.size()), textures.data(), ops.data(), flags.data(),
                                     sources.data(), transforms.data(), materialFlags, sortOrder);
    EXPECT_NE(m, nullptr);
    m_materials.push_back(m);
    return m;
}

bool MdlMtlTest::Same(HGrMaterial a, HGrMaterial b) {
    // Compares the material records behind the handles, not the handle values. A null handle never
    // matches, not even another null.
    return a && b && IGrMaterialFromHandle(a) == IGrMaterialFromHandle(b);
}

void MdlTestDeleteBareModel(CModel *m) {
    if (m->m_iOpaqueMtls)
        ModelMtlsRelease(m->m_geom, m->m_iOpaqueMtls);
    if (m->m_iTranslucentMtls)
        ModelMtlsRelease(m->m_geom, m->m_iTranslucentMtls);
    m->m_iOpaqueMtls = m->m_iTranslucentMtls = nullptr;
    // Cleared without a release, so the skeleton stays with whoever made it. The destructor then
    // sees neither sets nor skeleton.
    m->m_skel = nullptr;
    delete m;
}
