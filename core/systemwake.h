#pragma once

#include <QObject>

// The system's word that the computer resumed from sleep, where it gives
// one: Windows' suspend-resume notification, logind's PrepareForSleep on
// Linux. Elsewhere, or without it, silent: WakeWatch's clock check remains.
class SystemWake : public QObject
{
    Q_OBJECT
public:
    SystemWake();
    ~SystemWake() override;

signals:
    void woke();

private slots:
    void prepareForSleep(bool sleeping);

private:
    void *m_handle = nullptr;
};
