#pragma once

#include "numberwindow.h"
#include "programcore.h"
#include "urlqueue.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

// A main window on a queue and a saved-numbers file of its own, with its
// controls found by their object names. w->... reaches the window itself.
class TestWindow
{
public:
    explicit TestWindow(const SiteConfig &config = SiteConfig::builtIn())
        : saved(folder.filePath(QStringLiteral("saved-numbers.json")))
        , core(queue, saved, config)
        , window(core)
        , tableWidget(window.findChild<QTableWidget *>(QStringLiteral("tableWidget")))
        , butadd(window.findChild<QPushButton *>(QStringLiteral("butadd")))
        , butup(window.findChild<QPushButton *>(QStringLiteral("butup")))
        , lable(window.findChild<QLabel *>(QStringLiteral("lable")))
    {
        if (!tableWidget || !butadd || !butup || !lable)
            qFatal("window parts missing");
        // No watch read among a test's requests.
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
    SavedNumbers saved;
    UrlQueue queue;
    ProgramCore core;
    NumberWindow window;
    QTableWidget *tableWidget;
    QPushButton *butadd;
    QPushButton *butup;
    QLabel *lable;
};
