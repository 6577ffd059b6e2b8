/*
 * Records the arguments, installs the fatal handler, then runs Main, which never returns.
 */
#include "app/Main.h"
#include "platform/process.h"

int main(int argc, char** argv)
{
    platform::process::setArguments(argc, argv);
    platform::process::installFatalHandler();
    Main();
}
