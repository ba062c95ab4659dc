// The locale answers that are the same on every platform.
#include "base/os/ossysinfo.h"

// The index the other layers give a code page (0: none of these).
uint32_t SysInfoCodePageIndex(uint32_t codePage) {
    switch (codePage) {
        case 932: return 5;
        case 936: return 4;
        case 949: return 2;
        case 950: return 3;
        case 1250: return 6;
        case 1251: return 7;
        case 1252: return 1;
        default: return 0;
    }
}
