/*
 * Brackets the client's life with the download module's set-up and tear-down, both while no event
 * context is current. Start-up goes on only if the patch step and then the single-instance check
 * allow it, and installs the file conversion once the archive is open; shutdown undoes this in
 * reverse, releasing the archive last.
 */
#include "download/dlstartup.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ospatch.h"
#include "base/rtl/rtlprop.h"
#include "const/consttext.h"
#include "download/dlapi.h"
#include "download/dlarchive.h"
#include "download/dlwnd.h"
#include "base/os/osinstance.h"

namespace {
DownloadPatchStepProc s_patchStep = OsPatchFinish;
DownloadInstanceCheckProc s_instanceCheck = OsCheckSingleInstance;
}  // namespace

bool DownloadStartup() {
    ASSERTMSG(PropContextGet() == nullptr, "PropIsDefault()");
    if (!s_patchStep()) {
        // A patched copy of the program is being started instead.
        DownloadArchiveOpen(false);
        return false;
    }
    bool noWindow = false;
    if (!s_instanceCheck(u"Kestrune", &noWindow)) {
        if (!DownloadArchiveOpen(true))
            return false;
        FcSetConversion(DownloadBloatFlags, DownloadBloatFile);
        return true;
    }
    if (noWindow)
        DownloadShowError(ConstTextEmbGet(11));
    // The failing paths make this call too, so that each start-up leaves one archive reference for
    // DownloadShutdown to release.
    DownloadArchiveOpen(false);
    return false;
}

void DownloadShutdown() {
    ASSERTMSG(PropContextGet() == nullptr, "PropIsDefault()");
    DownloadCloseProgress();
    DownloadRequestsShutdown();
    FcSetConversion(nullptr, nullptr);
    DownloadArchiveRelease();
}

void DownloadTestSetPatchStep(DownloadPatchStepProc proc) { s_patchStep = proc ? proc : OsPatchFinish; }
void DownloadTestSetInstanceCheck(DownloadInstanceCheckProc proc) {
    s_instanceCheck = proc ? proc : OsCheckSingleInstance;
}
