#include "engine/frame/frmodel.h"

#include "engine/frame/testsupport/frgl.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

#include <gtest/gtest.h>

namespace {

TEST_F(FrGlTest, SolidQuadReachesThePixels) {
    const uint32_t red = 0xFFFF0000;
    HGrMaterial material = GrMaterialCreateSolid(&red, 0x3E0, 0);
    HGrModel model = FrameModelQuad({8, 8, 24, 16}, {0, 0}, {1, 1}, material);
    GrMaterialClose(material);
    const std::vector<uint32_t> pixels = Draw({model});
    HandleClose(HandleToRec(model));
    ExpectPicture(pixels, FrGlPicture(BLACK, {{8, 8, 24, 16, red}}));
}

}  // namespace
