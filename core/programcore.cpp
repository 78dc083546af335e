#include "programcore.h"

#include "sitetime.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Pages the program could not read are kept beside the user's files.
SiteConfig keepingPages(SiteConfig config, const QString &savedPath)
{
    // A folder already set in config stands. Otherwise the saved file's folder is used, made
    // absolute so that a later change of working directory does not move it.
    if (config.keptPagesDir.isEmpty())
        config.keptPagesDir = QFileInfo(savedPath).absolutePath();
    return config;
}

} // namespace

ProgramCore::ProgramCore(UrlQueue &qurl, SavedNumbers &saved, const SiteConfig &config, const SiteDefaults &defaults)
    : m_saved(saved)
    , m_record(MessageRecord::pathBeside(saved.path()))
    , m_keeper(m_record, m_saved)
    , m_fetcher(qurl, keepingPages(config, saved.path()),
                [this](const NumberEntry &entry) {
                    m_fetcher.sites().learnLink(entry.手机号, entry.链接);
                    m_numbers.append(entry);
                })
    , m_clock(m_time)
    , m_profiles(m_fetcher, m_clock, saved.settingsPath(), keepingPages(config, saved.path()).keptPagesDir, defaults)
    , m_profileFolder(QFileInfo(saved.path()).dir().filePath(QStringLiteral("sites")), kMaxProfileBytes)
    , m_watch(m_fetcher.sites(), m_fetcher.jobs(), m_saved, m_clock, m_time)
    , m_take(m_saved, m_time)
    , m_picker(m_numbers, m_fetcher.sites(), m_fetcher.jobs(), m_clock, m_time, m_takes, m_take)
    , m_wakes(m_time)
{
    m_clock.fixZone(profileZone(site().profile().time));
    connect(&m_profileFolder, &ProfileFolder::read, &m_profiles, &SiteProfiles::folderRead);
    connect(&m_profiles, &SiteProfiles::refused, this, &ProgramCore::profileRefused);
    // A saved number's page is found by its kept link where the site's
    // addresses cannot be made from numbers, listed today or not.
    const auto keepLinks = [this] {
        QHash<QString, QString> links;
        for (const SavedNumber &n : m_saved.numbers())
            if (!n.link.isEmpty())
                links.insert(n.number, n.link);
        m_fetcher.sites().setKeptLinks(links);
    };
    connect(&m_saved, &SavedNumbers::changed, this, keepLinks);
    keepLinks();
    m_watch.setSiteNames([this](const QString &id) { return siteName(id); });
    connect(&m_wakes, &WakeWatch::woke, this, &ProgramCore::wokeUp);
    connect(&m_fetcher, &NumberFetcher::fetchEnded, this, &ProgramCore::busyChanged);
    connect(&m_fetcher, &NumberFetcher::messagesRead, this,
            [this](const QString &number, const QList<MessageEntry> &messages, const SiteOutcome &outcome,
                   const QDateTime &answeredUtc) {
                const QString told = m_told.take(number);
                emit busyChanged();
                if (!outcome.ok()) {
                    m_take.readFailed(number);
                    emit readFailed(number, outcome);
                    return;
                }
                openReader(number, messages, answeredUtc, told);
            });
    // A number taken whose page cannot be asked for now waits for nothing.
    const auto readTaken = [this](const QString &number) {
        if (!read(number))
            m_take.readFailed(number);
    };
    connect(&m_watch, &SavedWatch::pageRead, &m_keeper, &MessageKeeper::pageRead);
    connect(&m_take, &TakeFlow::taken, this, readTaken);
    connect(&m_take, &TakeFlow::waitAsked, this, readTaken);
    m_take.setChooser(
        [this](const QString &service, const QSet<QString> &tried) { return m_picker.best(service, tried); });
    // A take ended is kept in memory at once, whatever the file can do.
    connect(&m_take, &TakeFlow::ended, this, [this](const KeptTake &take) {
        m_takes.add(take);
        m_record.keepTake(take);
    });
    m_record.loadTakes(this, [this](const QList<KeptTake> &kept) { m_takes.setKept(kept); });
    connect(&m_picker.scan(), &NumberScan::numberRead, this, &ProgramCore::pageRead);
}

