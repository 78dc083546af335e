#pragma once

#include "dialogqueue.h"
#include "entries.h"
#include "settingsfile.h"

#include <QHash>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class NumberCommands;
class PickerModel;
class PickerSession;
class ProgramCore;
class PickerOrder;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class SavedNumbers;

// "挑选号码": the core's check of the last collection's numbers, shown: which
// are alive and which services used them lately. A window of its own, beside
// the main window.
class NumberPicker : public QWidget
{
    Q_OBJECT
public:
    // Checks the numbers core found, as they are at each check; core
    // outlives the picker.
    explicit NumberPicker(ProgramCore &core);
    ~NumberPicker() override;

    // Shows the window, and checks the last collection's numbers anew once it is
    // painted: the window comes first, its rows in a turn of their own.
    void open();
    // Cancels the check under way and checks the last collection's numbers anew.
    void recheck();

    QTableView *table() const { return m_table; }
    // The rows as shown: sorted, and of the chosen country.
    PickerOrder *rows() const { return m_order; }
    QLabel *statusLine() const { return m_status; }
    QLineEdit *wantedField() const { return m_wanted; }
    QComboBox *countryBox() const { return m_countryBox; }
    // "用这个号码": takes the best number for the service typed.
    QPushButton *useBestButton() const { return m_useBest; }
    // "阅读短信" is greyed while a read is on its way.
    void setReadEnabled(bool enabled);
    NumberCommands *commands() const { return m_commands; }
    // The number in a row of the table, as shown.
    QString numberAt(int row) const;
    // Whether the selection follows the number "用这个号码" would take: from
    // when a service is typed or a country chosen, until the user selects a
    // row or scrolls the list.
    bool followsBest() const { return m_followBest; }

signals:
    void readRequested(const QString &number);

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeControls();
    void makeTable();
    void makeCommands();
    void layOut();
    // Results, pauses, the clock's ticks and the choice show as they come.
    void followTheSession();
    // The service and country of the last run.
    void loadSettings();
    // The user chose a country in the box.
    void countryChosen();
    // The box's country: its rows alone shown, and read first.
    void showCountry();
    void remember(const QString &key, const QString &value);
    void writeRemembered();
    void showStatus();
    // Selects the number "用这个号码" would take, and scrolls it into view.
    void showBest();
    // The user has the selection and the view from now on.
    void userTookOver();
    // Each column as wide as its header and texts; the services take the rest.
    void fitTheColumns();
    void showMenu(const QPoint &pos);
    NumberEntry selectedEntry() const;

    ProgramCore &m_core;
    PickerSession &m_session;
    PickerModel *m_model;
    PickerOrder *m_order;
    QString m_note; // a copy, for the status line

    QTableView *m_table = nullptr;
    QLabel *m_status = nullptr;
    QLineEdit *m_wanted = nullptr;
    QComboBox *m_countryBox = nullptr;
    NumberCommands *m_commands = nullptr;
    QPushButton *m_useBest = nullptr;
    QPushButton *m_recheck = nullptr;
    DialogQueue m_dialogs;
    QTimer m_checkDue; // until the window has painted, at the latest
    static constexpr int kRememberAfterMs = 500;
    QHash<QString, QString> m_remembered; // settings not yet written
    QTimer m_rememberDue;
    // What the user typed and chose last, for the next opening and the next run.
    SettingsFile m_settings{QString()};
    QString m_country; // chosen, empty for all; kept while the list is refilled
    bool m_followBest = false;
};
