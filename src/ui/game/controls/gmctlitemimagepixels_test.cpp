// The item image on the OpenGL device with the packed art: under preference
// flag 88 the plate of an item whose flags mark it green takes that tint,
// and without the flag it keeps the art's own colour. The fixed icon's clear
// left half lets the plate show between the frame's rims.
#include <cstdlib>

#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "item/cli/itcliapi.h"
#include "ksdata/datashell.h"
#include "pref/prapi.h"
#include "ui/game/controls/gmctlitemimage.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/uiicon.h"

namespace {

constexpr int H = int(UI_PIXEL_TEST_HEIGHT);
constexpr float LEFT = 200, BOTTOM = 300, HEIGHT = 90;
constexpr uint32_t ITEM = 31;
constexpr uint32_t ITEM_FLAGS_GREEN = 0x10;

// The frames draw in the frame system's own context, whose item client is
// not the one of the test's actions: the item is made there, on the
// frame system's update broadcast.
FrameId s_image;
int32_t ItemMakerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_UPDATE && !ItemCliValidate(ITEM)) {
        // Any file of the archive serves as its icon file (the fixed icon is
        // drawn); a missing one would bring the loading picture.
        ItemCliOnBasic(ItemCliBasic{ITEM, GM_CTL_ITEM_ART_PLATE, 2, 0, 0, 0, 0, ITEM_FLAGS_GREEN, 1});
        FrameInvalidate(s_image);
    }
    return FrameDefProc(hdr, msg, out);
}

bool Near(uint32_t got, uint32_t want, int tolerance = 3) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// The art's colour modulated by the tint, channel by channel.
uint32_t Tinted(uint32_t art, uint32_t tint) {
    uint32_t out = 0xFF000000;
    for (int shift : {0, 8, 16})
        out |= (((art >> shift) & 0xFF) * ((tint >> shift) & 0xFF) / 255) << shift;
    return out;
}

class GmCtlItemImagePixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override { UiIconCacheEmpty(UiIconGetCache(UI_ICON_KIND_ITEMS)); }
};

TEST_F(GmCtlItemImagePixelTest, ThePlateTakesTheItemsTintUnderTheTintPreference) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId image = 0;
    InContext([&] {
        PrefSetFlag(GM_CTL_ITEM_PREF_TINT, 1);
        const GmCtlItemImageCreate create{GM_CTL_ITEM_STYLE_FIXED_ICON, 0, 0, GM_CTL_ITEM_TYPES};
        image = FrameCreate(FrameGetRoot(), 0, 5, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&create), nullptr);
        m_made.push_back(image);
        FrameSetRect(image, {LEFT, BOTTOM}, {80, HEIGHT});
        const GmCtlItemImageSet set{0, ITEM, GM_CTL_ITEM_TYPE_ITEM};
        FrameSendMsg(image, GM_CTL_ITEM_MSG_SET, &set, nullptr);
        s_image = image;
        const FrameId maker = FrameCreate(FrameGetRoot(), 0, 6, ItemMakerProc, 0, nullptr);
        m_made.push_back(maker);
        FrameRegisterMsg(maker, FRAME_MSG_UPDATE);
    });
    Render();
    // The unit square is 100 across (10/9 of the height); the plate and the
    // frame span 0.734375 of it, the frame's rim 3 of its 52 texels, the
    // icon's clear half the first 26 of its 52.
    const float s = HEIGHT * 10 / 9;
    const int x = int(LEFT + 0.2f * s), y = H - 1 - int(BOTTOM + 0.5f * s);
    const uint32_t plate = DataShellGameItemPlateColour(0);
    const uint32_t green = Tinted(plate, 0xFF00FF00);
    EXPECT_TRUE(Near(At(x, y), green)) << std::hex << At(x, y) << ", expected " << green;
    const int frameX = int(LEFT + 1);
    EXPECT_TRUE(Near(At(frameX, y), DataShellGameItemFrameColour(0))) << std::hex << At(frameX, y);

    // Without the preference the plate shows the art's own colour.
    InContext([&] {
        PrefSetFlag(GM_CTL_ITEM_PREF_TINT, 0);
        FrameInvalidate(image);
    });
    Render();
    EXPECT_TRUE(Near(At(x, y), plate)) << std::hex << At(x, y) << ", expected " << plate;
}

}  // namespace
