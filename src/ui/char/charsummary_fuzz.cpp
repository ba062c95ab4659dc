// Fuzz target over stored character summaries: every prefix of the input up
// to the largest summary the login server keeps is read from a block of
// exactly that size, so a read past the summary is caught. A summary that
// reads must write a record that reads back the same; one that does not must
// leave the fields at their construction values.
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzzseed.h"
#include "ui/char/charsummary.h"

namespace {

FuzzInput Record(uint32_t parts, uint8_t version) {
    CharSummary s;
    s.appearance = 0x8A3F5421;
    s.chapter = 2;
    s.guildHallId[1] = 0x01020304;
    s.level = 17;
    s.map = 148;
    s.locationCode = 0x12345678;
    s.isPvp = 1;
    s.profSecondary = 5;
    s.showParts = 1;
    for (uint32_t i = 0; i < parts; ++i)
        s.parts.Add({300 + i, 7 + i, i});
    FuzzInput out;
    CharSummaryWrite(s, &out);
    out[0] = version;
    return out;
}

void Check(bool holds) {
    if (!holds)
        __builtin_trap();
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Record(5, 6));
    seeds->push_back(Record(2, 6));
    seeds->push_back(Record(0, 5));
    seeds->push_back(Record(0, 4));
    seeds->push_back({0x21, 0x54, 0x3F, 0x8A, 0, 0, 0, 0});
    seeds->push_back({0});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const size_t longest = size < NET_CHARACTER_SUMMARY_MAX ? size : NET_CHARACTER_SUMMARY_MAX;
    for (size_t bytes = 0; bytes <= longest; ++bytes) {
        uint8_t *block = static_cast<uint8_t *>(malloc(bytes ? bytes : 1));
        memcpy(block, data, bytes);
        CharSummary s;
        uint32_t needsConversion = 0;
        const bool read = CharSummaryRead(&s, uint32_t(bytes), bytes ? block : nullptr, &needsConversion);
        free(block);
        if (!read) {
            Check(s.chapter == 1 && s.locationCode == CHAR_SUMMARY_LOCATION_NONE && s.appearance == 0 &&
                  s.map == 0 && !CharSummaryHasGuildHall(s));
            continue;
        }
        Check(s.parts.Count() <= 5);
        FuzzInput written;
        CharSummaryWrite(s, &written);
        Check(written.size() <= NET_CHARACTER_SUMMARY_MAX);
        CharSummary back;
        uint32_t again = 1;
        Check(CharSummaryRead(&back, uint32_t(written.size()), written.data(), &again) && again == 0);
        Check(back.appearance == s.appearance && back.parts.Count() == s.parts.Count());
    }
    return 0;
}
