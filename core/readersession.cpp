#include "readersession.h"

#include "pickerrows.h"
#include "readdiff.h"
#include "readwatcher.h"
#include "smscode.h"
#include "takeflow.h"
#include "trace.h"

ReaderSession::ReaderSession(const QString &number, const QList<MessageEntry> &first, const CoreClock &time,
                             QObject *parent)
    : QObject(parent)
    , m_time(time)
    , m_number(number)
    , m_page(first)
    , m_shown(first.mid(0, kRows))
    , m_lastGoodRead(time.now())
{
    m_code = m_shown.isEmpty() ? QString() : verificationCode(m_shown.first().内容);
    m_waitTick.setInterval(1000);
    connect(&m_waitTick, &QTimer::timeout, this, [this] {
        if (showsWait())
            emit statusChanged();
    });
}

ReaderSession::~ReaderSession() = default;

void ReaderSession::refreshFrom(MessageSource &site, SiteJobs &jobs, int refreshMs)
{
    if (!m_open)
        return;
    m_watcher = std::make_unique<ReadWatcher>(site, jobs, m_number, refreshMs);
    connect(m_watcher.get(), &ReadWatcher::read, this, &ReaderSession::read);
    connect(m_watcher.get(), &ReadWatcher::failed, this, &ReaderSession::failed);
    m_watcher->start();
}

void ReaderSession::followTake(TakeFlow &take)
{
    if (m_take == &take)
        return;
    m_take = &take;
    // The take waits on what the session reads, until it closes.
    connect(this, &ReaderSession::pageRead, &take,
            [this, &take](const QList<MessageEntry> &page, const QList<QString> &arrived) {
                take.pageRead(m_number, page, arrived);
            });
    connect(this, &ReaderSession::refreshFailed, &take, [this, &take] { take.refreshFailed(m_number); });
    connect(this, &ReaderSession::closed, &take, [this, &take] { take.end(m_number); });
    connect(&take, &TakeFlow::changed, this, &ReaderSession::takeChanged);
    connect(&take, &TakeFlow::codeCame, this, [this](const QString &number) {
        if (number == m_number)
            emit wanted();
    });
    // Another number took this one's place: its session opens once this one has gone.
    connect(&take, &TakeFlow::replaced, this, [this](const QString &number) {
        if (number == m_number)
            close();
    });
    takeChanged();
}

void ReaderSession::takeChanged()
{
    if (!showsWait()) {
        m_waitTick.stop();
        return;
    }
    m_failure.clear();
    m_codeCopied = false;
    if (m_take->state() == TakeFlow::State::CodeCame)
        m_waitTick.stop();
    else if (!m_waitTick.isActive())
        m_waitTick.start();
    emit statusChanged();
}

void ReaderSession::read(const QList<MessageEntry> &page, const QDateTime &answeredUtc)
{
    if (!m_open)
        return;
    // New: not on the read before. The first read has nothing new.
    const ReadDiff diff = diffReads(m_page, page, m_new, kRows);
    for (const QString &key : diff.arrived)
        m_new.insert(key);
    m_page = page;
    m_shown = page.mid(0, kRows);
    // The site lists the newest message first.
    m_code = m_shown.isEmpty() ? QString() : verificationCode(m_shown.first().内容);
    m_lastGoodRead = m_time.now();
    m_refreshed = true;
    m_failure.clear();
    m_codeCopied = false;
    // Everything else learns from the page before it is shown.
    emit pageRead(page, diff.arrived, answeredUtc);
    if (!m_open)
        return;
    emit pageChanged(diff.moveTo, diff.arrived.size());
    emit statusChanged();
}

void ReaderSession::failed(const SiteOutcome &outcome, int nextMs)
{
    if (!m_open)
        return;
    trace(kTraceMessagesFailed, {QString::fromUtf8(outcome.url), outcome.reason});
    const QString next = m_time.now().addMSecs(nextMs).toString(QStringLiteral("HH:mm:ss"));
    m_failure = QStringLiteral("刷新失败: %1 · 下次重试 %2").arg(outcome.reason, next);
    m_codeCopied = false;
    emit refreshFailed(outcome);
    emit statusChanged();
}

