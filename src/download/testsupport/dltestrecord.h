// One list of lines that the download tests' replacement windows and
// checks record into, in order.
#pragma once
#include <string>
#include <vector>

void DownloadNbRecord(const std::string &line);
std::vector<std::string> DownloadNbRecords();
void DownloadNbReset();
