// A prop of a one-box model, placed by the props fixture and drawn on the
// OpenGL back-end through the props' view pass. Opaque, its near face shows
// the texture times the submodel colour on the pixels the box covers; once
// it has hidden the target for 1.5 s and faded, it draws the plain texel at
// a fifth over the background.
#include "engine/map/props/prapi.h"

#include "engine/gr/grtrans.h"
#include "engine/map/write/mappropswrite.h"
#include "engine/model/mdlint.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlpixtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// World x and y are pixels (y up from the bottom row), the view looks along
// +z; the box's near face covers pixels 16..47 of both axes, one texel each.
constexpr uint32_t W = 64, H = 64, TEX = 32;
constexpr float DEPTH = 200;
constexpr uint32_t BACKGROUND = 0xFF000000;
// The prop stands at the middle, its box 40 units deep behind z = 20: the
// top of its bounding cylinder is 40 above its position (heights grow
// downwards), above the 36 below which props never fade.
constexpr float POSITION[3] = {32, 32, 60};
constexpr float NEAR_Z = 20, FAR_Z = 60;
// Layer word 0x6: the texel times the constant colour, the submodel colour.
constexpr uint32_t SUBMODEL_COLOUR = 0xFF66667F;
constexpr float STEP = 0.25f;

uint32_t Channel(uint32_t c, int shift) {
    return (c >> shift) & 0xFF;
}

void Put(std::vector<uint8_t> *out, float f) {
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    out->insert(out->end(), b, b + 4);
}

// The box in model space (the prop's position subtracted). Each face is two
// triangles wound to face out of the box; the device culls faces turned
// away, so the far face never blends into the near one. The near face runs
// half a pixel left and down of the pixel grid (pixel centres sit at whole
// coordinates), texel (x, y) from the top left on pixel (16 + x, 16 + y).
MdlExpGeometry Box() {
    const float x0 = 15.5f - POSITION[0], x1 = x0 + TEX, y0 = float(H) - 16 - TEX + 0.5f - POSITION[1],
                y1 = y0 + TEX, z0 = NEAR_Z - POSITION[2], z1 = FAR_Z - POSITION[2];
    struct Corner {
        float x, y, z, u, v;
    };
    // Corners counter-clockwise as seen from outside the box.
    const Corner faces[6][4] = {
        {{x0, y0, z0, 0, 1}, {x0, y1, z0, 0, 0}, {x1, y1, z0, 1, 0}, {x1, y0, z0, 1, 1}},  // near (-z)
        {{x0, y0, z1, 0, 0}, {x1, y0, z1, 0, 0}, {x1, y1, z1, 0, 0}, {x0, y1, z1, 0, 0}},  // far
        {{x0, y0, z0, 0, 0}, {x1, y0, z0, 0, 0}, {x1, y0, z1, 0, 0}, {x0, y0, z1, 0, 0}},  // -y
        {{x0, y1, z0, 0, 0}, {x0, y1, z1, 0, 0}, {x1, y1, z1, 0, 0}, {x1, y1, z0, 0, 0}},  // +y
        {{x0, y0, z0, 0, 0}, {x0, y0, z1, 0, 0}, {x0, y1, z1, 0, 0}, {x0, y1, z0, 0, 0}},  // -x
        {{x1, y0, z0, 0, 0}, {x1, y1, z0, 0, 0}, {x1, y1, z1, 0, 0}, {x1, y0, z1, 0, 0}},  // +x
    };
    MdlExpGeometry g;
    g.materials.push_back(MdlExpMaterial{});
    MdlExpLayer layer;
    layer.flags = 0x6;
    g.layers.push_back(layer);
    MdlExpGeoset s;
    s.mdlFvf = 0x1 | 0x10;
    s.vertexCount = 24;
    s.indexes[0].clear();
    for (uint16_t f = 0; f < 6; ++f) {
        for (const Corner &c : faces[f])
            for (float v : {c.x, c.y, c.z, c.u, c.v})
                Put(&s.vertices, v);
        const uint16_t b = uint16_t(4 * f);
        s.indexes[0].insert(s.indexes[0].end(), {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2),
                                                 uint16_t(b + 3)});
    }
    g.geosets.push_back(s);
    return g;
}

