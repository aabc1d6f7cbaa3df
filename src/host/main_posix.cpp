/*
 * Gives the command line to the POSIX platform, then runs the start-up on it.
 */
#include "host/core/host_startup.h"
#include "host/posix/host_platform_posix.h"

int main(int argc, char **argv)
{
    host::PosixHostPlatform platform(argc, argv);
    return host::runHostStartup(platform);
}
