// The fixture of the composite class tree's tests: a test archive, the
// recording graphics device, a character client world (which also holds the
// item client) and a log queue; model files of chosen height, scale and
// action points, and items as the item client keeps them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/gr/testsupport/grtestdev.h"

// The four link points' action point keys.
inline constexpr uint32_t CPS_TEST_ACTION_POINTS[4] = {0x0932B878, 0x5F19EA9B, 0x00009A20, 0x002AE38F};

class CpsClassTest : public GrDeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A plain model file: one quad, the four link points' action points,
    // bounding cylinder 0 from 0 to `height`, the file scale given.
    static void PutModel(uint32_t fileId, float height = 72, float scale = 1);
    // An item the item client knows.
    static void PutItem(uint32_t itemId, uint8_t type, uint32_t fileId, uint32_t flags = 0, uint16_t dyeColor = 0,
                        uint8_t dyeByte = 0);
    // Lines logged since the last call.
    std::vector<std::string> Logged();
    bool LoggedLine(const std::string &part);

    CRtlTestArchive m_archive;
    CharCliTestWorld *m_chars = nullptr;
    HLogQueue m_log = nullptr;
};
