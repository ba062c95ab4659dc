/*
 * Puts a new property context in place for the object's lifetime and restores the previous one at
 * the end, collecting log lines from its own queue meanwhile.
 */
#include "engine/text/testsupport/texttestctx.h"

#include "base/os/osmem.h"
#include <cstring>

#include "base/rtl/rtlstr.h"

CTextTestContext::CTextTestContext()
    : m_saved(PropContextGet()), m_context(PropContextCreate(PROP_CONTEXT_INTERACTIVE)), m_log(LogQueueCreate(0)) {
    PropContextSet(m_context);
}

CTextTestContext::~CTextTestContext() {
    LogQueueDestroy(m_log);
    PropContextDestroy(m_context);
    PropContextSet(m_saved);
}

std::vector<std::string> CTextTestContext::TakeLog() {
    std::vector<std::string> lines;
    int severity;
    while (const char16_t *line = LogQueueRead(m_log, &severity)) {
        std::string utf8(StrUtf8Size(line, StrLen(line)), '\0');
        StrUnicodeToUtf8(utf8.data(), line, uint32_t(utf8.size()));
        // Cuts at the first zero, dropping any terminator and unused room from the string's
        // length.
        utf8.resize(strlen(utf8.c_str()));
        lines.push_back(utf8);
    }
    return lines;
}

bool CTextTestContext::LogHas(const char *part) {
    // TakeLog empties the queue, so a second LogHas sees only lines logged after this one.
    for (const std::string &line : TakeLog()) {
        if (line.find(part) != std::string::npos)
            return true;
    }
    return false;
}

std::vector<char16_t> TextWords(const char16_t *coded) {
    return std::vector<char16_t>(coded, coded + StrLen(coded) + 1);
}
