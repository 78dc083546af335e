#pragma once

#include "pickerrows.h"
#include "takes.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QVector>

// What a service's takes teach the picker.
struct ServiceFacts
{
    QString service;       // as the takes name it
    QSet<QString> refused; // numbers it refused, and took no code on since
    QSet<QString> brought; // numbers its code came to, and not refused since
    struct Avoided
    {
        QString country; // its key (countryKey)
        int numbers = 0;
    };
    // Countries it refused kAvoidAfter numbers or more of lately, none of
    // which brought its code: the most first.
    QVector<Avoided> avoided;
    QSet<QString> avoidedCountries() const;
};

// A country is avoided for a service after this many refused numbers of it
// within kAvoidWithinS.
constexpr int kAvoidAfter = 3;
constexpr qint64 kAvoidWithinS = 30 * 86400;

// The facts of one service's takes, oldest first, at nowUtc: of a number's
// refusal and code, the later one counts.
ServiceFacts serviceFacts(const QVector<KeptTake> &takes, const QDateTime &nowUtc);
// The picker's status line for them: "Telegram 拒绝过 3 个美国号码，优先其他国家";
// empty when no country is avoided.
QString avoidedText(const ServiceFacts &facts);
// An outcome as the user reads it.
QString outcomeText(TakeOutcome outcome);
// A take as a line of a tooltip or a list: "Telegram 被拒绝（3 天前）".
QString takeLine(const KeptTake &take, const QDateTime &nowUtc);
// A number's takes (oldest first) as a tooltip's lines, the latest few,
// newest first; empty for none.
QString takesTip(const QVector<KeptTake> &takesOfNumber, const QDateTime &nowUtc);
// A row of the picker with what the wanted service's takes say of its
// number, and the number's takes (oldest first) in its tooltip.
void markTakes(PickerView &view, const QString &number, const QVector<KeptTake> &takesOfNumber,
               const ServiceFacts &facts, const QDateTime &nowUtc);

// Every take kept, and those of this run, by service and by number. Takes
// told before the kept ones are loaded stay after them.
class TakeHistory : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void add(const KeptTake &take);
    // The kept takes, oldest first, as the record gave them.
    void setKept(const QList<KeptTake> &kept);
    int size() const { return m_takes.size(); }

    // Of service however typed (serviceKey()), oldest first.
    QVector<KeptTake> ofService(const QString &service) const;
    QVector<KeptTake> ofNumber(const QString &number) const;
    ServiceFacts factsFor(const QString &service, const QDateTime &nowUtc) const
    {
        return serviceFacts(ofService(service), nowUtc);
    }

signals:
    void changed();

private:
    void index(int at);

    QVector<KeptTake> m_takes;
    QHash<QString, QVector<int>> m_byService; // by serviceKey()
    QHash<QString, QVector<int>> m_byNumber;
    QHash<QString, QString> m_keyOf; // a service as written, its key
};
