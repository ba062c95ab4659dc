// Stand-ins for the map, environment, agent view, composite and game
// screen services that the mission, cut-scene and gadget clients call until
// they are built. Each records its call as
// one line ("EnvFade 7 1 0.5") so tests can check what was asked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void MsnNbRecord(const std::string &line);
// printf-style formatting of a record line.
std::string MsnNbFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::vector<std::string> MsnNbRecords();
// Lines that start with prefix.
std::vector<std::string> MsnNbRecords(const std::string &prefix);
void MsnNbReset();
// Whether lines are recorded (on until switched off; the client switches it
// off unless KS_NEIGHBOUR_RECORD asks for the records). At most
// MSN_NB_RECORD_MAX_LINES are kept.
void MsnNbSetRecording(bool on);
inline constexpr size_t MSN_NB_RECORD_MAX_LINES = 100000;
