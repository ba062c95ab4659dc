#include "ui/testsupport/uitestdata.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "base/os/ostext.h"
#include "base/rtl/rtlprop.h"
#include "ksdata/datapack.h"
#include "ksdata/datashell.h"
#include "ui/testsupport/uitestctlart.h"

namespace {

// Building the shell's data is the costly part of every pixel test's set-up,
// and it comes out the same each time: it is built once per process.
const std::vector<DataFile> *ShellFiles(std::string *error) {
    static std::vector<DataFile> s_files;
    static std::string s_error;
    static const bool s_built = [] {
        if (!DataShellBuild(std::string(KS_SOURCE_DIR) + "/data/fonts", &s_files, &s_error))
            return false;
        // The control skins' art is the tests' own.
        UiTestAddCtlArt(&s_files);
        return true;
    }();
    if (!s_built) {
        *error = s_error;
        return nullptr;
    }
    return &s_files;
}

// The unchanged data packed once per process; each test copies the archive
// so that what one test writes to its archive no other test sees.
struct PackedShell {
    std::string dir;
    std::string error;
    ~PackedShell() {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
};

const std::string *PackedShellPath(std::string *error) {
#ifdef KS_TEST_SHELL_PACK
    // The build's pack, when it made one.
    static const std::string s_built = KS_TEST_SHELL_PACK;
    if (std::error_code ec; std::filesystem::is_regular_file(s_built, ec))
        return &s_built;
#endif
    static PackedShell s_packed;
    static const bool s_ok = [] {
        char pattern[] = "/tmp/ksshellpackXXXXXX";
        if (!mkdtemp(pattern)) {
            s_packed.error = "no temporary folder for the packed data";
            return false;
        }
        s_packed.dir = pattern;
        return UiTestWriteShellPack(s_packed.dir + "/Ks.dat", &s_packed.error);
    }();
    static const std::string s_path = s_packed.dir + "/Ks.dat";
    if (!s_ok) {
        *error = s_packed.error;
        return nullptr;
    }
    return &s_path;
}

}  // namespace

bool UiTestWriteShellPack(const std::string &path, std::string *error) {
    const std::vector<DataFile> *files = ShellFiles(error);
    if (!files)
        return false;
    // Written aside and renamed: a stopped build leaves no half archive.
    const std::string part = path + ".part";
    std::error_code ec;
    std::filesystem::remove(part, ec);
    DataPackResult packed;
    if (!DataPack(part, *files, &packed, error))
        return false;
    std::filesystem::rename(part, path, ec);
    if (ec)
        *error = "packed data not moved to " + path + ": " + ec.message();
    return !ec;
}

HArchive UiTestPackShellData(const std::string &dir, const DataFile *replace, std::string *error) {
    const std::string archivePath = dir + "/Ks.dat";
    const std::string *source = PackedShellPath(error);
    if (!source)
        return nullptr;
    std::error_code ec;
    std::filesystem::copy_file(*source, archivePath, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        *error = "packed data not copied to " + archivePath + ": " + ec.message();
        return nullptr;
    }
    // A replaced file is stored over its stream in the copy, as the pack of
    // a changed file does; packing everything again would cost seconds.
    if (replace) {
        DataPackResult packed;
        if (!DataPack(archivePath, {*replace}, &packed, error))
            return nullptr;
    }
    char16_t path[600];
    if (!OsPathFromNative(path, archivePath.c_str(), 600)) {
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
