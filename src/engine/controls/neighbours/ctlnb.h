// Stand-ins for frame services the controls use that the frame system does
// not offer yet. They record what they were told.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frmsg.h"

std::vector<std::string> CtlNbRecords();
void CtlNbReset();
