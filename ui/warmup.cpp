#include "warmup.h"
#include "sitetime.h"

#include "messagereader.h"
#include "notice.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {
// Between tries while the program is busy.
constexpr int kRetryMs = 300;
} // namespace

void warmUpFirstShowings()
{
    QMessageBox box(QMessageBox::Information, kNoticeTitle, QStringLiteral("所有数据采集完毕!"), QMessageBox::Ok);
    box.setDetailedText(QStringLiteral(" "));
    box.grab();
    ReaderSession page(QStringLiteral("+8613800000000"),
                       {messageAt(QStringLiteral("验证码 000000"), QStringLiteral("00:00"))});
    MessageReader reader(page);
    reader.grab();
}

namespace {

void tryWarmUp(QObject *context, std::function<bool()> wanted, std::function<bool()> idle, std::function<void()> then)
{
    if (!wanted())
        return;
    // Not while anything is under way or on the screen: it holds the loop
    // for tens of milliseconds itself.
    if (!idle() || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        QTimer::singleShot(kRetryMs, context, [=]() { tryWarmUp(context, wanted, idle, then); });
        return;
    }
    warmUpFirstShowings();
    QTimer::singleShot(0, context, [wanted, then] {
        if (wanted())
            then();
    });
}

} // namespace

void warmUpWhenIdle(QObject *context, std::function<bool()> wanted, std::function<bool()> idle,
                    std::function<void()> then)
{
    QTimer::singleShot(0, context, [=]() { tryWarmUp(context, wanted, idle, then); });
}
