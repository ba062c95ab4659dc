// Download windows that only record what they were asked (one line each,
// into the neighbours' record list) and answer what the test set.
#pragma once
#include <cstdint>

struct DownloadTestWindowAnswers {
    bool (*askDisc)(uint32_t disc) = nullptr;  // null: the prompt is closed
    bool splashRun = true;
};
// Installs the recording windows with fresh answers; DownloadTestWindowsOff
// restores the real ones.
DownloadTestWindowAnswers &DownloadTestWindowsRecord();
void DownloadTestWindowsOff();
// Whether the recording update sequence left its window open.
bool DownloadTestProgressOpen();
