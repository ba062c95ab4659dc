// Form files for tests: the project's form writer (ksdata/dataform.h) writes
// them; this names their paths.
#pragma once
#include <string>

#include "ksdata/dataform.h"

// A path in the test folder, unique per process and stem.
std::u16string FrameTestFormPath(const char *stem);
