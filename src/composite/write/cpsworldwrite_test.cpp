#include "composite/write/cpsworldwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "composite/data/cpsdata.h"

namespace {

const CpsWorldFile *Find(const std::vector<CpsWorldFile> &files, uint32_t fileId) {
    const auto it = std::find_if(files.begin(), files.end(), [fileId](const CpsWorldFile &f) { return f.fileId == fileId; });
    return it == files.end() ? nullptr : &*it;
}

class CpsWorldWriteTest : public testing::Test {
protected:
    void TearDown() override { CompositeDataFree(); }
    CpsWorld Load(const CpsWorldOptions &options) {
        const CpsWorld w = CpsWorldWrite(options, &files);
        const CpsWorldFile *data = Find(files, w.dataFileId);
        EXPECT_NE(data, nullptr);
        if (data) {
            EXPECT_TRUE(CompositeDataParseBytes(data->bytes.data(), uint32_t(data->bytes.size())));
        }
        return w;
    }
    std::vector<CpsWorldFile> files;
};

TEST_F(CpsWorldWriteTest, TheCreationWorldOffersSeveralFacesAndHairStylesEverywhereAndStartingArmour) {
    CpsWorldOptions options;
    options.choices = 6;
    options.startingItems = true;
    options.fullTextures = false;
    const CpsWorld w = Load(options);
    EXPECT_EQ(w.choices, 6u);
    for (uint32_t row = 0; row < CPS_WORLD_ROWS; ++row)
        for (uint32_t profession = 0; profession < COMPOSITE_PROFESSIONS; ++profession)
            for (uint32_t type : {COMPOSITE_TYPE_FACE_SEX0, COMPOSITE_TYPE_FACE_SEX1, COMPOSITE_TYPE_HAIR_SEX0,
                                  COMPOSITE_TYPE_HAIR_SEX1}) {
                uint32_t count = 0;
                const uint16_t *ids = CompositeDataGetList(type, row, profession, &count);
                ASSERT_EQ(count, 6u) << row << ' ' << profession << ' ' << type;
                EXPECT_EQ(std::set<uint16_t>(ids, ids + count).size(), 6u);
            }
    // Five pieces for every profession 1-10, each of its own profession,
    // with its model files written.
    std::set<uint32_t> ids;
    for (uint32_t profession = 1; profession < CPS_WORLD_PROFESSIONS; ++profession)
        for (uint32_t piece = 0; piece < CPS_WORLD_STARTING_PIECES; ++piece) {
            const CpsWorldPart &p = w.starting[profession][piece];
            const CompositeDataEntry *e = CompositeDataGetEntry(p.id);
            ASSERT_NE(e, nullptr) << profession << ' ' << piece;
            EXPECT_EQ(e->word >> COMPOSITE_WORD_PROFESSION_SHIFT & COMPOSITE_WORD_PROFESSION_MASK, profession);
            EXPECT_GE(e->word >> COMPOSITE_WORD_CLASS_SHIFT, COMPOSITE_CLASS_FIRST_ITEM);
            for (uint32_t sex = 0; sex < 2; ++sex) {
                EXPECT_NE(Find(files, p.geometry[sex]), nullptr);
                EXPECT_NE(Find(files, p.texture[sex][0] + 1), nullptr);
            }
            ids.insert(p.id);
        }
    EXPECT_EQ(ids.size(), 50u);
    EXPECT_EQ(w.starting[0][0].id, 0u);
    // Every part's files are distinct from every other's.
    std::set<uint32_t> fileIds;
    size_t written = 0;
    for (const CpsWorldPart *p : w.Parts())
        for (uint32_t sex = 0; sex < 2; ++sex)
            if (p->type > COMPOSITE_TYPE_SKELETON_ALT && p->geometry[sex]) {
                fileIds.insert(p->geometry[sex]);
                ++written;
            }
    EXPECT_EQ(fileIds.size(), written);
}

TEST_F(CpsWorldWriteTest, TheDefaultWorldKeepsTwoChoicesAndNoStartingArmour) {
    const CpsWorld w = Load({});
    uint32_t count = 0;
    const uint16_t *ids = CompositeDataGetList(COMPOSITE_TYPE_FACE_SEX1, 1, 3, &count);
    ASSERT_EQ(count, CPS_WORLD_CHOICES);
    EXPECT_EQ(ids[1], w.face[1][1].id);
    EXPECT_EQ(w.Parts().size(), 2 + 4 * CPS_WORLD_CHOICES + 4 + 1 + 7);
}

}  // namespace
