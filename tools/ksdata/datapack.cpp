/*
 * Stores data files in an archive and leaves alone the streams that already hold the same bytes,
 * so a repeated run writes only what differs. DataPack opens the archive once, lets SameStream
 * decide for each file, writes the others, then waits for the commit before it checks and closes
 * the archive.
 */
#include "ksdata/datapack.h"

#include <cstring>

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlfile.h"

namespace {

// A stream that is missing, cannot be opened or cannot be locked counts as different, which makes
// DataPack write it.
bool SameStream(HArchive archive, const DataFile &file) {
    if (!FileExists(archive, file.fileId, file.stream))
        return false;
    uint32_t error = 0;
    HFile f = FileOpenInArchive(archive, file.fileId, file.stream, FILE_OPEN_READ, &error);
    if (!f)
        return false;
    uint32_t bytes = 0;
    const void *data = FileLock(f, &bytes);
    const bool same = data && bytes == file.bytes.size() && !std::memcmp(data, file.bytes.data(), bytes);
    if (data)
        FileUnlock(f, data);
    FileClose(f);
    return same;
}

}  // namespace

bool DataPack(const std::string &archivePath, const std::vector<DataFile> &files, DataPackResult *result,
              std::string *error) {
    *result = {};
    std::u16string path(archivePath.size() + 1, u'\0');
    if (!OsPathFromNative(path.data(), archivePath.c_str(), uint32_t(path.size()))) {
        *error = "bad archive path " + archivePath;
        return false;
    }
    uint32_t code = 0;
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &code, nullptr, nullptr);
    if (!archive) {
        *error = "cannot open the archive " + archivePath + " (error " + std::to_string(code) +
                 "; is the client running?)";
        return false;
    }
    bool ok = true;
    for (const DataFile &file : files) {
        if (SameStream(archive, file)) {
            ++result->unchanged;
            continue;
        }
        // Truncating drops the old tail when the new bytes are fewer.
        HFile f = FileOpenInArchive(archive, file.fileId, file.stream, FILE_OPEN_WRITE | FILE_OPEN_TRUNCATE, &code);
        if (!f || !FileWrite(f, file.bytes.data(), uint32_t(file.bytes.size()))) {
            *error = "cannot write file " + std::to_string(file.fileId) + " into " + archivePath;
            ok = false;
        }
        if (f)
            FileClose(f);
        // The first failure ends the loop, but the wait, the close and the drain below still run.
        if (!ok)
            break;
        ++result->written;
    }
    CExeArchiveObj *object = FileGetArchiveObject(archive);
    ExeFileWaitForCommit(object);
    // Checked only after a clean loop, so an earlier write error keeps its own message.
    if (ok && !ExeFileArchiveIsSound(object)) {
        *error = "the archive " + archivePath + " could not be committed";
        ok = false;
    }
    ArchiveClose(archive);
    ExeFileTaskDrain();
    return ok;
}
