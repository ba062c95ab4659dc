// Fuzz target over form files: any bytes are loaded as a form file, then
// every form it defines is bound to a parent whose children carry the names
// of its controls, and laid out in a parent of odd size. Loading logs what
// it refuses; binding and layout never assert.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/services/profile.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "fuzz/fuzzseed.h"

namespace {

// Files go to the in-memory /dev/shm when it is writable, else to /tmp. The process id in the name
// keeps fuzzers running side by side from overwriting each other's file.
std::u16string Path(const char *stem) {
    const std::string path = (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm/") : std::string("/tmp/")) +
                             stem + "_" + std::to_string(getpid()) + ".txt";
    return std::u16string(path.begin(), path.end());
}

std::string Narrow(const std::u16string &s) {
    return std::string(s.begin(), s.end());
}

// A file that can't be opened gives an empty input, the same as an empty file.
FuzzInput Read(const std::u16string &path) {
    FuzzInput out;
    if (FILE *f = fopen(Narrow(path).c_str(), "rb")) {
        // Must be an int: in a char, the byte 0xFF could not be told from EOF.
        int c;
        while ((c = fgetc(f)) != EOF)
            out.push_back(uint8_t(c));
        fclose(f);
    }
    return out;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    const std::u16string path = Path("frform_seed");
    const std::vector<std::vector<DataForm>> files = {
        {{u"Dialog",
          u"400,300",
          {{u"Left", {u"10", u"20", u"80", u"30", u"LT"}},
           {u"Right", {u"300", u"20", u"80", u"30", u"rt"}},
           {u"Stretch", {u"10", u"20", u"0x50", u"30", u"LRT"}},
           {u"Centre", {u"200", u"20", u"80", u"30", u"Tx"}},
           {u"Bottom", {u"10", u"250", u"80", u"30", u"LB", u"90", u"35"}}}}},
        {{u"Plain", u"", {{u"Free", {u"1", u"2", u"3", u"4", u"BR"}}}},
         {u"Screen", u"-5,070", {{u"Pinned", {u"-1", u"0x7FFF", u"65535", u"x", u"SBR", u"017"}}}}},
    };
    // Each form set is written to the same path and read back, so the seeds are the exact bytes
    // DataFormWrite produces.
    for (const std::vector<DataForm> &forms : files) {
        if (!DataFormWrite(path, forms))
            abort();
        seeds->push_back(Read(path));
    }
    std::remove(Narrow(path).c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // 65536 bytes is the largest input that runs.
    if (size > (1u << 16))
        return 0;
    static const std::u16string s_path = Path("frform_fuzz");
    if (!DataFileWrite(s_path, data, uint32_t(size)))
        abort();
    FrameTestResetAll();
    FrameCreateRoot();
    FrameLoadFormFile(s_path.c_str());
    // The names the file holds, read as the loader reads them.
    HProfile profile = ProfileCreate();
    ProfileAddFile(profile, s_path.c_str());
    HProfSectionEnum sections = ProfileEnumSections(profile);
    uint32_t formCount = 0;
    // Caps the work per input: at most 8 forms are bound, with at most 32 children each.
    while (const char16_t *section = ProfileNextSection(sections)) {
        if (++formCount > 8)
            break;
        const FrameId parent = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
        HProfKeyEnum keys = ProfileEnumKeys(profile, section);
        uint32_t keyCount = 0;
        // Every key becomes a child, so a "DefSize" entry counts towards the 32 and gives a child
        // of that name too.
        while (const char16_t *key = ProfileNextKey(keys)) {
            if (++keyCount > 32)
                break;
            FrameCreate(parent, 0, 0, nullptr, 0, key);
        }
        ProfileClose(keys);
        // Has to follow the child loop, because binding reaches just the children that exist at
        // that moment.
        FrameSetForm(parent, section);
        // The size follows from the input length and so repeats for the same input: 1000 bytes
        // give 3 by 7, and an empty input 0 by 0.
        FrameSetRect(parent, {0, 0}, {float(size % 997), float(size % 331)});
        FrameLayoutUpdate();
        // Lays the same binding out again in a parent with almost no width and no height, where
        // margins exceed the space.
        FrameSetRect(parent, {0, 0}, {1, 0});
        FrameLayoutUpdate();
    }
    ProfileClose(sections);
    ProfileClose(profile);
    FrameDestroyRoot();
    FrameIdFlush();
    FrameTestResetAll();
    return 0;
}
