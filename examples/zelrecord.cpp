// The example host. Until the recording routes are assembled it runs a self-check
// of the framework's foundation: the clock, the settings file and a short timer run.
#include <cstdio>

#include "ZELCapture/Version.h"

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::printf("ZELCapture %s\n", ZELCapture::versionString());
    return ZELCapture::selfCheck() ? 0 : 1;
}
