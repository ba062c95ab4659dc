// What the map's stand-ins share: the call log each keeps.
#pragma once

#include "base/rtl/rtlarray.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Appends one formatted line to lines, at most MAP_NB_RECORD_MAX_LINES.
void MapNbRecordV(std::vector<std::string> *lines, const char *format, va_list args);
inline constexpr size_t MAP_NB_RECORD_MAX_LINES = 100000;
// Whether any stand-in records (on until switched off; the client switches
// it off unless KS_NEIGHBOUR_RECORD asks for the records).
void MapNbSetRecording(bool on);
bool MapNbIsRecording();

// A stand-in's test settings and the log of its calls, kept while the
// settings ask for it.
template <class Settings>
struct MapNbStandIn {
    Settings settings;
    std::vector<std::string> records;

    void Record(const char *format, ...) {
        if (!settings.record || !MapNbIsRecording())
            return;
        va_list args;
        va_start(args, format);
        MapNbRecordV(&records, format, args);
        va_end(args);
    }
    void Reset() {
        settings = Settings{};
        records.clear();
    }
};
