/*
 * Keeps the process's counted reference to one data archive and does the work that feeds it:
 * copying a disc set, converting received files to their stored form, and passing a new program
 * image to the installer or patcher. DownloadArchiveOpen has to come first, as the disc copy
 * writes to the archive object it leaves in s_archiveInterface; the last DownloadArchiveRelease
 * commits and closes. A received file's bytes decide its kind, and the kind picks the converter.
 * Sleep, clock, chapter and program-run calls go through pointers that tests can replace.
 */
#include "download/dlarchive.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exefileq.h"
#include "base/os/install/ininstall.h"
#include "base/os/osshell.h"
#include "base/os/ospatch.h"
#include "base/os/ostext.h"
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtltime.h"
#include "base/services/profile.h"
#include "base/services/riff.h"
#include "const/consttext.h"
#include "engine/map/mapapi.h"
#include "download/dlwnd.h"
#include "engine/gr/img/imgcodec.h"
#include "engine/model/mdlbloat.h"

namespace {

// A wait follows each failed attempt, the tenth included, so giving up takes about 5 seconds.
constexpr uint32_t OPEN_ATTEMPTS = 10;
constexpr uint32_t OPEN_RETRY_MS = 500;
constexpr uint32_t COPY_UPDATE_MS = 500;
constexpr uint32_t PATH_CHARS = 520;

HArchive s_archive;
// The object behind s_archive. Both are set by a successful open and cleared by the last release.
CExeArchiveObj *s_archiveInterface;
// May be above zero with no archive open, since DownloadArchiveOpen(false) counts a reference too.
uint32_t s_archiveRefCount;
// True while the repair window is up, so that the final call closes it just when there is one.
bool s_repairShown;
std::u16string s_archivePathOverride;
std::u16string s_discFolder;
void (*s_sleep)(uint32_t ms) = ExeSleep;
uint32_t (*s_nowMs)() = TimeGetMs;

std::string Narrow(const char16_t *text) { return OsShellToUtf8(text); }

void ArchivePath(char16_t *path) {
    if (!s_archivePathOverride.empty()) {
        OsShellCopy16(path, PATH_CHARS, s_archivePathOverride.c_str());
        return;
    }
    char16_t dir[PATH_CHARS];
    char16_t joined[PATH_CHARS];
    PathGetProgramDir(dir, PATH_CHARS);
    PathJoin(joined, dir, ProgramGetShortName(), PATH_CHARS);
    PathSetExt(path, joined, u".dat", PATH_CHARS);
}

// Called by the archive while it repairs itself.
void RepairProgress(void *, uint32_t done, uint32_t total) {
    // Scales to 0..4096, so 1 of 4 gives 1024. The product is taken in 64 bits because done * 4096
    // passes 32 bits from done = 1048576 on; a total of zero counts as full.
    uint32_t bar = total ? uint32_t(uint64_t(done) * 4096 / total) : 4096;
    if (done != total) {
        s_repairShown = true;
        DownloadRepairShow(bar);
        return;
    }
    // A repair whose first report is already complete opens no window.
    if (!s_repairShown)
        return;
    DownloadRepairShow(bar);
    DownloadRepairClose();
    s_repairShown = false;
}

void GrantEveryone(const char16_t *path) {
    // Every user of the machine may run and update the game.
    chmod(Narrow(path).c_str(), 0666);
}

}  // namespace

