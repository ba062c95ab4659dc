// Log lines as the map tests compare them.
#pragma once

#include "base/rtl/rtllog.h"

#include <string>
#include <vector>

// Reads every line the queue holds, each as "<severity> <text>".
std::vector<std::string> MapLogTestLines(HLogQueue queue);
