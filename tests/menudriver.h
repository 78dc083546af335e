#pragma once

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QtTest>

// Answers the next context menu: notes its actions and place, then picks one
// (by index) or dismisses it (-1).
class MenuDriver : public QObject
{
public:
    explicit MenuDriver(int choice)
        : m_choice(choice)
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            m_timer.stop();
            position = menu->pos();
            for (QAction *a : menu->actions()) {
                texts << a->text();
                enabled << a->isEnabled();
            }
            if (m_choice < 0)
                QTest::keyClick(menu, Qt::Key_Escape);
            else
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[m_choice]).center());
        });
        m_timer.start();
    }
    QStringList texts;
    QList<bool> enabled;
    QPoint position;

private:
    int m_choice;
    QTimer m_timer;
};
