#pragma once

#include <QDialog>
#include <QPointer>

class ProfileCheck;
class ProgramCore;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// "网站": which sites are read, in a line above; every site the program can
// read, a row each (the built-in site first, where it is offered): its name,
// its address, whether it is read, how its last read went or why its
// profile was refused, and which profile reads it (a carried one with the
// day its site's pages were last seen as it reads them). A site is enabled or disabled here,
// a profile checked against its site (off the window's thread), and the
// sites folder opened.
class SitesDialog : public QDialog
{
    Q_OBJECT
public:
    // core outlives the window.
    explicit SitesDialog(ProgramCore &core, QWidget *parent = nullptr);
    ~SitesDialog() override;

    QTableWidget *table() const { return m_table; }
    QPushButton *checkButton() const { return m_check; }
    QPushButton *enableButton() const { return m_enable; }
    // The line saying which sites are read.
    QString readLine() const;
    // The last check's report.
    QString report() const;

private:
    struct Row
    {
        QString id;   // empty: the built-in site
        QString path; // the profile's file; empty for the built-in profile
        bool usable = true;
    };
    void fill();
    void updateButtons();
    void toggle();
    void check();

    ProgramCore &m_core;
    QLabel *m_read;
    QTableWidget *m_table;
    QPushButton *m_check;
    QPushButton *m_enable;
    QPushButton *m_folder;
    QPlainTextEdit *m_report;
    QList<Row> m_rows;
    QPointer<ProfileCheck> m_checking;
};
