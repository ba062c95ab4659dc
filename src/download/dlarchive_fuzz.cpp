// Fuzz target over the expansion of downloaded files: the input (after a
// byte choosing the file's id and whether the expansion runs in steps) is a
// file as the file server sends it: a model, map, texture, terrain texture
// or any other bytes. The expansion either fails (the file is fetched again,
// nothing is kept) or ends, in one call or in steps, into the download
// archive. With the first byte's top bit set, the rest is instead the
// description file of an installation disc set, whose two discs are copied
// into the archive as it directs. Nothing may end the process.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/os/osshell.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlprop.h"
#include "base/services/profile.h"
#include "base/rtl/rtltime.h"
#include "download/dlarchive.h"
#include "download/testsupport/dltestrecord.h"
#include "download/testsupport/dltestwnd.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgcodec.h"
#include "engine/map/terrain/testsupport/trntilewrite.h"
#include "engine/map/testsupport/mapcurtest.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "fuzz/fuzzseed.h"

namespace {

std::string s_description;
uint32_t s_nowMs;
uint32_t s_asks;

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
        // The disc set: two discs of two small files each.
        std::filesystem::create_directories(s_dir + "/disc");
        for (uint32_t disc = 1; disc <= 2; ++disc) {
            const std::string name = s_dir + "/disc/Ks" + (disc > 1 ? std::to_string(disc) : "") + ".dat";
            uint32_t error = 0;
            HArchive archive = ArchiveOpen(OsShellFromUtf8(name.c_str()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                           &error, nullptr, nullptr);
            if (!archive)
                abort();
            const std::vector<uint8_t> bytes(300, uint8_t(disc));
            for (uint32_t id = 0x7F0 + 2 * disc; id < 0x7F2 + 2 * disc; ++id) {
                ExeFileRec *opened = nullptr;
                if (!ExeFileWrite(FileGetArchiveObject(archive), id, 0, bytes.data(), uint32_t(bytes.size()), 0,
                                  &opened))
                    abort();
                ExeFileClose(&opened);
            }
            ArchiveClose(archive);
        }
        DownloadSetDiscFolder(OsShellFromUtf8((s_dir + "/disc").c_str()).c_str());
        s_description = s_dir + "/CDROM.ini";
        DownloadTestWindowsRecord();
        DownloadTestSetRetrySleep([](uint32_t) {});
        DownloadTestSetClock([] { return s_nowMs += 600; });
        DownloadTestSetChapterProc([](unsigned) {});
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
    // Disc descriptions: disc 1 of 2, the last disc, sizes that disagree.
    for (const std::vector<uint32_t> &d :
         {std::vector<uint32_t>{600, 1200, 1, 2, 3}, {600, 600, 2, 2, 3}, {5000, 10, 1, 2, 0}}) {
        HProfile profile = ProfileCreate();
        ProfileSetInt(profile, u"CDROM", u"Bytes", int32_t(d[0]), 0);
        ProfileSetInt(profile, u"CDROM", u"Bytes", int32_t(d[1]), 1);
        ProfileSetInt(profile, u"CDROM", u"Disc", int32_t(d[2]), 0);
        ProfileSetInt(profile, u"CDROM", u"Disc", int32_t(d[3]), 1);
        ProfileSetInt(profile, u"CDROM", u"Chapter", int32_t(d[4]), 0);
        char pattern[] = "/tmp/ksdlseedXXXXXX";
        if (!mkdtemp(pattern))
            abort();
        const std::string path = std::string(pattern) + "/CDROM.ini";
        if (!ProfileSave(profile, OsShellFromUtf8(path.c_str()).c_str()))
            abort();
        ProfileClose(profile);
        std::ifstream file(path, std::ios::binary);
        seeds->push_back(Seed(0x80, std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {})));
        std::filesystem::remove_all(pattern);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    OpenArchive();  // the default archive is set from the default context
    PropContext *previous = PropContextGet();
    PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    TimeSetContext(uint64_t(1) << 40, 0);
    if (data[0] & 0x80) {
        {
            std::ofstream file(s_description, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char *>(data + 1), std::streamsize(size - 1));
        }
        // The user swaps discs a few times, then gives up.
        s_asks = 0;
        DownloadTestWindowsRecord().askDisc = [](uint32_t) { return ++s_asks < 4; };
        DownloadInstallFromDiscs();
        DownloadNbReset();  // the windows' record of what they were asked
        PropContextSet(previous);
        PropContextDestroy(prop);
        return 0;
    }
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