bool ReaderSession::isNew(int row) const
{
    return row >= 0 && row < m_shown.size() && m_new.contains(messageKey(m_shown[row]));
}

bool ReaderSession::showsWait() const
{
    return m_take && m_take->isWaiting(m_number);
}

QString ReaderSession::waitedText() const
{
    const qint64 s = showsWait() ? m_take->waitedMs() / 1000 : 0;
    return QStringLiteral("已等待 %1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

bool ReaderSession::offersAnother() const
{
    return showsWait() && m_take->state() != TakeFlow::State::CodeCame && m_take->state() != TakeFlow::State::Waiting;
}

bool ReaderSession::offersRefused() const
{
    return showsWait() && m_take->canRefuse();
}

void ReaderSession::another()
{
    if (showsWait())
        m_take->another();
}

void ReaderSession::refused()
{
    if (showsWait())
        m_take->refused();
}

void ReaderSession::setDone(const QString &line)
{
    m_done = line;
    m_refreshed = false;
    emit statusChanged();
}

void ReaderSession::userCopied()
{
    m_done.clear();
    m_codeCopied = false;
    emit statusChanged();
}

void ReaderSession::codeCopied()
{
    m_done.clear();
    m_codeCopied = true;
    emit statusChanged();
}

void ReaderSession::setSaved(bool saved)
{
    if (saved == m_saved)
        return;
    m_saved = saved;
    emit savedChanged();
}

int ReaderSession::nextRefreshMs() const
{
    return m_watcher ? m_watcher->nextRefreshMs() : -1;
}

void ReaderSession::close()
{
    if (!m_open)
        return;
    m_open = false;
    // The request under way ends with it.
    m_watcher.reset();
    m_waitTick.stop();
    emit closed();
}

QString ReaderSession::statusLine() const
{
    const QString refreshed = m_lastGoodRead.toString(QStringLiteral("HH:mm:ss"));
    QString line;
    if (!m_failure.isEmpty()) {
        line = m_failure;
    } else if (showsWait()) {
        const QString service = m_take->service();
        switch (m_take->state()) {
        case TakeFlow::State::CodeCame:
            line = QStringLiteral("%1 验证码 %2 已复制").arg(service, m_take->code());
            break;
        case TakeFlow::State::TooLong:
            line = QStringLiteral("%1内没有 %2 的验证码，可以换一个号码")
                       .arg(spanText(TakeFlow::kTryAnotherMs / 1000), service);
            break;
        case TakeFlow::State::NoOther:
            if (m_take->wasRefused()) {
                line = QStringLiteral("已记下 %1 拒绝了这个号码；没有其他%2内收过短信、且未被 %1 用过的号码")
                           .arg(service, spanText(kAliveS));
                break;
            }
            line = QStringLiteral("没有其他%1内收过短信、且未被 %2 用过的号码，这个号码继续等待 · %3")
                       .arg(spanText(kAliveS), service, waitedText());
            break;
        case TakeFlow::State::Waiting:
            line = m_take->isUsersNumber()
                ? QStringLiteral("等待 %1 的验证码… %2").arg(service, waitedText())
                : QStringLiteral("等待 %1 的验证码… %2 · 号码已复制").arg(service, waitedText());
            break;
        }
    } else if (!m_done.isEmpty()) {
        line = m_refreshed ? QStringLiteral("%1 · 已刷新 %2").arg(m_done, refreshed) : m_done;
    } else {
        line = QStringLiteral("已刷新 %1 · 新短信 %2 条").arg(refreshed).arg(m_new.size());
        if (!m_code.isEmpty())
            line += QStringLiteral(" · 最新验证码 ") + m_code;
    }
    if (m_codeCopied)
        line += QStringLiteral(" · 已复制");
    return line;
}
