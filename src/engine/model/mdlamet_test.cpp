/*
 * Checks the effect file loader against files produced by the writer. A small sample description
 * is turned into bytes, accepted in memory and read back through the accessors; damaged variants,
 * made either by editing the description or by patching the written bytes, have to be refused with
 * one logged reason. Further tests pin the conversion tables, the in-place conversion and reading
 * through the archive. The fixture's log queue must exist before a loader call, because the tests
 * count the lines it collects.
 */
#include "engine/model/mdlamet.h"

#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/model/mdlametwrite.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdltestlog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;

// Two effects over two AMAT files, one texture, two colours and two
// shader constants; effect 5's layers use the environment transform.
AmetwFile SampleFile() {
    AmetwFile f;
    f.materialIds = {100, 200};
    f.textureIds = {900};
    f.colors = {0xFF00FF00, 0x80FF0000};
    f.constNames = {"glowColor", "pulse"};
    f.constValues = {{0x3F800000, 0, 0, 0x3F800000}, {1, 2, 3, 4}};
    AmetwEffect three;
    three.id = 3;
    three.flags = AMET_EFFECT_OWNS_COLOR;
    // Colour index 1 is the last valid one, so the damaged case that sets it to 2 is exactly one
    // too far.
    three.layers = {{1, AMET_TEX_COLOR, 1, 0x8 | 0x2, -3}, {13, AMET_TEX_NONE, 0, 0x3, 1}};
    AmetwBinary replace;
    replace.fileId = 300;
    replace.texTypes = {AMET_TEX_TABLE, AMET_TEX_MODEL_LAYER};
    // The 0 names the single texture. The 7 belongs to the model's own layer and is accepted
    // although the file has one texture.
    replace.texIndexes = {0, 7};
    replace.constNames = {0, 1};
    replace.constTypes = {AMET_CONST_FIXED, AMET_CONST_ANIMATED};
    // Value 1 is the last of the two fixed values; the 9 belongs to an animated constant and is
    // not held to that range.
    replace.valueIndexes = {1, 9};
    three.binary = {AmetwBinary(), replace};
    AmetwEffect five;
    five.id = 5;
    five.flags = AMET_EFFECT_ENV_TRANSFORM;
    // No binary entries are given for this effect, so the writer stores an empty one for both
    // material keys.
    five.layers = {{12, AMET_TEX_TABLE, 0, 0x4 | 0x1, -1}};
    f.effects = {three, five};
    return f;
}

// Gives each test its own log queue. The loop over damaged files expects one line per case, so it
// relies on Lines returning just what was logged since the previous call.
class AmetTest : public testing::Test {
protected:
    void SetUp() override { log = LogQueueCreate(0); }
    void TearDown() override { LogQueueDestroy(log); }
    std::vector<std::string> Lines() { return MdlTestLogLines(log); }
    HLogQueue log = nullptr;
};

