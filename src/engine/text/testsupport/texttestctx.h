// A fresh property context (and with it a fresh text context) per test, and
// the log lines written meanwhile.
#pragma once
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"

class CTextTestContext {
public:
    CTextTestContext();
    ~CTextTestContext();
    CTextTestContext(const CTextTestContext &) = delete;
    CTextTestContext &operator=(const CTextTestContext &) = delete;

    // Log lines since the last call, as UTF-8.
    std::vector<std::string> TakeLog();
    bool LogHas(const char *part);

private:
    PropContext *m_saved;
    PropContext *m_context;
    HLogQueue m_log;
};

// A coded string's words as a vector (terminator included).
std::vector<char16_t> TextWords(const char16_t *coded);
