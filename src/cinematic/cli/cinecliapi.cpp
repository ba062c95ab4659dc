#include "cinematic/cli/cinecliapi.h"

bool CinematicCliIsActive() {
    return false;
}

void CinematicCliReset() {}
