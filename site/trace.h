#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// The labels of the diagnostic lines.
inline const QString kTracePageRequest = QStringLiteral("请求页面");
inline const QString kTraceRedirected = QStringLiteral("页面转至");
inline const QString kTraceEntry = QStringLiteral("接收的数据");
inline const QString kTraceListingFailed = QStringLiteral("获取手机号码失败");
inline const QString kTraceMessageRequest = QStringLiteral("请求短信");
inline const QString kTraceMessagesFailed = QStringLiteral("获取短信失败");
inline const QString kTraceWatchNews = QStringLiteral("收藏号码新短信");
inline const QString kTraceNoTray = QStringLiteral("没有系统托盘");
inline const QString kTraceChoice = QStringLiteral("推荐号码");
inline const QString kTraceWoke = QStringLiteral("唤醒或时钟调整");
inline const QString kTraceWatchHeld = QStringLiteral("检查受阻");
inline const QString kTraceProfile = QStringLiteral("网站配置");
inline const QString kTraceSitesRead = QStringLiteral("读取的网站");

// The text of one diagnostic line: a short label, then the values, with
// control characters in values (site text among them) written escaped so a
// page cannot forge lines or drive the terminal.
QString traceLine(const QString &label, const QStringList &values = {});

// Writes traceLine() to standard output, or where redirectTrace() said.
void trace(const QString &label, const QStringList &values = {});

// For benchmark drivers, whose own output shares standard output: the lines
// are still made and written, so their cost stays in the figures.
void redirectTrace(std::FILE *out);
