// Fuzz target over string files and coded strings together: the input is a
// two-byte length, a string file of that many bytes, then the words of a
// coded string as a server sends one. The words are checked as received
// text is; valid ones are decoded (and re-coded through the parser's other
// walks), and a few requests of our own read the file's first strings.
// Every request must end.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "engine/text/testsupport/texttestctx.h"
#include "engine/text/textapi.h"
#include "engine/text/textwriter.h"
#include "fuzz/fuzzseed.h"

namespace {

std::vector<bool> s_answered;

void Collect(uintptr_t param, const char16_t *) {
    if (param >= s_answered.size() || s_answered[param])
        __builtin_trap();  // one answer per request
    s_answered[param] = true;
}

void NoDownload(uint32_t) {}

const char16_t *Resolve(uint32_t number) {
    return number & 1 ? TextEncode(TEXT_BUILTIN_NUM1, 1u, number, 0) : nullptr;
}

FuzzInput Seed(const std::vector<TextFileString> &strings, const std::vector<char16_t> &words) {
    TArray<uint8_t> file;
    TextWriterBuildFile(&file, strings.data(), uint32_t(strings.size()));
    FuzzInput in = {uint8_t(file.Count()), uint8_t(file.Count() >> 8)};
    in.insert(in.end(), file.Ptr(), file.Term());
    for (char16_t w : words) {
        in.push_back(uint8_t(w));
        in.push_back(uint8_t(w >> 8));
    }
    return in;
}

std::vector<char16_t> Words(const char16_t *coded) {
    return TextWords(coded);
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    CTextTestContext context;
    const std::vector<TextFileString> strings = {
        {nullptr, 0},
        {u"You found %str1%.", 0},
        {u"%num1% coin[s]", 0},
        {u"secret %str1% and %str2%", 162567},
        {u"\uC11C\uC6B8 %num1% Stra\u00DFe %num2%", 0},
        {u"[%str1%] hits %str3%", 0},
    };
    seeds->push_back(Seed(strings, Words(TextEncode(1, 10u, TextEncode(2, 1u, 3u, 0), 0))));
    seeds->push_back(Seed(strings, Words(TextEncode(4, 1u, 1234u, 2u, 7u, 0))));
    seeds->push_back(Seed(strings, Words(TextEncode(5, 7u, u"lit", 12u, TextEncodeId(0), 0))));
    seeds->push_back(Seed(strings, Words(TextConcat(TextEncode(2, 1u, 1u, 0), 1, 13u, 5u, 0))));
    // A server string carrying the key of the enciphered string.
    seeds->push_back(Seed(strings, {0x0103, 0x8105, 0x0107, 0x0107, u'x', 0x0001, 0x0000}));
    TArray<uint8_t> builtin;
    TextWriterBuildBuiltinFile(&builtin, 16);
    FuzzInput in = {uint8_t(builtin.Count()), uint8_t(builtin.Count() >> 8)};
    in.insert(in.end(), builtin.Ptr(), builtin.Term());
    for (char16_t w : Words(TextEncode(TEXT_BUILTIN_STR1_STR2, 7u, u"a", 8u, u"b", 0))) {
        in.push_back(uint8_t(w));
        in.push_back(uint8_t(w >> 8));
    }
    seeds->push_back(in);
    TextFlushBuffers();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > (1u << 17))
        return 0;
    size_t fileBytes = data[0] | size_t(data[1]) << 8;
    if (fileBytes > size - 2)
        fileBytes = size - 2;
    const uint8_t *file = data + 2;
    std::vector<char16_t> words;
    for (size_t i = 2 + fileBytes; i + 1 < size; i += 2)
        words.push_back(char16_t(data[i] | data[i + 1] << 8));
    words.push_back(0);

    static const std::string s_path = (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm/") : std::string("/tmp/")) +
                                      "textdecode_fuzz_" + std::to_string(getpid());
    if (FILE *f = fopen(s_path.c_str(), "wb")) {
        const bool ok = fwrite(file, 1, fileBytes, f) == fileBytes;
        if (fclose(f) != 0 || !ok)
            abort();
    } else {
        abort();
    }
    static char16_t s_path16[600];
    static bool s_converted = false;
    if (!s_converted) {
        OsPathFromNative(s_path16, s_path.c_str(), 600);
        s_converted = true;
    }

    CTextTestContext context;
    TextSetDownloadFunc(NoDownload, TEXT_STRINGS_PER_FILE);
    // The file stands for one language's strings, so that language's
    // fix-ups run; language 11 has no files and reads the default's.
    const char16_t *path = s_path16;
    const uint32_t language = data[0] % 7 == 6 ? 11 : data[0] % 7;
    TextSetFileIds(language == 11 ? TEXT_LANGUAGE_DEFAULT : language, 1, &path);
    TextSetLanguage(language);
    TextSetSex(data[1] & 1);
    s_answered.clear();
    std::vector<const char16_t *> requests;
    if (TextValidateCoded(words.data())) {
        requests.push_back(words.data());
        requests.push_back(TextResolveParams(words.data(), 13, 15, Resolve));
        requests.push_back(TextConcatCoded(words.data(), TextEncodeId(1)));
        requests.push_back(TextEncodeCodedId(words.data(), 1u, 5u, 0));
        TArray<char16_t> appended;
        TextAppendCodedTo(&appended, words.data());
        for (const char16_t *r : requests) {
            if (!TextValidateCoded(r))
                __builtin_trap();  // what the parser built from valid words is valid
        }
    }
    for (uint32_t id = 0; id < 4; ++id)
        requests.push_back(TextEncode(id, 1u, id, 7u, u"p", 10u, TextEncodeId(id + 1), 0));
    s_answered.assign(requests.size(), false);
    for (size_t i = 0; i < requests.size(); ++i)
        TextDecode(requests[i], Collect, i);
    TextFlushBuffers();
    for (int round = 0; round < 400; ++round) {
        bool all = true;
        for (bool a : s_answered)
            all = all && a;
        if (all)
            return 0;
        TextUpdate(32);
        ExeFileTaskDrain();
    }
    __builtin_trap();  // a request never ended
}