// Covers every section of a file-id table once, before any conversion, and expects acceptance to
// log nothing.
TEST_F(AmetTest, WrittenFileReadsBackThroughItsOffsets) {
    Bytes b = AmetwWrite(SampleFile());
    const AmetHeader *h = nullptr;
    ASSERT_TRUE(AmetAccept(b, &h));
    // The header is not a copy: it is the start of the buffer, so the buffer has to stay alive and
    // unmoved while the header is used.
    ASSERT_EQ(h, reinterpret_cast<const AmetHeader *>(b.data()));
    EXPECT_EQ(AmetFlags(h), AMET_FLAG_FILE_IDS);
    EXPECT_EQ(AmetEffectCount(h), 2u);
    EXPECT_EQ(AmetFindEffect(h, 3), 0);
    EXPECT_EQ(AmetFindEffect(h, 5), 1);
    EXPECT_EQ(AmetFindEffect(h, 4), -1);
    EXPECT_EQ(AmetFindEffect(h, 0), -1);
    // 0x0305 is 773. Its two low bytes, 5 and 3, are both existing ids, so a lookup that compared
    // less than the whole key would find one.
    EXPECT_EQ(AmetFindEffect(h, 0x0305), -1);

    AmetLayered l = AmetGetLayered(h, 0);
    EXPECT_EQ(l.flags, AMET_EFFECT_OWNS_COLOR);
    ASSERT_EQ(l.layerCount, 2u);
    EXPECT_EQ(l.texTypes[0], AMET_TEX_COLOR);
    EXPECT_EQ(l.texIndexes[0], 1u);
    EXPECT_EQ(l.coordSources[0], -3);
    EXPECT_EQ(l.texOps[1], 13u);  // not converted yet

    EXPECT_EQ(AmetMaterialKeyCount(h), 2u);
    EXPECT_EQ(AmetFindMaterialId(h, 200), 1);
    // 150 falls between the two sorted ids, so the search has to end without a match rather than
    // settle on a neighbour.
    EXPECT_EQ(AmetFindMaterialId(h, 150), -1);
    EXPECT_EQ(AmetFindMaterialName(h, u"m"), -1);  // a file-id table has no names
    // Key 0 was given a default entry: file id 0 means that the material is not replaced.
    AmetBinaryEntry none = AmetDecodeBinaryEntry(h, AmetBinaryEntryAt(h, 0, 0));
    EXPECT_EQ(none.fileId, 0u);
    EXPECT_EQ(none.texCount, 0u);
    AmetBinaryEntry e = AmetDecodeBinaryEntry(h, AmetBinaryEntryAt(h, 0, 1));
    EXPECT_EQ(e.fileId, 300u);
    ASSERT_EQ(e.texCount, 2u);
    EXPECT_EQ(e.texIndexes[1], 7u);
    ASSERT_EQ(e.constCount, 2u);
    EXPECT_STREQ(AmetConstName(h, e.constNames[1]), "pulse");
    EXPECT_EQ(e.constTypes[0], AMET_CONST_FIXED);
    // The first constant is fixed with value index 1, which selects {1, 2, 3, 4}; its last word is
    // 4.
    EXPECT_EQ(AmetConstValue(h, e.valueIndexes[0])[3], 4u);
    EXPECT_EQ(AmetTextureCount(h), 1u);
    EXPECT_EQ(AmetTextureFileId(h, 0), 900u);
    EXPECT_EQ(AmetColorCount(h), 2u);
    EXPECT_EQ(AmetColor(h, 1), 0x80FF0000u);
    EXPECT_TRUE(Lines().empty());
}

// Path tables store offsets to strings where file-id tables store numbers, so name lookup, texture
// paths and replacement paths are checked separately here.
TEST_F(AmetTest, PathTableFindsNamesIgnoringCaseOfTheSearch) {
    AmetwFile f;
    f.flags = 0;
    // The names are in ascending order, which the binary search depends on.
    f.materialNames = {u"fx\\a.amat", u"fx\\glow.amat", u"z.amat"};
    f.texturePaths = {u"fx\\spark.dds"};
    AmetwEffect e;
    e.id = 2;
    AmetwBinary b;
    b.path = u"fx\\glow2.amat";
    e.binary = {AmetwBinary(), b};
    f.effects = {e};
    Bytes bytes = AmetwWrite(f);
    const AmetHeader *h = nullptr;
    ASSERT_TRUE(AmetAccept(bytes, &h));
    EXPECT_EQ(AmetFindMaterialName(h, u"fx\\glow.amat"), 1);
    EXPECT_EQ(AmetFindMaterialName(h, u"z.amat"), 2);
    // The search is case-blind, the match exact: the keys are lower case.
    EXPECT_EQ(AmetFindMaterialName(h, u"FX\\Glow.amat"), -1);
    EXPECT_EQ(AmetFindMaterialName(h, u"fx\\b.amat"), -1);
    // A path table has no file ids, so the lookup by id answers -1, mirroring the name lookup on a
    // file-id table.
    EXPECT_EQ(AmetFindMaterialId(h, 1), -1);
    EXPECT_EQ(std::u16string(AmetTexturePath(h, 0)), u"fx\\spark.dds");
    // An entry without a replacement still has a path, an empty string rather than null.
    EXPECT_EQ(std::u16string(AmetDecodeBinaryEntry(h, AmetBinaryEntryAt(h, 0, 0)).path), u"");
    EXPECT_EQ(std::u16string(AmetDecodeBinaryEntry(h, AmetBinaryEntryAt(h, 0, 1)).path), u"fx\\glow2.amat");
}

