#include <cstdlib>

#include "main/mainproc.h"
#include "main/neighbours/nbrecord.h"

int main() {
    // The stand-ins' call records serve tests and diagnosis: the client keeps
    // them only when KS_NEIGHBOUR_RECORD names the file to write them to.
    const char *records = std::getenv("KS_NEIGHBOUR_RECORD");
    const bool keep = records && *records;
    NbRecordSetEnabled(keep);
    return ClientProcessMain();
}
