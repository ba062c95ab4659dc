/*
 * Builds binary model materials from AMAT files written to a test folder or archive, and reads
 * back their texture ids, flags and log lines. TestAmet lays out an effect table in memory,
 * Geometry makes a model with one material per AMAT name, and Build finds that material's layers
 * and references and hands all of it to ModelMtlBuildBinary. A file has to be written before a
 * material names it, and the log is drained before a test counts lines. The fixture owns the
 * textures, materials and geometries and checks at the end that no material is left alive.
 */
#include "base/rtl/rtlfile.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grtex.h"
#include "engine/gr/testsupport/grmatfilebuild.h"
#include "engine/gr/testsupport/grtextest.h"
#include "engine/model/mdlamet.h"
#include "engine/model/mdlint.h"

#include "engine/model/testsupport/mdlarchivetest.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// An effect file laid out as the client reads it: header, effect ids,
// empty layered records, material keys, and per effect one binary entry
// for every material key.
struct TestAmetEntry {
    // Used in tables keyed by file id, while path serves the others. Zero or an empty path makes
    // an entry that is present but names no replacement.
    uint32_t fileId = 0;
    std::u16string path;
    // Parallel lists: type 1 takes a texture of the table and type 2 a layer of the model, at the
    // index in the same position. The written count is that of texTypes, so both need the same
    // length.
    std::vector<uint32_t> texTypes, texIndexes;
};

// fileIds decides which of the two key lists is written; the other is ignored. entries needs a row
// for each effect and in it an element for each key, since Build indexes it without a check.
struct TestAmet {
    bool fileIds = true;
    std::vector<uint32_t> effects;
    std::vector<uint32_t> keyIds;
    std::vector<std::u16string> keyNames;
    std::vector<std::vector<TestAmetEntry>> entries;  // [effect][material key]
    uint32_t textureCount = 0;

