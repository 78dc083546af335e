#pragma once

#include "messagerecord.h"
#include "savednumbers.h"

#include <QString>

#include <optional>

class QWidget;

// The title of the program's information boxes.
extern const QString kNoticeTitle;

// A box titled 提示 with text, and the reason in its details when there is
// one; returns once it has closed.
void showNotice(QWidget *parent, const QString &text, const QString &details = {});

// What the user is to be told after a load or a change of the saved numbers:
// a failure (failedText, with the reason in the details) or a damaged file set
// aside. Nothing for a change that went well.
struct StoreNotice
{
    QString text;
    QString details;
};
std::optional<StoreNotice> noticeFor(const StoreOutcome &outcome, const QString &failedText);
// A damaged message record set aside: said once, by the report that did it.
std::optional<StoreNotice> noticeFor(const RecordState &state);
