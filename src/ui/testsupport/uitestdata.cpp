#include "ui/testsupport/uitestdata.h"

#include <vector>

#include "base/os/ostext.h"
#include "base/rtl/rtlprop.h"
#include "ksdata/datapack.h"
#include "ksdata/datashell.h"
#include "ui/testsupport/uitestctlart.h"

HArchive UiTestPackShellData(const std::string &dir, const DataFile *replace, std::string *error) {
    std::vector<DataFile> files;
    if (!DataShellBuild(std::string(KS_SOURCE_DIR) + "/data/fonts", &files, error))
        return nullptr;
    // The control skins' art is the tests' own.
    UiTestAddCtlArt(&files);
    for (DataFile &f : files) {
        if (replace && f.fileId == replace->fileId)
            f.bytes = replace->bytes;
    }
    DataPackResult packed;
    if (!DataPack(dir + "/Ks.dat", files, &packed, error))
        return nullptr;
    char16_t path[600];
    if (!OsPathFromNative(path, (dir + "/Ks.dat").c_str(), 600)) {
        *error = "path too long: " + dir;
        return nullptr;
    }
    uint32_t code = 0;
    HArchive archive = ArchiveOpen(path, FILE_OPEN_READ, &code, nullptr, nullptr);
    if (!archive)
        *error = "archive did not open: code " + std::to_string(code);
    return archive;
}

void UiTestSetDefaultArchive(HArchive archive) {
    PropContext *current = PropContextGet();
    PropContextSet(nullptr);
    ArchiveSetDefault(archive);
    PropContextSet(current);
}
