#pragma once

#include "entries.h"
#include "readersession.h"

#include <QDialog>
#include <QPointer>
#include <QVector>

#include <optional>

class MessageRecord;
class QAction;
class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// "阅读短信": a number's reading, shown. Its session reads the page again
// while it is open and tells what came; the reader shows up to kRows
// messages, those that came while open in bold, the status line under the
// table, and turns clicks into the session's calls. Closing it closes the
// session; a session that closes closes it.
class MessageReader : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kRows = ReaderSession::kRows;
    static constexpr int kRefreshMs = ReaderSession::kRefreshMs;

    // session outlives the reader, or tells it closed first.
    explicit MessageReader(ReaderSession &session, QWidget *parent = nullptr);
    ~MessageReader() override;

    // "短信记录…", offered while the number is saved: the program's action
    // record, which opens record's window for the number.
    void offerRecord(QAction *action, MessageRecord &record);

    QTableWidget *table() const { return tableget; }
    QLabel *statusLine() const { return m_status; }
    // The selected message whole, or the newest while none is selected.
    QPlainTextEdit *wholeMessage() const { return m_whole; }
    // "复制验证码": the newest message's code, while there is one.
    QPushButton *copyCodeButton() const { return m_copyCode; }
    // "换一个号码", shown once the wait has gone on too long.
    QPushButton *tryAnotherButton() const { return m_tryAnother; }
    // "这个号码被拒绝，换一个", shown while a number taken waits for its code.
    QPushButton *refusedButton() const { return m_refused; }
    // "短信记录…", shown for a saved number.
    QPushButton *recordButton() const { return m_recordButton; }
    // Whether the message in that row is marked as new.
    bool isMarkedNew(int row) const;
    ReaderSession *session() const { return m_session; }
    QString number() const;

    void done(int result) override;

private:
    void makeTable();
    void makeWhole();
    // The status line and the buttons beside it.
    QBoxLayout *makeStatusRow();
    void pageChanged(const QVector<int> &moveTo, int arrived);
    // Waits while a cell is being edited, so the editor keeps its text.
    void applyWhenNotEditing();
    void apply(const QVector<int> &moveTo);
    void setRow(int row, const MessageEntry *message);
    void showStatus();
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
    QPointer<ReaderSession> m_session;
    QList<MessageEntry> m_shown;           // the rows the table shows
    QVector<bool> m_marked;                // of those, the ones shown as new
    std::optional<QVector<int>> m_pending; // rows moved by reads held back by an editor
};
