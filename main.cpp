#include "application.h"
#include "autostart.h"
#include "oneprogram.h"
#include "placement.h"
#include "programstart.h"
#include "savednumbers.h"
#include "sitetool.h"
#include "urlqueue.h"

#include <QFileInfo>

int main(int argc, char *argv[])
{
    if (const std::optional<int> status = runSiteTool(argc, argv))
        return *status;
    ProgramStart start(argc, argv);
    // The application-data folder is named after the program, not the file.
    QCoreApplication::setApplicationName(QStringLiteral("temp-numbers"));
    const bool inTray = start.app().arguments().contains(Autostart::kTrayArgument);
    // A second start brings the first one's window forward (none from the
    // tray: autostart while it runs) and ends.
    OneProgram one(QFileInfo(SavedNumbers::defaultPath()).absolutePath());
    if (!one.claim(!inTray))
        return 0;
    SavedNumbers saved(SavedNumbers::defaultPath());
    UrlQueue qurl(1000);
    // What the folder the program was installed from offers at the first start.
    const SiteDefaults defaults
        = SiteDefaults::fromFile(QCoreApplication::applicationDirPath() + QStringLiteral("/distribution.ini"));
    Application program(qurl, saved, SiteConfig::builtIn(), defaults);
    program.core().listenForSystemWake();
    // The program ends with its work, not with its last window: the window
    // may close into the tray.
    start.app().setQuitOnLastWindowClosed(false);
    QObject::connect(&program, &Application::ended, &start.app(), &QCoreApplication::quit);
    QObject::connect(&one, &OneProgram::showWanted, &program, [&program] { bringForward(&program.window()); });
    if (!(inTray && program.startInTray()))
        program.window().show();
    return start.app().exec();
}
