// Stand-ins for the subsystems that the client core calls but that are not
// built yet (world libraries and constants, UI frames and shell, graphics,
// models, composites, sound, game screen, agents). Each
// stand-in does the least its callers rely on and records every call as one
// line, so tests can check what was called, in which order and with what.
// They are replaced one by one as the real subsystems land.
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
// Writes every record line, in order, to the file named by the environment
// variable KS_NEIGHBOUR_RECORD when it is set (child-process tests read it).
void NbRecordsDump();

// Records cleared.
void NbReset();
// Whether calls are recorded (on until switched off). The client switches
// it off unless KS_NEIGHBOUR_RECORD asks for the records.
void NbRecordSetEnabled(bool on);
// At most this many lines are kept; later ones are dropped.
inline constexpr size_t NB_RECORD_MAX_LINES = 100000;
