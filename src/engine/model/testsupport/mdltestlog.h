// What the model library's tests read back from a log queue.
#pragma once
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"

// The lines logged to the queue since the last read, as narrow text.
std::vector<std::string> MdlTestLogLines(HLogQueue queue);