bool DownloadArchiveOpen(bool open) {
    // Counted before anything can fail, so a false result still leaves a reference that
    // DownloadArchiveRelease has to drop.
    ++s_archiveRefCount;
    if (s_archive || !open)
        return true;
    char16_t path[PATH_CHARS];
    ArchivePath(path);
    HArchive archive = nullptr;
    for (uint32_t attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
        uint32_t error = 0;
        archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, RepairProgress, nullptr);
        if (archive)
            break;
        // The administrator check arranges its own restart or error.
        if (attempt == 0 && !InstallCheckAdmin())
            return false;
        s_sleep(OPEN_RETRY_MS);
    }
    if (!archive) {
        // The path as the system shows it, and the whole reason: the error
        // goes to standard error as well, where nothing cuts it.
        std::string text = ConstTextEmbGet(10);
        size_t at = text.find("%S");
        if (at != std::string::npos) {
            // One UTF-16 unit needs at most three bytes in UTF-8, so the buffer is three times the
            // path's length.
            std::vector<char> native(size_t(PATH_CHARS) * 3);
            if (!OsPathToNative(native.data(), path, uint32_t(native.size())))
                snprintf(native.data(), native.size(), "%s", Narrow(path).c_str());
            text.replace(at, 2, native.data());
        }
        DownloadShowError(text.c_str());
        return false;
    }
    GrantEveryone(path);
    // The handle is published after the open has succeeded; until then a later
    // DownloadArchiveOpen(true) starts a fresh round of attempts.
    s_archive = archive;
    ArchiveSetDefault(archive);
    s_archiveInterface = FileGetArchiveObject(archive);
    return true;
}

void DownloadArchiveRelease() {
    ASSERTMSG(s_archiveRefCount, "s_archiveRefCount");
    if (--s_archiveRefCount)
        return;
    if (s_archive) {
        // Turned back on before the wait, because DownloadArchiveSetAutoCommit may have left it
        // off.
        ArchiveSetAutoCommit(s_archive, true);
        // The last commit and the close run as file tasks: wait for both, so
        // that nothing still writes the archive once the process moves on.
        ExeFileWaitForCommit(FileGetArchiveObject(s_archive));
        // The default is cleared only if it is still this archive, so one set by other code in the
        // meantime survives.
        if (FileGetArchiveObject(nullptr) == s_archiveInterface)
            ArchiveSetDefault(nullptr);
        ArchiveClose(s_archive);
        s_archive = nullptr;
        ExeFileTaskDrain();
    }
    s_archiveInterface = nullptr;
}

void DownloadArchiveSetAutoCommit(bool on) {
    ASSERTMSG(s_archive, "s_archive");
    ASSERTMSG(s_archiveRefCount, "s_archiveRefCount");
    ArchiveSetAutoCommit(s_archive, on);
}

// Returns the handle, not the object its checks look at; both must exist, so call it between a
// successful open and the last release.
HArchive DownloadArchiveGetInterface() {
    ASSERTMSG(s_archiveInterface, "s_archiveInterface");
    ASSERTMSG(s_archiveRefCount, "s_archiveRefCount");
    return s_archive;
}

bool DownloadArchiveHasInterface() { return s_archiveInterface && s_archiveRefCount; }

// ---- disc installs

namespace {

void (*s_setChapter)(unsigned chapter) = InstallSetChapter;

// Progress of the whole set, passed to CopyProgress as its context. sectionByteStart is the sum of
// the discs already copied, while discBytes belongs to the current one.
struct DiscRun {
    uint64_t sectionByteStart = 0;
    uint64_t discBytes = 0;
    uint64_t seriesBytes = 0;
    uint32_t lastUpdateMs = 0;
    bool canceled = false;
};

// In both pairs index 0 is about this disc and index 1 about the whole set: its total bytes and
// its last disc number.
struct DiscInfo {
    uint32_t bytes[2];
    uint32_t disc[2];
    uint32_t chapter;
};

bool ReadDescription(const std::u16string &folder, DiscInfo *info) {
    // The description sits one level above the folder that holds the disc's archive.
    std::u16string path = folder + u"/../CDROM.ini";
    HProfile profile = ProfileCreate();
    bool read = ProfileAddFile(profile, path.c_str());
    if (read) {
        for (uint32_t i = 0; i < 2; ++i) {
            info->bytes[i] = ProfileGetUnsigned(profile, u"CDROM", u"Bytes", 1, i);
            info->disc[i] = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 1, i);
        }
        info->chapter = ProfileGetUnsigned(profile, u"CDROM", u"Chapter", 0, 0);
        // An empty or unreadable description counts as missing.
        read = ProfileEnumSections(profile) && ProfileGetString(profile, u"CDROM", u"Disc", nullptr, 0);
    }
    ProfileClose(profile);
    return read;
}