// Each damaged file is refused with a logged reason and no header.
TEST_F(AmetTest, DamagedFilesAreRefused) {
    const Bytes good = AmetwWrite(SampleFile());
    const size_t size = good.size();
    // Edits the first layer of effect 3 before writing. The writer then computes correct offsets,
    // so the edited value is the one thing wrong with the file.
    auto layer = [](const std::function<void(AmetwLayer *)> &edit) {
        AmetwFile f = SampleFile();
        edit(&f.effects[0].layers[0]);
        return AmetwWrite(f);
    };
    // Does the same for entry 1 of effect 3, the sample's one entry with textures and constants.
    auto binary = [](const std::function<void(AmetwBinary *)> &edit) {
        AmetwFile f = SampleFile();
        edit(&f.effects[0].binary[1]);
        return AmetwWrite(f);
    };
    // Patches a word of the finished file, for counts and offsets that the writer derives itself
    // and a description cannot get wrong.
    auto set = [&](size_t at, uint32_t v) {
        Bytes b = good;
        AmetwSet(&b, at, v);
        return b;
    };
    // Starts from a path table without effects or material keys, which leaves the texture path as
    // the string to damage.
    auto pathFile = [](const std::function<void(Bytes *)> &edit) {
        AmetwFile f;
        f.flags = 0;
        f.texturePaths = {u"a.dds"};
        f.constNames = {"c"};
        Bytes b = AmetwWrite(f);
        edit(&b);
        return b;
    };
    // The name labels failures, and its beginning also selects the extra checks on the logged
    // reason in the loop below.
    struct Case {
        const char *name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"twelve bytes", Bytes(good.begin(), good.begin() + 12)},
        {"header cut short", Bytes(good.begin(), good.begin() + 40)},
        {"version 2", [] { AmetwFile f = SampleFile(); f.version = 2; return AmetwWrite(f); }()},
        {"magic", set(0, 0x54454D42)},
        {"byte position at the end", set(8, uint32_t(size))},
        {"effect ids past the end", set(AMETW_AT_EFFECT_IDS, uint32_t(size))},
        {"effect ids before the start", set(AMETW_AT_EFFECT_IDS, uint32_t(-24))},
        {"misaligned records", set(AMETW_AT_RECORDS, AmetwGet(good, AMETW_AT_RECORDS) + 2)},
        {"effect count huge", set(AMETW_AT_EFFECT_COUNT, 0x40000000)},
        {"material count huge", set(AMETW_AT_MATERIAL_COUNT, 0x10000000)},
        {"texture count past the end", set(AMETW_AT_TEXTURE_COUNT, uint32_t(size))},
        {"colour count past the end", set(AMETW_AT_COLOR_COUNT, uint32_t(size))},
        {"value count past the end", set(AMETW_AT_VALUE_COUNT, uint32_t(size / 16))},
        {"name count past the end", set(AMETW_AT_NAME_COUNT, uint32_t(size))},
        {"layer count past the end",
         [&] {
             Bytes b = good;
             size_t records = AmetwTarget(b, AMETW_AT_RECORDS);
             // The first record offset leads to effect 3's record, whose layer count is at byte 4.
             // 0x1000 layers need 16 KB for each of the five arrays, far more than the sample
             // holds.
             AmetwSet(&b, AmetwTarget(b, records) + 4, 0x1000);
             return b;
         }()},
        {"layer colour index", layer([](AmetwLayer *l) { l->texIndex = 2; })},
        {"layer texture index", layer([](AmetwLayer *l) { l->texType = AMET_TEX_TABLE, l->texIndex = 1; })},
        {"layer texture type", layer([](AmetwLayer *l) { l->texType = 3; })},
        {"coordinate source -4", layer([](AmetwLayer *l) { l->coordSource = -4; })},
        {"binary texture type", binary([](AmetwBinary *b) { b->texTypes[0] = 0; })},
        {"binary texture index", binary([](AmetwBinary *b) { b->texIndexes[0] = 1; })},
        {"constant name index", binary([](AmetwBinary *b) { b->constNames[1] = 2; })},
        {"constant type", binary([](AmetwBinary *b) { b->constTypes[1] = 5; })},
        {"fixed value index", binary([](AmetwBinary *b) { b->valueIndexes[0] = 2; })},
        {"unterminated name",
         [&] {
             Bytes b = good;
             size_t names = AmetwTarget(b, AMETW_AT_NAMES);
             // Points the first name at the file's last byte. Offsets count from their own field,
             // so the position of the list is subtracted; the byte is then made nonzero, which
             // leaves no terminator before the end.
             AmetwSet(&b, names, uint32_t(size - 1 - names));
             b.back() = 'x';
             return b;
         }()},
        {"conversion rewrites a texture type",
         [] {
             // Effect 5's operations lie on effect 3's texture types: code 1 (a
             // table texture) would become operation 3, an unknown type.
             AmetwFile f = SampleFile();
             f.effects[0].layers[0].texType = AMET_TEX_TABLE;
             f.effects[0].layers[0].texIndex = 0;
             Bytes b = AmetwWrite(f);
             size_t records = AmetwTarget(b, AMETW_AT_RECORDS);
             size_t three = AmetwTarget(b, records), five = AmetwTarget(b, records + 4);
             // In a record the operations offset is at byte 8 and the texture types offset at byte
             // 12. The new offset is the distance from effect 5's field to effect 3's type array.
             AmetwSet(&b, five + 8, uint32_t(AmetwTarget(b, three + 12) - (five + 8)));
             return b;
         }()},
        {"records sharing one long layer list",
         [] {
             // 2000 effects name one record of 1000 layers: two million
             // layers in a file of about 100 KB.
             AmetwFile f;
             f.effects.resize(2000);
             for (uint32_t i = 0; i < 2000; ++i)
                 f.effects[i].id = i + 1;
             // Only the last effect gets layers; the others are written with empty records and
             // redirected below.
             f.effects.back().layers.resize(1000);
             Bytes b = AmetwWrite(f);
             size_t records = AmetwTarget(b, AMETW_AT_RECORDS);
             size_t big = AmetwTarget(b, records + 4 * 1999);
             for (size_t i = 0; i < 2000; ++i)
                 AmetwSet(&b, records + 4 * i, uint32_t(big - (records + 4 * i)));
             // The target is the same for all records, but the stored offset shrinks by 4 with
             // each step because it counts from its own field.
             return b;
         }()},
        {"texture path past the end", pathFile([](Bytes *b) {
             // The first path's offset becomes a large positive number, so its target is far
             // beyond the end.
             AmetwSet(b, AmetwTarget(*b, AMETW_AT_TEXTURES), 0x7FFFFFF0);
         })},
        {"unterminated texture path", pathFile([](Bytes *b) {
             // The path runs into the file's last character.
             b->insert(b->end(), {'a', 0, 'a', 0});
             size_t list = AmetwTarget(*b, AMETW_AT_TEXTURES);
             // Aims the path at the last two bytes, the final 'a', so no zero character follows it
             // inside the file.
             AmetwSet(b, list, uint32_t(b->size() - 2 - list));
         })},
    };
    for (const Case &c : cases) {
        // Starts from a non-null pointer, so the null check below proves that a refusal clears the
        // header.
        const AmetHeader *h = reinterpret_cast<const AmetHeader *>(1);
        EXPECT_FALSE(AmetAccept(c.bytes, &h)) << c.name;
        EXPECT_EQ(h, nullptr) << c.name;
        std::vector<std::string> lines = Lines();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(lines[0].rfind("Effect file refused: ", 0), 0u) << c.name << ": " << lines[0];
        // Some damage could be refused for an unrelated reason; the checks from here on make sure
        // the intended rule caught it.
        if (std::string(c.name).rfind("records sharing", 0) == 0) {
            EXPECT_NE(lines[0].find("too many entries"), std::string::npos) << lines[0];
        }
        if (std::string(c.name).rfind("conversion", 0) == 0) {
            EXPECT_NE(lines[0].find("converted"), std::string::npos) << lines[0];
        }
        if (std::string(c.name).rfind("unterminated", 0) == 0) {
            EXPECT_NE(lines[0].find("unterminated"), std::string::npos) << c.name << ": " << lines[0];
        }
    }
}

