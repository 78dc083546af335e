#include "savedrows.h"

#include "messagerecord.h"

#include "pickerrows.h"
#include "services.h"
#include "siteclock.h"

#include <algorithm>

SavedRowView savedRowView(const QString &number, const WatchedNumber *watched, const SiteClock &clock)
{
    SavedRowView view;
    if (!watched)
        return view;
    const WatchedNumber &w = *watched;
    switch (w.state) {
    case WatchedNumber::State::Unread:
        break;
    case WatchedNumber::State::Failed:
        view.latest = QStringLiteral("读取失败");
        view.latestTip = w.failure;
        break;
    case WatchedNumber::State::Read:
        view.latest = w.newestAt.isValid() ? clock.ageText(number, w.newestAt) : QStringLiteral("无短信");
        view.fresh = QString::number(w.newCount);
        view.code = w.newestCode;
        break;
    }
    if (w.newCount > 0) {
        view.hasNews = true;
        view.why = newsWhy(w, clock.ageOf(number, w.newestNewAt));
    }
    return view;
}

QString newsWhy(const WatchedNumber &watched, std::optional<qint64> ageS)
{
    // With no age the text simply goes without a time.
    const QString when = ageS ? ageText(*ageS) : QString();
    const QString who = watched.newestService.isEmpty() ? QStringLiteral("有人") : watched.newestService;
    return watched.newestCode.isEmpty()
        ? QStringLiteral("%1 %2发来新短信。").arg(who, when)
        : QStringLiteral("%1 %2发来验证码。若不是你本人操作，可能有人正在用这个号码登录你的账号。").arg(who, when);
}

QStringList savedOrder(const QList<SavedNumber> &saved,
                       const std::function<const WatchedNumber *(const QString &)> &watched)
{
    QList<const SavedNumber *> order;
    order.reserve(saved.size());
    for (const SavedNumber &n : saved)
        order << &n;
    const auto newsOf = [&](const SavedNumber *n) -> const WatchedNumber * {
        const WatchedNumber *w = watched ? watched(n->number) : nullptr;
        return w && w->newCount > 0 ? w : nullptr;
    };
    // Stable, so numbers without news, which compare equal, stay as saved: A, B (news 10:00), C
    // (news 10:05), D becomes C, B, A, D.
    std::stable_sort(order.begin(), order.end(), [&](const SavedNumber *a, const SavedNumber *b) {
        const WatchedNumber *wa = newsOf(a);
        const WatchedNumber *wb = newsOf(b);
        if (!wa || !wb)
            return wa && !wb;
        return wa->newestNewAt > wb->newestNewAt;
    });
    QStringList numbers;
    numbers.reserve(order.size());
    for (const SavedNumber *n : order)
        numbers << n->number;
    return numbers;
}

QString serviceOfNote(const QString &note)
{
    // A service recognised anywhere by messageService() wins; otherwise the text before the first
    // 、 is taken, or the whole note when there is none.
    const QString known = messageService(note);
    if (!known.isEmpty())
        return known;
    // Services the program noted itself are joined with 、.
    return note.section(QStringLiteral("、"), 0, 0).trimmed();
}

void removeSavedNumber(SavedNumbers &saved, MessageRecord *record, const QString &number, bool withRecord,
                       SavedNumbers::Done removed, std::function<void(const QString &)> recordFailed)
{
    if (withRecord && record)
        record->forget(number, [recordFailed = std::move(recordFailed)](const QString &error) {
            if (!error.isEmpty() && recordFailed)
                recordFailed(error);
        });
    saved.remove(number, std::move(removed));
}
