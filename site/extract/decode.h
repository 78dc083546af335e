#pragma once

#include <QByteArray>
#include <QString>

class QTextCodec;

// Where the encoding of a page came from, in the order browsers look
// (WHATWG HTML, "determining the character encoding").
enum class EncodingSource {
    ByteOrderMark,
    Response, // the charset of the response's Content-Type
    Prescan,  // a <meta> in the first 1024 bytes
    Default,  // nothing declared one: UTF-8
    TreeMeta, // a <meta> the parser met later ("change the encoding")
    Detected, // nothing declared one; guessed from the bytes
};

struct DecodedPage
{
    QString text;
    QTextCodec *codec = nullptr;
    EncodingSource source = EncodingSource::Default;
    int invalidChars = 0; // bytes that did not decode, each now U+FFFD

    // A tentative encoding may still be changed by a <meta> the parser meets.
    bool isTentative() const { return source == EncodingSource::Prescan || source == EncodingSource::Default; }
};

// Turns a response body into text, choosing the encoding as browsers do: a
// byte order mark, else the charset the response declared, else a <meta> in
// the first 1024 bytes, else UTF-8. A label nobody knows is passed over.
// Bytes that do not decode, a character cut off at the end, and NUL become
// U+FFFD; the text goes on after them.
DecodedPage decodePage(const QByteArray &body, const QByteArray &declaredCharset);
// The body in the given encoding, after a tentative first decoding.
DecodedPage decodePageAs(const QByteArray &body, QTextCodec *codec, EncodingSource source);

// For a tentative page whose parser met a <meta> declaring label: the
// encoding to decode the page in again, or nullptr to keep it as it is.
QTextCodec *changedEncoding(const DecodedPage &page, const QByteArray &label);

// When nothing declares an encoding: the one the bytes look like, or nullptr
// to keep UTF-8 (the bytes look like UTF-8, or the guess is unsure).
QTextCodec *detectEncoding(const QByteArray &body);

// The codec a charset label stands for, read as browsers read labels: gb2312
// and gbk mean GB18030's superset, iso-8859-1 and ascii mean windows-1252,
// and so on. nullptr for a label nobody knows.
QTextCodec *codecForLabel(QByteArray label);

// The charset label a <meta charset> or <meta http-equiv="content-type">
// declares within the first 1024 bytes, found by the browsers' prescan; empty
// when there is none.
QByteArray prescanMetaCharset(const QByteArray &body);

// The label after "charset=" in the content attribute of a
// <meta http-equiv="content-type">; empty when there is none.
QByteArray charsetFromMetaContent(const QByteArray &content);