bool CopyProgress(void *value, uint64_t done, uint64_t total) {
    auto *run = static_cast<DiscRun *>(value);
    uint32_t now = s_nowMs();
    // The signed difference keeps the interval right when the millisecond clock wraps past zero.
    if (int32_t(now - run->lastUpdateMs) > int32_t(COPY_UPDATE_MS)) {
        run->lastUpdateMs = now;
        float part = total ? float(done) / float(total) : 1.0f;
        // This disc's share plus that of the discs before it. With 800 bytes in the set, 400
        // already copied and half of a 400 byte disc done, it is 0.25 + 0.5, shown as 75.
        float percent = (part * float(run->discBytes) / float(run->seriesBytes) +
                         float(run->sectionByteStart) / float(run->seriesBytes)) *
                        100.0f;
        uint32_t shown = percent >= 100.0f ? 100 : percent <= 0.0f ? 0 : uint32_t(percent);
        DownloadDiscWindowSetPercent(shown);
    }
    // Pumped on every call, even when the percentage is not redrawn, and its result goes back to
    // the copy as the callback's answer.
    return DownloadDiscWindowPump();
}

std::u16string DiscArchiveName(uint32_t disc) {
    std::u16string name = ProgramGetShortName();
    // The first disc's archive carries no number: name.dat, then name2.dat, name3.dat.
    if (disc > 1) {
        char digits[16];
        snprintf(digits, sizeof(digits), "%u", disc);
        for (const char *p = digits; *p; ++p)
            name += char16_t(*p);
    }
    return name + u".dat";
}

}  // namespace

void DownloadSetDiscFolder(const char16_t *folder) { s_discFolder = folder ? folder : u""; }

bool DownloadInstallFromDiscs() {
    std::u16string folder = s_discFolder;
    if (folder.empty()) {
        char16_t path[PATH_CHARS];
        path[0] = 0;
        InstallGetCdPath(PATH_CHARS, path);
        folder = path;
    }
    // No folder set and none from the installation means there is nothing to copy, which counts as
    // success.
    if (folder.empty())
        return true;
    DownloadDiscWindowOpen();
    DiscRun run;
    // Set one interval back so that the percentage appears almost at once instead of after half a
    // second.
    run.lastUpdateMs = s_nowMs() - COPY_UPDATE_MS;
    uint32_t seriesBytes = 0;
    uint32_t lastDisc = 0;
    uint32_t chapter = 0;
    for (uint32_t disc = 1; !run.canceled; ++disc) {
        DiscInfo info{};
        for (;;) {
            if (ReadDescription(folder, &info)) {
                // Set size, last disc and chapter each keep the first nonzero value read; later
                // descriptions do not replace them.
                if (!seriesBytes)
                    seriesBytes = info.bytes[1];
                if (!lastDisc)
                    lastDisc = info.disc[1];
                if (!chapter)
                    chapter = info.chapter;
                // Both must match, so a disc out of order or from another chapter leads to the
                // prompt, and the description is read again afterwards.
                if (info.disc[0] == disc && info.chapter == chapter)
                    break;
            }
            if (!DownloadAskDisc(disc)) {
                run.canceled = true;
                break;
            }
        }
        if (run.canceled)
            break;
        std::u16string archivePath = folder + u"/" + DiscArchiveName(disc);
        HArchive discArchive = nullptr;
        for (;;) {
            uint32_t error = 0;
            discArchive = ArchiveOpen(archivePath.c_str(), FILE_OPEN_READ, &error, nullptr, nullptr);
            // A disc can be described and still fail to open, so the user may retry until it opens
            // or they decline.
            if (discArchive || !DownloadAskDisc(disc))
                break;
        }
        if (!discArchive) {
            run.canceled = true;
            break;
        }
        run.discBytes = info.bytes[0];
        // At least 1, because CopyProgress divides by it.
        run.seriesBytes = seriesBytes ? seriesBytes : 1;
        if (run.sectionByteStart >= run.seriesBytes) {
            // The description's sizes disagree with each other: show the
            // series as done rather than dividing past it.
            LogMsgA(2, "Disc install: disc %u starts past the series size", disc);
            // With 700 bytes already copied, a set size of 700 and a disc of 300, the size becomes
            // 1000 and the bar goes on from 70 percent.
            run.seriesBytes = run.sectionByteStart + (run.discBytes ? run.discBytes : 1);
        }
        TArray<ExeArchiveFileRec> files;
        CExeArchiveObj *source = FileGetArchiveObject(discArchive);
        ExeFileListFiles(source, &files);
        // The target is the object stored by DownloadArchiveOpen, so the archive must be open
        // before discs are installed.
        ExeFileCopyArchive(source, s_archiveInterface, &files, CopyProgress, &run, &run.canceled);
        ArchiveClose(discArchive);
        if (disc >= lastDisc) {
            // The chapter is recorded after the last disc and not for a canceled copy, so a
            // partial set does not count as installed.
            if (!run.canceled)
                s_setChapter(chapter);
            break;
        }
        // Moves the starting point on for the next disc; skipped after the last one, where the
        // loop has already ended.
        run.sectionByteStart += run.discBytes;
    }
    DownloadDiscWindowClose();
    return !run.canceled;
}

