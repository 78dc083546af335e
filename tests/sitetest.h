#pragma once

#include "samplesite.h"
#include "siteconfig.h"

#include <QCoreApplication>
#include <QObject>
#include <QtTest>

#include <cstdio>
#include <memory>

// Base of the test classes that talk to the sample site: one site for the
// whole program, its faults and request log cleared before each test.
class SiteTest : public QObject
{
    Q_OBJECT
public:
    explicit SiteTest(QStringList siteArgs)
        : m_siteArgs(std::move(siteArgs))
    {
    }

protected slots:
    void initTestCase()
    {
        site = std::make_unique<SampleSite>(m_siteArgs);
        QVERIFY(site->isRunning());
    }
    void init() { site->clear(); }

protected:
    std::unique_ptr<SampleSite> site;

private:
    const QStringList m_siteArgs;
};

inline bool windowsCanBeShown(QCoreApplication &)
{
    return true;
}

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#include <QWidget>

// Widget tests must not pass on a display where no window opens (Wine keeps a
// session on the display it began on, and there every window then fails).
inline bool windowsCanBeShown(QApplication &)
{
    QWidget probe;
    probe.show();
    if (QTest::qWaitForWindowExposed(&probe, kSiteWaitMs))
        return true;
    // Not qCritical: on Windows without a console that goes to the debugger only.
    std::fputs("no window can be shown on this display\n", stderr);
    return false;
}
#endif

// Like QTEST_MAIN and QTEST_GUILESS_MAIN, with libcurl and libxml2 started
// before the application object and any thread.
#define SITE_TEST_MAIN_WITH(Application, TestObject)                                                                   \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        SiteLibraries libraries;                                                                                       \
        Application app(argc, argv);                                                                                   \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        if (!windowsCanBeShown(app))                                                                                   \
            return 1;                                                                                                  \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
#ifdef QT_WIDGETS_LIB
#define SITE_TEST_MAIN(TestObject) SITE_TEST_MAIN_WITH(QApplication, TestObject)
#endif
#define SITE_TEST_GUILESS_MAIN(TestObject) SITE_TEST_MAIN_WITH(QCoreApplication, TestObject)
