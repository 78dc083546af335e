/*
 * Turns store outcomes into the words a user reads and shows them in a modal box. Both noticeFor()
 * overloads only decide what to say and return nullopt when there is nothing to tell, so a caller
 * can also use them as a test before showing anything.
 */
#include "notice.h"

#include <QDir>
#include <QMessageBox>

const QString kNoticeTitle = QStringLiteral("提示");

void showNotice(QWidget *parent, const QString &text, const QString &details)
{
    QMessageBox box(QMessageBox::Information, kNoticeTitle, text, QMessageBox::Ok, parent);
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
}

std::optional<StoreNotice> noticeFor(const StoreOutcome &outcome, const QString &failedText)
{
    if (!outcome.ok()) {
        QString details = outcome.reason;
        // The reason may already quote the damage; then it is not repeated.
        if (!outcome.damagedBecause.isEmpty() && !details.contains(outcome.damagedBecause))
            details += QStringLiteral("\n") + outcome.damagedBecause;
        return StoreNotice{failedText, details};
    }
    // Reached only for a successful outcome, so a failure takes precedence over a file set aside.
    if (!outcome.setAside.isEmpty())
        return StoreNotice{QStringLiteral("收藏的号码文件无法读取，已原样移到：\n%1\n收藏列表从空开始。")
                               .arg(QDir::toNativeSeparators(outcome.setAside)),
                           outcome.damagedBecause};
    return std::nullopt;
}

std::optional<StoreNotice> noticeFor(const RecordState &state)
{
    if (state.setAside.isEmpty())
        return std::nullopt;
    return StoreNotice{QStringLiteral("短信记录文件无法读取，已原样移到：\n%1\n短信记录从空开始，收藏的号码不受影响。")
                           .arg(QDir::toNativeSeparators(state.setAside)),
                       state.damagedBecause};
}
