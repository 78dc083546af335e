#pragma once

#include "numberscan.h"
#include "pickerrows.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <optional>
#include <vector>

class CoreClock;
class SiteClock;
class TakeHistory;

// The row of rows "用这个号码" takes for service at nowUtc: each as
// viewOf() shows it with what history's takes say of it, weighed by
// bestChoice() among those not tried and of country (empty: any). -1 for none.
int bestRow(const std::vector<PickerRow> &rows, const QString &service, const QSet<QString> &tried,
            const QString &country, const TakeHistory *history, const QDateTime &nowUtc,
            std::optional<int> siteOffsetMinutes);

// "挑选号码"'s check of the last collection's numbers: their pages read in
// the background, and what each showed. The picker window shows it; the take
// flow chooses from it, whether that window was ever made or not.
class NumberCheck : public QObject
{
    Q_OBJECT
public:
    // site, jobs and the clocks outlive the check.
    NumberCheck(NumberSite &site, SiteJobs &jobs, const SiteClock &clock, const CoreClock &time,
                QObject *parent = nullptr);

    // Its reads and their results, as they come.
    NumberScan &scan() { return m_scan; }
    // Checks these numbers anew (the first row of each), none read yet.
    void start(const QList<NumberEntry> &entries);
    // No more reads; what was read stays to choose from.
    void cancel() { m_scan.cancel(); }
    bool isRunning() const { return m_scan.isRunning(); }
    // The country the choice keeps to; empty for any.
    void setCountry(const QString &country) { m_country = country; }
    const QString &country() const { return m_country; }
    // What the user's takes taught: weighed by best(); outlives the check.
    void setHistory(const TakeHistory *history) { m_history = history; }
    // The number "用这个号码" takes for service now, of those not tried.
    std::optional<NumberEntry> best(const QString &service, const QSet<QString> &tried) const;
    const std::vector<PickerRow> &rows() const { return m_rows; }

private:
    PickerRow *rowOf(const QString &number);

    NumberScan m_scan;
    const SiteClock &m_clock;
    std::vector<PickerRow> m_rows;
    QHash<QString, int> m_rowOf;
    QString m_country;
    const TakeHistory *m_history = nullptr;
};
