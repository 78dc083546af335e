#include "decode.h"

#include <QTextCodec>

#include <uchardet/uchardet.h>

#include <algorithm>
#include <memory>

namespace {

bool isSpace(char c)
{
    return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Labels whose meaning in browsers differs from the IANA codec of that name.
struct Alias
{
    const char *label;
    const char *codec;
};
const Alias kAliases[] = {
    // Pages labelled GB2312 routinely hold GBK characters.
    {"chinese", "GB18030"},
    {"csgb2312", "GB18030"},
    {"csiso58gb231280", "GB18030"},
    {"gb2312", "GB18030"},
    {"gb_2312", "GB18030"},
    {"gb_2312-80", "GB18030"},
    {"gbk", "GB18030"},
    {"iso-ir-58", "GB18030"},
    {"x-gbk", "GB18030"},
    {"gb18030", "GB18030"},
    {"big5", "Big5-HKSCS"},
    {"big5-hkscs", "Big5-HKSCS"},
    {"cn-big5", "Big5-HKSCS"},
    {"csbig5", "Big5-HKSCS"},
    {"x-x-big5", "Big5-HKSCS"},
    {"cseuckr", "cp949"},
    {"csksc56011987", "cp949"},
    {"euc-kr", "cp949"},
    {"iso-ir-149", "cp949"},
    {"korean", "cp949"},
    {"ks_c_5601-1987", "cp949"},
    {"ks_c_5601-1989", "cp949"},
    {"ksc5601", "cp949"},
    {"ksc_5601", "cp949"},
    {"windows-949", "cp949"},
    {"ms932", "Shift_JIS"},
    {"windows-31j", "Shift_JIS"},
    {"x-sjis", "Shift_JIS"},
    {"ansi_x3.4-1968", "windows-1252"},
    {"ascii", "windows-1252"},
    {"cp819", "windows-1252"},
    {"csisolatin1", "windows-1252"},
    {"ibm819", "windows-1252"},
    {"iso-8859-1", "windows-1252"},
    {"iso-ir-100", "windows-1252"},
    {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"},
    {"iso_8859-1", "windows-1252"},
    {"iso_8859-1:1987", "windows-1252"},
    {"l1", "windows-1252"},
    {"latin1", "windows-1252"},
    {"us-ascii", "windows-1252"},
    {"x-cp1252", "windows-1252"},
    {"iso-8859-9", "windows-1254"},
    {"latin5", "windows-1254"},
    {"tis-620", "windows-874"},
    {"iso-8859-11", "windows-874"},
    {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"},
    {"x-unicode20utf8", "UTF-8"},
    {"utf8", "UTF-8"},
    {"utf-16", "UTF-16LE"},
    {"unicode", "UTF-16LE"},
    {"ucs-2", "UTF-16LE"},
};

// A name for the same codec in case this Qt lacks the first (Qt's own codecs
// on Windows, ICU's on Linux).
const Alias kFallbacks[] = {
    {"cp949", "EUC-KR"},
    {"Big5-HKSCS", "Big5"},
    {"windows-874", "TIS-620"},
};

QTextCodec *codecNamed(const char *name)
{
    if (QTextCodec *codec = QTextCodec::codecForName(name))
        return codec;
    for (const Alias &fallback : kFallbacks)
        if (qstrcmp(fallback.label, name) == 0)
            return QTextCodec::codecForName(fallback.codec);
    return nullptr;
}

// The codecs the rules name, looked up once.
struct Codecs
{
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec *utf16le = QTextCodec::codecForName("UTF-16LE");
    QTextCodec *utf16be = QTextCodec::codecForName("UTF-16BE");
    QTextCodec *windows1252 = QTextCodec::codecForName("windows-1252");
};

const Codecs &codecs()
{
    static const Codecs named;
    return named;
}

bool isUtf16(const QTextCodec *codec)
{
    return codec == codecs().utf16le || codec == codecs().utf16be;
}

// WHATWG's x-user-defined: ASCII, and bytes 0x80 to 0xFF as U+F780 to U+F7FF.
// Qt has no codec for it.
class XUserDefinedCodec : public QTextCodec
{
public:
    QByteArray name() const override { return QByteArrayLiteral("x-user-defined"); }
    int mibEnum() const override { return -4100; } // none is assigned

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *) const override
    {
        QString out(length, Qt::Uninitialized);
        for (int i = 0; i < length; ++i) {
            const auto byte = uchar(in[i]);
            out[i] = QChar(byte < 0x80 ? ushort(byte) : ushort(0xF780 + byte - 0x80));
        }
        return out;
    }
    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *) const override
    {
        QByteArray out(length, Qt::Uninitialized);
        for (int i = 0; i < length; ++i) {
            const ushort u = in[i].unicode();
            out[i] = u < 0x80 ? char(u) : u >= 0xF780 && u <= 0xF7FF ? char(u - 0xF780 + 0x80) : '?';
        }
        return out;
    }
};

QTextCodec *xUserDefined()
{
    // Qt keeps every codec made for the life of the program.
    static QTextCodec *const codec = new XUserDefinedCodec;
    return codec;
}

// An encoding as a <meta> may name it: its bytes are ASCII, so UTF-16 there
// really means UTF-8, and x-user-defined means windows-1252.
QTextCodec *metaEncoding(const QByteArray &label)
{
    QTextCodec *codec = codecForLabel(label);
    if (isUtf16(codec))
        return codecs().utf8;
    if (codec == xUserDefined())
        return codecs().windows1252;
    return codec;
}

// A read position over the bytes that the prescan may look at.
class Cursor
{
public:
    Cursor(const char *data, int end)
        : m_data(data)
        , m_end(end)
    {
    }

    bool atEnd() const { return m_pos >= m_end; }
    // The byte ahead of the position, or NUL past the end.
    char peek(int ahead = 0) const { return m_pos + ahead < m_end ? m_data[m_pos + ahead] : '\0'; }
    void advance(int n = 1) { m_pos += n; }
    bool startsWith(const char *s) const
    {
        const int n = int(qstrlen(s));
        return m_pos + n <= m_end && qstrncmp(m_data + m_pos, s, uint(n)) == 0;
    }
    bool startsWithNoCase(const char *s) const
    {
        const int n = int(qstrlen(s));
        return m_pos + n <= m_end && qstrnicmp(m_data + m_pos, s, uint(n)) == 0;
    }
    // Moves to the first byte at or after the position for which stop holds,
    // or to the end; false at the end.
    template <typename Stop>
    bool advanceUntil(Stop stop)
    {
        while (m_pos < m_end && !stop(m_data[m_pos]))
            ++m_pos;
        return m_pos < m_end;
    }
    void skipSpaces()
    {
        advanceUntil([](char c) { return !isSpace(c); });
    }
    // Moves to the first occurrence of s at or after the position; false when there is none.
    bool advanceTo(const char *s)
    {
        while (m_pos < m_end && !startsWith(s))
            ++m_pos;
        return m_pos < m_end;
    }

private:
    const char *m_data;
    const int m_end;
    int m_pos = 0;
};

// WHATWG HTML "prescan a byte stream to determine its encoding", over the
// first 1024 bytes. Running out of bytes inside a tag ends it with no answer.
class Prescan
{
public:
    explicit Prescan(const QByteArray &body)
        : m_at(body.constData(), std::min(int(body.size()), 1024))
    {
    }

    QByteArray run()
    {
        for (; !m_at.atEnd(); m_at.advance()) {
            if (m_at.startsWith("<!--")) {
                // A comment: on to its "-->", whose dashes may be those of "<!--".
                m_at.advance(2);
                if (!m_at.advanceTo("-->"))
                    return {};
                m_at.advance(2);
            } else if (m_at.startsWithNoCase("<meta") && (isSpace(m_at.peek(5)) || m_at.peek(5) == '/')) {
                m_at.advance(5);
                switch (meta()) {
                case Meta::Charset:
                    return m_label;
                case Meta::OutOfBytes:
                    return {};
                case Meta::None:
                    break;
                }
            } else if (m_at.peek() == '<'
                       && (isLetter(m_at.peek(1)) || (m_at.peek(1) == '/' && isLetter(m_at.peek(2))))) {
                // Any other tag: its name, then its attributes, unread.
                m_at.advanceUntil([](char c) { return isSpace(c) || c == '>'; });
                QByteArray name, value;
                Attribute got;
                while ((got = attribute(&name, &value)) == Attribute::Found) {
                }
                if (got == Attribute::OutOfBytes)
                    return {};
            } else if (m_at.startsWith("<!") || m_at.startsWith("</") || m_at.startsWith("<?")) {
                // Bogus comments, doctypes, processing instructions: to the next ">".
                if (!m_at.advanceUntil([](char c) { return c == '>'; }))
                    return {};
            }
        }
        return {};
    }

private:
    enum class Attribute { Found, None, OutOfBytes };
    enum class Meta { Charset, None, OutOfBytes };
    // Whether a charset found through a content attribute counts: only with
    // http-equiv="content-type" beside it (the HTML standard's "need pragma").
    enum class Pragma { Unset, NotNeeded, Needed };

    // The attributes of one <meta>, and whether they declare a known charset
    // (then in m_label).
    Meta meta()
    {
        QList<QByteArray> seen;
        bool gotPragma = false;
        Pragma needPragma = Pragma::Unset;
        bool charsetSet = false;
        QTextCodec *charset = nullptr;
        QByteArray label;
        QByteArray name, value;
        Attribute got;
        while ((got = attribute(&name, &value)) == Attribute::Found) {
            // The first of duplicate attributes counts.
            if (seen.contains(name))
                continue;
            seen.append(name);
            if (name == "http-equiv") {
                gotPragma = gotPragma || value == "content-type";
            } else if (name == "content") {
                const QByteArray fromContent = charsetFromMetaContent(value);
                QTextCodec *codec = fromContent.isEmpty() ? nullptr : codecForLabel(fromContent);
                if (codec && !charsetSet) {
                    charsetSet = true;
                    charset = codec;
                    label = fromContent;
                    needPragma = Pragma::Needed;
                }
            } else if (name == "charset") {
                charsetSet = true;
                charset = codecForLabel(value);
                label = value;
                needPragma = Pragma::NotNeeded;
            }
        }
        if (got == Attribute::OutOfBytes)
            return Meta::OutOfBytes;
        if (needPragma == Pragma::Unset || (needPragma == Pragma::Needed && !gotPragma) || !charset)
            return Meta::None;
        if (isUtf16(charset))
            label = "utf-8";
        else if (charset == xUserDefined())
            label = "windows-1252";
        m_label = label.trimmed();
        return Meta::Charset;
    }

    // "Get an attribute": one attribute, its name and unquoted value
    // lowercased, quoted values as written but lowercased too.
    Attribute attribute(QByteArray *name, QByteArray *value)
    {
        name->clear();
        value->clear();
        if (!m_at.advanceUntil([](char c) { return !isSpace(c) && c != '/'; }))
            return Attribute::OutOfBytes;
        if (m_at.peek() == '>')
            return Attribute::None;
        // The name, up to "=", white space, "/" or ">".
        for (;; m_at.advance()) {
            if (m_at.atEnd())
                return Attribute::OutOfBytes;
            const char c = m_at.peek();
            if (c == '=' && !name->isEmpty()) {
                m_at.advance();
                break;
            }
            if (isSpace(c)) {
                // Spaces, then "=" or the next attribute.
                m_at.skipSpaces();
                if (m_at.atEnd())
                    return Attribute::OutOfBytes;
                if (m_at.peek() != '=')
                    return Attribute::Found;
                m_at.advance();
                break;
            }
            if (c == '/' || c == '>')
                return Attribute::Found;
            name->append(lower(c));
        }
        // The value.
        m_at.skipSpaces();
        if (m_at.atEnd())
            return Attribute::OutOfBytes;
        const char quote = m_at.peek();
        if (quote == '"' || quote == '\'') {
            for (m_at.advance(); !m_at.atEnd(); m_at.advance()) {
                if (m_at.peek() == quote) {
                    m_at.advance();
                    return Attribute::Found;
                }
                value->append(lower(m_at.peek()));
            }
            return Attribute::OutOfBytes;
        }
        if (quote == '>')
            return Attribute::Found;
        for (; !m_at.atEnd(); m_at.advance()) {
            if (isSpace(m_at.peek()) || m_at.peek() == '>')
                return Attribute::Found;
            value->append(lower(m_at.peek()));
        }
        return Attribute::OutOfBytes;
    }

    Cursor m_at;
    QByteArray m_label;
};

// The body in one encoding. A character the body ends inside is one more
// undecodable sequence, U+FFFD (WHATWG's decoders do the same at the end of
// the stream): a line feed after it makes the codec give it up.
DecodedPage decodeIn(const QByteArray &body, int skip, QTextCodec *codec, EncodingSource source)
{
    DecodedPage page;
    page.codec = codec;
    page.source = source;
    // A fresh state per call: the codec objects are shared between threads.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    page.text = codec->toUnicode(body.constData() + skip, body.size() - skip, &state);
    const QByteArray lineFeed = codec == codecs().utf16le ? QByteArray("\n\0", 2)
        : codec == codecs().utf16be                       ? QByteArray("\0\n", 2)
                                                          : QByteArray("\n");
    const int pending = state.remainingChars;
    QString flushed = codec->toUnicode(lineFeed.constData(), lineFeed.size(), &state);
    // Codecs differ: some give U+FFFD and the line feed, some take the line
    // feed into the bad sequence, some drop the cut bytes without a word.
    if (flushed.endsWith(QLatin1Char('\n')))
        flushed.chop(1);
    if (flushed.isEmpty() && pending > 0)
        flushed = QChar(QChar::ReplacementCharacter);
    page.text += flushed;
    page.invalidChars = state.invalidChars;
    // NUL would end the parse early.
    page.text.replace(QChar(0), QChar::ReplacementCharacter);
    return page;
}

} // namespace

QTextCodec *codecForLabel(QByteArray label)
{
    label = label.trimmed().toLower();
    if (label.isEmpty())
        return nullptr;
    if (label == "x-user-defined")
        return xUserDefined();
    for (const Alias &alias : kAliases)
        if (label == alias.label)
            return codecNamed(alias.codec);
    return QTextCodec::codecForName(label);
}

QByteArray prescanMetaCharset(const QByteArray &body)
{
    return Prescan(body).run();
}

QByteArray charsetFromMetaContent(const QByteArray &content)
{
    const QByteArray s = content.toLower();
    int pos = 0;
    while ((pos = s.indexOf("charset", pos)) >= 0) {
        pos += 7;
        int i = pos;
        while (i < s.size() && isSpace(s[i]))
            ++i;
        if (i >= s.size() || s[i] != '=')
            continue;
        ++i;
        while (i < s.size() && isSpace(s[i]))
            ++i;
        if (i >= s.size())
            return {};
        const char quote = s[i];
        if (quote == '"' || quote == '\'') {
            const int close = s.indexOf(quote, i + 1);
            return close < 0 ? QByteArray() : s.mid(i + 1, close - i - 1);
        }
        int end = i;
        while (end < s.size() && !isSpace(s[end]) && s[end] != ';')
            ++end;
        return s.mid(i, end - i);
    }
    return {};
}

DecodedPage decodePage(const QByteArray &body, const QByteArray &declaredCharset)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return decodeIn(body, 3, codecs().utf8, EncodingSource::ByteOrderMark);
    if (body.startsWith("\xFE\xFF"))
        return decodeIn(body, 2, codecs().utf16be, EncodingSource::ByteOrderMark);
    if (body.startsWith("\xFF\xFE"))
        return decodeIn(body, 2, codecs().utf16le, EncodingSource::ByteOrderMark);
    if (QTextCodec *codec = codecForLabel(declaredCharset))
        return decodeIn(body, 0, codec, EncodingSource::Response);
    if (QTextCodec *codec = codecForLabel(prescanMetaCharset(body)))
        return decodeIn(body, 0, codec, EncodingSource::Prescan);
    return decodeIn(body, 0, codecs().utf8, EncodingSource::Default);
}

DecodedPage decodePageAs(const QByteArray &body, QTextCodec *codec, EncodingSource source)
{
    return decodeIn(body, 0, codec, source);
}

QTextCodec *changedEncoding(const DecodedPage &page, const QByteArray &label)
{
    if (!page.isTentative())
        return nullptr;
    QTextCodec *codec = metaEncoding(label);
    return codec && codec != page.codec ? codec : nullptr;
}

QTextCodec *detectEncoding(const QByteArray &body)
{
    std::unique_ptr<uchardet, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
    if (!detector || uchardet_handle_data(detector.get(), body.constData(), size_t(body.size())) != 0)
        return nullptr;
    uchardet_data_end(detector.get());
    const QByteArray name = QByteArray(uchardet_get_charset(detector.get())).toLower();
    // Pure ASCII is UTF-8 as well.
    if (name.isEmpty() || name == "ascii")
        return nullptr;
    QTextCodec *codec = codecForLabel(name);
    return codec && codec != codecs().utf8 ? codec : nullptr;
}
