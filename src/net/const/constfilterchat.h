// The chat filter: words of the built-in list are replaced by '-' in place,
// at filter levels 1 (least) to 3 (most); level 0 is off.
#pragma once
#include <cstdint>

void ChatFilterApply(char16_t *text, uint32_t level);
