#pragma once
// The 16-byte identifier in an endpoint id text of the shape
// {0.0.0.00000000}.{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}, first three
// parts little-endian; zeros for a shorter text.

#include <cstdint>

void WasapiParseDeviceGuid(const char16_t *id, uint8_t out[16]);
