// Fuzz target over the chat log's two text passes: any typed text of any
// comm type. The result never reads past the text, and every counted quote
// it writes has as many characters after it.
#include <cstdlib>
#include <string>
#include <vector>

#include "account/accttemplate.h"
#include "base/rtl/rtlarray.h"
#include "fuzz/fuzzseed.h"
#include "ui/game/chat/gmchatlog.h"

namespace {

void Put(std::vector<FuzzInput> *seeds, uint8_t commType, const std::u16string &typed) {
    FuzzInput in{commType};
    for (char16_t c : typed) {
        in.push_back(uint8_t(c & 0xFF));
        in.push_back(uint8_t(c >> 8));
    }
    seeds->push_back(in);
}

// Walks the counted quotes from the start; false when one runs past the end.
bool CountsHold(const std::u16string &text) {
    static const std::u16string counted = u"<quote=";
    size_t i = 0;
    while ((i = text.find(counted, i)) != std::u16string::npos) {
        size_t j = i + counted.size(), n = 0;
        while (j < text.size() && text[j] >= u'0' && text[j] <= u'9')
            n = n * 10 + size_t(text[j++] - u'0');
        if (j >= text.size() || text[j] != u'>')
            return false;
        if (j + 1 + n > text.size())
            return false;
        i = j + 1 + n;
    }
    return true;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    AccountTemplateDataSkill skill{};
    skill.profPrimary = 1;
    TArray<char16_t> code;
    AccountTemplateSkillToCode(skill, &code);
    const std::u16string c(code.Ptr(), code.Count() - 1);
    Put(seeds, 0, u"abcdef[Build;" + c + u"]");
    Put(seeds, 11, u"a<p>b<p>[X;" + c + u"]tail");
    Put(seeds, 3, u"[A;" + c + u"]<quote=3>x");
    Put(seeds, 9, u"[;][A;][A;B]<quote>[C;" + c + u"]");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const uint32_t commType = data[0] % GM_CHAT_LOG_COMM_TYPES;
    std::u16string typed;
    for (size_t i = 1; i + 1 < size; i += 2) {
        const char16_t c = char16_t(data[i] | (data[i + 1] << 8));
        if (c)
            typed += c;
    }
    std::u16string text = u"Ann: <quote>" + typed;
    static const std::u16string disclaimers[2] = {u"S", u"E"};
    std::vector<ChatLogLink> links;
    GmChatLogLineQuoteParagraphs(&text, commType);
    GmChatLogLineLinkTemplates(&text, commType, disclaimers, 0, &links);
    if (!CountsHold(text))
        std::abort();
    for (const ChatLogLink &link : links)
        if (link.templateType > 1 || link.linkId < GM_CHAT_LOG_FIRST_LINK)
            std::abort();
    return 0;
}