// ---- expansion of received files

uint32_t DownloadGetFileType(uint32_t bytes, const void *data) {
    // A chunk file is sorted by its type alone. Type 0 goes on to the signature tests below, and a
    // type without a case here is invalid.
    switch (RiffGetType(bytes, data)) {
        case 0:
            break;
        case 1:
            return DOWNLOAD_FILE_SERVER_MAP;
        case 2:
            return DOWNLOAD_FILE_MODEL;
        case 3:
            return DOWNLOAD_FILE_MAP;
        case 5:
            return DOWNLOAD_FILE_MODEL_EXTRA;
        case 8:
            return DOWNLOAD_FILE_STORED;
        default:
            return DOWNLOAD_FILE_INVALID;
    }
    // The length is tested first so that a file shorter than four bytes is not read past its end;
    // such a file ends up plain.
    if (bytes > 3 && !memcmp(data, "ATEX", 4))
        return DOWNLOAD_FILE_TEXTURE;
    if (bytes > 3 && !memcmp(data, "DIVU", 4))
        return DOWNLOAD_FILE_TERRAIN_TEXTURE;
    return DOWNLOAD_FILE_PLAIN;
}

void DownloadBloatFile(uint32_t fileId, uint32_t bytes, const void *data, bool *failed, TArray<uint8_t> *newData,
                       uint32_t *state) {
    *failed = false;
    uint32_t type = DownloadGetFileType(bytes, data);
    bool ok = true;
    switch (type) {
        case DOWNLOAD_FILE_SERVER_MAP:
        case DOWNLOAD_FILE_INVALID:
            // Files from the network never end the process: stored as received.
            LogMsgA(2, "Download: file %#x has a chunk type the client does not expand", fileId);
            return;
        case DOWNLOAD_FILE_TEXTURE:
            // The texture step runs whole: its state does not fit the
            // client's state word.
            if (state)
                *state = 0;
            ok = ImgAtexBloat(bytes, data, newData, nullptr) != 0;
            break;
        case DOWNLOAD_FILE_MAP:
            // Stream 0 is stored as received; the map writes stream 1 itself.
            ok = MapBloatFile(fileId, bytes, data, nullptr, nullptr, 0) != 0;
            break;
        case DOWNLOAD_FILE_MODEL:
        case DOWNLOAD_FILE_MODEL_EXTRA:
            ok = MdlBloat(fileId, bytes, data, state);
            break;
        case DOWNLOAD_FILE_TERRAIN_TEXTURE:
            // A texture that does not convert is stored as received.
            MapBloatTerrainTexture(bytes, data, newData);
            ok = true;
            break;
        // Plain and stored files need no conversion: newData is left untouched and the received
        // bytes are kept.
        default:
            return;
    }
    // A nonzero state means the converter has not finished, so neither its result nor newData is
    // judged yet.
    if (state && *state)
        return;
    if (!ok) {
        // Partial output is dropped together with the failure mark, so that it cannot be taken for
        // a finished conversion.
        newData->Free();
        *failed = true;
        return;
    }
    // Converted data is expected to begin with the received bytes and add to them. A difference is
    // logged and the result kept; an empty result means stored as received and is not compared.
    uint32_t made = newData->Count();
    if (made && (made < bytes || memcmp(newData->Ptr(), data, bytes)))
        LogMsgA(2, "Bloating mismatch %#x type %u", fileId, type);
}

