// A call recorder for test doubles: a double records each call it receives
// as one line, so tests can check what was called, in which order and with
// what arguments.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Appends one record line (printf rules; %S is a 16-bit string).
void NbRecord(const char *format, ...);
// The lines in order; a line repeated n times in a row appears once, ending
// in " xn".
std::vector<std::string> NbRecords();
void NbRecordsClear();
// Records cleared.
void NbReset();
// At most this many lines are kept; later ones are dropped.
inline constexpr size_t NB_RECORD_MAX_LINES = 100000;