    // Places are kept as offsets, not pointers, because the vector may move whenever it grows.
    // Header fields that are not set stay 0 from the initial fill.
    std::vector<uint8_t> Build() const {
        std::vector<uint8_t> out(AMET_HEADER_BYTES, 0);
        auto put = [&](size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
        // Returns where the word was put, so that a caller can link to it or fill it in later.
        auto append = [&](uint32_t v) {
            const size_t at = out.size();
            out.resize(at + 4);
            put(at, v);
            return at;
        };
        // References are stored relative to the field that holds them: a field at 100 pointing to
        // 140 holds 40, and one pointing back to 60 holds -40.
        auto link = [&](size_t field, size_t target) { put(field, uint32_t(int32_t(target - field))); };
        // Writes little-endian UTF-16 with its terminator and pads to four bytes, which keeps the
        // words after it aligned. From an aligned start, two characters take 6 bytes and are
        // padded to 8.
        auto text = [&](const std::u16string &s) {
            const size_t at = out.size();
            for (char16_t c : s + u'\0') {
                out.push_back(uint8_t(c));
                out.push_back(uint8_t(c >> 8));
            }
            out.resize((out.size() + 3) & ~size_t(3));
            return at;
        };
        const uint32_t E = uint32_t(effects.size());
        const uint32_t K = uint32_t(fileIds ? keyIds.size() : keyNames.size());
        put(0, AMET_MAGIC);
        put(4, AMET_VERSION);
        put(12, fileIds ? AMET_FLAG_FILE_IDS : 0);
        put(16, E);
        put(24, E);
        size_t at = out.size();
        for (uint32_t id : effects)
            append(id);
        link(20, at);
        // The offset array is reserved whole before any record is appended, because it has to be
        // contiguous while the records follow behind it.
        const size_t records = out.size();
        out.resize(records + 4 * E);
        link(28, records);
        for (uint32_t e = 0; e < E; ++e) {
            const size_t r = append(0);
            append(0);
            // Five references with nothing behind them point back at their own record: they lie at
            // r + 8 to r + 24 and so hold -8 to -24.
            for (int f = 0; f < 5; ++f)
                link(append(0), r);
            link(records + 4 * e, r);
        }
        put(32, K);
        put(44, K);
        // Reserved in one piece for the same reason: text() appends the names behind the array
        // while it is being filled.
        const size_t keys = out.size();
        out.resize(keys + 4 * K);
        link(36, keys);
        for (uint32_t k = 0; k < K; ++k) {
            if (fileIds)
                put(keys + 4 * k, keyIds[k]);
            else
                link(keys + 4 * k, text(keyNames[k]));
        }
        const size_t tables = out.size();
        out.resize(tables + 4 * E);
        link(40, tables);
        for (uint32_t e = 0; e < E; ++e) {
            // All K entries of an effect are reserved together, so that entry k can be found by
            // multiplication; their type and index lists go behind them.
            const size_t table = out.size();
            out.resize(table + AMET_BINARY_ENTRY_BYTES * K);
            link(tables + 4 * e, table);
            for (uint32_t k = 0; k < K; ++k) {
                const size_t en = table + AMET_BINARY_ENTRY_BYTES * k;
                const TestAmetEntry &x = entries[e][k];
                // The first word of an entry is either the id itself or a reference to the path,
                // depending on the kind of table.
                if (fileIds)
                    put(en, x.fileId);
                else
                    link(en, text(x.path));
                put(en + 4, uint32_t(x.texTypes.size()));
                // The start is noted before anything is appended. With an empty list it is simply
                // the current end, beside a count of 0.
                at = out.size();
                for (uint32_t t : x.texTypes)
                    append(t);
                link(en + 8, at);
                at = out.size();
                for (uint32_t i : x.texIndexes)
                    append(i);
                link(en + 12, at);
                // These references have no data in the tests and point at their own entry; the
                // word before them stays 0 from the resize.
                for (size_t f : {en + 20, en + 24, en + 28})
                    link(f, en);
            }
        }
        // A field linked to itself holds 0.
        link(48, 48);
        put(52, textureCount);
        at = out.size();
        // Placeholder names only: the texture handles a test uses are passed to the build
        // separately, in m_effectTextures.
        for (uint32_t i = 0; i < textureCount; ++i)
            append(fileIds ? 0x900 + i : 0);
        link(56, at);
        link(64, 64);
        link(72, 72);
        return out;
    }
};

// An AMAT file taking the two transform slots every test material has.
std::vector<uint8_t> Amat(uint8_t textures = 2) {
    // The file itself covers slots 0 and 1. The materials also refer to slot 3, so a built one
    // reports a range of 4.
    GrTestMatFile f;
    f.textureCount = textures;
    f.texTransformRange = 2;
    return f.Build();
}

struct LogLine {
    int severity;
    std::u16string text;
};

class MdlMtlBinTest : public GrTexTest {
protected:
    void SetUp() override {
        GrTexTest::SetUp();
        m_files.Open("ksmdlmb");
        LogThrottleReset();
        m_severities = LogQueueCreate(0);
        ModelMtlInitBuiltins();
        ModelSetMaterialVariant(0);
        // Four different colours, so that a texture in the wrong place shows up as a different id.
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t argb = 0xFF000010u + i;
            m_textures.push_back(GrTextureCreateSolid(&argb));
        }
    }
    // Materials are closed before the textures they were made with. The builtins have to go before
    // the live count is taken, since their materials count too.
    void TearDown() override {
        for (HGrMaterial m : m_materials)
            GrMaterialClose(m);
        for (HGrTexture t : m_textures)
            GrTextureClose(t);
        for (CModelGeometry *g : m_geoms) {
            g->m_baseTexs.clear();  // the fixture's textures, closed above
            g->m_mipViewTexs.clear();
            delete g;
        }
        ModelMtlCloseBuiltins();
        ModelSetMaterialVariant(0);
        unsetenv("ArtRoot");
        // Read again after the variable is removed, so the next test does not inherit this one's
        // art root.
        ModelEffectReadArtRoot();
        LogQueueDestroy(m_severities);
        // Holds only if each handle a test received was recorded in m_materials, the duplicated
        // fallbacks included.
        EXPECT_EQ(GrMaterialGetLiveCount(), 0u);
        EXPECT_EQ(GrMaterialGetPendingFileCount(), 0u);
        m_files.Close();
        GrTexTest::TearDown();
    }
    // The name is relative to the test folder and may contain folders, which are created first.
    std::u16string WriteAmat(const char *name, uint8_t textures = 2) {
        std::filesystem::create_directories(std::filesystem::path(m_dir + "/" + name).parent_path());
        return WriteBytes(name, Amat(textures));
    }
    // One binary material per AMAT name, each over `layers` layers on the
    // base textures 0, 1, ... and two transform references (slots 3, 1).
    CModelGeometry *Geometry(const std::u16string &fileName, const std::vector<std::u16string> &amats,
                             uint32_t layers = 2) {
        auto *g = new CModelGeometry;
        m_geoms.push_back(g);
        g->m_fileName = fileName;
        MdlTestSetNames(&g->m_amatNames, amats);
        MdlTestSetNames(&g->m_baseTexNames, {u"t0", u"t1", u"t2"});
        g->m_baseTexs = {m_textures[0], m_textures[1], m_textures[2]};
        MdlBinaryMtls &b = g->m_binaryMtls;
        // Layers and references are appended in the order of the materials, which is what lets
        // Build find a material's first ones by adding up counts.
        for (uint32_t m = 0; m < amats.size(); ++m) {
            MdlBinaryMtl mtl;
            mtl.renderFlags = 0x1;
            mtl.amatIndex = m;
            mtl.layerCount = layers;
            mtl.transformRefCount = 2;
            b.mtls.push_back(mtl);
            // A blit slot equal to the number of blit ids means the layer has none.
            for (uint32_t l = 0; l < layers; ++l)
                b.layers.push_back({0, l, MODEL_NUM_TEX_BLITIDS});
            b.transformRefs.push_back({0, 3, 1});
            b.transformRefs.push_back({0, 1, 2});
        }
        b.mtlCount = uint32_t(b.mtls.size());
        b.layerCount = uint32_t(b.layers.size());
        b.transformRefCount = uint32_t(b.transformRefs.size());
        return g;
    }
    // Material 2 with two layers and two references each starts at layer 4 and reference 4. The
    // fixed build flag 0x80 tells these builds from a mip-view build, which does not take one. The
    // handle is recorded for TearDown, so tests must not close it.
    HGrMaterial Build(CModelGeometry *g, uint32_t m, uint32_t key, const std::vector<uint8_t> *table,
                      const uint8_t **entry, const HGrTexture *blits = nullptr) {
        static const HGrTexture none[MODEL_NUM_TEX_BLITIDS] = {};
        const AmetHeader *h = table ? reinterpret_cast<const AmetHeader *>(table->data()) : nullptr;
        uint32_t firstLayer = 0, firstRef = 0;
        for (uint32_t i = 0; i < m; ++i) {
            firstLayer += g->m_binaryMtls.mtls[i].layerCount;
            firstRef += g->m_binaryMtls.mtls[i].transformRefCount;
        }
        HGrMaterial mat = ModelMtlBuildBinary(g, &g->m_binaryMtls.mtls[m], firstLayer, blits ? blits : none, firstRef,
                                              0x80, key, h, m_effectTextures.data(), entry);
        EXPECT_NE(mat, nullptr);
        m_materials.push_back(mat);
        return mat;
    }
    static std::vector<uint32_t> TextureIds(HGrMaterial m) {
        GrMaterialDrawInfo info{};
        GrMaterialGetDrawInfo(IGrMaterialFromHandle(m), &info);
        uint32_t count = 0;
        const uint32_t *ids = nullptr;
        GrTextureSetGetLayers(info.textureSetId, &count, &ids);
        return std::vector<uint32_t>(ids, ids + count);
    }
    static uint32_t MaterialFlags(HGrMaterial m) {
        GrMaterialDrawInfo info{};
        GrMaterialGetDrawInfo(IGrMaterialFromHandle(m), &info);
        return info.materialFlags;
    }
    // Compares the materials behind the handles, because the fallback comes as a new handle to the
    // same material.
    static bool IsFallback(HGrMaterial m) {
        return IGrMaterialFromHandle(m) == IGrMaterialFromHandle(ModelMtlBuiltinMaterial('E'));
    }
    // Fails the test with the lines when any was logged.
    void ExpectNoLines() {
        for (const LogLine &l : Lines())
            ADD_FAILURE() << "logged: " << std::string(l.text.begin(), l.text.end());
    }
    // Empties the queue as it reads, so each call returns only what was logged since the last one.
    // A line of severity 4 ends the read and is dropped.
    std::vector<LogLine> Lines() {
        std::vector<LogLine> out;
        int severity;
        while (const char16_t *line = LogQueueRead(m_severities, &severity)) {
            if (severity == 4)
                break;
            out.push_back({severity, line});
        }
        return out;
    }

