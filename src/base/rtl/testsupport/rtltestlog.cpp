/*
 * Drains a log queue into strings, either to count matching lines or to return them.
 */
#include "base/rtl/testsupport/rtltestlog.h"

#include <utility>

uint32_t RtlTestLogCount(HLogQueue queue, std::vector<std::u16string> *lines, const std::u16string &part) {
    // Reading uses the lines up, so they are added to those of earlier calls and the count covers
    // both.
    while (const char16_t *line = LogQueueRead(queue, nullptr))
        lines->emplace_back(line);
    uint32_t n = 0;
    for (const std::u16string &l : *lines)
        n += l.find(part) != std::u16string::npos;
    return n;
}

std::vector<std::string> RtlTestLogTake(HLogQueue queue) {
    std::vector<std::string> lines;
    while (const char16_t *line = LogQueueRead(queue, nullptr)) {
        std::string s;
        for (const char16_t *c = line; *c; ++c)
            s += char(*c);
        lines.push_back(std::move(s));
    }
    return lines;
}
