// Writes the sample world into an archive as the client stores it after
// downloading it:
//
//   ks_world ARCHIVE
//
// ARCHIVE is the native path of the archive (created when missing); the
// world's streams are replaced, every other stream stays.
#include <cstdio>
#include <string>

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlfile.h"
#include "ksworld/demoworldstore.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ks_world ARCHIVE\n");
        return 2;
    }
    const std::string native = argv[1];
    std::u16string path(native.size() + 1, u'\0');
    if (!OsPathFromNative(path.data(), native.c_str(), uint32_t(path.size()))) {
        std::fprintf(stderr, "ks_world: bad archive path %s\n", native.c_str());
        return 1;
    }
    uint32_t code = 0;
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &code, nullptr, nullptr);
    if (!archive) {
        std::fprintf(stderr, "ks_world: cannot open the archive %s (error %u; is the client running?)\n",
                     native.c_str(), code);
        return 1;
    }
    ArchiveSetDefault(archive);
    const std::vector<DemoWorldFile> files = DemoWorldFiles();
    std::string error;
    bool ok = DemoWorldStore(files, &error);
    CExeArchiveObj *object = FileGetArchiveObject(archive);
    ExeFileWaitForCommit(object);
    if (ok && !ExeFileArchiveIsSound(object)) {
        error = "the archive could not be committed";
        ok = false;
    }
    ArchiveSetDefault(nullptr);
    ArchiveClose(archive);
    ExeFileTaskDrain();
    if (!ok) {
        std::fprintf(stderr, "ks_world: %s\n", error.c_str());
        return 1;
    }
    size_t bytes = 0;
    for (const DemoWorldFile &f : files)
        bytes += f.second.size();
    std::printf("ks_world: %zu files (%zu bytes) stored in %s\n", files.size(), bytes, native.c_str());
    return 0;
}
