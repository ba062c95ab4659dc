// String files as the text module reads them: one record per string id of
// the file's range, in id order (null: an empty record).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

void DataStringFileBuild(const std::vector<const char16_t *> &strings, std::vector<uint8_t> *bytes);
// Writes the file at a native path.
bool DataStringFileWrite(const std::string &nativePath, std::initializer_list<const char16_t *> strings);
