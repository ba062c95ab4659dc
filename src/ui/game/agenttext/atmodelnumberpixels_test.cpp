// A damage number on the OpenGL back-end with the test art of the number
// textures: each glyph quad stands where the geometry puts it, in the
// colour of its cell of the texture the number's material uses, the row
// centred in the floater.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "pref/prapi.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/game/agenttext/atmodelnumber.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr float X = 400, Y = 300;  // the floater's client origin, from the bottom left

class AtModelNumberPixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override { AtModelNumberShutdown(); }
};

TEST_F(AtModelNumberPixelTest, EachGlyphQuadShowsItsCellWhereTheGeometryPutsIt) {
    for (uint32_t i = 0; i < AT_NUMBER_MATERIALS; ++i)
        ASSERT_EQ(AT_NUMBER_TEXTURE_FILES[i], DATA_SHELL_FLOATER_NUMBER_FILES[i]);
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const int32_t value = -1234;
    float scale = 0, w = 0, h = 0;
    uint32_t material = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        PrefSetValue(AT_PREF_FLOATER_SCALE, 100);
        AtModelNumberInitialize();
        const FrameId view = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 6, FrameDefProc, 0, nullptr);
        m_made.push_back(view);
        const AtModelNumberCreate record{7, 0, nullptr, 0, 0, 0, 0, 0, 0, value};
        const FrameId number = FrameCreate(view, 0, AtChildCode(AT_CODE_FLOAT, 7), AtModelNumberProc,
                                           reinterpret_cast<uintptr_t>(&record), nullptr);
        ASSERT_TRUE(number);
        // One step of its motion, then held still where the test puts it.
        const FrameMsgUpdate first{0, 0, 0};
        IFrameSend(FrameLookup(number), FRAME_MSG_UPDATE, &first, nullptr);
        FrameUnregisterMsg(number, FRAME_MSG_UPDATE);
        for (AtFloat *f = AtFloat::Head(); f; f = f->Next())
            if (f->m_frame == number) {
                const auto *n = static_cast<AtModelNumber *>(f);
                scale = n->m_scale;
                material = n->m_material;
                w = n->m_width * n->m_baseScale;
                h = n->m_height * n->m_baseScale;
            }
        // The size it measures, at the test's place.
        FrameSetRect(number, {X, Y}, {w, h});
        FrameShow(number, 1);
        FrameSetOpacity(number, 1);
    });
    ASSERT_GT(scale, 0.5f);
    Render();

    uint8_t glyphs[AT_NUMBER_MAX_GLYPHS];
    const uint32_t n = AtModelNumberGetGlyphs(value, glyphs);
    std::vector<DlgPixelProbe> probes;
    for (uint32_t k = 0; k < n; ++k) {
        // The left quarter of each quad: the next glyph covers its right half.
        const float x = X + w / 2 + scale * (-AT_GLYPH_ADVANCE / 2 * float(n) + AT_GLYPH_ADVANCE * float(k) + 8);
        const float y = Y + scale * AT_GLYPH_SIZE / 2;
        probes.push_back({"glyph", int(std::floor(x)), int(UI_PIXEL_TEST_HEIGHT) - int(std::ceil(y)),
                          DataShellFloaterGlyphColour(material, glyphs[k])});
    }
    // Beside the number the screen shows.
    const float left = X + w / 2 + scale * (-AT_GLYPH_ADVANCE / 2 * float(n)) - 4;
    probes.push_back({"left of the number", int(left), int(UI_PIXEL_TEST_HEIGHT) - int(Y + 8), DLG_PIXEL_SCREEN});
    DlgPixelCheck(probes);
}

}  // namespace