ProgramCore::~ProgramCore() = default;

bool ProgramCore::read(const QString &number, const QString &told)
{
    if (!mayRead())
        return false;
    if (!told.isEmpty())
        m_told.insert(number, told);
    m_fetcher.read(number);
    emit busyChanged();
    return true;
}

QString ProgramCore::siteName(const QString &id) const
{
    if (id.isEmpty())
        return m_fetcher.sites().builtIn().name();
    const NumberSite *site = m_fetcher.sites().find(id);
    return site ? site->name() : id;
}

ReaderSession *ProgramCore::reader(const QString &number) const
{
    const auto it = m_readers.find(number);
    return it == m_readers.end() ? nullptr : it->second;
}

void ProgramCore::openReader(const QString &number, const QList<MessageEntry> &page, const QDateTime &answeredUtc,
                             const QString &told)
{
    if (m_stopped)
        return;
    if (ReaderSession *open = reader(number)) {
        // Read again while its reading is open: that one shows it.
        open->read(page, answeredUtc);
        // A take of its number waits in it: the session follows the take already.
        m_take.begin(number);
        if (!told.isEmpty())
            open->setDone(told);
        open->comeForward();
        return;
    }
    pageRead(number, page, answeredUtc);
    // While it is open, what it shows is seen, and its reads are the
    // saved-number watch's for its number.
    m_watch.lookingAt(number, true);
    m_watch.userSaw(number, page);
    m_take.begin(number);
    auto *session = new ReaderSession(number, page, m_time, this);
    m_readers[number] = session;
    connect(session, &ReaderSession::pageRead, this,
            [this, number](const QList<MessageEntry> &read, const QList<QString> &, const QDateTime &answered) {
                pageRead(number, read, answered);
                m_watch.userSaw(number, read);
            });
    session->followTake(m_take);
    connect(session, &ReaderSession::closed, this, [this, number] { readerClosed(number); });
    const auto saved = [this, session] { session->setSaved(m_saved.find(session->number()) != nullptr); };
    connect(&m_saved, &SavedNumbers::changed, session, saved);
    saved();
    if (!told.isEmpty())
        session->setDone(told);
    session->refreshFrom(m_fetcher.sites(), jobs(), m_readerRefreshMs);
    emit readerOpened(session);
}

void ProgramCore::readerClosed(const QString &number)
{
    const auto it = m_readers.find(number);
    if (it == m_readers.end())
        return;
    // Its window may be in the middle of telling it.
    it->second->deleteLater();
    m_readers.erase(it);
    m_watch.lookingAt(number, false);
}

void ProgramCore::pageRead(const QString &number, const QList<MessageEntry> &page, const QDateTime &answeredUtc)
{
    m_clock.learn(number, answeredUtc, page);
    m_keeper.pageRead(number, page);
}

void ProgramCore::start(SavedNumbers::Done loaded)
{
    m_saved.load(std::move(loaded));
    if (!m_stopped) {
        m_profileFolder.start();
        m_watch.start();
        m_wakes.start();
    }
}

void ProgramCore::listenForSystemWake()
{
    if (m_systemWake)
        return;
    m_systemWake = std::make_unique<SystemWake>();
    connect(m_systemWake.get(), &SystemWake::woke, &m_wakes, &WakeWatch::systemWoke);
}

void ProgramCore::wokeUp()
{
    if (m_stopped)
        return;
    m_fetcher.sites().dropConnections();
    m_watch.wokeUp();
}

void ProgramCore::stop()
{
    m_stopped = true;
    m_wakes.stop();
    m_watch.stop();
    m_picker.stop();
    // Each reading closes, and its window with it.
    const auto open = m_readers;
    for (const auto &[number, session] : open)
        session->close();
    m_fetcher.cancelAll();
    emit busyChanged();
}
