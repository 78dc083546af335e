#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

// One number as a listing page shows it; every field is the page's text, untouched.
// The Chinese field names here and in MessageEntry are part of this
// program's interface (its trace, its tests and drivers): kept stable.
struct NumberEntry
{
    QString 手机号;
    QString 链接;
    QString 状态;
    QString 国家;
};

// One received message as a message page shows it, its sender where the
// page writes one apart from the text, and its time as the site's wall
// clock (Qt::UTC's spec; invalid when the page's time is not one its
// profile reads).
struct MessageEntry
{
    QString 内容;
    QString 时间;
    QDateTime 时刻 = {};
    QString 发件人 = {}; // where the page names the sender beside the text; empty otherwise
};

Q_DECLARE_METATYPE(NumberEntry)
Q_DECLARE_METATYPE(MessageEntry)
