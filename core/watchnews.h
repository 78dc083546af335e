#pragma once

#include "entries.h"
#include "outcome.h"
#include "savedfile.h"

#include <QDateTime>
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

// What the watch's state line tells.
struct WatchState
{
    bool off = false;
    bool reading = false; // a round reads (or tries again) now
    bool paused = false;
    QDateTime lastRead; // the last page read; invalid before the first
    QDateTime next;     // the next round, or the end of the pause
    QDateTime now;      // for the days of times not today
    SiteOutcome holdUp; // what failed since the last page read; ok() while none
    QString site;       // the name of the site it failed at; empty for the built-in site
};
// One line: "上次读取 12:03 · 下次检查 12:08", or what holds the watch up,
// "无法连接网站（reason），12:09 重试", "网站要求暂停（HTTP 503），13:00 继续",
// "网站页面已改变，无法读取短信", each with the last read after it; a site
// other than the built-in one by its name ("无法连接网站 名称（reason）").
QString watchStateLine(const WatchState &state);
