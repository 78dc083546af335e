#pragma once

#include <QString>

// The verification code in one message text, or an empty string when it has
// none or the text leaves it unsure. A code is a token of 4 to 8 characters,
// digits or digits with capital letters (capitals alone, or small letters
// with digits, right after a keyword), near a keyword of one of the
// languages in smscode.cpp (验证码, code, OTP, PIN, TAN, код, kod, コード,
// 인증번호, رمز, קוד, कोड, κωδικός, ...). A token right after its keyword (in
// quotes or brackets too) beats one before it ("G-123456 is your code"),
// which beats any other in the sentence; two different codes alike near give
// none. Digit groups written with dashes or spaces ("123-456") come back
// joined ("123456"); two parts of capitals and digits joined by a dash keep
// it ("AB1-XY2"). Right after رمز or کد, 9 or 10 digits are a code too.
// Arabic-Indic and Persian digits come back as ASCII digits. Amounts, dates,
// times, phone numbers, numbers to text or call, links, masked card and
// account numbers, order and tracking numbers and sender names in brackets
// are never codes, nor is a word (one of a message written in capitals,
// or a common English one in capitals); an "order code" or a "coupon code"
// is no verification code. Time grows with the text's length.
QString verificationCode(const QString &message);
