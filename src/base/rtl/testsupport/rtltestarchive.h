// An archive of the test's own in a temporary folder, the default archive
// while it is open, so that archive files a test writes never meet another
// test's.
#pragma once
#include <string>

#include "base/rtl/rtlfile.h"

class CRtlTestArchive {
public:
    CRtlTestArchive() = default;
    ~CRtlTestArchive() { Close(); }
    CRtlTestArchive(const CRtlTestArchive &) = delete;
    CRtlTestArchive &operator=(const CRtlTestArchive &) = delete;

    // A fresh folder /tmp/<prefix>XXXXXX holding Ks.dat; a fatal test failure
    // when either cannot be made.
    void Open(const char *prefix);
    // Closes the archive, waits for its file tasks and removes the folder;
    // nothing once closed.
    void Close();
    // Closes only the archive (and clears the default), keeping the folder.
    void CloseArchive();

    HArchive Get() const { return m_archive; }
    const std::string &Dir() const { return m_dir; }

private:
    std::string m_dir;
    HArchive m_archive = nullptr;
};
