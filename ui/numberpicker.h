#pragma once

#include "entries.h"
#include "numberscan.h"
#include "pickerrows.h"

#include <QHash>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class SavedNumbers;

// "挑选号码": reads the message page of each number in the main table, in the
// background, and shows which numbers are alive and which services used them
// lately. A window of its own, beside the main window.
class NumberPicker : public QWidget
{
    Q_OBJECT
public:
    enum Column { NumberColumn, CountryColumn, LatestColumn, LastDayColumn, ServicesColumn };

    // numbers gives the main table's numbers at each check. site, jobs and
    // saved outlive the picker.
    NumberPicker(NumberSite &site, SiteJobs &jobs, SavedNumbers &saved, std::function<QList<NumberEntry>()> numbers);
    ~NumberPicker() override;

    // Cancels the check under way and checks the main table's numbers anew.
    void recheck();

    QTableWidget *table() const { return m_table; }
    QLabel *statusLine() const { return m_status; }
    QLineEdit *wantedField() const { return m_wanted; }
    QComboBox *countryBox() const { return m_country; }
    // The number in a row of the table, as shown.
    QString numberAt(int row) const;

signals:
    void readRequested(const QString &number);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void numberRead(const QString &number, const QList<MessageEntry> &messages, const QDateTime &answeredUtc);
    void numberFailed(const QString &number, const SiteOutcome &outcome);
    void countryChosen();
    // Sorts and shows the rows again; the selection stays on its number.
    void refill();
    void showStatus();
    void showMenu(const QPoint &pos);
    QString selectedNumber() const;
    void save(const QString &number);

    SavedNumbers &m_saved;
    const std::function<QList<NumberEntry>()> m_numbers;
    NumberScan m_scan;
    std::vector<PickerRow> m_rows;
    QHash<QString, int> m_rowOf; // number -> index in m_rows
    std::optional<int> m_offset; // the site's offset from UTC in minutes, once known
    QString m_note;              // a pause or a stop, for the status line
    int m_checked = 0;           // as of the last refill
    int m_alive = 0;             // with a message in the last 24 hours

    QTableWidget *m_table = nullptr;
    QLabel *m_status = nullptr;
    QLineEdit *m_wanted = nullptr;
    QComboBox *m_country = nullptr;
    QTimer m_ages; // ages move on while the window is open
};
