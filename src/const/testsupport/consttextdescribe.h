// Renders a coded string readably for tests: "id" or "id(kind:value,...)",
// literal texts in quotes, nested strings in brackets, segments joined by
// "+"; "?" where the words break the format.
#pragma once
#include <string>

#include "engine/text/textapi.h"

std::string ConstTestDescribeCoded(const CodedString *coded);
