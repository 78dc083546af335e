#pragma once

#include "entries.h"
#include "outcome.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>
#include <optional>

class ProgramCore;
class ReadWatcher;
class TakeFlow;
class QAction;
class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// Shows up to kRows messages of one number; built anew for every reading.
// Once watching, it reads the number's page again every refresh interval
// while it is open, one request at a time, and marks in bold the messages
// that were not there before. A status line under the table tells how the
// last read went and the newest message's verification code.
class MessageReader : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kRows = 20;
    static constexpr int kRefreshMs = 5000;

    explicit MessageReader(QWidget *parent = nullptr);
    ~MessageReader() override;

    // The first read, as it came in.
    void fill(const QString &number, const QList<MessageEntry> &messages);
    // What the program did for the user as the reader opened ("验证码 482913
    // 已复制"): the status line says it, with the refresh time beside it,
    // until the user copies something or another code is copied.
    void showDone(const QString &line);
    // Reads the page again through watcher, from when the reader is shown
    // until it closes.
    void watch(std::unique_ptr<ReadWatcher> watcher);

    QTableWidget *table() const { return tableget; }
    QLabel *statusLine() const { return m_status; }
    // The selected message whole, or the newest while none is selected.
    QPlainTextEdit *wholeMessage() const { return m_whole; }
    // "复制验证码": the newest message's code, while there is one.
    QPushButton *copyCodeButton() const { return m_copyCode; }
    // Whether the message in that row is marked as new.
    bool isMarkedNew(int row) const;
    // The wait before the next read, or -1 while a read is on its way or the
    // reader is not watching.
    int nextRefreshMs() const;

    void done(int result) override;

    // A reader of number's first read, run on core (runOn), and pointed to by
    // open while it is; told, when given, is its first status line.
    static void showOn(ProgramCore &core, const QString &number, const QList<MessageEntry> &messages,
                       QPointer<MessageReader> &open, const QString &told = {}, QAction *record = nullptr);
    // Shows the page as the program's work has it from now on, until closed:
    // reads it again through core, which learns from each read, and shows
    // the wait for its code when the number was taken for a service.
    // record: the program's "短信记录…", offered for a saved number.
    // Returns once the reader has closed.
    void runOn(ProgramCore &core, QAction *record = nullptr);
    // Shows the wait for a code that flow runs for this reader's number:
    // the reader comes forward when the code comes, and "换一个号码" asks
    // flow for another. flow outlives the reader.
    void followTake(TakeFlow &flow);
    // "换一个号码", shown once the wait has gone on too long.
    QPushButton *tryAnotherButton() const { return m_tryAnother; }
    const QString &number() const { return m_number; }
    // "这个号码被拒绝，换一个", shown while a number taken waits for its code.
    QPushButton *refusedButton() const { return m_refused; }
    // "短信记录…", shown for a saved number.
    QPushButton *recordButton() const { return m_recordButton; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void makeTable();
    void makeWhole();
    // The status line and the buttons beside it.
    QBoxLayout *makeStatusRow();
    void showRead(const QList<MessageEntry> &messages);
    void showFailed(const SiteOutcome &outcome, int nextMs);
    // Waits while a cell is being edited, so the editor keeps its text.
    void applyWhenNotEditing();
    void apply(const QList<MessageEntry> &messages);
    void setRow(int row, const MessageEntry *message);
    void showStatus();
    // "已等待 1:24": the time waited so far.
    QString waitedText() const;
    // Whether the take flow's wait is this reader's.
    bool showsWait() const;
    // The whole line is also the tooltip: the label may cut it short.
    void setStatus(const QString &line);
    void showMenu(const QPoint &pos);
    // The selected message's row, or -1.
    int selectedRow() const;
    void showWhole();
    // Ctrl+C: the selected message's code, or its text when it has none.
    void copySelected();

    QTableWidget *tableget = nullptr; // the name is part of the program's interface
    QLabel *m_status = nullptr;
    QPlainTextEdit *m_whole = nullptr;
    QPushButton *m_copyCode = nullptr;
    QPushButton *m_tryAnother = nullptr;
    QPushButton *m_refused = nullptr;
    QPushButton *m_recordButton = nullptr;
    QPointer<TakeFlow> m_take; // the wait this reader shows, if any
    QTimer m_waitTick;         // the time waited, shown to the second
    QString m_code;            // the newest message's, as the status line shows it
    QString m_number;
    QString m_done;                                // what showDone() says, while it holds
    bool m_refreshed = false;                      // a read came since the first
    QList<MessageEntry> m_shown;                   // the rows the table shows
    std::optional<QList<MessageEntry>> m_previous; // the read shown, whole
    QSet<QString> m_new;                           // keys of the messages that came while open
    QDateTime m_lastGoodRead;
    std::optional<QList<MessageEntry>> m_pending; // a read held back by an editor
    std::unique_ptr<ReadWatcher> m_watcher;       // while watching on its own
    ProgramCore *m_core = nullptr;                // that reads for it, while open
};
