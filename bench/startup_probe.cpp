// Starts like the program and reports when its window is first shown; given a
// site address and CA file it then runs one collection and reports resident memory.
#include "application.h"
#include "figures.h"
#include "modalcatcher.h"
#include "numberwindow.h"
#include "programcore.h"
#include "programstart.h"
#include "savednumbers.h"
#include "shownprobe.h"
#include "siteconfig.h"
#include "urlqueue.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

int main(int argc, char *argv[])
{
    ProgramStart start(argc, argv);
    QApplication &app = start.app();
    const QStringList args = app.arguments();
    UrlQueue qurl(1000);
    SiteConfig config = SiteConfig::builtIn();
    const bool collect = args.size() > 2;
    if (collect) {
        config.baseUrl = args[1].toUtf8();
        QFile ca(args[2]);
        if (ca.open(QIODevice::ReadOnly))
            config.caPem = ca.readAll();
    }
    QTemporaryDir folder;
    SavedNumbers saved(folder.filePath(QStringLiteral("saved-numbers.json")));
    Application program(qurl, saved, config);
    NumberWindow &window = program.window();
    ShownProbe probe([&] {
        if (collect)
            window.findChild<QPushButton *>(QStringLiteral("butadd"))->click();
        else
            app.quit();
    });
    window.installEventFilter(&probe);
    window.show();

    // The completion box ends the run.
    ModalCatcher closer(
        [&](QWidget *) {
            std::printf("rss_kib %.0f\n", procStatusKiB("VmRSS:"));
            app.quit();
        },
        5);
    return app.exec();
}
