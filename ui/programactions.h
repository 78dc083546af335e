#pragma once

#include <QObject>

class QAction;
class QAbstractButton;
class QWidget;
class SavedWatch;

// The commands that more than one window or menu shows, each made once here
// with its text, key and the rule that enables it; the windows and the tray
// menu show these very actions.
class ProgramActions : public QObject
{
    Q_OBJECT
public:
    // "立即检查" starts watch's round; watch outlives the actions.
    explicit ProgramActions(SavedWatch &watch, QObject *parent = nullptr);

    // "我的号码…": the saved numbers' list.
    QAction *savedList() const { return m_savedList; }
    // "立即检查": enabled unless the site asked the watch to wait, or a round reads anyway.
    QAction *checkNow() const { return m_checkNow; }
    // "短信记录…" (Ctrl+H) in the window where it is pressed: each window
    // that shows it acts on it while it is the active one.
    QAction *record() const { return m_record; }
    // "网站…" (Ctrl+U): the sites read, and their state.
    QAction *sites() const { return m_sites; }

    // A button that acts as action and shows its state.
    static void mirror(QAbstractButton *button, QAction *action);

private:
    QAction *m_savedList;
    QAction *m_checkNow;
    QAction *m_record;
    QAction *m_sites;
};