// Pins both conversion tables value by value, including codes and bits outside the known range.
TEST_F(AmetTest, OperationsAndLayerFlagsConvert) {
    // The position is the file's code and the value is the converted operation: code 1 becomes 3
    // and code 12 becomes 6.
    const uint32_t ops[] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};
    for (uint32_t code = 0; code < 13; ++code)
        EXPECT_EQ(AmetConvertTexOp(code), ops[code]) << code;
    // 13 is the first code beyond the table; it and the largest value both become 0.
    EXPECT_EQ(AmetConvertTexOp(13), 0u);
    EXPECT_EQ(AmetConvertTexOp(0xFFFFFFFF), 0u);

    struct Flags {
        uint32_t file, graphics;
    };
    // As the rows show, file bits 0x4, 0x8, 0x800 and 0x1000 become 0x8, 0x20, 0x10 and 0x40,
    // which together are the mask 0x78. A low bit, 0x1 or 0x2, survives only beside one of them:
    // 0x8 | 0x2 gives 0x20 | 0x2, or 0x22.
    const Flags flags[] = {
        {0x3, 0},                   // both low bits cancel
        {0x2, 0},                   // no 0x78 bit
        {0x8 | 0x2, 0x22},
        {0x4 | 0x1, 0x9},
        {0x4 | 0x8 | 0x1, 0},       // 0x8 and 0x20 cancel, then nothing of 0x78 is left
        {0x800 | 0x1000 | 0x1, 0},  // 0x10 and 0x40 cancel
        {0x800 | 0x2, 0x12},
        {0x10 | 0x1, 0x200000},     // 0x1 dropped for want of a 0x78 bit
        {0x4 | 0x1 | 0x1FEFE0, 0x9 | 0x40000 | 0x800 | 0x80 | 0x100 | 0x200 | 0x400 | 0x4000 | 0x8000 | 0x20000 |
                                   0x80000 | 0x10},  // every other bit; 0x1000 would cancel 0x800
        {0x20000 | 0x4 | 0x1, 0x9},  // unknown bits dropped
    };
    for (const Flags &f : flags)
        EXPECT_EQ(AmetConvertLayerFlags(f.file), f.graphics) << std::hex << f.file;
}

