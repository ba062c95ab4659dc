#pragma once
// The socket library's declarations on this platform (POSIX sockets). The
// Windows build puts win32/sono_os_socket.h (Winsock) in its place.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
