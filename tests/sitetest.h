#pragma once

#include "samplesite.h"
#include "siteconfig.h"

#include <QCoreApplication>
#include <QObject>
#include <QtTest>

#include <cstdio>
#include <memory>

// Base of the test classes that talk to the sample site: one site for the
// whole program, started with the test object (the test's main checks it
// runs), its faults and request log cleared before each test.
class SiteTest : public QObject
{
    Q_OBJECT
public:
    explicit SiteTest(const QStringList &siteArgs)
        : site(std::make_unique<SampleSite>(siteArgs))
        , m_siteArgs(siteArgs)
    {
    }

    bool siteIsRunning() const { return site->isRunning(); }

protected slots:
    void init() { site->clear(); }

protected:
    // The same site over HTTP/2 when asked for, started at first use and
    // cleared; otherwise the usual one.
    SampleSite &siteOver(bool http2)
    {
        if (!http2)
            return *site;
        if (!m_http2Site)
            m_http2Site = std::make_unique<SampleSite>(m_siteArgs + SampleSite::http2());
        // Stops here: a test would otherwise go on against no site.
        if (!m_http2Site->isRunning())
            qFatal("the sample site over HTTP/2 did not start");
        m_http2Site->clear();
        return *m_http2Site;
    }

    const std::unique_ptr<SampleSite> site;

private:
    const QStringList m_siteArgs;
    std::unique_ptr<SampleSite> m_http2Site;
};

// Whether a test object can run: one that needs the sample site has it.
inline bool testCanRun(QObject &)
{
    return true;
}

inline bool testCanRun(SiteTest &test)
{
    // A test class's own init() would hide the one that resets the site.
    const QMetaObject *meta = test.metaObject();
    if (meta->method(meta->indexOfSlot("init()")).enclosingMetaObject() != &SiteTest::staticMetaObject) {
        std::fputs("a SiteTest must not declare init(): it would skip the site's reset\n", stderr);
        return false;
    }
    if (test.siteIsRunning())
        return true;
    std::fputs("the sample site did not start\n", stderr);
    return false;
}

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
// before the application object and any thread; GUI tests start as the
// program does (ProgramStart).
#define SITE_TEST_RUN(app, TestObject)                                                                                 \
    app.setAttribute(Qt::AA_Use96Dpi, true);                                                                           \
    if (!windowsCanBeShown(app))                                                                                       \
        return 1;                                                                                                      \
    TestObject tc;                                                                                                     \
    if (!testCanRun(tc))                                                                                               \
        return 1;                                                                                                      \
    QTEST_SET_MAIN_SOURCE_PATH                                                                                         \
    return QTest::qExec(&tc, argc, argv);

#ifdef QT_WIDGETS_LIB
#include "programstart.h"
#define SITE_TEST_MAIN(TestObject)                                                                                     \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        ProgramStart start(argc, argv);                                                                                \
        SITE_TEST_RUN(start.app(), TestObject)                                                                         \
    }
#endif
#define SITE_TEST_GUILESS_MAIN(TestObject)                                                                             \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        SiteLibraries libraries;                                                                                       \
        QCoreApplication app(argc, argv);                                                                              \
        SITE_TEST_RUN(app, TestObject)                                                                                 \
    }
