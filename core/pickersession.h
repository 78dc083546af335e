#pragma once

#include "numberscan.h"
#include "pickerrows.h"
#include "takehistory.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class CoreClock;
class NumberList;
class SiteClock;
class TakeFlow;

// The row of rows "用这个号码" takes for service at nowUtc: each as
// viewOf() shows it with what history's takes say of it, weighed by
// bestChoice() among those not tried and of country (empty: any). -1 for none.
int bestRow(const std::vector<PickerRow> &rows, const QString &service, const QSet<QString> &tried,
            const QString &country, const TakeHistory *history, const QDateTime &nowUtc,
            std::optional<int> siteOffsetMinutes);
// The same with each number's site offset (siteclock.h).
int bestRow(const std::vector<PickerRow> &rows, const QString &service, const QSet<QString> &tried,
            const QString &country, const TakeHistory *history, const QDateTime &nowUtc,
            const std::function<std::optional<int>(const QString &)> &offsetOf);

// "挑选号码": the last collection's numbers checked, one row a number, their
// pages read in the background; what each showed, as shown for the service
// wanted; the country; the choice "用这个号码" takes, which is the row shown
// in bold. The picker window shows it and turns typing into its calls; the
// take flow chooses from it, whether that window was ever made or not.
class PickerSession : public QObject
{
    Q_OBJECT
public:
    // What a row's change changed: the texts of some columns, or where it
    // goes and how every cell looks.
    enum Change { LatestText = 1, LastDayText = 2, ServicesText = 4, Whole = 8 };
    Q_DECLARE_FLAGS(Changes, Change)

    // Its numbers are those of numbers, as they are at each start.
    // Everything given outlives the session.
    PickerSession(const NumberList &numbers, MessageSource &site, SiteJobs &jobs, const SiteClock &clock,
                  const CoreClock &time, const TakeHistory &history, TakeFlow &take, QObject *parent = nullptr);

    // Checks the numbers anew: setNumbers(), then their pages are read and
    // the ages move on until stop(). The country stays as it was.
    void start();
    // A row for each number (the first row of each), none read yet.
    void setNumbers(const QList<NumberEntry> &entries);
    // No more reads and no more ticks; what was read stays to choose from.
    void stop();
    bool isRunning() const { return m_startScan.isActive() || m_scan.isRunning(); }
    // The service the user wants to register with, as typed.
    void setWanted(const QString &wanted);
    const QString &wanted() const { return m_wanted; }
    // The country shown and chosen from, as a key (countryKey), empty for
    // any: its numbers are read first.
    void setCountry(const QString &country);
    const QString &country() const { return m_country; }
    // The keys of the rows' countries, each once, in the rows' order.
    QStringList countries() const;

    int rowCount() const { return int(m_rows.size()); }
    const PickerRow &row(int row) const { return m_rows[size_t(row)]; }
    const PickerView &view(int row) const { return m_views[size_t(row)]; }
    // The newest message's age at one instant fixed for the list, the order's key.
    qint64 orderAge(int row) const { return m_orderAge[size_t(row)]; }
    // The row of a number; -1 when it has none.
    int rowOf(const QString &number) const { return m_rowOf.value(number, -1); }
    // The row "用这个号码" takes for the service wanted; -1 for none.
    int choice() const { return m_choice; }
    // "用这个号码": the choice taken for the service wanted; false for none.
    bool takeChoice();
    // Why the choice is what it is, for the button's tooltip.
    QString choiceTip() const;
    // "已检查 3/6 · 24 小时内有短信 2 个 · 推荐 …", with a pause or a stop.
    QString statusLine() const;
    // The number the take flow takes for service now, of those not tried.
    std::optional<NumberEntry> best(const QString &service, const QSet<QString> &tried) const;
    // Time went by: the rows that time changes are made again. Its own
    // timer calls it every second while the session runs.
    void tick();
    // A number's page as the check read it, or why it could not.
    void numberRead(const QString &number, const QList<MessageEntry> &page);
    void numberFailed(const QString &number, const SiteOutcome &outcome);
    // Rows read or failed.
    int checked() const { return m_checked; }

    // Its reads and their results, for the core.
    NumberScan &scan() { return m_scan; }

signals:
    void aboutToReset();
    void reset();
    void rowChanged(int row, PickerSession::Changes changes);
    void choiceChanged(int before, int now);
    void countryChanged();
    // The status line or the choice's tip may read otherwise.
    void statusChanged();

private:
    void readCountryFirst();
    PickerView viewNow(const PickerRow &row, const QDateTime &nowUtc) const;
    qint64 ageAt(int row, const QDateTime &nowUtc) const;
    // Shows row's view anew; a tick moves every age alike, so only the
    // texts it changes are told.
    void update(int row, bool tick = false);
    void updateAll(bool tick);
    void updateChoice();
    void setNote(const QString &note);
    void rowRead(const QString &number, const std::function<void(PickerRow &)> &change);

    const NumberList &m_numbers;
    NumberScan m_scan;
    const SiteClock &m_clock;
    const TakeHistory &m_history;
    TakeFlow &m_take;
    std::vector<PickerRow> m_rows;
    std::vector<PickerView> m_views;
    std::vector<qint64> m_orderAge; // per row, at m_ref
    std::vector<qint64> m_dueMs;    // per row, when time alone changes it (ms since the epoch)
    QHash<QString, int> m_rowOf;
    QDateTime m_ref; // the instant the order's keys are taken at
    bool m_offsetKnown = false;
    QString m_wanted;
    QString m_country;
    ServiceFacts m_facts;
    int m_checked = 0;
    int m_alive = 0;
    int m_choice = -1;
    QString m_note; // a pause or a stop, for the status line
    QTimer m_ages;
    QTimer m_startScan; // the scan, once the rows are shown
};
Q_DECLARE_OPERATORS_FOR_FLAGS(PickerSession::Changes)
