#include "app/Main.h"

#include "platform/process.h"

#include <QList>
#include <QString>

#include <cstdio>

StartMode ChooseMode(const std::string& argumentText)
{
    // Characters, not bytes: invalid UTF-8 bytes count one each.
    const QString text = QString::fromUtf8(argumentText.data(), static_cast<qsizetype>(argumentText.size()));
    if (text.toUcs4().size() >= 3)
        return StartMode::None;
    // Lowered only for the search, so that S counts as s.
    return text.toLower().contains(QLatin1Char('s')) ? StartMode::Saver : StartMode::Setup;
}

void Main()
{
    namespace process = platform::process;
    if (process::earlierInstanceRunning())
        process::endNow();
    switch (ChooseMode(process::argumentText())) {
    case StartMode::Saver:
        std::fprintf(stderr, "zentrova: the show is not built yet\n");
        break;
    case StartMode::Setup:
        std::fprintf(stderr, "zentrova: the setup dialog is not built yet\n");
        break;
    case StartMode::None:
        break;
    }
    process::endNow();
}
