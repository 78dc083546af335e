/*
 * Picks a codec for a page's bytes and converts them to text. decodePage() tries its sources in
 * order and stops at the first that yields a codec; a label, from the response or from a <meta>,
 * goes through codecForLabel(), which consults the alias table before Qt. Prescan walks the bytes
 * with one shared position, m_pos: run() recognises comments and tags, then meta() and attribute()
 * move the position on, so each has to leave it where its caller expects it.
 */
#include "decode.h"

#include <QTextCodec>

namespace {

// HTML's white space. Unlike isspace() in C it leaves out the vertical tab (0x0B) and does not
// depend on the locale.
bool isSpace(char c)
{
    return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

// Changes ASCII letters only; bytes from 0x80 up pass through as they are.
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
// Labels must be written in lower case, since codecForLabel() lowercases its argument and then
// compares exactly.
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
    // The comparison is case-sensitive, so a codec name has to be spelled as in kAliases to find
    // its fallback. The fallback may be missing too, which gives nullptr.
    for (const Alias &fallback : kFallbacks)
        if (qstrcmp(fallback.label, name) == 0)
            return QTextCodec::codecForName(fallback.codec);
    return nullptr;
}

// Reads the bytes of the first 1024 as browsers do before parsing.
class Prescan
{
public:
    // Keeps a pointer into body, not a copy, so body must outlive this object. A body of 300 bytes
    // gives m_end 300, one of 5000 gives 1024.
    explicit Prescan(const QByteArray &body)
        : m_data(body.constData())
        , m_end(std::min(int(body.size()), 1024))
    {
    }

    QByteArray run()
    {
        // A branch that consumes a comment or tag leaves m_pos on the closing ">", and this
        // increment steps past it.
        for (; m_pos < m_end; ++m_pos) {
            if (startsWith("<!--")) {
                // To the first "-->" after the "<!", sharing its dashes.
                int close = m_pos + 2;
                // For "<!-->" at position 0, close starts at 2 and matches at once, so m_pos
                // becomes 4, the ">".
                while (close + 2 < m_end
                       && !(m_data[close] == '-' && m_data[close + 1] == '-' && m_data[close + 2] == '>'))
                    ++close;
                if (close + 2 >= m_end)
                    return {};
                m_pos = close + 2;
            } else if (startsWithNoCase("<meta") && m_pos + 5 < m_end
                       && (isSpace(m_data[m_pos + 5]) || m_data[m_pos + 5] == '/')) {
                m_pos += 5;
                QByteArray found;
                if (meta(&found))
                    return found;
                // meta() returns false both for a tag without a usable charset and when the bytes
                // run out; the position tells the two apart.
                if (m_pos >= m_end)
                    return {};
            } else if (m_data[m_pos] == '<' && m_pos + 1 < m_end
                       && (isLetter(m_data[m_pos + 1])
                           || (m_data[m_pos + 1] == '/' && m_pos + 2 < m_end && isLetter(m_data[m_pos + 2])))) {
                while (m_pos < m_end && !isSpace(m_data[m_pos]) && m_data[m_pos] != '>')
                    ++m_pos;
                QByteArray name, value;
                // The attributes are read and dropped so that a ">" or "<meta" inside a quoted
                // value is not taken for markup.
                while (attribute(&name, &value)) {
                }
                if (m_pos >= m_end)
                    return {};
            } else if (startsWith("<!") || startsWith("</") || startsWith("<?")) {
                while (m_pos < m_end && m_data[m_pos] != '>')
                    ++m_pos;
            }
        }
        return {};
    }

private:
    bool startsWith(const char *s) const
    {
        const int n = int(qstrlen(s));
        // The length test comes first, so the comparison does not read past m_end.
        return m_pos + n <= m_end && qstrncmp(m_data + m_pos, s, uint(n)) == 0;
    }
    bool startsWithNoCase(const char *s) const
    {
        const int n = int(qstrlen(s));
        return m_pos + n <= m_end && qstrnicmp(m_data + m_pos, s, uint(n)) == 0;
    }

    // The attributes of one <meta>; true when they name a usable charset.
    bool meta(QByteArray *charset)
    {
        QList<QByteArray> seen;
        bool gotPragma = false;
        // Stays -1 until a label is found. 0 means it came from a charset attribute, which stands
        // alone; 1 means it came from content, which counts only together with http-equiv.
        int needPragma = -1; // unknown, no, yes
        QByteArray label;
        QByteArray name, value;
        while (attribute(&name, &value)) {
            // The first of several attributes with the same name counts.
            if (seen.contains(name))
                continue;
            seen.append(name);
            if (name == "http-equiv") {
                gotPragma = gotPragma || value == "content-type";
            } else if (name == "content" && label.isEmpty()) {
                const QByteArray fromContent = charsetFromContent(value);
                if (!fromContent.isEmpty()) {
                    label = fromContent;
                    needPragma = 1;
                }
            } else if (name == "charset") {
                // Replaces a label found earlier in content; when not empty, it also keeps a later
                // content from being read.
                label = value;
                needPragma = 0;
            }
        }
        // Tested after the loop because http-equiv may follow content. A description whose content
        // is "charset=gbk" ends with needPragma 1 and gotPragma false, so it is ignored.
        if (needPragma < 0 || (needPragma == 1 && !gotPragma) || label.isEmpty())
            return false;
        // With an unknown label this <meta> counts for nothing, and run() goes on looking for
        // another.
        QTextCodec *codec = codecForLabel(label);
        if (!codec)
            return false;
        // A <meta> cannot really mean UTF-16: the bytes that spell it are ASCII.
        *charset = codec->mibEnum() == 1013 || codec->mibEnum() == 1014 || codec->mibEnum() == 1015 ? "utf-8" : label;
        return true;
    }

