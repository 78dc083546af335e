/*
 * Looks up a window's table, buttons and label once, at construction, and reads table columns back
 * as text.
 */
#pragma once

#include "numberwindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

// The main window's controls, found by their object names.
struct WindowParts
{
    explicit WindowParts(NumberWindow &w)
        : tableWidget(w.findChild<QTableWidget *>(QStringLiteral("tableWidget")))
        , butadd(w.findChild<QPushButton *>(QStringLiteral("butadd")))
        , butup(w.findChild<QPushButton *>(QStringLiteral("butup")))
        , lable(w.findChild<QLabel *>(QStringLiteral("lable")))
    {
        // findChild() gives null for a wrong name or type; ending here lets column() use
        // tableWidget unchecked.
        if (!tableWidget || !butadd || !butup || !lable)
            qFatal("window parts missing");
    }

    // Needs an item in every row of column c: item() is null for an unset cell.
    QStringList column(int c) const
    {
        QStringList out;
        for (int row = 0; row < tableWidget->rowCount(); ++row)
            out << tableWidget->item(row, c)->text();
        return out;
    }

    // The window owns these four; they dangle once it is destroyed.
    QTableWidget *tableWidget;
    QPushButton *butadd;
    QPushButton *butup;
    QLabel *lable;
};
