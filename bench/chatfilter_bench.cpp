// The chat filter: lines per second through the built-in word lists plus a
// user list of 1,000 words, at filter level 1.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

#include "base/os/exe/exefileq.h"
#include "base/os/osdialog.h"
#include "base/os/ostext.h"
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/services/profile.h"
#include "chat/ctfilter.h"

namespace {

// Both length bounds are inclusive, so (5, 9) gives words of five to nine letters from a to z.
std::u16string Word(std::mt19937 &rng, uint32_t minChars, uint32_t maxChars) {
    std::uniform_int_distribution<uint32_t> len(minChars, maxChars), letter(0, 25);
    std::u16string w(len(rng), u'a');
    for (char16_t &c : w)
        c = char16_t(u'a' + letter(rng));
    return w;
}

// The word is the key and its action is value 0. Every tenth word, starting with the first, is
// "Suppress", so 1000 words give 100 of them and 900 "Censor".
void WriteList(const char16_t *path, std::mt19937 &rng, uint32_t words) {
    HProfile p = ProfileCreate();
    for (uint32_t i = 0; i < words; ++i) {
        std::u16string w = Word(rng, 5, 9);
        ProfileSetString(p, u"ChatFilter", w.c_str(), i % 10 ? u"Censor" : u"Suppress", 0);
        // Odd entries get a second value. Multiples of ten are even, so only "Censor" words carry
        // it.
        if (i % 2)
            ProfileSetString(p, u"ChatFilter", w.c_str(), u"Word", 1);
    }
    ProfileSave(p, path);
    ProfileClose(p);
}

void BM_ChatFilterLines(benchmark::State &state) {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/ksctfbenchXXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temp folder");
        return;
    }
    std::string dir = pattern;
    char16_t path[600];
    OsPathFromNative(path, dir.c_str(), 600);
    OsSetUserDataFolder(path);
    OsPathFromNative(path, (dir + "/Ks.dat").c_str(), 600);
    HArchive archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr, nullptr);
    ArchiveSetDefault(archive);
    // The fixed seed repeats the same words every run. Both lists and the lines draw from this one
    // generator in turn, so reordering those steps changes the data.
    std::mt19937 rng(11);
    char16_t builtin[3];
    BuildArchiveFilePath(CHAT_FILTER_ARCHIVE_FILE, builtin);
    WriteList(builtin, rng, 200);
    OsPathFromNative(path, (dir + "/ChatFilter.ini").c_str(), 600);
    WriteList(path, rng, 1000);
    ChatFilterReset();
    ChatFilterSetBuiltinSwitch(false);

    std::vector<std::u16string> lines;
    for (uint32_t i = 0; i < 256; ++i) {
        std::u16string line;
        // Twelve words a line, with a comma after the 4th, 8th and 12th.
        for (uint32_t w = 0; w < 12; ++w)
            line += Word(rng, 2, 8) + (w % 4 == 3 ? u", " : u" ");
        lines.push_back(line);
    }
    std::u16string buffer;
    uint64_t suppressed = 0;
    size_t i = 0;
    for (auto _ : state) {
        // Copied afresh each pass, since the filter gets a writable pointer and the source lines
        // must stay unaltered when they come round again.
        buffer = lines[i++ % lines.size()];
        suppressed += ChatFilterText(buffer.data(), 1);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["suppressed"] = double(suppressed);

    // The folder goes last, after the archive in it is closed and the file tasks are drained.
    ChatFilterReset();
    ChatFilterSetBuiltinSwitch(true);
    OsResetUserDataFolderForTest();
    ArchiveSetDefault(nullptr);
    ArchiveClose(archive);
    ExeFileTaskDrain();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ChatFilterLines);

}  // namespace
