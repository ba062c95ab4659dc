// String files for decoding tests: a temporary folder the texts module reads
// its string files from, written with the project's string-file writer
// (ksdata/datastrings.h) when a test publishes them (requests made before
// wait for the file).
#pragma once
#include <string>

#include "ksdata/datastrings.h"

// Made under /dev/shm where it can be written, else under /tmp.
std::string FrameTestMakeDir(const char *stem);
void FrameTestRemoveDir(const std::string &dir);
// A file of the folder as the texts module is given it.
std::u16string FrameTestDirPath(const std::string &dir, const std::string &name);
