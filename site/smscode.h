#pragma once

#include <QString>

// The verification code in one message text, or an empty string when it has
// none. A code is a token of 4 to 8 characters, digits or digits with capital
// letters, in the same sentence as a keyword (验证码, code, OTP, PIN, ...),
// before or after it; the token nearest the keyword wins. Digit groups written
// with dashes or spaces ("123-456", "123 456") come back joined ("123456").
// Amounts, dates, times, phone numbers, card and account tails and order
// numbers are never codes.
QString verificationCode(const QString &message);