class PropsGlTest : public MdlTestGlFixture {
protected:
    PropsGlTest() : MdlTestGlFixture(W, H, DEPTH, "ksprviewgl") {}
    void TearDown() override {
        PropsDestroy(m_props);  // the models go before the model system shuts down
        MdlTestGlFixture::TearDown();
    }
    // One frame as the game runs it: the model clock, the view update, the
    // view pass, and the frame drawn from the pass's list.
    std::vector<uint32_t> Frame(const MathVec3 &eye, const MathVec3 &target) {
        ModelTick(STEP);
        PropsUpdateView(m_props, eye, target, 30000, nullptr, nullptr);
        TArray<HGrModel> models;
        PropsAnimate(m_props, 0, STEP, m_frame++, &models, nullptr);
        m_drawn = models.Count();
        return MdlTestDrawList(m_device, W, H, BACKGROUND, models.Count(), models.Ptr());
    }
    // The frame of the box whose texel t draws as shade(t) in each channel.
    template <class Shade>
    std::vector<uint32_t> Want(Shade shade) const {
        std::vector<uint32_t> want(W * H, BACKGROUND);
        for (uint32_t y = 0; y < TEX; ++y)
            for (uint32_t x = 0; x < TEX; ++x) {
                uint32_t p = 0xFF000000;
                for (int shift : {0, 8, 16})
                    p |= std::min(shade(Channel(m_image[y * TEX + x], shift), shift), 255u) << shift;
                want[(16 + y) * W + 16 + x] = p;
            }
        return want;
    }
    // The first pixel off by more than the tolerance in a colour channel, or "".
    static std::string Compare(const std::vector<uint32_t> &got, const std::vector<uint32_t> &want, int tolerance) {
        for (size_t i = 0; i < want.size(); ++i)
            for (int shift : {0, 8, 16})
                if (std::abs(int(Channel(got[i], shift)) - int(Channel(want[i], shift))) > tolerance) {
                    char text[96];
                    std::snprintf(text, sizeof(text), "pixel (%zu, %zu): got %08X, want %08X", i % W, i / W, got[i],
                                  want[i]);
                    return text;
                }
        return "";
    }

    CProps *m_props = nullptr;
    std::vector<uint32_t> m_image;
    uint32_t m_frame = 1;
    uint32_t m_drawn = 0;
};

TEST_F(PropsGlTest, APropHidingTheTargetIsDrawnAtAFifthAfterItsDelayAndFade) {
    const std::string texPath8 = m_files.Dir() + "/box.atex";
    const std::u16string texPath(texPath8.begin(), texPath8.end());
    m_image = MdlTestWriteAtex(texPath, TEX, [](uint32_t x, uint32_t y) {
        return 0xFF000000 | ((x * 37 + 20) & 0xFF) << 16 | ((y * 53 + 9) & 0xFF) << 8 | (((x + y) * 23) & 0xFF);
    });
    ASSERT_EQ(m_image.size(), size_t(TEX) * TEX);
    MdlExpSkeleton skeleton;
    skeleton.cylinders = {{0, 24, FAR_Z - NEAR_Z, 0}};
    const std::u16string name = MdlTestPutModel(0x6301, MdlTestModelFile(Box(), skeleton, {texPath}));
    MapwBloatedProp box;
    for (int k = 0; k < 3; ++k)
        box.position[k] = POSITION[k];
    m_props = MapwPropsMake(MapRect{0, 0, 15360, 15360}, {name}, {box});
    ASSERT_NE(m_props, nullptr);
    IProps::Prop *prop = m_props->propArray[0];
    // The view pass would make the model on first sight; made here so that
    // its texture is read before the first frame and it draws from the start.
    PropModelCreate(m_props, prop);
    ASSERT_EQ(ModelHasGeometry(prop->model), 1u);
    MdlTestPrepareTextures(prop->model);
    ASSERT_TRUE(ModelIsMaterialReady(prop->model));
    EXPECT_EQ(prop->modelData->top, FAR_Z - NEAR_Z);

    // The camera looks along +x through the box at its middle.
    const MathVec3 eye{-200, POSITION[1], 40}, target{300, POSITION[1], 40};
    const auto modulated = [](uint32_t texel, int shift) {
        return uint32_t(float(texel) * float(Channel(SUBMODEL_COLOUR, shift)) / 255.0f + 0.5f);
    };
    EXPECT_EQ(Compare(Frame(eye, target), Want(modulated), 2), "");
    EXPECT_EQ(m_drawn, 1u);
    for (int i = 0; i < 5; ++i)
        Frame(eye, target);
    EXPECT_EQ(prop->fadeTimer, 0.0f);  // 1.5 s of hiding the target
    EXPECT_EQ(prop->opacity, 1.0f);
    EXPECT_EQ(Compare(Frame(eye, target), Want(modulated), 2), "");
    EXPECT_EQ(prop->opacity, 0.5f);
    // A frame draws the opacity the frame before set: its own fade step
    // tests the graphics models the update has just listed.
    const auto blended = [](float alpha) {
        return [alpha](uint32_t texel, int) { return uint32_t(float(texel) * alpha + 0.5f); };
    };
    EXPECT_EQ(Compare(Frame(eye, target), Want(blended(0.5f)), 3), "");
    EXPECT_EQ(prop->opacity, 0.2f);
    EXPECT_EQ(Compare(Frame(eye, target), Want(blended(51 / 255.0f)), 3), "");
    EXPECT_EQ(MODEL_FROM_HANDLE(prop->model)->m_appliedOpacity, 51u);
    EXPECT_EQ(Compare(Frame(eye, target), Want(blended(51 / 255.0f)), 3), "");

    // Looking past it: 0.5 s, then back in full at 4 a second.
    const MathVec3 aside{-200, POSITION[1] + 60, 40}, beyond{300, POSITION[1] + 60, 40};
    for (int i = 0; i < 3; ++i)
        Frame(aside, beyond);
    EXPECT_EQ(prop->opacity, 1.0f);
    EXPECT_EQ(Compare(Frame(aside, beyond), Want(modulated), 2), "");
}

}  // namespace
