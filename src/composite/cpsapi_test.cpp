/*
 * Exercises the composite builder through its public calls and a few internal ones: the work
 * queue, the controlled player's reference, the shared texture caches, the appearance summary,
 * data queries, manifests and icons. The tests share a fixture that opens a scratch archive and
 * parses a small composite table, whose entry ids they then pass to the calls. Textures are
 * checked by reading back the pixels the device received, and failures by counting log lines.
 * Composites are reference counted through handles, so a test must close or delete what it makes;
 * teardown releases the controlled player and then expects no live composite and an empty work
 * queue.
 */
#include "composite/cpsapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "char/cli/testsupport/charclitest.h"
#include "composite/cpsicon.h"
#include "composite/cpsint.h"
#include "composite/data/cpsdata.h"
#include "composite/testsupport/cpstestdata.h"
#include "composite/testsupport/cpstesticons.h"
#include "const/constitempvp.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grtextest.h"
#include "engine/model/mdlfile.h"
#include "engine/model/testsupport/mdlarchivetest.h"

namespace {

constexpr uint32_t ICON_COLOR = 0xFFFF00FFu;  // exact in DXT3
constexpr uint32_t FALLBACK_COLOR = 0xFF00FF00u;
// CompositeGetItemClass answers 20 for ids without an entry as well, so this class alone does not
// prove that an entry was found; the class 5 entry in the fixture does.
constexpr uint32_t ITEM_CLASS = 20;
constexpr uint32_t PROFESSION = 3;
// Model files of the archive: with icon and mask, with a mask only, with nothing.
constexpr uint32_t ICON_MODEL = 0x6000, MASK_ONLY_MODEL = 0x6100, BARE_MODEL = 0x6200;

// A composite whose work pass takes `busy` passes; it writes its name into
// the shared log each time it is updated.
struct CTestComposite : CCompositeBase {
    CTestComposite(char name, std::string *log, uint32_t busy = 0) : m_name(name), m_log(log), m_busy(busy) {}
    bool Update() override {
        *m_log += m_name;
        // Queues from inside the work pass, which must cope with its list changing while it walks
        // it. The flag is not cleared, so this happens on each update.
        if (m_requeue)
            Queue();
        // False keeps the composite queued. With m_busy 1 the first update lowers it to 0 and
        // returns false, and the second returns true.
        return m_busy ? (--m_busy, false) : true;
    }
    char m_name;
    // Borrowed: the string must outlive the composite.
    std::string *m_log;
    uint32_t m_busy;
    bool m_requeue = false;
};

// Wraps a composite in a new handle. The template cannot check that the type string names the same
// handle type as H, so callers must keep the two in step. Closing the last reference destroys the
// composite, so one wrapped this way is not deleted by hand.
template <class H>
H Handle(CCompositeBase *c, const char *type) {
    return HandleFromRec<H>(HandleCreate(c, type, HANDLE_KEY_COMPOSITE, nullptr, nullptr));
}

uint32_t LiveComposites() {
    uint32_t n = 0;
    CompositeForEach([&n](CCompositeBase *) { ++n; });
    return n;
}

// Fixture with a fresh archive and composite table for each test. Setup goes base class, archive,
// table, and teardown undoes it in reverse, after the check that no composite outlived the test.
class CompositeApiTest : public GrTexTest {
protected:
    void SetUp() override {
        GrTexTest::SetUp();
        archive.Open("kscpsapi");
        CCpsDataWriter data(1);
        // Each pair is a file slot and a file id, and slot 0 is the geometry. This entry has the
        // profession and all the kinds of file the manifest test tells apart.
        item = data.AddEntry(ITEM_CLASS << COMPOSITE_WORD_CLASS_SHIFT | PROFESSION << COMPOSITE_WORD_PROFESSION_SHIFT,
                             {{0, ICON_MODEL}, {1, 0x7010}, {5, 0x7050}, {6, 0x7060}});
        // Class 5 does not count as an item, yet its files still belong in a manifest.
        base = data.AddEntry(5u << COMPOSITE_WORD_CLASS_SHIFT, {{0, 0x7200}, {2, 0x7220}, {10, 0x7230}});
        dev = data.AddEntry(ITEM_CLASS << COMPOSITE_WORD_CLASS_SHIFT | COMPOSITE_WORD_DEV, {{0, 0x7300}});
        // Only slot 1 is filled, so the geometry query gives 0 and the icon loader has no model to
        // open.
        noGeometry = data.AddEntry(ITEM_CLASS << COMPOSITE_WORD_CLASS_SHIFT, {{1, 0x7410}});
        maskOnly = data.AddEntry(ITEM_CLASS << COMPOSITE_WORD_CLASS_SHIFT, {{0, MASK_ONLY_MODEL}});
        const CpsBytes bytes = data.Bytes();
        ASSERT_TRUE(CompositeDataParseBytes(bytes.data(), uint32_t(bytes.size())));
    }
    void TearDown() override {
        // Must come before the count: the controlled player keeps its own reference, so a test
        // that leaves one set, as the summary test does, would otherwise show one live composite
        // here.
        CompositeSetControlledPlayer(nullptr);
        EXPECT_EQ(LiveComposites(), 0u);
        EXPECT_TRUE(CompositeIsIdle());
        // Also runs after tests that have freed the table themselves, so freeing twice has to stay
        // harmless.
        CompositeDataFree();
        archive.Close();
        GrTexTest::TearDown();
    }
    // Level 0 of a texture as the device gets it.
    std::vector<uint32_t> Pixels(HGrTexture texture, Coord2u *dims = nullptr) {
        // Finishes pending file work first; without it the read could come before the image has
        // arrived.
        ExeFileTaskDrain();
        return DriverRead(GrTextureGetId(texture), 0, dims);
    }
    // Gives the archive the fallback icon and its mask. The colour differs from ICON_COLOR, so a
    // test can tell from one pixel which image was loaded.
    void PutFallbackIcon() {
        MdlTestWriteStream(COMPOSITE_FALLBACK_ICON_FILE_ID, 0, CpsTestIconImage(8, FALLBACK_COLOR));
        MdlTestWriteStream(COMPOSITE_FALLBACK_ICON_MASK_FILE_ID, 0, CpsTestIconImage(8, 0xFFFFFFFFu));
    }

