#pragma once

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QtTest>

// Answers the next context menu: notes its actions and place, then picks the
// entry with the text choice, or dismisses it (an empty choice, or one the
// menu lacks: then missing says so).
class MenuDriver : public QObject
{
public:
    explicit MenuDriver(const QString &choice = {})
        : m_choice(choice)
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            m_timer.stop();
            position = menu->pos();
            QAction *chosen = nullptr;
            for (QAction *a : menu->actions()) {
                texts << a->text();
                enabled << a->isEnabled();
                keys << a->shortcut();
                if (!m_choice.isEmpty() && a->text() == m_choice)
                    chosen = a;
            }
            missing = !m_choice.isEmpty() && !chosen;
            if (chosen)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
            else
                QTest::keyClick(menu, Qt::Key_Escape);
        });
        m_timer.start();
    }
    QStringList texts;
    QList<bool> enabled;
    QList<QKeySequence> keys; // what the menu shows beside each entry
    QPoint position;
    bool missing = false;

private:
    QString m_choice;
    QTimer m_timer;
};
