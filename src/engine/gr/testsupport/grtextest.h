// Test fixture for textures: a device on the recording driver, a scratch
// folder for texture files written by the project's own writers, the log,
// and a gate that holds the file workers so reads stay unfinished.
#pragma once
#include "base/rtl/rtllog.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <string>
#include <vector>

// Writes an image file of one colour (writer by extension) as dir/name and
// returns its path.
std::u16string GrTestWriteSolidImage(const std::string &dir, const char *name, uint32_t argb,
                                     GrFormat format = GR_FORMAT_ARGB8888, Coord2u dims = {8, 8},
                                     uint32_t levels = 1);

class GrTexTest : public GrDeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes an image file (writer by extension) into the scratch folder.
    std::u16string WriteFile(const char *name, GrFormat format, Coord2u dims, uint32_t levels, uint32_t argb);
    std::u16string WriteBytes(const char *name, const std::vector<uint8_t> &bytes);
    std::u16string Path(const char *name) const;
    // Lines logged since the fixture started that contain part.
    uint32_t LogCount(const std::u16string &part);
    // Holds both file workers until ReleaseFileWorkers.
    void HoldFileWorkers();
    void ReleaseFileWorkers();
    // The driver reads a texture as the device layer does: describe, then
    // level 0 converted to ARGB8888.
    std::vector<uint32_t> DriverRead(uint32_t textureId, uint32_t level, Coord2u *dims = nullptr);

    std::string m_dir;
    HLogQueue m_log = nullptr;
    std::vector<std::u16string> m_lines;
};
