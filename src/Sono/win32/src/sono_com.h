#pragma once
// The component-object calls the driver hosts make (ASIO drivers, the
// DirectSound device). There is no component-object system on this platform:
// objects come from one in-process server hook that the platform layer (or a
// test) installs, and the calls keep their results and order. Identifiers are
// 16 bytes, first three parts little-endian.

#include <cstdint>

inline constexpr int32_t SONO_COM_S_OK = 0;
inline constexpr int32_t SONO_COM_S_FALSE = 1;  // initialised before on this thread
inline constexpr int32_t SONO_COM_E_INVALIDARG = int32_t(0x80070057u);
inline constexpr int32_t SONO_COM_E_NOTREGISTERED = int32_t(0x80040154u);
inline constexpr int32_t SONO_COM_E_NOTINITIALISED = int32_t(0x800401F0u);
inline constexpr uint32_t SONO_COM_INPROC_SERVER = 0x1;

using SonoComServer = int32_t (*)(const uint8_t classId[16], const uint8_t interfaceId[16], void **out);

// Null: no server, every class unregistered.
void SonoComSetServer(SonoComServer server);

// Per thread: the first call answers 0, later ones 1; each is undone by one
// CoUninitialize.
int32_t CoInitialize(void *reserved);
void CoUninitialize();
// The calling thread's initialisation count (tests).
int32_t SonoComInitCount();
// Objects need an initialised thread; the context must include the
// in-process server.
int32_t CoCreateInstance(const uint8_t classId[16], void *outer, uint32_t context, const uint8_t interfaceId[16],
                         void **out);
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in wide characters; out zeroed
// and E_INVALIDARG when malformed.
int32_t CLSIDFromString(const char16_t *text, uint8_t out[16]);
// Frees what a component handed out with the task allocator (malloc here).
void CoTaskMemFree(void *block);
