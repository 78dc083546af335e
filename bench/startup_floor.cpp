// The floor for the start-up figures: an empty window, built the same way.
#include "figures.h"
#include "shownprobe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1160, 700);
    ShownProbe probe([&] {
        std::printf("rss_kib %.0f\n", procStatusKiB("VmRSS:"));
        app.quit();
    });
    window.installEventFilter(&probe);
    window.show();
    return app.exec();
}