    CRtlTestArchive m_files;
    HLogQueue m_severities = nullptr;
    std::vector<HGrTexture> m_textures;
    // Borrowed from m_textures and therefore not closed on its own.
    std::vector<HGrTexture> m_effectTextures;
    std::vector<HGrMaterial> m_materials;
    std::vector<CModelGeometry *> m_geoms;
};

TEST_F(MdlMtlBinTest, ArchiveModelPassesItsAmatNameOnAndVariantZeroMarksTheMaterial) {
    MdlTestWriteStream(0x600, 0, Amat());
    CModelGeometry *g = Geometry(MdlTestArchivePath(0x500), {MdlTestArchivePath(0x600)});
    for (uint32_t variant : {0u, 1u}) {
        ModelSetMaterialVariant(variant);
        // Starts as a junk non-null value, so the null check proves that the build writes it even
        // without an effect.
        const uint8_t *entry = reinterpret_cast<const uint8_t *>(1);
        HGrMaterial m = Build(g, 0, 0, nullptr, &entry);
        EXPECT_EQ(entry, nullptr);
        EXPECT_TRUE(GrMaterialIsValid(IGrMaterialFromHandle(m)));
        EXPECT_EQ(MaterialFlags(m) & 0x4000, variant ? 0u : 0x4000u);
        EXPECT_EQ(MaterialFlags(m) & 0x81, 0x81u);  // render flags | build flags
        // Without an effect the textures are the model's layers in order, here base slots 0 and 1.
        EXPECT_EQ(TextureIds(m), (std::vector<uint32_t>{GrTextureGetId(m_textures[0]), GrTextureGetId(m_textures[1])}));
        // The highest slot referred to is 3, so the range is 4.
        EXPECT_EQ(GrMaterialGetTexTransformRange(IGrMaterialFromHandle(m)), 4u);
    }
    ExpectNoLines();
}

