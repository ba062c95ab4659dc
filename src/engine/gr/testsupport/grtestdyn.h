// Plays the driver's part for the dynamic sets in the recording driver's
// log: for each logged dynaset draw it asks the set through the callback
// table for its format and counts, lends it buffers and has it write into
// them, as a hardware driver does when it places the set.
#pragma once
#include <cstdint>
#include <vector>

struct GrTestDynasetDraw {
    uint32_t modelId;
    uint32_t setId;
    uint32_t fvf;
    uint32_t vertexCount;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    uint32_t transformed;
};

// Every dynaset draw of the log, in order. The pass value handed to the set
// is the draw's material flags, or passOverride when it is not ~0.
std::vector<GrTestDynasetDraw> GrTestDrawLoggedDynasets(uint32_t device, uint32_t passOverride = ~0u);

#include "base/rtl/rtlhandle.h"
#include "engine/gr/testsupport/grtestdev.h"

// A device on the recording driver with the view at the origin looking
// along +z, Rand back at its start, and models that draw one effect.
class GrFxTest : public GrDeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Renders a one-submodel model of the geometry (world transform
    // identity) and plays the driver for its draw; the handle stays the
    // caller's. Empty when nothing was drawn.
    std::vector<GrTestDynasetDraw> Draw(HandleRec *geometry, uint32_t materialFlags = 0);

    std::vector<HandleRec *> m_owned;
};
