#pragma once

#include "dialogqueue.h"
#include "entries.h"
#include "messagereader.h"
#include "numberfetcher.h"
#include "savednumbers.h"
#include "savedwatch.h"
#include "thread_html.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class NumberCommands;
class NumberPicker;
class NumberTable;
class SavedNumbersDialog;
class QAction;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSystemTrayIcon;
class QVBoxLayout;
class UrlQueue;

// Names such as thread_html, qurl, url, signal, bools, ButIsTrue, get_mobile,
// phone_read, get_content, wxbox_click, butadd, butup, lable, tableWidget,
// tableget, my_thread, vbox, hbox and the Chinese field names are fixed by
// outside convention: keep them. So are the interface texts, word for word;
// the about text among them, although it no longer fits the program (it
// speaks of 30 numbers and of no threads).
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
    static QRect fittedGeometry(const QRect &available, const QMargins &frame);

    // saved holds the numbers the user keeps; it outlives the window.
    NumberWindow(UrlQueue &qurl, SavedNumbers &saved, const SiteConfig &config = SiteConfig::builtIn(),
                 QWidget *parent = nullptr);
    ~NumberWindow() override;

    // The row of the table's current selection, or -1.
    int selectedRow() const;
    // Reading, copying and saving the selected number.
    NumberCommands *commands() const { return m_commands; }
    // "选择删除": the selected row goes (Delete).
    void removeSelected();
    // A direct fetch or a message read is on its way.
    bool isBusy() const { return m_fetcher.isFetching() || m_fetcher.isReading(); }
    // What puts the jobs' rows into the table, for the benchmarks' trace.
    RowPacer &rowPacer() { return m_fetcher.rows(); }
    // Watches the saved numbers from the first showing until the window closes.
    SavedWatch &savedWatch() { return m_watch; }
    // The numbers the last alert told of: clicking it opens their reader or list.
    const QStringList &alertedNumbers() const { return m_alerted; }
    // For tests: how long a reader waits for a taken number's code before it
    // offers another.
    void setCodeWaitMs(int ms) { m_codeWaitMs = ms; }
    // The saved numbers' list and the picker, once opened.
    SavedNumbersDialog *savedDialog() const;
    NumberPicker *picker() const;

signals:
    // New messages on saved numbers were told of: in the tray's message
    // where there is a tray, and by the flashing taskbar entry.
    void alerted(const QString &title, const QString &text);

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
    void showProgress(int pages);

private:
    void directFetchEnded(const SiteOutcome &outcome);
    void messageReadEnded(const QString &number, const QList<MessageEntry> &messages, const SiteOutcome &outcome);
    void updateBusyCursor();
    // A notice in its turn (m_dialogs); after runs once it has closed, unless
    // the window has closed meanwhile.
    void noticeInTurn(const QString &text, const QString &details = {}, std::function<void()> after = {});
    void showFetchFailure(const SiteOutcome &outcome, std::function<void()> after);
    void clearTable();
    void readRowOf(QPushButton *button);
    // Reads a number's page and opens the reader on it.
    void readNumber(const QString &number);
    void tellAboutStore(const StoreOutcome &outcome, const QString &failedText);
    void restoreFetchButton();
    void placeOnScreen();
    // Pays what the first box and the first reader of a process cost.
    void warmUp();
    // The picker's window, made once and kept: closing it only hides it.
    NumberPicker *ensurePicker();
    void showNews(const QList<WatchNews> &round);
    // "用这个号码": the number on the clipboard, its reader waiting for the
    // service's code.
    void takeNumber(const NumberEntry &entry, const QString &service);

    NumberFetcher m_fetcher;
    SavedNumbers &m_saved;
    SavedWatch m_watch;
    QSystemTrayIcon *m_tray = nullptr; // where the desktop has a tray
    QStringList m_alerted;
    // A number taken for a service, until its reader opens.
    struct Taken
    {
        NumberEntry entry;
        QString service;
    };
    std::optional<Taken> m_taken;
    int m_codeWaitMs = MessageReader::kTryAnotherMs;

    QVBoxLayout *vbox = nullptr;
    QHBoxLayout *hbox = nullptr;
    NumberTable *tableWidget = nullptr;
    QPushButton *butadd = nullptr;
    QPushButton *butup = nullptr;
    QLabel *lable = nullptr;
    QPointer<thread_html> my_thread;  // the latest worker, owned by m_fetcher's jobs
    QPointer<MessageReader> m_reader; // while one is open
    NumberCommands *m_commands = nullptr;
    // The context menu's own entries; its number commands are m_commands'.
    QAction *m_fetchAction = nullptr;
    QAction *m_clearAction = nullptr;
    QAction *m_removeAction = nullptr;
    QAction *m_savedAction = nullptr;
    QAction *m_pickAction = nullptr;
    QPointer<SavedNumbersDialog> m_savedDialog; // made at first use, closed with the window
    QPointer<NumberPicker> m_picker;            // likewise
    DialogQueue m_dialogs;                      // boxes and readers, one at a time
    bool m_closed = false;
    bool m_shownOnce = false;
    bool m_warmUpDue = true;
};