// A model read from a folder: the AMAT name is joined to the folder and
// opened as spelled; the lower-cased full path is only the sharing key.
TEST_F(MdlMtlBinTest, FolderModelJoinsTheFolderAndSharesByLowerCasedKey) {
    WriteAmat("Models/Mats/Skin.amat");
    const std::u16string models = Path("Models");
    CModelGeometry *a = Geometry(models + u"/Hero.mdl", {u"Mats\\Skin.amat"});
    const uint8_t *entry = nullptr;
    HGrMaterial first = Build(a, 0, 0, nullptr, &entry);
    EXPECT_TRUE(GrMaterialIsValid(IGrMaterialFromHandle(first)));
    // Finishes the first file, so the pending count of 0 at the end shows that the second build
    // opened none.
    GrMaterialUpdatePendingFiles();
    std::u16string lowerModels = models;
    for (char16_t &c : lowerModels)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    // This spelling differs from the written file in case only. On a case-sensitive file system it
    // names no file, so the second build can only succeed by sharing the first material.
    CModelGeometry *b = Geometry(lowerModels + u"/Other.mdl", {u"MATS\\SKIN.AMAT"});
    HGrMaterial second = Build(b, 0, 0, nullptr, &entry);
    EXPECT_EQ(IGrMaterialFromHandle(first), IGrMaterialFromHandle(second));
    EXPECT_EQ(GrMaterialGetPendingFileCount(), 0u);
    ExpectNoLines();
}

class MdlMtlBinEffectTest : public MdlMtlBinTest {
protected:
    // The replacement files take three textures and one, unlike the two layers of the model's
    // materials, so a count taken from the wrong side would show.
    void SetUp() override {
        MdlMtlBinTest::SetUp();
        MdlTestWriteStream(0x600, 0, Amat());
        MdlTestWriteStream(0x601, 0, Amat());
        MdlTestWriteStream(0x602, 0, Amat());
        MdlTestWriteStream(0x700, 0, Amat(3));
        MdlTestWriteStream(0x701, 0, Amat(1));
        // Table texture 0 is m_textures[3] and 1 is m_textures[2], neither of which the materials
        // use as a base layer.
        m_effectTextures = {m_textures[3], m_textures[2]};
        TestAmet t;
        t.effects = {3, 5};
        t.keyIds = {0x600, 0x601};
        t.textureCount = 2;
        // Effect 3 replaces 0x600 and has an empty entry for 0x601; effect 5 asks for model layer
        // 9. File 0x602 is left out of the keys on purpose.
        t.entries = {
            {{0x700, {}, {1, 2, 1}, {1, 1, 0}}, {0, {}, {}, {}}},
            {{0x701, {}, {2}, {9}}, {0x701, {}, {}, {}}},
        };
        m_table = t.Build();
        m_geom = Geometry(MdlTestArchivePath(0x500),
                          {MdlTestArchivePath(0x600), MdlTestArchivePath(0x601), MdlTestArchivePath(0x602)});
        // Throws away anything logged during setup.
        Lines();
    }
    // The entry pointers that builds return point into these bytes, so they must stay unchanged
    // while a test compares them.
    std::vector<uint8_t> m_table;
    CModelGeometry *m_geom = nullptr;
};