    CRtlTestArchive archive;
    // Entry ids, set in SetUp. No entry has id 0, so an id left unset would behave as an unknown
    // composite.
    uint32_t item = 0, base = 0, dev = 0, noGeometry = 0, maskOnly = 0;
};

// ------------------------------------------------------------ module state

TEST_F(CompositeApiTest, TheWorkPassUpdatesInQueueOrderAndKeepsWhatIsNotDone) {
    std::string log;
    auto *a = new CTestComposite('a', &log);
    auto *b = new CTestComposite('b', &log, 1);
    auto *c = new CTestComposite('c', &log);
    auto *d = new CTestComposite('d', &log, 1);
    d->m_requeue = true;  // queues itself again while updated: waits for the next pass
    EXPECT_TRUE(CompositeIsIdle());
    // Queueing a again moves it behind c, giving d, b, c, a; taking c out leaves d, b, a, the
    // order the first pass logs.
    for (CTestComposite *x : {d, a, b, c, a})
        CompositeQueueWork(x);  // a second time: to the end
    CompositeUnqueueWork(c);
    CompositeUpdateAll();
    EXPECT_EQ(log, "dba");
    EXPECT_FALSE(CompositeIsIdle());
    CompositeUpdateAll();
    // After the first pass b stays because it was not done, and d stands behind it because it
    // queued itself again. In the second pass both return true, and that result wins over d's
    // renewed queueing, so the queue ends empty.
    EXPECT_EQ(log, "dbabd");
    EXPECT_TRUE(CompositeIsIdle());
    // Creation order; a destroyed composite leaves both lists.
    CompositeQueueWork(b);
    std::string order;
    // The cast holds only because the composites alive here are all CTestComposite.
    CompositeForEach([&order](CCompositeBase *x) { order += static_cast<CTestComposite *>(x)->m_name; });
    EXPECT_EQ(order, "abcd");
    // Deleted while still queued: the idle check that follows fails if the destructor leaves it in
    // the work list.
    delete b;
    EXPECT_TRUE(CompositeIsIdle());
    for (CTestComposite *x : {a, c, d})
        delete x;
    EXPECT_EQ(CompositeListFirst(), nullptr);
}

TEST_F(CompositeApiTest, TheControlledPlayerHoldsItsCompositeUntilReplaced) {
    auto *player = new CICompositePlayer;
    player->m_appearance = 0x1234;
    HCompositePlayer h = Handle<HCompositePlayer>(player, "HCompositePlayer");
    EXPECT_EQ(CompositeResolve(h), player);
    CompositeSetControlledPlayer(h);
    HandleClose(HandleToRec(h));
    // The only handle is closed by now, so the player lives on through the controlled player's own
    // reference.
    EXPECT_EQ(CompositeGetControlledPlayer(), player);
    // The composite it already holds: its count never reaches zero.
    h = Handle<HCompositePlayer>(player, "HCompositePlayer");
    CompositeSetControlledPlayer(h);
    HandleClose(HandleToRec(h));
    EXPECT_EQ(LiveComposites(), 1u);
    CompositeSummary summary;
    ASSERT_TRUE(CompositeGetSummary(nullptr, &summary));  // a null handle is the controlled player
    EXPECT_EQ(summary.words[0], 0x1234u);
    // A monster in its place releases the player.
    HComposite monster = Handle<HComposite>(new CCompositeMonster, "HComposite");
    CompositeSetControlledPlayer(monster);
    // The monster is held but is no player, so the player getter gives null. The one composite
    // still alive is the monster, which shows that the old player was released.
    EXPECT_EQ(CompositeGetControlledPlayer(), nullptr);
    EXPECT_EQ(LiveComposites(), 1u);
    HandleClose(HandleToRec(monster));
    EXPECT_EQ(LiveComposites(), 1u);
    CompositeSetControlledPlayer(nullptr);
    EXPECT_EQ(LiveComposites(), 0u);
}

TEST_F(CompositeApiTest, TheLastCompositeToGoEmptiesBothTextureCaches) {
    MdlTestWriteStream(0x7010, 0, CpsTestIconImage(8, ICON_COLOR));
    const uint32_t baseline = GrTextureGetLiveCount();
    std::string log;
    auto *first = new CTestComposite('a', &log);
    auto *second = new CTestComposite('b', &log);
    // The cache hands out a reference of its own for the caller to close. Closing it at once
    // leaves the texture alive through the cache alone, which the count of baseline + 2 relies on.
    GrTextureClose(CompositeTextureCacheGet(0x7010, 0, nullptr));
    HGrTexture skin = GrTextureCreateSolid(&ICON_COLOR);
    CompositeMonsterCacheAdd(3, skin);
    GrTextureClose(skin);
    EXPECT_EQ(GrTextureGetLiveCount(), baseline + 2);
    delete first;  // one is left: the caches stay
    // A find also returns a reference. Left open, it would keep the texture alive past the emptied
    // cache and spoil the final count.
    HGrTexture found = CompositeMonsterCacheFind(3);
    EXPECT_NE(found, nullptr);
    GrTextureClose(found);
    delete second;
    EXPECT_EQ(CompositeMonsterCacheFind(3), nullptr);
    EXPECT_EQ(GrTextureGetLiveCount(), baseline);
    // The next composite loads its textures anew.
    auto *next = new CTestComposite('c', &log);
    HGrTexture again = CompositeTextureCacheGet(0x7010, 0, nullptr);
    EXPECT_EQ(GrTextureGetLiveCount(), baseline + 1);
    EXPECT_EQ(Pixels(again).at(0), ICON_COLOR);
    GrTextureClose(again);
    delete next;
    EXPECT_EQ(GrTextureGetLiveCount(), baseline);
}

// Words 2-6 composite ids, 7-11 dye colours, 12-16 dye bytes (43 for a
// custom colour whose byte is 0), in the slot order head, chest, hands, legs, feet.
TEST_F(CompositeApiTest, TheSummaryListsTheWornCompositeItems) {
    CompositeSummary summary;
    // Filled with junk so that the zeros checked below must have been written by the failing call.
    std::memset(&summary, 0xAB, sizeof(summary));
    EXPECT_FALSE(CompositeGetSummary(nullptr, &summary));
    for (uint32_t w : summary.words)
        EXPECT_EQ(w, 0u);

    auto *player = new CICompositePlayer;
    player->m_appearance = 0xBEEF;
    const uint32_t custom = ITEM_FLAG_COMPOSITE | COMPOSITE_ITEM_FLAG_CUSTOM_COLOR;
    struct Slot {
        uint32_t slot;
        // As the expected words show, the first field is the composite id, the third the dye byte,
        // the fourth the dye colour and the last the item flags.
        ItemCliData data;
    } const slots[] = {
        {COMPOSITE_SLOT_FEET, {0, 0, 0, 5, 0, custom}},           // no file id: left out
        {COMPOSITE_SLOT_LEGS, {31, 0, 9, 6, 0, 0}},               // not a composite item: left out
        {COMPOSITE_SLOT_HANDS, {32, 0, 9, 7, 0, ITEM_FLAG_COMPOSITE}},  // no custom colour: byte 0
        {COMPOSITE_SLOT_CHEST, {33, 0, 12, 8, 0, custom}},
        {COMPOSITE_SLOT_HEAD, {34, 0, 0, 9, 0, custom}},
    };
    for (const Slot &s : slots)
        player->m_slotItemData[s.slot] = s.data;
    HCompositePlayer h = Handle<HCompositePlayer>(player, "HCompositePlayer");
    CompositeSetControlledPlayer(h);
    // Three items remain, packed without gaps: head 34, chest 33, hands 32. Their dye colours are
    // 9, 8, 7. The head's custom colour has byte 0 and becomes 43, the chest keeps 12, and the
    // hands have no custom colour, so their byte 9 is dropped to 0.
    const uint32_t expected[COMPOSITE_SUMMARY_WORDS] = {0xBEEF, 3, 34, 33, 32, 0, 0, 9, 8, 7, 0, 0, 43, 12, 0, 0, 0};
    for (const void *which : {static_cast<const void *>(h), static_cast<const void *>(nullptr)}) {
        ASSERT_TRUE(CompositeGetSummary(which, &summary));
        EXPECT_EQ(std::vector<uint32_t>(summary.words, summary.words + COMPOSITE_SUMMARY_WORDS),
                  std::vector<uint32_t>(expected, expected + COMPOSITE_SUMMARY_WORDS));
    }
    HandleClose(HandleToRec(h));
}

TEST_F(CompositeApiTest, InitLoadsTheDataFileAndShutdownReleasesEverything) {
    // Drops the fixture's table, so the rows found below can only come from the file that
    // CompositeInit reads.
    CompositeDataFree();
    CCpsDataWriter data(2);
    data.AddEntry(ITEM_CLASS << COMPOSITE_WORD_CLASS_SHIFT, {{0, 0x100}});
    CpsTestPutFile(COMPOSITE_DATA_FILE_ID, data.Bytes());
    CompositeInit();
    EXPECT_EQ(CompositeDataGetRowCount(), 2u);
    EXPECT_TRUE(CompositeIsItem(1));
    HCompositePlayer h = Handle<HCompositePlayer>(new CICompositePlayer, "HCompositePlayer");
    CompositeSetControlledPlayer(h);
    // Leaves the controlled player's reference as the last one, so the live count reaches 0 only
    // if shutdown lets it go.
    HandleClose(HandleToRec(h));
    CompositeShutdown();
    EXPECT_EQ(CompositeGetControlledPlayer(), nullptr);
    EXPECT_EQ(LiveComposites(), 0u);
    EXPECT_EQ(CompositeDataGetRowCount(), 0u);
}

// ------------------------------------------------------------ data queries

TEST_F(CompositeApiTest, DataQueriesAnswerFromTheEntries) {
    struct Case {
        uint32_t id;
        bool isItem;
        uint32_t itemClass;
    } const cases[] = {{0, false, 20}, {item, true, ITEM_CLASS}, {base, false, 5}, {99, false, 20}};
    // Ids 0 and 99 have no entry: they are not items and report class 20, the same number a real
    // item of that class gives.
    for (const Case &c : cases) {
        EXPECT_EQ(CompositeIsItem(c.id), c.isItem) << c.id;
        EXPECT_EQ(CompositeGetItemClass(c.id), c.itemClass) << c.id;
    }
    EXPECT_TRUE(CompositeItemMatches({item, PROFESSION, ITEM_CLASS}));
    EXPECT_FALSE(CompositeItemMatches({item, PROFESSION + 1, ITEM_CLASS}));
    EXPECT_FALSE(CompositeItemMatches({item, PROFESSION, ITEM_CLASS + 1}));
    EXPECT_FALSE(CompositeItemMatches({0, 0, 0}));
    EXPECT_EQ(CompositeGetGeometry(item), uint32_t(ICON_MODEL));
    EXPECT_EQ(CompositeGetGeometry(noGeometry), 0u);
}

TEST_F(CompositeApiTest, ManifestsListTheFilesOfTheEntries) {
    // A named item as its files are; a non-item still counts (logged), a
    // development entry adds nothing, an unknown id is logged and skipped.
    std::vector<uint32_t> files;
    const uint32_t ids[] = {item, base, dev, 99};
    CompositeGetFiles(4, ids, &files);
    EXPECT_EQ(files, (std::vector<uint32_t>{ICON_MODEL, 0x7010, 0x7050, 0x7060, 0x7200, 0x7220, 0x7230}));
    EXPECT_EQ(LogCount(u"Non-item composite"), 1u);
    EXPECT_EQ(LogCount(u"Unknown composite 99 requested for manifest"), 1u);
    // The whole table: texture slots as their low-resolution files.
    files.assign({1});
    CompositeGetAllFiles(&files);
    // The leading 1 shows that the list is appended to, not replaced. Slots 1, 2 and 6 come out
    // one higher, such as 0x7010 as 0x7011, while slots 0, 5 and 10 keep their ids. The
    // development entry's 0x7300 is absent here too.
    EXPECT_EQ(files, (std::vector<uint32_t>{1, ICON_MODEL, 0x7011, 0x7050, 0x7061, 0x7200, 0x7221, 0x7230, 0x7411,
                                            MASK_ONLY_MODEL}));
    CompositeDataFree();
    files.clear();
    CompositeGetAllFiles(&files);
    EXPECT_TRUE(files.empty());
}

// ---------------------------------------------------------------- icons

TEST_F(CompositeApiTest, IconsComeFromTheModelsInterfaceStreams) {
    CpsTestPutIconModel(ICON_MODEL, CpsTestIconImage(8, ICON_COLOR), CpsTestIconImage(8, 0x00FFFFFFu));
    const uint32_t live = GrTextureGetLiveCount();
    // With the composite flag the first argument is a composite id, and the icon comes from that
    // entry's geometry file. CompositeLoadModelIcon below takes the model file id directly.
    HGrTexture icon = CompositeLoadFileIcon(item, ITEM_FLAG_COMPOSITE);  // undyed
    Coord2u dims{};
    const std::vector<uint32_t> px = Pixels(icon, &dims);
    EXPECT_EQ(dims.x, 8u);
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(px[0], ICON_COLOR);
    EXPECT_EQ(GrTextureGetLiveCount(), live + 1);  // the mask is closed
    GrTextureClose(icon);
    HGrTexture model = CompositeLoadModelIcon(ICON_MODEL);
    EXPECT_EQ(Pixels(model)[5], ICON_COLOR);
    GrTextureClose(model);
}

TEST_F(CompositeApiTest, ADyedIconIsTheTextureWithTheDyeWhereTheMaskIsOpaque) {
    CpsTestPutIconModel(ICON_MODEL, CpsTestIconImage(64, ICON_COLOR), CpsTestIconImage(64, 0xFFFFFFFFu));
    const uint32_t dye = 3, flags = COMPOSITE_ICON_FLAG;
    // An identity dye would leave the icon unchanged, and the comparison would then prove nothing.
    ASSERT_FALSE(ConstItemColorIsIdentity(dye, flags));
    HGrTexture icon = CompositeLoadFileIconDyed(ICON_MODEL, flags, dye, 0);
    Coord2u dims{};
    const std::vector<uint32_t> px = Pixels(icon, &dims);
    EXPECT_EQ(dims.x, 64u);
    // The reference: the same colour adjusted as the dye says.
    ConstColorShift shift;
    ConstItemColorUnpack(dye, flags, 0, &shift);
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, nullptr);
    for (uint32_t i = 0; i < 16; ++i)
        static_cast<uint32_t *>(bits[0])[i] = ICON_COLOR;
    // The texture takes over the pixel buffer, so it is not freed here.
    HGrTexture reference = GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1,
                                           GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_TRANSFER_OWNERSHIP);
    GrTextureAdjust(reference, shift.s[0], shift.s[1], shift.s[2], shift.s[3], shift.s[4]);
    const uint32_t want = Pixels(reference)[0];
    ASSERT_NE(want, ICON_COLOR);
    ASSERT_FALSE(px.empty());
    // The icon is DXT3: each colour channel within 8 of the reference.
    for (int shiftBits : {0, 8, 16}) {
        // Samples row 32, column 32, the middle of the 64 x 64 icon.
        const int got = int(px[64 * 32 + 32] >> shiftBits & 0xFF), ref = int(want >> shiftBits & 0xFF);
        EXPECT_NEAR(got, ref, 8) << shiftBits;
    }
    GrTextureClose(reference);
    GrTextureClose(icon);
}

