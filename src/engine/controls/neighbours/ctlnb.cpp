/*
 * Keeps one shared list of text records and returns copies.
 */
#include "engine/controls/neighbours/ctlnb.h"

#include <cstdio>

namespace {
std::vector<std::string> s_records;
}  // namespace

std::vector<std::string> CtlNbRecords() {
    return s_records;
}

void CtlNbReset() {
    s_records.clear();
}
