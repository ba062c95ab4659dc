// Fuzz target over the player's chat filter file: any bytes, stored as
// ChatFilter.ini in the user data folder, are read as the chat reads them
// and the lists they make run over a few chat lines at both filter levels.
// Nothing may end the process.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/os/osdialog.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlarray.h"
#include "base/services/profile.h"
#include "chat/ctfilter.h"
#include "fuzz/fuzzfile.h"
#include "fuzz/fuzzseed.h"

namespace {

// Builds a seed file from word and action pairs, where the action may carry a mode after its first
// comma: "Censor,Word" splits at 6 into value 0 "Censor" and value 1 "Word". Without a comma only
// value 0 is written.
FuzzInput Format(const std::vector<std::pair<std::u16string, std::u16string>> &words) {
    HProfile profile = ProfileCreate();
    for (const auto &[word, action] : words) {
        const size_t comma = action.find(u',');
        ProfileSetString(profile, u"ChatFilter", word.c_str(), action.substr(0, comma).c_str(), 0);
        if (comma != std::u16string::npos)
            ProfileSetString(profile, u"ChatFilter", word.c_str(), action.substr(comma + 1).c_str(), 1);
    }
    TArray<uint8_t> bytes;
    ProfileFormat(profile, &bytes);
    ProfileClose(profile);
    // Copies the bytes out, as the array is freed before the return.
    FuzzInput out(bytes.Ptr(), bytes.Term());
    bytes.Free();
    return out;
}

uint32_t s_now;
uint32_t Clock() {
    return s_now;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Format({{u"darn", u"Censor"}, {u"ass", u"Censor,Word"}, {u"spam", u"Suppress"},
                             {u"gold4sale", u"Suppress,Word"}, {u"odd", u"Other"}}));
    // In the line "a-b.c" the whole-word "." is left alone, since its neighbours 'b' and 'c' are
    // not boundaries.
    seeds->push_back(Format({{u"a", u"Censor"}, {u".", u"Censor,Word"}}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    // Runs for the first accepted input only; later inputs reuse the folder and the fake clock.
    static const std::string s_dir = [] {
        const std::string &file = FuzzScratchFile("ksctfilter_fuzz", "ChatFilter.ini");
        const std::string dir = file.substr(0, file.rfind('/'));
        char16_t path[600];
        if (!OsPathFromNative(path, dir.c_str(), 600))
            std::abort();
        OsSetUserDataFolder(path);
        ChatFilterSetClock(Clock);
        return dir;
    }();
    FILE *f = std::fopen((s_dir + "/ChatFilter.ini").c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    // Every input overwrites the same file, perhaps within one step of its write time, so without
    // the reset the lists of an earlier input could stay in use.
    ChatFilterReset();
    s_now += 1000;
    static const char16_t *const s_lines[] = {u"darn it, class ass.", u"buy gold4sale now", u"ASS", u"", u"a-b.c"};
    // The clock stands still here, so the first of the ten calls reads the file and the other nine
    // reuse its lists. The built-in switch keeps its starting value, so level 1 loads no built-in
    // lists.
    for (uint32_t level : {0u, 1u}) {
        for (const char16_t *line : s_lines) {
            // The filter writes into its argument, so each call gets its own copy of the constant
            // line.
            std::u16string text = line;
            ChatFilterText(text.data(), level);
        }
    }
    return 0;
}
