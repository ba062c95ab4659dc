// The client with the road driver at the keys: takes the same options and
// environment as kestrune. With the demo servers and -email, -password and
// -character it plays from character select to the world and back out on
// its own; scripts/screenshot-road and the end-to-end test run it.
#include "ksroad/roaddriver.h"
#include "main/mainproc.h"

int main() {
    RoadDriverInstall(RoadOptionsFromEnvironment());
    return ClientProcessMain();
}
