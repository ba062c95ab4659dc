// Composite data files in the test archive, written by the composite
// data writer (CCpsDataWriter), and a walk over the loaded tables.
#pragma once
#include "composite/write/cpsdatawrite.h"

using CpsTestFile = CpsDataFile;

// Stores the bytes as an archive file of the default archive.
void CpsTestPutFile(uint32_t fileId, const CpsBytes &bytes);

// Reads every list and entry the loaded tables hand out (and the paths of
// their file ids), so that a table pointing outside its storage shows under
// the address sanitizer.
void CpsTestWalkTables();
