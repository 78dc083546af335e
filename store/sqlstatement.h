#pragma once

#include <QString>

#include <sqlite3.h>

#include <functional>

// The record's small helpers over SQLite's C interface.

inline QString errorOf(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

inline bool isDamage(int rc)
{
    rc &= 0xff;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

// A prepared statement, finalized when it goes.
class Statement
{
public:
    Statement(sqlite3 *db, const QString &sql)
    {
        m_prepared = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Prepared, whatever its steps came to.
    bool ok() const { return m_prepared == SQLITE_OK; }
    int rc() const { return m_prepared; }
    void bind(int i, const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(m_stmt, i, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
    }
    void bind(int i, qint64 value) { sqlite3_bind_int64(m_stmt, i, value); }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return sqlite3_step(m_stmt); }
    // A statement that gives no rows, run once: SQLITE_OK when it is done.
    int run()
    {
        const int rc = ok() ? step() : m_prepared;
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    QString text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)),
                                 sqlite3_column_bytes(m_stmt, column));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_prepared = SQLITE_OK;
};

inline int exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// body in a write transaction of its own: committed when it gives SQLITE_OK,
// rolled back otherwise, error then saying why.
inline bool inTransaction(sqlite3 *db, const std::function<int()> &body, QString &error)
{
    int rc = exec(db, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK)
        rc = body();
    if (rc == SQLITE_OK)
        rc = exec(db, "COMMIT");
    if (rc == SQLITE_OK)
        return true;
    error = errorOf(db);
    exec(db, "ROLLBACK");
    return false;
}