TEST_F(CompositeApiTest, MissingIconsFallBackAndAreLogged) {
    PutFallbackIcon();
    // A composite item without geometry: a white 4 x 4.
    HGrTexture white = LoadUiTexture(noGeometry, ITEM_FLAG_COMPOSITE, 0, 0);
    Coord2u dims{};
    const std::vector<uint32_t> px = Pixels(white, &dims);
    EXPECT_EQ(dims.x, 4u);
    EXPECT_EQ(dims.y, 4u);
    EXPECT_EQ(px.at(0), 0xFFFFFFFFu);
    // The id is plain decimal digits, so widening it character by character for the UTF-16 log
    // text loses nothing.
    const std::string id = std::to_string(noGeometry);
    EXPECT_EQ(LogCount(u"LoadUiTexture(): Composite " + std::u16string(id.begin(), id.end()) +
                       u" does not have geometry."),
              1u);
    GrTextureClose(white);
    {
        // An item the item client does not know (ids come from the server).
        CharCliTestWorld chars;
        white = CompositeLoadItemIcon(9999);
        EXPECT_EQ(Pixels(white).at(0), 0xFFFFFFFFu);
        EXPECT_EQ(LogCount(u"CompositeLoadItemIcon(): unknown item 9999"), 1u);
        GrTextureClose(white);
        const float origin[3] = {0, 0, 0};
        EXPECT_EQ(CompositeCreateItemModel(9999, origin), nullptr);
        EXPECT_EQ(LogCount(u"CompositeCreateItemModel(): unknown item 9999"), 1u);
    }
    // A model without interface streams, and one with a mask but no image:
    // the fallback icon, logged, and no mask left open.
    MdlTestWriteStream(BARE_MODEL, MDL_STREAM_EXPANDED, {1, 2, 3});
    CpsTestPutIconModel(MASK_ONLY_MODEL, {}, CpsTestIconImage(8, 0xFFFFFFFFu));
    const uint32_t live = GrTextureGetLiveCount();
    for (uint32_t model : {BARE_MODEL, MASK_ONLY_MODEL}) {
        HGrTexture icon = CompositeLoadModelIcon(model);
        EXPECT_EQ(Pixels(icon).at(3), FALLBACK_COLOR) << model;
        // Exactly one more texture than before: the fallback icon itself. A mask opened on the way
        // and not closed would make it two.
        EXPECT_EQ(GrTextureGetLiveCount(), live + 1) << model;
        GrTextureClose(icon);
    }
    EXPECT_EQ(LogCount(u"LoadUiTexture(): Model (fileId = 0x6200) missing ui texture."), 1u);
    EXPECT_EQ(LogCount(u"LoadUiTexture(): Model (fileId = 0x6100) missing ui texture."), 1u);
}

