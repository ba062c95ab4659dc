// Log lines a test looks for. A queue hands each line out once, so the lines
// read are kept by the caller and every count covers all of them.
#pragma once
#include "base/rtl/rtllog.h"

#include <cstdint>
#include <string>
#include <vector>

// Appends the queue's unread lines to `lines`, then counts those of all that
// contain `part`.
uint32_t RtlTestLogCount(HLogQueue queue, std::vector<std::u16string> *lines, const std::u16string &part);
// The queue's unread lines, narrowed to 8 bits (the tests' texts are ASCII).
std::vector<std::string> RtlTestLogTake(HLogQueue queue);
