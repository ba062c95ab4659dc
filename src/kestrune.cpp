/*
 * Starts the program and returns the client's exit code.
 */
#include "main/mainproc.h"

int main() {
    return ClientProcessMain();
}
