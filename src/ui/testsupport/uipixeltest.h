// The frame system on an OpenGL device drawing into a hidden back buffer,
// the shell's data packed into the default archive, and the finished render
// read back for the pixel tests of the shell's screens.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/rtl/rtlfile.h"
#include "engine/frame/frmsg.h"
#include "engine/frame/testsupport/frsystest.h"

inline constexpr uint32_t UI_PIXEL_TEST_WIDTH = 1024;
inline constexpr uint32_t UI_PIXEL_TEST_HEIGHT = 768;

struct CardSelectParams;
struct FrameRect;

// Where card i of n stands in a carousel drawn in `r` (frame coordinates):
// its centre counted from the top left, and the pixels from there to half way
// to its picture's edge.
struct UiPixelCardSpot {
    int x, y;
    int reach;
};
UiPixelCardSpot UiPixelCardCentre(const CardSelectParams &p, const FrameRect &r, uint32_t n, uint32_t i);

class UiPixelTestBase : public FrameSystemTest {
public:
    // The pixel of the last render read, counted from the top left.
    static uint32_t At(int x, int y);
    static const std::vector<uint32_t> &Screen();

protected:
    void SetUp() override;
    void TearDown() override;
    // The hidden back buffer, the preferences and the form file loaded
    // inside an event context of its own (as the client core's create
    // handler does), the cursor hidden and a reader of the finished render.
    // With `text`, the English string files of the archive are loaded and
    // serviced every frame as the client's root frame does. False without GL.
    bool StartGl(bool text = false);
    // Runs fn inside the event context.
    void InContext(std::function<void()> fn);
    // Renders until every art file (and string) has arrived, then reads one
    // render.
    void Render();
    // Renders until the archive's string files have loaded (a probe label,
    // destroyed again, decodes coded): coded text set before then decodes
    // empty and stays so.
    void WaitForStrings(const char16_t *coded);
    // Called on tear-down once the frames are gone, for services a test set.
    virtual void ReleaseServices() {}

    std::string m_dir;
    HArchive m_archive = nullptr;
    std::vector<FrameId> m_made;
};

// The shell art file's texel at (u, v) blended over black: probes sit where
// the art is of one colour, so filtering does not matter.
uint32_t UiPixelArtOverBlack(uint32_t fileId, float u, float v);
