#include "show/Show.h"

#include <cstdio>

void ShowSaverModally()
{
    std::fprintf(stderr, "zentrova: the show is not built yet\n");
}
