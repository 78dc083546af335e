#include "programstart.h"

#include "pictures.h"
#include "qttexts.h"

#include <QIcon>

ProgramStart::Settings::Settings()
{
    // No OpenGL anywhere: a plain raster surface per window spares each new
    // window (every message box) the GL visual lookup, tens of milliseconds
    // on some X servers.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    // Sizes are logical pixels, scaled by the screen's factor as it is:
    // 125 % and 150 % are not rounded to 100 % or 200 %.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

ProgramStart::ProgramStart(int &argc, char **argv)
    : m_app(argc, argv)
{
    usePictures();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/ic.ico")));
    QtTexts::load();
}
