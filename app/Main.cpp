#include "app/Main.h"

#include "dialogs/Dialogs.h"
#include "platform/gui.h"
#include "platform/mci.h"
#include "platform/process.h"
#include "show/Show.h"

#include <QList>
#include <QString>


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
        // No early synthesizer for the show: its title phase is silent, and with music
        // off it never needs one. The first song starts it.
        platform::gui::application();
        ShowSaverModally();
        break;
    case StartMode::Setup:
        platform::mci::prepare();
        platform::gui::application();
        ShowSetupModally();
        break;
    case StartMode::None:
        break;
    }
    process::endNow();
}
