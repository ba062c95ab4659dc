// Whole-file reads and writes for profiles. Ordinary paths are files of the
// operating system; archive-id paths (every character at least 0x100) name
// files of the data archive, reached through the store registered here.
// This narrow layer stands in for the file API until that lands; profiles
// then open their files through it.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

struct ProfIoArchiveStore {
    // Whole contents of archive file fileId; false when absent.
    bool (*read)(uint32_t fileId, TArray<uint8_t> *bytes);
    // Replaces the contents of archive file fileId; false when it cannot be written.
    bool (*write)(uint32_t fileId, const void *data, uint32_t bytes);
};

// Null removes the store: archive-id paths then fail to open.
void ProfIoSetArchiveStore(const ProfIoArchiveStore *store);

// Archive-id path of a file id (three characters with the terminator).
void ProfIoBuildArchivePath(uint32_t fileId, char16_t path[3]);
// File id named by an archive-id path; 0 for an ordinary path.
uint32_t ProfIoExtractFileId(const char16_t *path);

bool ProfIoReadFile(const char16_t *path, TArray<uint8_t> *bytes);
bool ProfIoWriteFile(const char16_t *path, const void *data, uint32_t bytes);

// Turns file bytes into 16-bit text that starts with the mark 0xFEFF:
// little-endian text is taken as it is, big-endian text is swapped and any
// other bytes are widened from the ANSI code page behind an added mark.
void ProfIoBytesToText(const uint8_t *data, uint32_t bytes, TArray<char16_t> *text);
