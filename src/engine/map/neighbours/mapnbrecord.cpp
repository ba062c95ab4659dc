#include "engine/map/neighbours/mapnbrecord.h"

#include <cstdio>

void MapNbRecordV(std::vector<std::string> *lines, const char *format, va_list args) {
    char line[256];
    vsnprintf(line, sizeof line, format, args);
    lines->emplace_back(line);
}
