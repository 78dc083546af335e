#include "messagerecord.h"

#include "handoff.h"
#include "sqlstatement.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace {

// The unique key makes one text at one time for one number a single row, which writePage() relies
// on for its conflict clause. The trigger adds a number with its first message; there is no
// trigger for removal, so forget() deletes from numbers itself.
const char kSchema[] = R"(
CREATE TABLE IF NOT EXISTS messages(
  id INTEGER PRIMARY KEY,
  number TEXT NOT NULL,
  time TEXT NOT NULL,
  at TEXT NOT NULL,
  digest INTEGER NOT NULL,
  text TEXT NOT NULL,
  service TEXT NOT NULL,
  code TEXT NOT NULL,
  on_page INTEGER NOT NULL,
  kept_at TEXT NOT NULL,
  UNIQUE(number, time, digest));
CREATE INDEX IF NOT EXISTS messages_by_at ON messages(at DESC, id DESC);
CREATE INDEX IF NOT EXISTS messages_by_number ON messages(number, at DESC, id DESC);
CREATE TABLE IF NOT EXISTS numbers(number TEXT PRIMARY KEY) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS takes(
  id INTEGER PRIMARY KEY,
  number TEXT NOT NULL,
  service TEXT NOT NULL,
  country TEXT NOT NULL,
  started TEXT NOT NULL,
  ended TEXT NOT NULL,
  outcome TEXT NOT NULL,
  waited_s INTEGER NOT NULL);
CREATE TRIGGER IF NOT EXISTS numbers_add AFTER INSERT ON messages BEGIN
  INSERT OR IGNORE INTO numbers VALUES(new.number);
END;
)";

// Trigrams of every message's service, code and text, for searches that a
// scan would take long over: the index holds no text of its own. Numbers
// are few, and found in their own table: their digits would make the
// trigram lists long.
const char kSearchSchema[] = R"(
CREATE VIRTUAL TABLE search_text USING fts5(hay, tokenize='trigram', content='', detail='full');
CREATE TRIGGER search_text_add AFTER INSERT ON messages BEGIN
  INSERT INTO search_text(rowid, hay) VALUES(new.id, new.service || char(10) || new.code || char(10) || new.text);
END;
CREATE TRIGGER search_text_remove AFTER DELETE ON messages BEGIN
  INSERT INTO search_text(search_text, rowid, hay) VALUES('delete', old.id, old.service || char(10) || old.code
    || char(10) || old.text);
END;
INSERT INTO search_text(rowid, hay) SELECT id, service || char(10) || code || char(10) || text FROM messages;
)";

// The text's identity within its number and time: the text itself would
// make the unique index as large as the messages.
qint64 digestOf(const QString &text)
{
    // The first eight bytes of the SHA-256, most significant first, packed to fit an SQLite
    // integer. The result may be negative; it is compared for equality only. Changing this
    // calculation would make texts already stored look new.
    const QByteArray hash = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    qint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | quint8(hash[i]);
    return value;
}

