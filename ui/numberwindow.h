#pragma once

#include "dialogqueue.h"
#include "entries.h"
#include "outcome.h"
#include "placement.h"
#include "programcore.h"
#include "sidewindows.h"
#include "thread_html.h"
#include "traymenu.h"
#include "watchalerts.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class FetchControl;
class MessageReader;
class NumberCommands;
class NumberPicker;
class NumberTable;
class SavedNumbersDialog;
class WindowMenu;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The main window: a view of the program's core. It shows the numbers the
// core found and turns the user's input into the core's calls.
// Its names such as ButIsTrue, get_mobile, phone_read, wxbox_click, butadd,
// butup, lable, tableWidget, my_thread, vbox and hbox are part of this
// program's interface (its tests and drivers find the widgets by them): kept
// stable. So are the interface texts, word for word.
class NumberWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kButtonPages = 20;
    static constexpr int kMenuPages = 3;

    // The window's size as designed, in logical pixels.
    static constexpr QSize kSize{1160, 700};
    // Where the window goes: centred on the available area of the screen, at
    // its designed size, or at the largest that fits there with its frame.
    static QRect fittedGeometry(const QRect &available, const QMargins &frame)
    {
        return ::fittedGeometry(kSize, available, frame);
    }

    // core outlives the window.
    explicit NumberWindow(ProgramCore &core, QWidget *parent = nullptr);
    ~NumberWindow() override;

    ProgramCore &core() { return m_core; }
    // The row of the table's current selection, or -1.
    int selectedRow() const;
    // Reading, copying and saving the selected number.
    NumberCommands *commands() const { return m_commands; }
    // "选择删除": the selected row goes (Delete).
    void removeSelected();
    // A direct fetch or a message read is on its way.
    bool isBusy() const { return m_core.isBusy(); }
    // What puts the jobs' rows into the table, for the benchmarks' trace.
    RowPacer &rowPacer() { return m_core.fetcher().rows(); }
    SavedWatch &savedWatch() { return m_core.watch(); }
    // The numbers the last alert told of: clicking it opens their reader or list.
    const QStringList &alertedNumbers() const { return m_alerts->numbers(); }
    // The tray icon, its tooltip and messages.
    WatchAlerts *alerts() const { return m_alerts; }
    // For tests: how long a taken number's code is waited for before another
    // is offered.
    void setCodeWaitMs(int ms) { m_core.take().setWaitMs(ms); }
    // The saved numbers' list and the picker, once opened.
    SavedNumbersDialog *savedDialog() const { return m_side->saved(); }
    NumberPicker *picker() const { return m_side->picker(); }
    TrayMenu *trayMenu() const { return m_trayMenu; }
    // Starts the program's work with the window hidden in the tray, as at
    // login; false where the desktop has no tray (the window is shown then).
    bool startInTray();
    // "退出": the program ends, its window shown or in the tray.
    void quit();

signals:
    // New messages on saved numbers were told of: in the tray's message
    // where there is a tray, and by the flashing taskbar entry.
    void alerted(const QString &title, const QString &text);
    // The program's work has ended with its window: the program ends.
    void ended();

public slots:
    void startThread();
    void addItem(const NumberEntry &entry);
    void ButIsTrue(bool flag);
    void generateMenu(const QPoint &pos);
    void get_mobile();
    void phone_read();
    void about();
    void wxbox_click();
    // Saves the selected row's number; nothing without a selection.
    void saveSelected();
    // The saved numbers' list, one window of it.
    void showSaved();
    // "挑选号码": one window of it, checking the table's numbers.
    void showPicker();
    // What the alert's click does: the reader of its number, or the list.
    void openAlerted();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void collectionEnded(const SiteOutcome &outcome);

private:
    void makeControls();
    void makeActions();
    void connectCore();
    void messageReadEnded(const QString &number, const QList<MessageEntry> &messages, const SiteOutcome &outcome);
    void updateBusyCursor();
    void clearTable();
    void readRow(int row);
    // Reads a number's page and opens the reader on it.
    void readNumber(const QString &number);
    // Once, when the window first shows or the program starts in the tray.
    void startCore();

    ProgramCore &m_core;
    WatchAlerts *m_alerts = nullptr;
    TrayMenu *m_trayMenu = nullptr;
    SideWindows *m_side = nullptr; // the saved numbers' list and the picker

    QVBoxLayout *vbox = nullptr;
    QHBoxLayout *hbox = nullptr;
    NumberTable *tableWidget = nullptr;
    QPushButton *butadd = nullptr;
    QPushButton *butup = nullptr;
    QLabel *lable = nullptr;
    QPointer<thread_html> my_thread;  // the latest worker, owned by the core's jobs
    QPointer<MessageReader> m_reader; // while one is open
    NumberCommands *m_commands = nullptr;
    FetchControl *m_fetch = nullptr; // the fetch button's caption and ends
    WindowMenu *m_menu = nullptr;    // the context menu, around m_commands
    DialogQueue m_dialogs;           // boxes and readers, one at a time
    bool m_closed = false;
    bool m_quitting = false; // "退出": closing ends the program, tray or not
    bool m_coreStarted = false;
    bool m_shownOnce = false;
    bool m_warmUpDue = true;
};
