// Fuzz target over the task split of quest log texts: any text the server's
// log may decode into. Every task lies inside the text, is not empty, follows
// the one before it, and holds no '{' past its first character.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzzseed.h"
#include "ui/game/quest/questtask.h"

namespace {

FuzzInput Input(const char16_t *text) {
    const size_t chars = std::char_traits<char16_t>::length(text);
    FuzzInput out(chars * 2);
    std::memcpy(out.data(), text, chars * 2);
    return out;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    for (const char16_t *text : {u"{s}Find the key{sc}Open the door", u"Intro{s}Go{S}", u"{SC}{sc}{s}{", u"{s",
                                 u"plain text", u"{{{{s}}}}"})
        seeds->push_back(Input(text));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    std::vector<char16_t> text(size / 2 + 1, 0);
    if (size >= 2)
        std::memcpy(text.data(), data, (size / 2) * 2);
    const size_t length = std::char_traits<char16_t>::length(text.data());
    uint32_t end = 0;
    for (const QuestTaskSpan &task : QuestTaskSplit(text.data())) {
        if (!task.length || task.start < end || task.start + task.length > length)
            std::abort();
        for (uint32_t i = 1; i < task.length; ++i)
            if (text[task.start + i] == u'{')
                std::abort();
        end = task.start + task.length;
    }
    return 0;
}
