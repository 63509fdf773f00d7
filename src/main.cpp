/*
 * Entry point that hands the arguments to tarnik::applicationMain and returns its exit code.
 */
#include "Shell/ApplicationMain.h"

int main(int argc, char **argv)
{
    return tarnik::applicationMain(argc, argv);
}
