// Fuzz target over the expansion of downloaded files: the input (after a
// byte choosing the file's id and whether the expansion runs in steps) is a
// file as the file server sends it: a model, map, texture, terrain texture
// or any other bytes. The expansion either fails (the file is fetched again,
// nothing is kept) or ends, in one call or in steps, into the download
// archive. Nothing may end the process.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/os/osshell.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "download/dlarchive.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgcodec.h"
#include "engine/map/terrain/testsupport/trntilewrite.h"
#include "engine/map/testsupport/mapcurtest.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "fuzz/fuzzseed.h"

namespace {

// The download archive, in a folder of this process's own, open for the run.
void OpenArchive() {
    static const bool s_open = [] {
        char pattern[] = "/tmp/ksdlfuzzXXXXXX";
        if (!mkdtemp(pattern))
            abort();
        static const std::string s_dir = pattern;
        DownloadTestSetArchivePath(OsShellFromUtf8((s_dir + "/Ks.dat").c_str()).c_str());
        if (!DownloadArchiveOpen(true))
            abort();
        std::atexit([] {
            DownloadTestResetArchive();
            std::filesystem::remove_all(s_dir);
        });
        return true;
    }();
    (void)s_open;
}

FuzzInput Seed(uint8_t mode, const std::vector<uint8_t> &file) {
    FuzzInput in{mode};
    in.insert(in.end(), file.begin(), file.end());
    return in;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    // Models: a skeleton in one call, one with an impostor in two steps.
    const MdlBytes skeleton = MdlwChunkFile(2, {{3003, MdlwNameList({u"a.tex"})}});
    const MdlBytes impostor = MdlwChunkFile(5, {{3003, MdlwNameList({u"a.tex", u"b.tex"})}, {4003, {9, 9}}});
    seeds->push_back(Seed(0, std::vector<uint8_t>(skeleton.begin(), skeleton.end())));
    seeds->push_back(Seed(1, std::vector<uint8_t>(impostor.begin(), impostor.end())));
    // A map stripped as the server sends it.
    char16_t name[3];
    BuildArchiveFilePath(0x802, name);
    seeds->push_back(Seed(2, MapCurTestStripped(name)));
    // A terrain texture and an in-house texture of one level.
    seeds->push_back(Seed(3, TrnTestTilePlain(TrnTestTileSolid(0xFF00FF00))));
    ImgBits bits = GrImageAlloc(GR_FORMAT_DXT1, {16, 16}, 1, nullptr);
    ImgByteArray atex;
    if (!ImgAtexWriteAtex(bits, nullptr, GR_FORMAT_DXT1, {16, 16}, 1, &atex))
        abort();
    GrImageFree(bits);
    seeds->push_back(Seed(5, std::vector<uint8_t>(atex.Ptr(), atex.Ptr() + atex.Count())));
    seeds->push_back(Seed(4, {'p', 'l', 'a', 'i', 'n'}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    OpenArchive();  // the default archive is set from the default context
    PropContext *previous = PropContextGet();
    PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    TimeSetContext(uint64_t(1) << 40, 0);
    // A few ids, so that what one run writes the next one replaces.
    const uint32_t fileId = 0x700 + (data[0] >> 1) % 4;
    const bool steps = data[0] & 1;
    uint32_t state = 0;
    bool failed = false;
    TArray<uint8_t> out;
    // Steps go on while the state word says there is more; a step that
    // never ends is a fault.
    for (uint32_t call = 0;; ++call) {
        if (call == 64)
            abort();
        DownloadBloatFile(fileId, uint32_t(size - 1), data + 1, &failed, &out, steps ? &state : nullptr);
        if (!state)
            break;
    }
    if (failed && out.Count())
        abort();
    PropContextSet(previous);
    PropContextDestroy(prop);
    return 0;
}
