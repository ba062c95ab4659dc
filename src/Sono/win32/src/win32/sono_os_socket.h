#pragma once
// The socket library's declarations on Windows (Winsock 2 with its address
// calls); the build puts this header in place of the POSIX one.

#include <winsock2.h>
#include <ws2tcpip.h>
