#pragma once

#include "entries.h"

#include <QDialog>

class QTableWidget;

// Shows up to kRows messages of one number; built anew for every reading.
class MessageReader : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kRows = 20;

    explicit MessageReader(QWidget *parent = nullptr);
    void fill(const QString &number, const QList<MessageEntry> &messages);
    QTableWidget *table() const { return tableget; }

private:
    QTableWidget *tableget = nullptr;
};
