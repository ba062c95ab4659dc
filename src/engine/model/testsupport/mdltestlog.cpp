/*
 * Drains the queue, cutting each UTF-16 unit to one char, so ASCII survives unchanged.
 */
#include "engine/model/testsupport/mdltestlog.h"

std::vector<std::string> MdlTestLogLines(HLogQueue queue) {
    std::vector<std::string> out;
    int sev;
    while (const char16_t *l = LogQueueRead(queue, &sev))
        out.emplace_back(l, l + std::char_traits<char16_t>::length(l));
    return out;
}
