#pragma once

#include "siteconfig.h"

#include <QApplication>

// What every process that shows the window starts with, in the order it
// needs it: libcurl and libxml2 before any thread, Qt's application-wide
// settings before the application object, then the application, its icon
// and Qt's own texts in Chinese.
// The program, the GUI tests and the drivers all start this way.
class ProgramStart
{
public:
    ProgramStart(int &argc, char **argv);
    ProgramStart(const ProgramStart &) = delete;
    ProgramStart &operator=(const ProgramStart &) = delete;

    QApplication &app() { return m_app; }

private:
    struct Settings
    {
        Settings();
    };

    SiteLibraries m_libraries;
    Settings m_settings;
    QApplication m_app;
};