uint32_t DownloadBloatFlags(uint32_t bytes, const void *data) {
    return DownloadGetFileType(bytes, data) == DOWNLOAD_FILE_MAP ? 3 : 0;
}

// ---- new program files

namespace {

bool s_installMode;
std::u16string s_installFolder;

bool RealInstall(const void *image, uint32_t bytes, const char16_t *path) {
    return InstallRun(image, bytes, path, true);
}

bool RealPatch(const void *image, uint32_t bytes, const char16_t *path) {
    // The patch start gives no result to pass on, so this reports success to fit the shared
    // signature.
    OsPatchRun(image, bytes, path, false);
    return true;
}

DownloadProgramRunProc s_install = RealInstall;
DownloadProgramRunProc s_patch = RealPatch;

}  // namespace

void DownloadSetProgramTarget(bool installMode, const char16_t *installFolder) {
    s_installMode = installMode;
    s_installFolder = installFolder ? installFolder : u"";
}

bool DownloadWriteProgramAndRun(uint32_t programFileId, uint32_t) {
    uint32_t error = 0;
    HFile file = FileOpenById(programFileId, FILE_OPEN_READ, &error);
    if (!file) {
        // The archive may have lost the file since it arrived: fail, do not end.
        LogMsgA(2, "Download: program file %#x is not in the archive (%u)", programFileId, error);
        return false;
    }
    uint32_t bytes = 0;
    const void *data = FileLock(file, &bytes);
    // Copied out so that the file can be unlocked and closed before the installer or patcher runs;
    // the locked data must not be used after that.
    TArray<uint8_t> image;
    image.Resize(bytes, bytes);
    if (bytes)
        memcpy(image.Ptr(), data, bytes);
    FileUnlock(file, data);
    FileClose(file);
    if (!bytes) {
        LogMsgA(2, "Download: program file %#x is empty", programFileId);
        return false;
    }
    char16_t folder[PATH_CHARS];
    // Install mode without a chosen folder falls back to the program's own directory, but still
    // runs the installer.
    if (s_installMode && !s_installFolder.empty())
        OsShellCopy16(folder, PATH_CHARS, s_installFolder.c_str());
    else
        PathGetProgramDir(folder, PATH_CHARS);
    char16_t joined[PATH_CHARS];
    char16_t target[PATH_CHARS];
    PathJoin(joined, folder, ProgramGetShortName(), PATH_CHARS);
    PathSetExt(target, joined, u".exe", PATH_CHARS);
    if (s_installMode)
        return s_install(image.Ptr(), bytes, target);
    // The patcher's result is not looked at, so outside install mode false comes from a missing or
    // empty file alone.
    s_patch(image.Ptr(), bytes, target);
    return true;
}

void DownloadTestSetProgramRunners(DownloadProgramRunProc install, DownloadProgramRunProc patch) {
    s_install = install ? install : RealInstall;
    s_patch = patch ? patch : RealPatch;
}

// ---- tests

void DownloadTestSetArchivePath(const char16_t *path) { s_archivePathOverride = path ? path : u""; }
void DownloadTestSetRetrySleep(void (*sleep)(uint32_t ms)) { s_sleep = sleep ? sleep : ExeSleep; }
uint32_t DownloadTestGetArchiveRefs() { return s_archiveRefCount; }

void DownloadTestResetArchive() {
    // Forcing the count to 1 makes a single release take the closing path however many references
    // are held. At zero it is skipped, since the release asserts a reference. The path override
    // and replaced procedures stay as they are.
    if (s_archiveRefCount) {
        s_archiveRefCount = 1;
        DownloadArchiveRelease();
    }
    s_repairShown = false;
    s_discFolder.clear();
    s_installMode = false;
    s_installFolder.clear();
}

void DownloadTestSetClock(uint32_t (*nowMs)()) { s_nowMs = nowMs ? nowMs : TimeGetMs; }

void DownloadTestSetChapterProc(void (*proc)(unsigned chapter)) { s_setChapter = proc ? proc : InstallSetChapter; }
