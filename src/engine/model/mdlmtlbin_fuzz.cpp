// Fuzz target over binary model materials: a geometry chunk (4000) and an
// effect file, both from the input, are loaded as the client loads them, and
// the model's material sets are built for the plain, translucent, impostor,
// mip-view and complexity looks and for effect keys, on the recording
// device. A model named by archive id takes the file-id table, one read from
// a folder the path-keyed table.
//
// Input: byte 0 bit 0 picks the folder model, bytes 1-4 the effect key
// tried besides 3 and 5, bytes 5-8 the effect file's length; the effect file
// follows, then the geometry chunk.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "engine/model/mdlametwrite.h"
#include "engine/model/mdlgeom.h"
#include "engine/model/mdlint.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlloadtest.h"
#include "engine/model/testsupport/mdlmtltest.h"
#include "engine/model/testsupport/mdlwriteexp.h"
#include "fuzz/fuzzfile.h"
#include "fuzz/fuzzseed.h"

namespace {

constexpr uint32_t MODEL_ID = 0x500;
constexpr uint32_t AMAT_ID = 0x600;

class Fixture : public MdlMtlTest {
public:
    void Start() {
        SetUp();
        // Nothing reads the fixture's log here: lines would pile up.
        LogQueueDestroy(m_log);
        m_log = nullptr;
    }
    void TestBody() override {}
    using MdlMtlTest::DropSets;
    using MdlMtlTest::SetBaseTextures;
};

Fixture *Ready() {
    static Fixture *s_fixture = [] {
        auto *f = new Fixture;  // kept for the whole run
        f->Start();
        return f;
    }();
    return s_fixture;
}

uint32_t Word(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void PutWord(FuzzInput *in, uint32_t v) {
    const auto *p = reinterpret_cast<const uint8_t *>(&v);
    in->insert(in->end(), p, p + 4);
}

FuzzInput Input(bool folder, uint32_t key, const std::vector<uint8_t> &table, const std::vector<uint8_t> &chunk) {
    FuzzInput in{uint8_t(folder ? 1 : 0)};
    PutWord(&in, key);
    PutWord(&in, uint32_t(table.size()));
    in.insert(in.end(), table.begin(), table.end());
    in.insert(in.end(), chunk.begin(), chunk.end());
    return in;
}

// Effect 3 replaces both AMAT files with table and model textures; effect 5
// leaves the second without an entry.
AmetwFile Table(bool folder) {
    AmetwFile t;
    t.flags = folder ? 0 : 1;
    if (folder) {
        t.materialNames = {u"models\\mats\\glow.amat", u"models\\mats\\plain.amat"};
        t.texturePaths = {u"fx\\spark.dds", u"fx\\glow.dds"};
    } else {
        t.materialIds = {AMAT_ID, AMAT_ID + 1};
        t.textureIds = {0x900, 0x901};
    }
    t.colors = {0xFF00FF00};
    t.constNames = {"glowScale", "tint"};
    t.constValues = {{1, 2, 3, 4}};
    AmetwBinary a;
    a.fileId = 0x700;
    a.path = u"fx\\glow2.amat";
    a.texTypes = {1, 2, 1};
    a.texIndexes = {1, 0, 0};
    a.constNames = {0, 1};
    a.constTypes = {3, 4};
    a.valueIndexes = {0, 1};
    AmetwBinary b = a;
    b.fileId = 0x701;
    b.path = u"fx\\plain2.amat";
    b.texTypes = {2};
    b.texIndexes = {9};  // past the model's layers
    AmetwEffect e3;
    e3.id = 3;
    e3.flags = 1;
    e3.layers = {{1, 0, 0, 0xA, -3}};
    e3.binary = {a, b};
    AmetwEffect e5;
    e5.id = 5;
    e5.binary = {a};
    t.effects = {e3, e5};
    return t;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    const std::vector<uint8_t> sample = MdlWriteGeometryChunk(MdlExpSampleGeometry());
    for (bool folder : {false, true})
        seeds->push_back(Input(folder, 3, AmetwWrite(Table(folder)), sample));
    seeds->push_back(Input(false, 0x0305, {}, sample));
    seeds->push_back(Input(true, 5, AmetwWrite(Table(false)), MdlWriteGeometryChunk(MdlExpGridGeometry(20, 2))));
}

// Every input builds eight material sets on the device: the test run tries
// fewer mutations, campaigns explore.
unsigned long FuzzSmokeRuns() {
    return 500;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 9 || size > (1u << 20))
        return 0;
    Fixture *f = Ready();
    const bool folder = data[0] & 1;
    const uint32_t key = Word(data + 1);
    size_t tableBytes = Word(data + 5);
    if (tableBytes > size - 9)
        tableBytes = size - 9;
    const uint8_t *table = data + 9;
    const uint8_t *chunk = table + tableBytes;
    const size_t chunkBytes = size - 9 - tableBytes;

    const std::string &root = FuzzScratchFile("ksmdlmtlbin_fuzz", "art");
    const std::string tablePath = root + ".amet";
    FILE *file = std::fopen(tablePath.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(table, 1, tableBytes, file);
    std::fclose(file);
    setenv("ArtRoot", (root + "/").c_str(), 1);
    const uint32_t which = folder ? 1 : 0;
    ModelEffectsInitialize(ModelEffectTableGet(which), std::u16string(tablePath.begin(), tablePath.end()).c_str());

    CModelGeometry g;
    // Names first: the loader checks the texture slots against them.
    MdlTestSetNames(&g.m_baseTexNames, {u"t0", u"t1"});
    if (folder) {
        g.m_fileName = std::u16string(root.begin(), root.end()) + u"/Models/Hero.mdl";
        MdlTestSetNames(&g.m_amatNames, {u"Mats\\Glow.amat", u"Mats\\Plain.amat"});
    } else {
        g.m_fileName = MdlTestArchivePath(MODEL_ID);
        MdlTestSetNames(&g.m_amatNames, {MdlTestArchivePath(AMAT_ID), MdlTestArchivePath(AMAT_ID + 1)});
    }
    if (!MdlTestLoadGeometry(&g, chunk, chunkBytes)) {
        if (folder)
            g.m_geometryFlags |= MODEL_GEOMETRY_FLAG_OS_PATH;
        // The textures a model loads before its materials are built.
        f->SetBaseTextures(&g, 2);
        static const HGrTexture s_none[MODEL_NUM_TEX_BLITIDS] = {};
        const int32_t kinds[] = {0,
                                 MODEL_MTL_KIND_TRANSLUCENT,
                                 MODEL_MTL_KIND_IMPOSTOR_PASS,
                                 MODEL_MTL_KIND_MIP_VIEW,
                                 MODEL_MTL_KIND_COMPLEXITY,
                                 3,
                                 5,
                                 int32_t(key)};
        for (int32_t kind : kinds) {
            CModelMtls *s = nullptr;
            uint32_t instanceFlags = 0;
            ModelMtlsGet(&g, kind, s_none, 0, &s, &instanceFlags);
            ModelMtlsRelease(&g, s);
        }
    }
    ModelMtlsFreeUnused();
    Fixture::DropSets(&g);
    ModelEffectsClear(ModelEffectTableGet(which));
    return 0;
}
