#pragma once

#include "entries.h"
#include "savedfile.h"

#include <QList>
#include <QString>

// The mark of a page's newest message; a set, empty mark for a page with none.
MessageMark markOf(const QList<MessageEntry> &page);
// How many of the page's messages, newest first, came after the marked one.
// None while nothing is marked: a number read for the first time has no news.
int newSince(const QList<MessageEntry> &page, const MessageMark &mark);

// What a watch read found new on one saved number, for the alert.
struct WatchNews
{
    QString number;
    QString service; // who sent the newest new message, empty when unknown
    QString code;    // the newest new message's code, empty without one
    QString text;    // the newest new message
};
// One line of an alert: "+447700900123 · Telegram · 验证码 482913", or the
// start of the text as plain text when it has no code; at most kAlertChars
// characters of the message.
QString alertLine(const WatchNews &news);
constexpr int kAlertChars = 80;
