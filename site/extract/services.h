#pragma once

#include <QString>

// The service that sent a message, as the message names it: the sender in
// 【】 or [] at its start or end ("【抖音】…", "… [Telegram]"), else the
// well-known service the text names first ("G-123456 is your Google
// verification code", "Your WhatsApp code: …"). A name of the table comes
// back as the table writes it, so that one service has one name ("WeChat"
// and "微信" are 微信). Empty when the message names none.
QString messageService(const QString &text);
