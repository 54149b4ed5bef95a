// The program `tessaro`: the shell's entry point over every library, installed in layer order.
#include "AppInstall.h"

#include "shell/AppMain.h"

int main(int argc, char** argv)
{
    return TessaroMain(argc, argv, &App_InstallLibraries);
}
