// The page album on the OpenGL back-end with the packed book art: a book of
// seven pages fills two rows of three slots and the first cell of a third,
// top down; the two cells after the last slot show the album's background.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/rtl/rtlprop.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclimsg.h"
#include "ksdata/datashell.h"
#include "ui/game/book/bookalbum.h"
#include "ui/game/book/bookreader.h"
#include "ui/game/testsupport/gmtestpixelworld.h"

namespace {

constexpr uint32_t BOOK_ITEM = 300, ALBUM_BOOK = 4;

bool Near(uint32_t got, uint32_t argb) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((argb >> shift) & 0xFF)) > 6)
            return false;
    return true;
}

class BookAlbumPixelTest : public GmWorldPixelTestBase {};

TEST_F(BookAlbumPixelTest, SevenPagesFillRowsOfThreeThreeAndOne) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId reader = 0;
    InContext([&] {
        FrameSetClearColor(0xFF000000);
        m_world = std::make_unique<CharCliTestWorld>(PropContextGet());
        m_world->SetMakesViews(false);
        ItemCliMsgRegister();
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{BOOK_ITEM, 1000, uint8_t(ITEM_TYPE_BOOK), 0, 0, 0, 0, 0, 1}));
        const uint32_t mods[2] = {(647u << 20) | ALBUM_BOOK, (648u << 20) | 0b1010101};
        ASSERT_TRUE(ItemCliOnDetail(BOOK_ITEM, 0, 1, TextEncodeId(9100), mods, 2));
        reader = FrameCreate(FrameGetRoot(), 0x20, BK_MAIN_CHILD_CODE, BkMainProc, 0, u"Book");
        m_made.push_back(reader);
        FrameSetRect(reader, {300, 200}, {320, 320});
        const BkMainOpenMsg open{BOOK_ITEM, 0};
        FrameSendMsg(reader, BK_MAIN_MSG_OPEN, &open, nullptr);
    });
    ASSERT_TRUE(reader);
    Render();
    FrameRect grid{};
    InContext([&] {
        const FrameId album = FrameGetChild(reader, BK_MAIN_CHILD_BOOK);
        grid = FrameGetFrameRect(FrameGetChild(FrameGetChild(album, 1), 0));
    });
    const float slot = BK_ALBUM_SLOT_SIZE;
    ASSERT_FLOAT_EQ(grid.x1 - grid.x0, 3 * slot);
    ASSERT_FLOAT_EQ(grid.y1 - grid.y0, 3 * slot);
    const uint32_t background = DataShellBookArtColour(DATA_SHELL_BOOK_ALBUM_ART);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            // Cell centres, rows from the top; the screen is read from its top.
            const int x = int(grid.x0 + (float(column) + 0.5f) * slot);
            const int y = int(UI_PIXEL_TEST_HEIGHT) - 1 - int(grid.y1 - (float(row) + 0.5f) * slot);
            const bool filled = row < 2 || column == 0;
            SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
            EXPECT_EQ(Near(At(x, y), background), !filled) << std::hex << At(x, y);
        }
    // Between the grid's edge and the album's, the background.
    const int edge = int(UI_PIXEL_TEST_HEIGHT) - 1 - int(grid.y0 - 8);
    EXPECT_TRUE(Near(At(int(grid.x0 + slot / 2), edge), background)) << std::hex << At(int(grid.x0 + slot / 2), edge);
}

}  // namespace
