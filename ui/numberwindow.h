#pragma once

#include "dialogqueue.h"
#include "entries.h"
#include "outcome.h"
#include "placement.h"
#include "programcore.h"
#include "thread_html.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class FetchControl;
class MessageReader;
class NumberCommands;
class NumberTable;
class ProgramActions;
class ReaderSession;
class WindowMenu;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The main window: a view of the program's core. It shows the numbers the
// core found and the readers of their messages, and turns the user's input
// into the core's calls. The program's life, the tray and the windows beside
// it are the application's.
// Its names such as ButIsTrue, get_mobile, phone_read, wxbox_click, butadd,
// butup, lable, tableWidget, my_thread, vbox and hbox are part of this
// program's interface (its tests and drivers find the widgets by them): kept
// stable. So are the interface texts: users and their guides know them.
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

    // core and actions outlive the window.
    NumberWindow(ProgramCore &core, ProgramActions &actions, QWidget *parent = nullptr);
    ~NumberWindow() override;

    ProgramCore &core() { return m_core; }
    // The row of the table's current selection, or -1.
    int selectedRow() const;
    // Reading, copying and saving the selected number.
    NumberCommands *commands() const { return m_commands; }
    // "选择删除": the selected row goes (Delete).
    void removeSelected();
    // Its boxes and readers, shown one at a time.
    DialogQueue &dialogs() { return m_dialogs; }
    // The program ends: nothing more is shown, and an open reader closes.
    void end();

signals:
    // "挑选号码…" from its menu.
    void pickerWanted();
    // Shown for the first time, and idle for the first time after that.
    void firstShown();
    void idleAfterShown();
    // The user closed it; whether the program ends is the application's call.
    void closed();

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
    // Reads a number's page and opens the reader on it; firstLine, when
    // given, is the reader's first status line.
    void readNumber(const QString &number, const QString &firstLine = QString());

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
    // A reading opened: its reader shows once the boxes before it have gone.
    void showReader(ReaderSession *session);
    void updateBusyCursor();
    void clearTable();
    void readRow(int row);

    ProgramCore &m_core;
    ProgramActions &m_actions;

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
    bool m_shownOnce = false;
    bool m_warmUpDue = true;
};
