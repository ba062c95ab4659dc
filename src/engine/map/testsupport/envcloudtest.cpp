/*
 * Writes a small single-colour texture into a fresh temporary folder and deletes the folder on
 * destruction, with Written() telling a test whether the file behind Path() was made.
 */
#include "engine/map/testsupport/envcloudtest.h"

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "engine/gr/grimage.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

CEnvCloudTestFile::CEnvCloudTestFile(uint32_t argb) {
    char tmpl[64];
    std::snprintf(tmpl, sizeof(tmpl), "%s/ksenvcloudsXXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    // mkdtemp fills in the XXXXXX in place. On failure m_dir stays empty, which the destructor
    // takes as nothing to remove.
    if (!mkdtemp(tmpl))
        return;
    m_dir = tmpl;
    char16_t path[600];
    OsPathFromNative(path, (m_dir + "/cloud.dds").c_str(), 600);
    m_path = path;
    const Coord2u dims{8, 8};
    // Four levels take 8 x 8 down to 1 x 1.
    const uint32_t levels = 4;
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    for (uint32_t l = 0; l < levels; ++l) {
        const Coord2u d = ImgCalcLevelDims(dims, l);
        for (uint32_t i = 0; i < d.x * d.y; ++i)
            static_cast<uint32_t *>(bits[l])[i] = argb;
    }
    m_written = GrImageWriteFile(m_path.c_str(), bits, nullptr, GR_FORMAT_ARGB8888, dims, levels);
    GrImageFree(bits);
    ExeFileTaskDrain();
}

CEnvCloudTestFile::~CEnvCloudTestFile() {
    ExeFileTaskDrain();  // texture reads still queued go first
    if (!m_dir.empty())
        std::filesystem::remove_all(m_dir);
}
