#pragma once

#include "application.h"
#include "messagereader.h"
#include "numberwindow.h"
#include "pageclient.h"
#include "programcore.h"
#include "samplesite.h"
#include "siterequests.h"
#include "urlqueue.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

// The one program of tests and benchmarks: the application on a queue of its
// own, its core (w.core) and its main window, with the window's controls
// found by their object names. w->... reaches the window itself, w.app the
// tray and the windows beside it. The saved numbers are a file in a
// folder of the fixture's own, unless a store is given (a program started
// again on the same file). The watch is off unless asked for, so that no
// watch read comes among a test's requests.
class WindowFixture
{
public:
    enum class Watch { Off, On };

    explicit WindowFixture(const SiteConfig &config = SiteConfig::builtIn(), SavedNumbers *store = nullptr,
                           Watch watch = Watch::Off, const SiteDefaults &defaults = SiteDefaults())
        : ownStore(store ? nullptr : new SavedNumbers(folder.filePath(QStringLiteral("saved-numbers.json"))))
        , saved(store ? *store : *ownStore)
        , app(queue, saved, config, defaults)
        , core(app.core())
        , window(app.window())
        , tableWidget(window.findChild<QTableWidget *>(QStringLiteral("tableWidget")))
        , butadd(window.findChild<QPushButton *>(QStringLiteral("butadd")))
        , butup(window.findChild<QPushButton *>(QStringLiteral("butup")))
        , lable(window.findChild<QLabel *>(QStringLiteral("lable")))
    {
        if (!tableWidget || !butadd || !butup || !lable)
            qFatal("window parts missing");
        if (watch == Watch::Off)
            core.watch().switchOff();
    }

    NumberWindow *operator->() { return &window; }

    QStringList column(int c) const
    {
        QStringList out;
        for (int row = 0; row < tableWidget->rowCount(); ++row)
            out << tableWidget->item(row, c)->text();
        return out;
    }

    QTemporaryDir folder;
    std::unique_ptr<SavedNumbers> ownStore;
    SavedNumbers &saved;
    UrlQueue queue;
    Application app;
    ProgramCore &core;
    NumberWindow &window;
    QTableWidget *tableWidget;
    QPushButton *butadd;
    QPushButton *butup;
    QLabel *lable;
};

// The reader on the screen, if one is.
inline MessageReader *readerOpen()
{
    return qobject_cast<MessageReader *>(QApplication::activeModalWidget());
}

// Every number the site lists on its pages 0 to pages - 1, read as the
// program reads them.
inline QList<NumberEntry> listedNumbers(const SampleSite &site, int pages)
{
    QList<NumberEntry> entries;
    PageClient client(site.config());
    for (int page = 0; page < pages; ++page)
        entries += get_listing(client, listingPageUrl(site.baseUrl(), page)).entries;
    return entries;
}
