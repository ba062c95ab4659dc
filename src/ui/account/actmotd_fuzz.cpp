// Fuzz target over the message-of-the-day file: any bytes are stored as
// archive file 10 where the login client keeps it, the rebuild reads it for
// a viewer chosen by the first byte, and every entry's texts are coded as
// the entries show them. Nothing may end the process.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlprop.h"
#include "engine/text/textapi.h"
#include "fuzz/fuzzseed.h"
#include "net/cli/gcstore.h"
#include "ui/account/actmotd.h"
#include "ui/account/testsupport/actmotdwrite.h"

namespace {

// An archive of this process's own, the default one for every run.
void OpenArchive() {
    static bool s_open = [] {
        const std::string native = (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm/") : std::string("/tmp/")) +
                                   "actmotd_fuzz_" + std::to_string(getpid()) + ".dat";
        std::remove(native.c_str());
        char16_t path[600];
        if (!OsPathFromNative(path, native.c_str(), 600))
            abort();
        HArchive archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr, nullptr);
        if (!archive)
            abort();
        ArchiveSetDefault(archive);
        static const std::string s_native = native;
        std::atexit([] { std::remove(s_native.c_str()); });
        return true;
    }();
    (void)s_open;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    const std::vector<ActMotdTestSection> sections = {
        {u"News", {{u"header", u"<b>Update</b>"}, {u"text", u"Read <a=1 text=https://kestrune.example/>here</a>"}}},
        {u"Korea", {{u"exact", u"LocKorea LangKorean"}, {u"partial", u"LangKoreanX"}, {u"header", u"a, b"}}},
        {u"ChatFilter", {{u"text", u"\"quoted, value\" ; comment"}}},
        {u"Odd", {{u"exact", u"Lang"}, {u"header", u""}}},
    };
    for (ActMotdTestEncoding enc : {ActMotdTestEncoding::UTF16, ActMotdTestEncoding::BYTES}) {
        FuzzInput in = {0x11};
        const std::vector<uint8_t> file = ActMotdTestFile(sections, enc);
        in.insert(in.end(), file.begin(), file.end());
        seeds->push_back(in);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    OpenArchive();
    GcStoreWrite(ACT_MOTD_FILE_ID, 0, data + 1, uint32_t(size - 1));
    ExeFileTaskDrain();
    PropContext *saved = PropContextGet();
    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    char16_t path[3];
    BuildArchiveFilePath(ACT_MOTD_FILE_ID, path);
    std::vector<ActMotdEntry> entries;
    const uint32_t mask = ActMotdViewerMask(int32_t(data[0] & 7) - 1, data[0] >> 3);
    ActMotdCollect(path, mask, 134465040000000000ull + uint64_t(data[0]) * 86400ull * 10000000ull, &entries);
    for (const ActMotdEntry &e : entries) {
        if (!TextValidateCoded(ActMotdEntryText(e.headerId, e.header.c_str())) ||
            !TextValidateCoded(ActMotdEntryText(e.bodyId, e.body.c_str())))
            __builtin_trap();
    }
    TextFlushBuffers();
    PropContextDestroy(context);
    PropContextSet(saved);
    return 0;
}
