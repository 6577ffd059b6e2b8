#include "dialogs/Dialogs.h"

#include <cstdio>

void ShowSetupModally()
{
    std::fprintf(stderr, "zentrova: the setup dialog is not built yet\n");
}
