/*
 * Reads the message pages of a list of numbers in the background and picks the best one for a
 * service. start() makes one row per number and hands the numbers to the scan, whose signals then
 * fill in the rows. best() weighs the rows as they stand, so it can be asked while reads are still
 * under way.
 */
#include "numbercheck.h"

#include "coreclock.h"
#include "siteclock.h"
#include "takehistory.h"

NumberCheck::NumberCheck(NumberSite &site, SiteJobs &jobs, const SiteClock &clock, const CoreClock &time,
                         QObject *parent)
    : QObject(parent)
    , m_scan(site, jobs)
    , m_clock(clock)
{
    // The functions hold a reference to the clock, which is why it must outlive the check.
    m_scan.setClock([&time] { return time.now(); }, [&time] { return time.steadyMs(); });
    connect(&m_scan, &NumberScan::numberRead, this, [this](const QString &number, const QList<MessageEntry> &messages) {
        if (PickerRow *row = rowOf(number)) {
            row->read(messages);
        }
    });
    connect(&m_scan, &NumberScan::numberFailed, this, [this](const QString &number, const SiteOutcome &outcome) {
        if (PickerRow *row = rowOf(number)) {
            row->state = PickerRow::State::Failed;
            row->failure = outcome.reason;
        }
    });
}

void NumberCheck::start(const QList<NumberEntry> &entries)
{
    // The old scan is stopped before the rows that its results go to are cleared.
    m_scan.cancel();
    m_rows.clear();
    m_rowOf.clear();
    QStringList numbers;
    for (const NumberEntry &entry : entries) {
        // The first entry of a number wins. A second row would never be filled, as m_rowOf leads
        // to one row per number.
        if (m_rowOf.contains(entry.手机号))
            continue;
        m_rowOf.insert(entry.手机号, int(m_rows.size()));
        PickerRow row;
        row.entry = entry;
        m_rows.push_back(std::move(row));
        numbers << entry.手机号;
    }
    m_scan.start(numbers);
}

PickerRow *NumberCheck::rowOf(const QString &number)
{
    const auto it = m_rowOf.constFind(number);
    // The pointer is good only until m_rows changes, so it is used at once and not stored.
    return it == m_rowOf.constEnd() ? nullptr : &m_rows[size_t(*it)];
}

int bestRow(const std::vector<PickerRow> &rows, const QString &service, const QSet<QString> &tried,
            const QString &country, const TakeHistory *history, const QDateTime &nowUtc,
            std::optional<int> siteOffsetMinutes)
{
    // Without a history the facts are default ones, and the choice rests on the pages, the country
    // and the tried numbers.
    const ServiceFacts facts = history ? history->factsFor(service, nowUtc) : ServiceFacts();
    QVector<PickerChoice> choices;
    choices.reserve(int(rows.size()));
    for (const PickerRow &row : rows) {
        PickerView view = viewOf(row, nowUtc, siteOffsetMinutes, service);
        markTakes(view, row.entry.手机号, {}, facts, nowUtc);
        // Tried numbers are marked, not left out: choices stays parallel to rows, so the index of
        // the best choice is also that of its row.
        choices.push_back({std::move(view), row.entry.国家, tried.contains(row.entry.手机号)});
    }
    return bestChoice(choices, country, facts.avoidedCountries());
}

std::optional<NumberEntry> NumberCheck::best(const QString &service, const QSet<QString> &tried) const
{
    // Every row weighed at one instant.
    const int best = bestRow(m_rows, service, tried, m_country, m_history, m_clock.nowUtc(), m_clock.offset());
    // A negative index means that no row qualifies, and it must not reach the lookup below.
    if (best < 0)
        return std::nullopt;
    return m_rows[size_t(best)].entry;
}
