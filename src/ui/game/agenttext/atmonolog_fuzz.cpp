// Fuzz target over the speech bubble's text cleaning: any text, cut or not.
// The cleaned text is never longer than the text it came from.
#include <cstdlib>
#include <string>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "fuzz/fuzzseed.h"
#include "ui/game/agenttext/atmonolog.h"

namespace {

void Put(std::vector<FuzzInput> *seeds, uint8_t cut, const std::u16string &text) {
    FuzzInput in{cut};
    for (char16_t c : text) {
        in.push_back(uint8_t(c & 0xFF));
        in.push_back(uint8_t(c >> 8));
    }
    seeds->push_back(in);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    Put(seeds, 0, u"go [x;y] now [a;b]");
    Put(seeds, 1, u"[;b] [a;] [a;b");
    Put(seeds, 0, u"<p>one<p>two<b>three<p>");
    Put(seeds, 1, u"a line that is long enough to be cut somewhere");
    Put(seeds, 1, u"[[;;]][a;[b;c]]<p<p>>");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const bool cut = data[0] & 1;
    TArray<char16_t> text;
    for (size_t i = 1; i + 1 < size; i += 2)
        if (const char16_t c = char16_t(data[i] | (data[i + 1] << 8)))
            text.Add(c);
    const uint32_t before = text.Count();
    text.Add(0);
    AtMonologCleanText(&text, 0, cut);
    if (!text.Count() || text[text.Count() - 1] != 0)
        std::abort();
    if (std::char_traits<char16_t>::length(text.Ptr()) > before)
        std::abort();
    return 0;
}
