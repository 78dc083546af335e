#pragma once

#include <QString>

// The service that sent a message, as the message names it: the sender in
// 【】 or [] at its start or end ("【抖音】…", "… [Telegram]"), else the
// well-known service the text names first ("G-123456 is your Google
// verification code", "Your WhatsApp code: …"). A name of the table comes
// back as the table writes it, so that one service has one name ("WeChat"
// and "微信" are 微信). A sender the page writes apart from the text comes
// after a bracket in the text and before the names the text holds. Empty
// when the message names none.
QString messageService(const QString &text, const QString &sender = {});

// A service as the user typed it, in the table's spelling when the table
// knows it ("telegram" is Telegram, "wechat" is 微信), else as typed, trimmed.
QString serviceName(const QString &typed);
// What one service is known by however it was typed: its table spelling,
// in any case, its spaces and dashes aside ("Tele gram", "TELEGRAM").
QString serviceKey(const QString &typed);

// The code of text when it is the one a wait for service's code takes: the
// message names the service (anywhere, any case), or names no service and
// has a code. Never one that names another service: on a public number
// other people's codes come in between. The sender, where the page names
// one apart from the text, names the service as the text does. Empty otherwise.
QString awaitedCode(const QString &text, const QString &service, const QString &sender = {});
