#pragma once

#include "coreclock.h"
#include "entries.h"
#include "outcome.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVector>

#include <memory>

class MessageSource;
class ReadWatcher;
class SiteJobs;
class TakeFlow;

// One number's reading, from its first page until the user closes it: the
// page as it is shown, the messages that came while it was open, the newest
// message's code, the wait for a code the take flow runs for the number, and
// the status line. The core opens it when a read comes and reads the page
// again for it; a reader window shows it and turns clicks into its calls.
// Each page is compared once with the last, here.
class ReaderSession : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRows = 20;
    static constexpr int kRefreshMs = 5000;

    // number's first page, read at time's now.
    ReaderSession(const QString &number, const QList<MessageEntry> &first, const CoreClock &time = CoreClock::system(),
                  QObject *parent = nullptr);
    ~ReaderSession() override;

    // Reads the page again every refreshMs (longer after failures) through
    // site, until closed; site and jobs outlive the session.
    void refreshFrom(MessageSource &site, SiteJobs &jobs, int refreshMs = kRefreshMs);
    // Hands take each page and the session's end, and shows take's wait
    // when it is for this number; take outlives the session.
    void followTake(TakeFlow &take);
    // A later read of the page, and one that failed (the next comes in nextMs).
    void read(const QList<MessageEntry> &page, const QDateTime &answeredUtc = QDateTime());
    void failed(const SiteOutcome &outcome, int nextMs);

    const QString &number() const { return m_number; }
    // The last page read, whole.
    const QList<MessageEntry> &page() const { return m_page; }
    // The rows shown, newest first: kRows at most.
    const QList<MessageEntry> &shown() const { return m_shown; }
    // Whether a shown message came while the session was open.
    bool isNew(int row) const;
    // The newest message's verification code; empty for none.
    const QString &code() const { return m_code; }
    QString statusLine() const;
    // "换一个号码" and "这个号码被拒绝，换一个" are offered.
    bool offersAnother() const;
    bool offersRefused() const;
    void another();
    void refused();
    // What the program did as the session opened ("验证码 482913 已复制"): the
    // status line says it, the refresh time beside it, until the user copies.
    void setDone(const QString &line);
    // The user copied something from the page; the newest code, with the button.
    void userCopied();
    void codeCopied();
    // Whether the number is one of the saved ones: its kept messages are offered.
    bool isSaved() const { return m_saved; }
    void setSaved(bool saved);
    // The wait before the next read, or -1 while a read is on its way or none is due.
    int nextRefreshMs() const;
    bool isOpen() const { return m_open; }
    // The number was asked to be read again: its reader comes forward.
    void comeForward() { emit wanted(); }
    // Nothing more is read for it; closed() tells once.
    void close();

signals:
    // A page came, before the view hears of it: what came since the last.
    void pageRead(const QList<MessageEntry> &page, const QList<QString> &arrived, const QDateTime &answeredUtc);
    void refreshFailed(const SiteOutcome &outcome);
    // The rows changed: moveTo gives, for each row as it was, its row now
    // (-1: it left); arrived, how many messages came.
    void pageChanged(const QVector<int> &moveTo, int arrived);
    void statusChanged();
    // The awaited code came, or the number was asked to be read again: the
    // reader comes forward.
    void wanted();
    void savedChanged();
    void closed();

private:
    bool showsWait() const;
    QString waitedText() const;
    void takeChanged();

    const CoreClock &m_time;
    const QString m_number;
    QList<MessageEntry> m_page; // the last read, whole
    QList<MessageEntry> m_shown;
    QSet<QString> m_new; // keys of the messages that came while open
    QString m_code;
    QDateTime m_lastGoodRead;
    bool m_refreshed = false;
    QString m_done;
    QString m_failure; // the last read's failure, until a good one
    bool m_codeCopied = false;
    bool m_saved = false;
    bool m_open = true;
    std::unique_ptr<ReadWatcher> m_watcher;
    QPointer<TakeFlow> m_take;
    QTimer m_waitTick; // the time waited, to the second
};
