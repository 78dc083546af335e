#include "numberwindow.h"
#include "siteconfig.h"
#include "urlqueue.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    // Before QApplication: libcurl and libxml2 must start before any thread does.
    SiteLibraries libraries;
    NumberWindow::prepareApplication();
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/ic.ico")));
    UrlQueue qurl(1000);
    NumberWindow window(qurl);
    window.show();
    return app.exec();
}