TEST_F(MdlMtlBinEffectTest, EntryMixesTableAndModelTexturesInItsOrder) {
    const uint8_t *entry = nullptr;
    HGrMaterial m = Build(m_geom, 0, 3, &m_table, &entry);
    const AmetHeader *h = reinterpret_cast<const AmetHeader *>(m_table.data());
    // Effect 3 is first in the id list and 0x600 first among the keys, hence entry 0, 0.
    EXPECT_EQ(entry, AmetBinaryEntryAt(h, 0, 0));
    EXPECT_FALSE(IsFallback(m));
    EXPECT_TRUE(GrMaterialIsValid(IGrMaterialFromHandle(m)));
    // Table texture 1, the model's layer 1, table texture 0.
    EXPECT_EQ(TextureIds(m), (std::vector<uint32_t>{GrTextureGetId(m_textures[2]), GrTextureGetId(m_textures[1]),
                                                    GrTextureGetId(m_textures[3])}));
    // An instance's blit texture stands in for the model layer it covers.
    CModelGeometry *g = Geometry(MdlTestArchivePath(0x501), {MdlTestArchivePath(0x600)});
    // Done on a geometry of its own, so the layers of m_geom keep their lack of a blit slot for
    // the last build.
    g->m_binaryMtls.layers[1].blitSlot = 2;
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    blits[2] = m_textures[0];
    HGrMaterial dyed = Build(g, 0, 3, &m_table, &entry, blits);
    EXPECT_EQ(TextureIds(dyed)[1], GrTextureGetId(m_textures[0]));
    // A model-layer index past the model's layers draws the missing texture.
    HGrMaterial past = Build(m_geom, 0, 5, &m_table, &entry);
    // Effect 5 is second in the id list. Its layer index 9 is past the six layers of the three
    // materials, which is what leads to the builtin.
    EXPECT_EQ(entry, AmetBinaryEntryAt(h, 1, 0));
    EXPECT_EQ(TextureIds(past), (std::vector<uint32_t>{GrTextureGetId(ModelMtlBuiltinTexture(2))}));
    ExpectNoLines();
}

TEST_F(MdlMtlBinEffectTest, MissingEffectsAndEntriesFallBackToMaterialE) {
    struct Case {
        uint32_t material, key;
        int severity;
        std::u16string line;
    } cases[] = {
        {0, 9, 2, u"no effect found for 0x9"},
        {1, 3, 1, u"binary material 0x601 lacks effect entry for for 0x3"},  // key present, entry empty
        {2, 3, 1, u"binary material 0x602 lacks effect entry for for 0x3"},  // no key for the file
    };
    for (const Case &c : cases) {
        // A junk value again: the fallback paths too must reset the entry to null.
        const uint8_t *entry = reinterpret_cast<const uint8_t *>(1);
        HGrMaterial m = Build(m_geom, c.material, c.key, &m_table, &entry);
        EXPECT_TRUE(IsFallback(m)) << c.key;
        // The handle must differ from the builtin's own, since TearDown closes it.
        EXPECT_NE(m, ModelMtlBuiltinMaterial('E'));
        EXPECT_EQ(entry, nullptr);
        const std::vector<LogLine> lines = Lines();
        // Stops the test here when the count is wrong, as the checks below read lines[0].
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].severity, c.severity);
        EXPECT_EQ(lines[0].text, c.line);
    }
    // Key 0, or no table: the model's own material.
    const uint8_t *entry = nullptr;
    // Material 1 falls back under effect 3, as the cases above show, so a material that is not the
    // fallback means the table was not consulted.
    EXPECT_FALSE(IsFallback(Build(m_geom, 1, 0, &m_table, &entry)));
    EXPECT_FALSE(IsFallback(Build(m_geom, 1, 3, nullptr, &entry)));
    ExpectNoLines();
}

TEST_F(MdlMtlBinEffectTest, NullEntryPointerIsFatal) {
    // The entry pointer is checked before anything else, so the other null arguments are not
    // reached.
    EXPECT_DEATH(ModelMtlBuildBinary(m_geom, &m_geom->m_binaryMtls.mtls[0], 0, nullptr, 0, 0, 0, nullptr, nullptr,
                                     nullptr),
                 "effect");
}

