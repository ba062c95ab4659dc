// Integer lists and four-value records the server sends in pieces and then
// hands to the user interface in one notification.
#pragma once
#include <cstdint>

inline constexpr uint32_t UI_MSG_INT_LIST = 0x100000b6;
inline constexpr uint32_t UI_MSG_INT_PAIRS = 0x100000b7;
inline constexpr uint32_t UI_MSG_INT_LISTS = 0x100000b8;
inline constexpr uint32_t UI_MSG_INT_LISTS_52 = 0x10000052;
inline constexpr uint32_t UI_MSG_INT_LISTS_53 = 0x10000053;
inline constexpr uint32_t UI_MSG_RECORD_LIST = 0x10000152;

struct UiIntList {
    uintptr_t a;
    uintptr_t count;
    const uint32_t *list;
};
struct UiIntPairs {
    uintptr_t a;
    uintptr_t count;
    const uint32_t *list0;
    const uint32_t *list1;
};
struct UiIntLists {
    uintptr_t a;
    uintptr_t count0;
    const uint32_t *list0;
    uintptr_t count1;
    const uint32_t *list1;
};
struct UiIntLists52 {
    uintptr_t count1;
    const uint32_t *list1;
    uintptr_t count0;
    const uint32_t *list0;
};
struct UiRecordList {
    const char16_t *data;
    uintptr_t count;
    const uint32_t *records;  // eight words each, the first four the values
    uintptr_t a;
};

void CharCliIntListInstall();
