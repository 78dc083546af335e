#pragma once

#include <QByteArray>
#include <QString>

class QTextCodec;

// Turns a response body into text, choosing the encoding as browsers do: a
// byte order mark, else the charset the response declared, else a <meta> in
// the first 1024 bytes, else UTF-8. A label nobody knows is passed over.
// Bytes that do not decode, and NUL, become U+FFFD; the text goes on after them.
QString decodePage(const QByteArray &body, const QByteArray &declaredCharset);

// The codec a charset label stands for, read as browsers read labels: gb2312
// and gbk mean GB18030's superset, iso-8859-1 and ascii mean windows-1252,
// and so on. nullptr for a label nobody knows.
QTextCodec *codecForLabel(QByteArray label);

// The charset label a <meta charset> or <meta http-equiv="content-type">
// declares within the first 1024 bytes, found by the browsers' prescan; empty
// when there is none.
QByteArray prescanMetaCharset(const QByteArray &body);