TEST_F(AmetTest, ConvertRewritesEveryLayerInPlace) {
    Bytes b = AmetwWrite(SampleFile());
    const AmetHeader *h = nullptr;
    ASSERT_TRUE(AmetAccept(b, &h));
    AmetConvert(h);
    // Fetched after the conversion, the layers of both effects show the new values: operation 1
    // became 3, 13 became 0 and 12 became 6.
    AmetLayered three = AmetGetLayered(h, 0), five = AmetGetLayered(h, 1);
    EXPECT_EQ(three.texOps[0], 3u);
    EXPECT_EQ(three.texOps[1], 0u);
    EXPECT_EQ(three.layerFlags[0], 0x22u);
    EXPECT_EQ(three.layerFlags[1], 0u);
    EXPECT_EQ(three.coordSources[0], -3);
    EXPECT_EQ(three.coordSources[1], 1);
    EXPECT_EQ(five.texOps[0], 6u);
    EXPECT_EQ(five.layerFlags[0], 0x9u);
    // Binary entries are not converted.
    EXPECT_EQ(AmetDecodeBinaryEntry(h, AmetBinaryEntryAt(h, 0, 1)).constTypes[1], AMET_CONST_ANIMATED);
}

// Takes the same sample through the archive, then asks for the next id, which was not written.
TEST_F(AmetTest, ReadsFromTheArchiveAndRefusesWhatIsMissing) {
    CRtlTestArchive files;
    files.Open("ksamet");
    const uint32_t id = 206255;
    Bytes file = AmetwWrite(SampleFile());
    ASSERT_NO_FATAL_FAILURE(MdlTestWriteStream(id, 0, file));

    std::vector<uint8_t> buffer;
    const AmetHeader *h = nullptr;
    ASSERT_TRUE(AmetRead(MdlTestArchivePath(id).c_str(), &buffer, &h));
    // Reading leaves the bytes as stored; conversion is a separate step for the caller.
    EXPECT_EQ(buffer, file);
    EXPECT_EQ(AmetFindEffect(h, 5), 1);

    // AmetRead appends, so a fresh vector is needed to see that a failed read adds nothing. The
    // header still points at the first file here, so the null check shows that it is cleared.
    std::vector<uint8_t> missing;
    EXPECT_FALSE(AmetRead(MdlTestArchivePath(id + 1).c_str(), &missing, &h));
    EXPECT_EQ(h, nullptr);
    EXPECT_TRUE(missing.empty());
    // The one line comes from the missing file; the successful read logged nothing.
    EXPECT_EQ(Lines().size(), 1u);
    files.Close();
}

}  // namespace
