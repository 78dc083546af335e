#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class NumberPicker;
class QAction;
class ProgramActions;
class ProgramCore;
class SavedNumbersDialog;
class SitesDialog;

// The main window's windows of their own, beside it: the saved numbers' list
// and the picker, each made at first use and at most one of each. They have
// no parent: they stay open beside the main window, which goes on working,
// and read numbers through it (readRequested).
class SideWindows : public QObject
{
    Q_OBJECT
public:
    // core and actions outlive them.
    SideWindows(ProgramCore &core, ProgramActions &actions, QObject *parent = nullptr);
    ~SideWindows() override;

    SavedNumbersDialog *saved() const;
    NumberPicker *picker() const;

    void showSaved();
    // "网站", made at first use and deleted on close.
    void showSites();
    // The picker, made once and kept: closing it only hides it.
    NumberPicker *ensurePicker();
    void showPicker();
    // Makes the picker's window now, laid out and with its native window,
    // so that opening it costs its showing alone; then warms up the
    // record's window.
    void preparePicker();
    // "阅读短信" is greyed in both while a read is on its way.
    void setReadEnabled(bool enabled);
    // The watch's options the saved list shows.
    void setOptions(const QList<QAction *> &options) { m_options = options; }
    void close();

signals:
    void readRequested(const QString &number);

private:
    ProgramCore &m_core;
    ProgramActions &m_actions;
    bool m_readEnabled = true;
    QList<QAction *> m_options;
    QPointer<SavedNumbersDialog> m_saved; // deleted on close
    QPointer<NumberPicker> m_picker;
    QPointer<SitesDialog> m_sites; // deleted on close
};
