/*
 * Gives a test its own archive in a fresh temporary folder and takes both down again.
 */
#include "base/rtl/testsupport/rtltestarchive.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"

void CRtlTestArchive::Open(const char *prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    // mkdtemp fills in the X characters in place. On failure m_dir stays empty and Close has no
    // folder to remove.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    char16_t path[600];
    OsPathFromNative(path, (m_dir + "/Ks.dat").c_str(), 600);
    m_archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr, nullptr);
    ASSERT_NE(m_archive, nullptr);
    ArchiveSetDefault(m_archive);
}

void CRtlTestArchive::CloseArchive() {
    if (!m_archive)
        return;
    // The default is cleared first, so it never names a closed archive.
    ArchiveSetDefault(nullptr);
    ArchiveClose(m_archive);
    m_archive = nullptr;
    ExeFileTaskDrain();
}

void CRtlTestArchive::Close() {
    CloseArchive();
    if (!m_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
        m_dir.clear();
    }
}