// Path-keyed tables: the key is the AMAT file's path relative to the art
// root, and the replacement is named relative to the art root.
TEST_F(MdlMtlBinTest, PathKeyedTableLooksUpTheArtRootRelativeName) {
    // The art root must be set and read before the build, because both the key and the
    // replacement's path are made relative to it.
    setenv("ArtRoot", (m_dir + "/").c_str(), 1);
    ModelEffectReadArtRoot();  // as a table load does
    WriteAmat("Models/Mats/Glow.amat");
    WriteAmat("FX/Glow2.amat", 1);
    TestAmet t;
    t.fileIds = false;
    t.effects = {4};
    // Keys are lower-case with backslashes and without the leading dot and separator, the form the
    // lookup compares.
    t.keyNames = {u"models\\mats\\glow.amat", u"models\\mats\\plain.amat"};
    // The replacement takes one texture, the model's layer 0. The second key has an entry with an
    // empty path.
    t.entries = {{{0, u"FX\\Glow2.amat", {2}, {0}}, {0, u"", {}, {}}}};
    const std::vector<uint8_t> table = t.Build();
    // The three names cover a replacement, an entry without a path and a file without a key. Only
    // the first is written to disk, as the key is made from the name alone.
    CModelGeometry *g = Geometry(Path("Models") + u"/Hero.mdl", {u"Mats\\Glow.amat", u"Mats\\Plain.amat",
                                                                  u"Mats\\Other.amat"});
    Lines();
    const uint8_t *entry = nullptr;
    HGrMaterial m = Build(g, 0, 4, &table, &entry);
    EXPECT_NE(entry, nullptr);
    EXPECT_FALSE(IsFallback(m));
    EXPECT_TRUE(GrMaterialIsValid(IGrMaterialFromHandle(m)));
    EXPECT_EQ(TextureIds(m), (std::vector<uint32_t>{GrTextureGetId(m_textures[0])}));
    // The replacement was found from the art root; joined to the model's folder, its path would
    // name no file.
    EXPECT_EQ(LogCount(u"not found"), 0u);
    ExpectNoLines();

    for (uint32_t mtl : {1u, 2u}) {
        HGrMaterial e = Build(g, mtl, 4, &table, &entry);
        EXPECT_TRUE(IsFallback(e));
        const std::vector<LogLine> lines = Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].severity, 1);
        // The log shows the name with its leading dot and separator, though the lookup skips them.
        EXPECT_EQ(lines[0].text, mtl == 1 ? u"binary material '.\\models\\mats\\plain.amat' lacks effect entry for 0x4"
                                           : u"binary material '.\\models\\mats\\other.amat' lacks effect entry for 0x4");
    }
    // A model in the archive has no path to make the key from.
    CModelGeometry *stored = Geometry(MdlTestArchivePath(0x500), {u"Mats\\Glow.amat"});
    EXPECT_TRUE(IsFallback(Build(stored, 0, 4, &table, &entry)));
    const std::vector<LogLine> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, u"unable to create effect key for model 0x000500");
}

TEST_F(MdlMtlBinTest, MipViewTakesTheDisplayTexturesAndRenderFlagsOnly) {
    MdlTestWriteStream(0x600, 0, Amat(3));
    CModelGeometry *g = Geometry(MdlTestArchivePath(0x500), {MdlTestArchivePath(0x600)}, 3);
    g->m_binaryMtls.layers[1].blitSlot = 2;  // ignored
    g->m_binaryMtls.layers[2].texSlot = 0x80 | 3;  // past the display textures
    // Two textures that no base slot of this model uses, so a lookup in the base textures by
    // mistake would be seen.
    g->m_mipViewTexs = {m_textures[3], m_textures[2]};
    HGrMaterial m = ModelMtlBuildBinaryMipView(g, &g->m_binaryMtls.mtls[0], 0, 0);
    m_materials.push_back(m);
    EXPECT_EQ(TextureIds(m), (std::vector<uint32_t>{GrTextureGetId(m_textures[3]), GrTextureGetId(m_textures[2]),
                                                    GrTextureGetId(ModelMtlBuiltinTexture(2))}));
    // The flag 0x80 that Build passes is absent here. What remains is the render flag 0x1 and the
    // 0x4000 for variant 0, together 0x4001.
    EXPECT_EQ(MaterialFlags(m) & 0x80, 0u);
    EXPECT_EQ(MaterialFlags(m) & 0x4001, 0x4001u);
    ExpectNoLines();
    g->m_mipViewTexs.clear();
}

}  // namespace