// Ordinary files: chunk files of type 2 or 5 carry the image in chunk 4003.
TEST_F(CompositeApiTest, ChunkFilesGiveTheImageOfChunk4003WhenItsHeaderHolds) {
    const CpsIconBytes image = CpsTestIconImage(4, ICON_COLOR);
    // NONE expects a null texture, IMAGE the decoded picture, and WHITE a white texture in place
    // of data that does not decode.
    enum Want { NONE, IMAGE, WHITE };
    // The chunk helper takes the image, its offset and two header words. Offsets 16 and 40 are
    // accepted when data follows; 12 lies inside the header and 16 with no data is the end of the
    // chunk, so both give null.
    struct Case {
        const char *name;
        CpsIconBytes file;
        Want want;
    } const cases[] = {
        {"model", CpsTestIconChunkFile(MDL_FILE_TYPE_MODEL, CpsTestIconChunk(image)), IMAGE},
        {"impostor", CpsTestIconChunkFile(MDL_FILE_TYPE_UI_IMPOSTOR, CpsTestIconChunk(image, 40)), IMAGE},
        {"other type", CpsTestIconChunkFile(3, CpsTestIconChunk(image)), NONE},
        {"word 0", CpsTestIconChunkFile(MDL_FILE_TYPE_MODEL, CpsTestIconChunk(image, 16, 2)), NONE},
        {"word 2", CpsTestIconChunkFile(MDL_FILE_TYPE_MODEL, CpsTestIconChunk(image, 16, 1, 0)), NONE},
        {"offset in header", CpsTestIconChunkFile(MDL_FILE_TYPE_MODEL, CpsTestIconChunk(image, 12)), NONE},
        {"offset at end", CpsTestIconChunkFile(MDL_FILE_TYPE_MODEL, CpsTestIconChunk({}, 16)), NONE},
        {"short chunk", CpsTestIconChunkFile(MDL_FILE_TYPE_MODEL, {1, 0, 0, 0, 0, 0, 0, 0, 1}), NONE},
        {"bad image", CpsTestIconChunkFile(MDL_FILE_TYPE_MODEL, CpsTestIconChunk({9, 9, 9, 9, 9})), WHITE},
        {"plain image", image, NONE},
    };
    for (const Case &c : cases) {
        const std::u16string path = WriteBytes(c.name, c.file);
        // The mask starts as a non-null junk pointer, so the null check proves that the call
        // clears it even when it finds no image.
        HGrTexture texture = nullptr, mask = reinterpret_cast<HGrTexture>(&texture);
        UiTextureLoadFromModel(path.c_str(), &texture, 0x70, &mask, 2);
        EXPECT_EQ(mask, nullptr) << c.name;
        if (c.want == NONE) {
            EXPECT_EQ(texture, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(texture, nullptr) << c.name;
        EXPECT_EQ(Pixels(texture).at(0), c.want == IMAGE ? ICON_COLOR : 0xFFFFFFFFu) << c.name;
        GrTextureClose(texture);
    }
    // Only the bad image gets as far as decoding; files refused earlier for their type, header or
    // size do not log this line.
    EXPECT_EQ(LogCount(u"Interface image of chunk 4003 does not decode"), 1u);
}

}  // namespace