// LIKE matches the search as typed: its % _ and \ stand for themselves.
QString likePattern(const QString &search)
{
    // For example, 50%_a becomes %50\%\_a%. It works only together with ESCAPE '\' in the
    // statement that uses it.
    QString escaped;
    escaped.reserve(search.size() + 2);
    for (const QChar c : search) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// The WHERE clause of query (and of a start after a row) with its values in
// order: the user's text is bound, never written into the statement.
// The search as an FTS5 phrase: the trigram index finds texts that hold it
// (in any case), a superset of what LIKE then keeps. None for a search too
// short for trigrams.
QString phraseOf(const QString &search)
{
    // Counted in code points, not UTF-16 units, because a trigram is three Unicode characters: two
    // emoji are four units but still too short.
    if (search.toUcs4().size() < 3)
        return {};
    // Quotes make the search one literal phrase, so words such as OR or * are not read as FTS5
    // operators; a quote inside is doubled, so a"bc becomes "a""bc".
    return QLatin1Char('"') + QString(search).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Each placeholder takes its number from the size of values just after its value is appended, so
// callers bind values[i] to i + 1 and must pass an empty list. With indexed, a number, a search
// and a start row, the order is ?1 phrase, ?2 pattern, ?3 number, ?4 pattern, ?5 time, ?6 id. Pass
// indexed only when phraseOf() gives a phrase.
QString whereOf(const RecordQuery &query, const KeptMessage *after, QStringList &values, bool indexed = false)
{
    QStringList terms;
    if (indexed) {
        values << phraseOf(query.search) << likePattern(query.search);
        terms << QStringLiteral("(id IN (SELECT rowid FROM search_text WHERE search_text MATCH ?%1) OR number IN "
                                "(SELECT number FROM numbers WHERE number LIKE ?%2 ESCAPE '\\'))")
                     .arg(values.size() - 1)
                     .arg(values.size());
    }
    if (!query.number.isEmpty()) {
        values << query.number;
        terms << QStringLiteral("number = ?%1").arg(values.size());
    }
    // Kept with the index as well, since the index only narrows the candidates and this decides.
    // One bound pattern serves all four columns.
    if (!query.search.isEmpty()) {
        values << likePattern(query.search);
        const int i = values.size();
        terms << QStringLiteral("(text LIKE ?%1 ESCAPE '\\' OR service LIKE ?%1 ESCAPE '\\' OR code LIKE ?%1 ESCAPE "
                                "'\\' OR number LIKE ?%1 ESCAPE '\\')")
                     .arg(i);
    }
    if (after) {
        values << after->at << QString::number(after->id);
        // The pair is compared as a whole, matching the descending order by at and then id: after
        // a row at 10:00 with id 7 come the rows at 10:00 with id 6 or less, then the earlier
        // times. The id travels in the list as text, so it is cast back to an integer.
        terms << QStringLiteral("(at, id) < (?%1, CAST(?%2 AS INTEGER))").arg(values.size() - 1).arg(values.size());
    }
    return terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

// rowOf() reads these columns by position, so a change in their order or number has to be made in
// both.
const QString kColumns = QStringLiteral("SELECT id, number, time, at, text, service, code, on_page FROM messages");

KeptMessage rowOf(const Statement &s)
{
    KeptMessage m;
    m.id = s.integer(0);
    m.number = s.text(1);
    m.time = s.text(2);
    m.at = s.text(3);
    m.text = s.text(4);
    m.service = s.text(5);
    m.code = s.text(6);
    m.onPage = s.integer(7) != 0;
    return m;
}

// A field a spreadsheet would take for a formula starts with a quote mark:
// anyone can send a public number a message.
QString spreadsheetSafe(const QString &text)
{
    static const QString starts = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && starts.contains(text.front()) ? QLatin1Char('\'') + text : text;
}

} // namespace

// Quotes every field, so commas and line breaks in a message stay inside it; inner quotes are
// doubled, and say "hi" becomes "say ""hi""".
QString csvField(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A relative path is resolved against the current directory at the time of the call.
QString MessageRecord::pathBeside(const QString &savedNumbersPath)
{
    return QFileInfo(savedNumbersPath).absolutePath() + QStringLiteral("/messages.sqlite");
}

// Returns before the file is open: the opening is the first task of the write lane, and its result
// arrives later through reportState().
MessageRecord::MessageRecord(QString path, int busyWaitMs)
    : m_path(std::move(path))
    , m_busyWaitMs(busyWaitMs)
{
    m_handOff = new HandOff(this);
    m_state.path = m_path;
    m_threadState.path = m_path;
    // Queries wait until the file is open (or set aside and made anew).
    auto opened = std::make_shared<std::promise<void>>();
    std::shared_future<void> isOpen = opened->get_future().share();
    m_writes.thread = std::thread([this] { work(m_writes); });
    m_reads.thread = std::thread([this] { work(m_reads); });
    ask(m_writes, [this, opened] {
        openFile();
        // Set after a failed open too, or the read lane would wait for good.
        opened->set_value();
    });
    ask(m_reads, [this, isOpen] {
        isOpen.wait();
        if (sqlite3_open_v2(m_path.toUtf8().constData(), &m_readDb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // SQLite usually hands back a connection even when opening fails, and it has to be
            // closed. With m_readDb null, later queries skip the database and deliver no rows.
            sqlite3_close_v2(m_readDb);
            m_readDb = nullptr;
            return;
        }
        sqlite3_busy_timeout(m_readDb, m_busyWaitMs);
        // Every few thousand steps: a query typed over stops.
        sqlite3_progress_handler(
            m_readDb, 4000,
            [](void *record) -> int { return static_cast<MessageRecord *>(record)->readStopped() ? 1 : 0; }, this);
    });
}

// stop() lets the queued tasks run out first, so closing each connection is the last task queued
// here for its lane. The write connection closes after the read one; SQLite folds the write-ahead
// log into the file when the last connection to it closes.
MessageRecord::~MessageRecord()
{
    ask(m_reads, [this] {
        sqlite3_close_v2(m_readDb);
        m_readDb = nullptr;
    });
    stop(m_reads);
    ask(m_writes, [this] {
        QString error;
        // One last try for pages an earlier failure left held; the empty number adds no page of
        // its own. What fails here is lost with the object.
        if (!m_held.empty() && m_db)
            writePage(QString(), {}, error);
        if (!m_heldTakes.empty() && m_db)
            writeTakes(error);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    });
    stop(m_writes);
}

// Tasks of one lane run one at a time in the order they were asked, and forget(), exportCsv() and
// whenIdle() depend on that.
void MessageRecord::ask(Lane &lane, Task task)
{
    {
        std::lock_guard<std::mutex> lock(lane.mutex);
        lane.tasks.push_back(std::move(task));
    }
    lane.wake.notify_one();
}

void MessageRecord::work(Lane &lane)
{
    std::unique_lock<std::mutex> lock(lane.mutex);
    for (;;) {
        lane.wake.wait(lock, [&lane] { return lane.closing || !lane.tasks.empty(); });
        // An empty queue here means the lane is closing. Checking the queue and not the flag makes
        // sure tasks asked before stop() still run.
        if (lane.tasks.empty())
            return;
        Task task = std::move(lane.tasks.front());
        lane.tasks.pop_front();
        // The task runs without the lock, so other threads can keep asking while a long query or
        // write is under way.
        lock.unlock();
        task();
        lock.lock();
    }
}

void MessageRecord::stop(Lane &lane)
{
    {
        std::lock_guard<std::mutex> lock(lane.mutex);
        // Set under the mutex, so the change cannot fall between the worker's check of its
        // condition and its sleep, where the wake-up would be missed.
        lane.closing = true;
    }
    lane.wake.notify_one();
    lane.thread.join();
}

// Leaves the caller's test where the progress handler finds it. Pair it with endRead() only when
// it returned true; false means there is no connection or the answer is no longer wanted.
bool MessageRecord::beginRead(const Stale &stale)
{
    if (!m_readDb || (stale && stale()))
        return false;
    m_readStale = stale;
    return true;
}

void MessageRecord::endRead()
{
    // Otherwise the old test would go on stopping later statements, among them an export, which
    // sets no test of its own.
    m_readStale = nullptr;
}

bool MessageRecord::readStopped() const
{
    return m_readStale && m_readStale();
}

// A message found both by its text and by its number counts twice, so this is an upper estimate.
// Failure or interruption gives the largest int, which steers select() away from the index.
int MessageRecord::candidatesOf(const QString &search, int enough)
{
    // The trigram index's rows and the matching numbers' rows, each counted
    // only up to enough: indexes alone, no text is read.
    Statement s(m_readDb,
                QStringLiteral("SELECT (SELECT count(*) FROM (SELECT rowid FROM search_text WHERE search_text MATCH ?1 "
                               "LIMIT ?3)) + (SELECT count(*) FROM (SELECT 1 FROM messages WHERE number IN (SELECT "
                               "number FROM numbers WHERE number LIKE ?2 ESCAPE '\\') LIMIT ?3))"));
    if (!s.ok()) // a file without the index (a later version's, read only)
        return std::numeric_limits<int>::max();
    s.bind(1, phraseOf(search));
    s.bind(2, likePattern(search));
    s.bind(3, qint64(enough));
    return s.step() == SQLITE_ROW ? int(s.integer(0)) : std::numeric_limits<int>::max();
}

QList<KeptMessage> MessageRecord::select(const RecordQuery &query, const KeptMessage *after, int limit, bool &complete)
{
    // Newest first along the index of times: quick while matches are many,
    // as it stops at the limit. Where few rows can hold the search, they
    // are asked of the trigram index and the numbers' table instead, and
    // only they are read and sorted. A search of one or two characters
    // has no trigram: it scans.
    const QString order = QStringLiteral(" ORDER BY at DESC, id DESC LIMIT %1").arg(limit);
    constexpr int kFew = 2000; // where both ways take about as long
    const SearchWay way = m_searchWay;
    bool indexed = !phraseOf(query.search).isEmpty() && way != SearchWay::Scan;
    // Asking for one more than kFew is enough to tell few from many. With 1500 matches in the
    // texts and 600 by number the sum is 2100, above 2000, so the walk along the times is used.
    if (indexed && way == SearchWay::Chosen)
        indexed = candidatesOf(query.search, kFew + 1) <= kFew;
    // Tries the index first when it was picked, then the plain clause. Only a statement that fails
    // to prepare moves on to the next way; one that fails or is interrupted while running returns
    // the rows it had, with complete false.
    for (const bool useIndex : {true, false}) {
        if (useIndex && !indexed)
            continue;
        QStringList values;
        Statement s(m_readDb, kColumns + whereOf(query, after, values, useIndex) + order);
        if (!s.ok()) // a file without the index (a later version's, read only)
            continue;
        for (int i = 0; i < values.size(); ++i)
            s.bind(i + 1, values[i]);
        QList<KeptMessage> rows;
        int rc = SQLITE_ROW;
        while ((rc = s.step()) == SQLITE_ROW)
            rows << rowOf(s);
        complete = rc == SQLITE_DONE;
        return rows;
    }
    return {};
}

// Drops the call if context was destroyed in the meantime; a null context means there is nothing
// to guard and the call runs regardless.
void MessageRecord::post(const QObject *context, std::function<void()> call)
{
    // Through a hand-off: what the record's threads wrote is seen, also by
    // ThreadSanitizer, before the call runs.
    m_handOff->post(
        [guard = QPointer<const QObject>(context), hasContext = context != nullptr, call = std::move(call)] {
            if (!hasContext || guard)
                call();
        });
}

// Runs on the write lane and sends a copy of m_threadState, so the two threads do not share one
// state. The size includes the write-ahead log, where recent writes stay until a checkpoint; a
// missing log counts as 0.
void MessageRecord::reportState()
{
    m_threadState.unwritten = int(m_held.size());
    m_threadState.bytes = QFileInfo(m_path).size() + QFileInfo(m_path + QStringLiteral("-wal")).size();
    post(nullptr, [this, state = m_threadState] {
        m_state = state;
        emit stateChanged();
    });
    // Told once.
    m_threadState.setAside.clear();
    m_threadState.damagedBecause.clear();
}

// Two attempts at most: damage on the first moves the file aside, and the second then creates a
// new one. Other errors, such as a lock or a missing permission, leave the file where it is and
// are recorded as writeFailure. keep() calls this again while m_db is null.
void MessageRecord::openFile()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString damaged;
        const int rc = openOnce(damaged);
        if (rc == SQLITE_OK)
            break;
        // Read before the connection is closed, because the error text belongs to it. The finding
        // of the integrity check comes first, as SQLite has no error of its own for that case.
        const QString why
            = damaged.isEmpty() ? (m_db ? errorOf(m_db) : QString::fromUtf8(sqlite3_errstr(rc))) : damaged;
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        if (!isDamage(rc) || attempt > 0) {
            m_threadState.writeFailure = why;
            break;
        }
        if (!setAside(why))
            break;
    }
    countMessages();
    reportState();
}

int MessageRecord::openOnce(QString &damaged)
{
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    int rc = sqlite3_open_v2(m_path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_busy_timeout(m_db, m_busyWaitMs);
    int version = 0;
    rc = readVersion(version);
    if (rc == SQLITE_OK && version > kVersion) {
        openReadOnly(version);
        return SQLITE_OK;
    }
    if (rc == SQLITE_OK)
        rc = useWal();
    if (rc == SQLITE_OK)
        rc = checkIntact(damaged);
    if (rc == SQLITE_OK)
        rc = makeSchema(version);
    if (rc == SQLITE_OK)
        m_threadState.open = true;
    return rc;
}

namespace {
constexpr int kWalRetryMs = 10;
} // namespace

int MessageRecord::useWal()
{
    // Two copies opening a new file at once can each hold the lock the
    // other's change of journal waits for: SQLite then tells one of them
    // busy at once instead of waiting, so it tries again within the busy wait.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int rc = exec(m_db, "PRAGMA journal_mode=WAL");
        if (rc != SQLITE_BUSY || waited.elapsed() >= m_busyWaitMs)
            return rc;
        QThread::msleep(kWalRetryMs);
    }
}

int MessageRecord::readVersion(int &version)
{
    Statement s(m_db, QStringLiteral("PRAGMA user_version"));
    const int rc = s.ok() ? s.step() : s.rc();
    if (rc != SQLITE_ROW)
        return rc;
    version = int(s.integer(0));
    return SQLITE_OK;
}

void MessageRecord::openReadOnly(int version)
{
    // Read what it has; write nothing into it.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    // Reopened without write access, so SQLite itself refuses changes to the file, whatever a
    // later task attempts.
    sqlite3_open_v2(m_path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_busy_timeout(m_db, m_busyWaitMs);
    m_threadState.readOnlyBecause
        = QStringLiteral("短信记录由较新版本的程序写入（格式 %1，这个程序是 %2），只读不写").arg(version).arg(kVersion);
    m_threadState.open = true;
}

int MessageRecord::checkIntact(QString &damaged)
{
    Statement check(m_db, QStringLiteral("PRAGMA quick_check"));
    const int rc = check.ok() ? check.step() : check.rc();
    if (rc != SQLITE_ROW)
        return rc;
    // The check gives a single row "ok" or rows describing problems, of which the first is kept.
    // The statement itself succeeds either way, so SQLITE_CORRUPT is returned for openFile() to
    // see the damage.
    if (check.text(0) != QLatin1String("ok")) {
        damaged = check.text(0);
        return SQLITE_CORRUPT;
    }
    return SQLITE_OK;
}

int MessageRecord::makeSchema(int version)
{
    int rc = exec(m_db, "PRAGMA synchronous=NORMAL");
    if (rc == SQLITE_OK)
        rc = exec(m_db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        return rc;
    const auto exists = [this](const char *name) {
        Statement s(m_db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ?1"));
        s.bind(1, QString::fromLatin1(name));
        return s.ok() && s.step() == SQLITE_ROW;
    };
    const bool hadNumbers = exists("numbers");
    rc = exec(m_db, kSchema);
    if (rc == SQLITE_OK && !hadNumbers)
        rc = exec(m_db, "INSERT OR IGNORE INTO numbers SELECT DISTINCT number FROM messages");
    const bool searchable = exists("search_text");
    // A library without FTS5 keeps messages all the same; its searches scan.
    if (rc == SQLITE_OK && !searchable) {
        exec(m_db, "SAVEPOINT search");
        if (exec(m_db, kSearchSchema) != SQLITE_OK)
            exec(m_db, "ROLLBACK TO search");
        exec(m_db, "RELEASE search");
    }
    if (rc == SQLITE_OK && version < kVersion)
        rc = exec(m_db, QStringLiteral("PRAGMA user_version=%1").arg(kVersion).toUtf8().constData());
    return rc == SQLITE_OK ? exec(m_db, "COMMIT") : (exec(m_db, "ROLLBACK"), rc);
}

// Expects m_db to be closed already. False means the damaged file is still in place, and
// openFile() then gives up without a second attempt.
bool MessageRecord::setAside(const QString &why)
{
    // As it is, with its log; a new one starts.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString dir = QFileInfo(m_path).absolutePath();
    QString aside = QStringLiteral("%1/messages.damaged-%2.sqlite").arg(dir, stamp);
    // Two files set aside within one second would get the same name, so the second ends in -2, the
    // next in -3.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = QStringLiteral("%1/messages.damaged-%2-%3.sqlite").arg(dir, stamp).arg(n);
    if (!QFile::rename(m_path, aside)) {
        m_threadState.writeFailure = QStringLiteral("无法移开损坏的文件：%1").arg(why);
        return false;
    }
    // SQLite finds the log by the database's name: left behind, it would lie beside the new file
    // and be missing from the old one.
    for (const char *suffix : {"-wal", "-shm"})
        if (QFileInfo::exists(m_path + QLatin1String(suffix)))
            QFile::rename(m_path + QLatin1String(suffix), aside + QLatin1String(suffix));
    m_threadState.setAside = aside;
    m_threadState.damagedBecause = why;
    return true;
}

// Replaces the whole table of counts, and leaves it empty when no file could be opened. Later
// writes update single numbers in keep() and forget().
void MessageRecord::countMessages()
{
    QHash<QString, int> counts;
    if (m_db) {
        Statement s(m_db, QStringLiteral("SELECT number, count(*) FROM messages GROUP BY number"));
        while (s.ok() && s.step() == SQLITE_ROW)
            counts.insert(s.text(0), int(s.integer(1)));
    }
    post(nullptr, [this, counts] { m_counts = counts; });
}

void MessageRecord::keep(const QString &number, const QList<KeptMessage> &page)
{
    ask(m_writes, [this, number, page] {
        if (!m_db)
            openFile();
        QString error;
        bool ok = writePage(number, page, error);
        // Takes held by a failure go with the first write that works.
        if (ok && !m_heldTakes.empty())
            ok = writeTakes(error);
        const bool changed = m_threadState.writeFailure != error;
        m_threadState.writeFailure = ok ? QString() : error;
        QHash<QString, int> counts;
        if (m_db) {
            Statement s(m_db, QStringLiteral("SELECT count(*) FROM messages WHERE number = ?1"));
            // Numbers written by this task, which can include others whose held pages went through
            // just now. Each is counted afresh, since a page may add rows or only mark existing
            // ones; exchange() empties the set for the next task.
            for (const QString &n : std::exchange(m_written, {})) {
                s.reset();
                s.bind(1, n);
                counts.insert(n, s.ok() && s.step() == SQLITE_ROW ? int(s.integer(0)) : 0);
            }
        }
        post(nullptr, [this, number, counts] {
            for (auto i = counts.begin(); i != counts.end(); ++i)
                m_counts.insert(i.key(), i.value());
            // Emitted after a failure too, and by then m_counts already has the new figures.
            emit written(number);
        });
        if (ok || changed || !m_held.empty())
            reportState();
    });
}

// Tells apart having no connection and having a read-only one, and gives the reason for either in
// error.
bool MessageRecord::writable(QString &error) const
{
    if (!m_db) {
        error = m_threadState.writeFailure.isEmpty() ? QStringLiteral("无法打开短信记录") : m_threadState.writeFailure;
        return false;
    }
    if (!m_threadState.readOnlyBecause.isEmpty()) {
        error = m_threadState.readOnlyBecause;
        return false;
    }
    return true;
}

// Writes the held pages and then this one (none when number is empty), each
// in a transaction of its own; what fails stays held, in order.
bool MessageRecord::writePage(const QString &number, const QList<KeptMessage> &page, QString &error)
{
    // The new page joins the queue before anything is tried, so a failure at any later point keeps
    // it. Beyond kMaxUnwritten pages the oldest are dropped, which bounds the memory while the
    // file stays unwritable.
    if (!number.isEmpty()) {
        m_held.push_back({number, page});
        while (int(m_held.size()) > kMaxUnwritten)
            m_held.pop_front();
    }
    if (!writable(error))
        return false;
    const QString keptAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    while (!m_held.empty()) {
        const Held &held = m_held.front();
        const bool written = inTransaction(
            m_db,
            [&] {
                // Clears the mark on all rows of the number, then the inserts set it for those on
                // this page. If the site showed A and B and now shows B and C, A ends at 0, B goes
                // back to 1 with its first kept_at, and C is added. An empty page leaves none
                // marked. The shared transaction hides the state in between from readers.
                Statement off(m_db,
                              QStringLiteral("UPDATE messages SET on_page = 0 WHERE number = ?1 AND on_page = 1"));
                off.bind(1, held.number);
                int rc = off.run();
                Statement add(m_db,
                              QStringLiteral("INSERT INTO messages(number, time, at, digest, text, service, code, "
                                             "on_page, kept_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, ?8) "
                                             "ON CONFLICT(number, time, digest) DO UPDATE SET on_page = 1"));
                // The oldest first: of two at one time, the later kept shows first.
                for (int i = held.page.size() - 1; rc == SQLITE_OK && i >= 0; --i) {
                    const KeptMessage &m = held.page[i];
                    add.reset();
                    add.bind(1, held.number);
                    add.bind(2, m.time);
                    // Sorting and paging use at, so a message without one falls back to the time
                    // as the site gave it.
                    add.bind(3, m.at.isEmpty() ? m.time : m.at);
                    add.bind(4, digestOf(m.text));
                    add.bind(5, m.text);
                    add.bind(6, m.service);
                    add.bind(7, m.code);
                    add.bind(8, keptAt);
                    rc = add.run();
                }
                return rc;
            },
            error);
        if (!written)
            return false;
        // held refers to the front of the deque, so its number is taken before pop_front()
        // destroys it.
        m_written.insert(held.number);
        m_held.pop_front();
    }
    return true;
}

// Queued behind the pages asked before it, so those are removed as well. Held pages are dropped
// whatever the outcome, or the next write would bring the number back. done gets an empty string
// on success.
void MessageRecord::forget(const QString &number, Written done)
{
    ask(m_writes, [this, number, done] {
        QString error = m_db ? QString() : m_threadState.writeFailure;
        if (m_db && m_threadState.readOnlyBecause.isEmpty()) {
            if (exec(m_db, "BEGIN IMMEDIATE") == SQLITE_OK) {
                {
                    // Both deletions share one transaction, so numbers does not keep an entry
                    // without messages if the second one fails. Where the file has the trigram
                    // index, the delete trigger takes the rows out of it too.
                    Statement gone(m_db, QStringLiteral("DELETE FROM numbers WHERE number = ?1"));
                    gone.bind(1, number);
                    Statement s(m_db, QStringLiteral("DELETE FROM messages WHERE number = ?1"));
                    s.bind(1, number);
                    if (!gone.ok() || gone.step() != SQLITE_DONE || !s.ok() || s.step() != SQLITE_DONE)
                        error = errorOf(m_db);
                }
                exec(m_db, error.isEmpty() ? "COMMIT" : "ROLLBACK");
            } else {
                error = errorOf(m_db);
            }
        } else if (m_db) {
            error = m_threadState.readOnlyBecause;
        }
        // Pages held for it go too.
        m_held.erase(std::remove_if(m_held.begin(), m_held.end(), [&](const Held &h) { return h.number == number; }),
                     m_held.end());
        post(nullptr, [this, number, error, done] {
            if (error.isEmpty())
                m_counts.remove(number);
            emit written(number);
            if (done)
                done(error);
        });
        reportState();
    });
}

void MessageRecord::fetch(const RecordQuery &query, const KeptMessage *after, int limit, const QObject *context,
                          Rows done, Stale stale)
{
    // Copied, since the caller's row may be gone by the time the read lane gets to this task.
    std::optional<KeptMessage> from;
    if (after)
        from = *after;
    ask(m_reads, [this, query, from, limit, context, done, stale] {
        QList<KeptMessage> rows;
        bool complete = false;
        if (beginRead(stale)) {
            rows = select(query, from ? &*from : nullptr, limit, complete);
            endRead();
        }
        // Nobody waits for a stale answer, so done is not called at all; callers must not count on
        // it when they pass a test.
        if (stale && stale())
            return;
        // A full page leaves open whether more follows: with a limit of 50, exactly 50 rows give
        // false, and the next fetch finds 0 and gives true. An incomplete read also counts as the
        // end, so callers do not keep asking after an error.
        const bool atEnd = !complete || rows.size() < limit;
        post(context, [rows, atEnd, done] { done(rows, atEnd); });
    });
}

// A count has no limit to stop at, so unlike select() it takes the index whenever the search has
// trigrams, without estimating first. A read that could not run gives 0.
void MessageRecord::countOf(const RecordQuery &query, const QObject *context, Count done, Stale stale)
{
    ask(m_reads, [this, query, context, done, stale] {
        int count = 0;
        if (beginRead(stale)) {
            // Through the trigram index where the search has trigrams and
            // the file has the index.
            const bool indexable = !phraseOf(query.search).isEmpty();
            QStringList values;
            auto s = std::make_unique<Statement>(
                m_readDb, QStringLiteral("SELECT count(*) FROM messages") + whereOf(query, nullptr, values, indexable));
            if (!s->ok()) {
                // The list still holds the values of the first clause, and the placeholder numbers
                // follow its size, so it has to start empty again.
                values.clear();
                s = std::make_unique<Statement>(
                    m_readDb, QStringLiteral("SELECT count(*) FROM messages") + whereOf(query, nullptr, values));
            }
            for (int i = 0; i < values.size(); ++i)
                s->bind(i + 1, values[i]);
            if (s->ok() && s->step() == SQLITE_ROW)
                count = int(s->integer(0));
            endRead();
        }
        if (stale && stale())
            return;
        post(context, [count, done] { done(count); });
    });
}

// Queues its reading from within a write task, so it runs after earlier writes. The rows are
// written as they are read, not gathered first, and without a limit.
void MessageRecord::exportCsv(const RecordQuery &query, const QString &file, const QObject *context, Written done)
{
    // After the writes asked before it: the file holds what was shown.
    ask(m_writes, [this, query, file, context, done] {
        ask(m_reads, [this, query, file, context, done] {
            QString error;
            // Writes to a temporary file that replaces the target at commit(), so a failed export
            // leaves an earlier file as it was.
            QSaveFile out(file);
            if (!out.open(QIODevice::WriteOnly)) {
                error = out.errorString();
            } else {
                // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding;
                // without it the Chinese headings may be garbled.
                out.write("\xEF\xBB\xBF");
                QStringList header;
                for (const char *name : {"号码", "时间", "服务", "验证码", "内容", "网站上已没有"})
                    header << csvField(QString::fromUtf8(name));
                out.write((header.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8());
                if (m_readDb) {
                    QStringList values;
                    Statement s(m_readDb,
                                kColumns + whereOf(query, nullptr, values)
                                    + QStringLiteral(" ORDER BY at DESC, id DESC"));
                    for (int i = 0; i < values.size(); ++i)
                        s.bind(i + 1, values[i]);
                    while (s.ok() && s.step() == SQLITE_ROW) {
                        const KeptMessage m = rowOf(s);
                        const QStringList fields{csvField(m.number),
                                                 csvField(m.time),
                                                 csvField(spreadsheetSafe(m.service)),
                                                 csvField(spreadsheetSafe(m.code)),
                                                 csvField(spreadsheetSafe(m.text)),
                                                 csvField(m.onPage ? QString() : QStringLiteral("是"))};
                        out.write((fields.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8());
                    }
                }
                if (!out.commit())
                    error = out.errorString();
            }
            post(context, [error, done] { done(error); });
        });
    });
}

// Exports asked earlier are covered too: their write task has put its read task in the queue ahead
// of this one.
void MessageRecord::whenIdle(const QObject *context, std::function<void()> done)
{
    // After every write asked before, and every query asked before and after those.
    ask(m_writes, [this, context, done] { ask(m_reads, [this, context, done] { post(context, done); }); });
}

// How each take ended, kept in order with the pages on the same thread.

namespace {

const QString kTakeColumns = QStringLiteral("number, service, country, started, ended, outcome, waited_s");

} // namespace

void MessageRecord::keepTake(const KeptTake &take)
{
    ask(m_writes, [this, take] {
        if (!m_db)
            openFile();
        m_heldTakes.push_back(take);
        while (int(m_heldTakes.size()) > kMaxUnwritten)
            m_heldTakes.pop_front();
        QString error;
        const bool ok = writeTakes(error);
        const bool changed = m_threadState.writeFailure != error;
        m_threadState.writeFailure = ok ? QString() : error;
        if (changed)
            reportState();
    });
}

bool MessageRecord::writeTakes(QString &error)
{
    if (!writable(error))
        return false;
    const bool written = inTransaction(
        m_db,
        [this] {
            Statement add(m_db,
                          QStringLiteral("INSERT INTO takes(%1) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)").arg(kTakeColumns));
            int rc = SQLITE_OK;
            for (auto it = m_heldTakes.cbegin(); rc == SQLITE_OK && it != m_heldTakes.cend(); ++it) {
                add.reset();
                add.bind(1, it->number);
                add.bind(2, it->service);
                add.bind(3, it->country);
                add.bind(4, it->started.toUTC().toString(Qt::ISODate));
                add.bind(5, it->ended.toUTC().toString(Qt::ISODate));
                add.bind(6, outcomeWord(it->outcome));
                add.bind(7, it->waitedS);
                rc = add.run();
            }
            return rc;
        },
        error);
    if (!written)
        return false;
    m_heldTakes.clear();
    return true;
}

void MessageRecord::loadTakes(const QObject *context, Takes done)
{
    ask(m_writes, [this, context, done] {
        QList<KeptTake> takes;
        if (m_db) {
            // A file without the table (a later version's, read only) has none.
            Statement s(m_db, QStringLiteral("SELECT %1 FROM takes ORDER BY id").arg(kTakeColumns));
            while (s.ok() && s.step() == SQLITE_ROW) {
                KeptTake take;
                if (!outcomeOfWord(s.text(5), take.outcome))
                    continue;
                take.number = s.text(0);
                take.service = s.text(1);
                take.country = s.text(2);
                take.started = QDateTime::fromString(s.text(3), Qt::ISODate);
                take.ended = QDateTime::fromString(s.text(4), Qt::ISODate);
                take.waitedS = s.integer(6);
                takes << take;
            }
        }
        post(context, [takes, done] { done(takes); });
    });
}