    // One attribute, names and unquoted values lowercased; false at the tag's end.
    bool attribute(QByteArray *name, QByteArray *value)
    {
        // Given charset = "GBK"> the first call returns true with "charset" and "gbk" and stops at
        // the ">"; the second sees the ">" and returns false.
        name->clear();
        value->clear();
        while (m_pos < m_end && (isSpace(m_data[m_pos]) || m_data[m_pos] == '/'))
            ++m_pos;
        if (m_pos >= m_end || m_data[m_pos] == '>')
            return false;
        for (;; ++m_pos) {
            if (m_pos >= m_end)
                return false;
            const char c = m_data[m_pos];
            // An "=" in first place does not end the name but becomes part of it.
            if (c == '=' && !name->isEmpty()) {
                ++m_pos;
                break;
            }
            if (isSpace(c)) {
                while (m_pos < m_end && isSpace(m_data[m_pos]))
                    ++m_pos;
                if (m_pos >= m_end)
                    return false;
                // No "=" after the spaces: the attribute has an empty value, and the position is
                // already at whatever follows.
                if (m_data[m_pos] != '=')
                    return true;
                ++m_pos;
                break;
            }
            // The byte is left unread, so that the next call skips the "/" or ends at the ">".
            if (c == '/' || c == '>')
                return true;
            name->append(lower(c));
        }
        while (m_pos < m_end && isSpace(m_data[m_pos]))
            ++m_pos;
        if (m_pos >= m_end)
            return false;
        const char quote = m_data[m_pos];
        if (quote == '"' || quote == '\'') {
            for (++m_pos; m_pos < m_end; ++m_pos) {
                if (m_data[m_pos] == quote) {
                    ++m_pos;
                    return true;
                }
                value->append(lower(m_data[m_pos]));
            }
            // False as at the tag's end, but with m_pos at m_end, which is what run() checks for.
            return false;
        }
        if (quote == '>')
            return true;
        for (; m_pos < m_end; ++m_pos) {
            // A "/" does not end an unquoted value, so text/html stays whole.
            if (isSpace(m_data[m_pos]) || m_data[m_pos] == '>')
                return true;
            value->append(lower(m_data[m_pos]));
        }
        return false;
    }

    // The label after "charset=" in a content attribute's value.
    static QByteArray charsetFromContent(const QByteArray &content)
    {
        // attribute() has lowercased the value, so a plain search is enough. In "text/html;
        // charset=gbk" the word is found at 11, pos becomes 18, the "=" is there, and the label is
        // the three bytes from 19.
        int pos = 0;
        while ((pos = content.indexOf("charset", pos)) >= 0) {
            pos += 7;
            int i = pos;
            while (i < content.size() && isSpace(content[i]))
                ++i;
            // The word without an "=" after it is not a declaration; the search resumes behind it.
            if (i >= content.size() || content[i] != '=')
                continue;
            ++i;
            while (i < content.size() && isSpace(content[i]))
                ++i;
            if (i >= content.size())
                return {};
            const char quote = content[i];
            if (quote == '"' || quote == '\'') {
                const int close = content.indexOf(quote, i + 1);
                // A quote that is not closed gives an empty label, not the rest of the text.
                return close < 0 ? QByteArray() : content.mid(i + 1, close - i - 1);
            }
            int end = i;
            while (end < content.size() && !isSpace(content[end]) && content[end] != ';')
                ++end;
            return content.mid(i, end - i);
        }
        return {};
    }

    const char *m_data;
    const int m_end;
    int m_pos = 0;
};

} // namespace

QTextCodec *codecForLabel(QByteArray label)
{
    label = label.trimmed().toLower();
    if (label.isEmpty())
        return nullptr;
    // Aliases go first, or Qt would take iso-8859-1 literally. A label found here does not fall
    // through to the lookup below, even when its codec is lacking.
    for (const Alias &alias : kAliases)
        if (label == alias.label)
            return codecNamed(alias.codec);
    return QTextCodec::codecForName(label);
}

QByteArray prescanMetaCharset(const QByteArray &body)
{
    return Prescan(body).run();
}

QString decodePage(const QByteArray &body, const QByteArray &declaredCharset)
{
    QTextCodec *codec = nullptr;
    int skip = 0;
    // The numbers are IANA MIB values: 106 is UTF-8, 1013 UTF-16BE, 1014 UTF-16LE. A mark outranks
    // the declared charset, and skip keeps its bytes out of the text.
    if (body.startsWith("\xEF\xBB\xBF")) {
        codec = QTextCodec::codecForMib(106);
        skip = 3;
    } else if (body.startsWith("\xFE\xFF")) {
        codec = QTextCodec::codecForMib(1013);
        skip = 2;
    } else if (body.startsWith("\xFF\xFE")) {
        codec = QTextCodec::codecForMib(1014);
        skip = 2;
    }
    if (!codec && !declaredCharset.isEmpty())
        codec = codecForLabel(declaredCharset);
    // Also reached when the response declared a label that gave no codec, so the page's own <meta>
    // still gets its turn.
    if (!codec) {
        const QByteArray meta = prescanMetaCharset(body);
        if (!meta.isEmpty())
            codec = codecForLabel(meta);
    }
    if (!codec)
        codec = QTextCodec::codecForMib(106);

    // A fresh state per call: the codec objects are shared between threads.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QString text = codec->toUnicode(body.constData() + skip, body.size() - skip, &state);
    // NUL would end the parse early.
    text.replace(QChar(0), QChar::ReplacementCharacter);
    return text;
}
