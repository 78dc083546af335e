#pragma once

#include "dialogqueue.h"
#include "messagerecord.h"

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class RecordModel;

// "短信记录": the messages kept for the saved numbers, newest first, one
// number's or all of them, filtered as the user types.
class RecordWindow : public QDialog
{
    Q_OBJECT
public:
    // number: the one shown first; empty for all. record outlives the window.
    RecordWindow(MessageRecord &record, const QString &number, QWidget *parent = nullptr);

    // The record window of parent, shown for number and brought forward;
    // made at first use, closed with parent.
    static RecordWindow *showFor(MessageRecord &record, const QString &number, QWidget *parent);
    // Pays what the process's first such window costs (its widgets' code,
    // the style, the fonts), built and rendered without being shown.
    static void warmUp(MessageRecord &record);

    void setNumber(const QString &number);
    // The message the current row shows, or null.
    const KeptMessage *currentMessage() const;

    RecordModel *model() const { return m_model; }
    QTableView *table() const { return m_table; }
    QLineEdit *searchField() const { return m_search; }
    QComboBox *scopeBox() const { return m_scope; }
    QLabel *bottomLine() const { return m_bottom; }
    QAction *copyAction() const { return m_copyAction; }
    QAction *exportAction() const { return m_exportAction; }
    // Writes what is shown to file; the save dialog's path goes here.
    void exportTo(const QString &file);

protected:
    void paintEvent(QPaintEvent *event) override;

signals:
    // An export came to an end: error is empty when it was written.
    void exported(const QString &file, const QString &error);

private:
    void makeWidgets();
    void layOut();
    void requery();
    void copyCode();
    void askExport();
    void showBottomLine();

    MessageRecord &m_record;
    QString m_number;
    RecordModel *m_model = nullptr;
    QComboBox *m_scope = nullptr;
    QLineEdit *m_search = nullptr;
    QTableView *m_table = nullptr;
    QLabel *m_bottom = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_export = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_exportAction = nullptr;
    DialogQueue m_dialogs;
    bool m_painted = false; // the rows are asked for after the first paint
};
