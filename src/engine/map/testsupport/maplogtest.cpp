/*
 * Drains a log queue into strings, stopping when LogQueueRead returns null.
 */
#include "engine/map/testsupport/maplogtest.h"

std::vector<std::string> MapLogTestLines(HLogQueue queue) {
    std::vector<std::string> out;
    int severity;
    // Each UTF-16 unit is narrowed to one char, so only ASCII text comes through unchanged.
    while (const char16_t *l = LogQueueRead(queue, &severity))
        out.push_back(std::to_string(severity) + " " + std::string(l, l + std::char_traits<char16_t>::length(l)));
    return out;
}
