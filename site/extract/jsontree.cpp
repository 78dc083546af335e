#include "jsontree.h"

#include <libxml/tree.h>

#include <cstring>

namespace {

class Reader
{
public:
    explicit Reader(const QByteArray &text)
        : m_begin(text.constData())
        , m_at(text.constData())
        , m_end(text.constData() + text.size())
    {
        // A byte order mark is no part of the text.
        if (text.startsWith("\xEF\xBB\xBF"))
            m_at += 3;
    }

    // The whole text as one value under holder.
    bool read(xmlNode *holder)
    {
        space();
        if (!value(holder, nullptr, 0))
            return false;
        space();
        return m_at == m_end || fail(QStringLiteral("值后面还有内容"));
    }

    QString why() const { return m_why; }

private:
    bool fail(const QString &what)
    {
        if (m_why.isEmpty())
            m_why = QStringLiteral("%1（第 %2 字节）").arg(what).arg(m_at - m_begin);
        return false;
    }

    void space()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    bool literal(const char *word)
    {
        for (const char *w = word; *w; ++w, ++m_at)
            if (m_at == m_end || *m_at != *w)
                return fail(QStringLiteral("意外的字符"));
        return true;
    }

    static xmlNode *element(xmlNode *parent, const char *name, const QByteArray *key)
    {
        xmlNode *node = xmlNewChild(parent, nullptr, BAD_CAST name, nullptr);
        if (key)
            xmlNewProp(node, BAD_CAST "key", BAD_CAST key->constData());
        return node;
    }

    static void text(xmlNode *node, const QByteArray &bytes)
    {
        if (!bytes.isEmpty())
            xmlAddChild(node, xmlNewTextLen(BAD_CAST bytes.constData(), bytes.size()));
    }

    bool value(xmlNode *parent, const QByteArray *key, int depth)
    {
        if (m_at == m_end)
            return fail(QStringLiteral("JSON 没有结束"));
        switch (*m_at) {
        case '{':
            return object(element(parent, "map", key), depth + 1);
        case '[':
            return array(element(parent, "array", key), depth + 1);
        case '"': {
            QByteArray s;
            if (!string(s))
                return false;
            text(element(parent, "string", key), s);
            return true;
        }
        case 't':
        case 'f': {
            const bool yes = *m_at == 't';
            if (!literal(yes ? "true" : "false"))
                return false;
            text(element(parent, "boolean", key), yes ? "true" : "false");
            return true;
        }
        case 'n':
            if (!literal("null"))
                return false;
            element(parent, "null", key);
            return true;
        default:
            return number(parent, key);
        }
    }

    // The items of an object or an array, each read by one, up to close.
    template <typename One>
    bool items(int depth, char close, const QString &unclosed, One one)
    {
        if (depth > kMaxJsonDepth)
            return fail(QStringLiteral("嵌套超过 %1 层").arg(kMaxJsonDepth));
        ++m_at; // { or [
        space();
        if (m_at < m_end && *m_at == close) {
            ++m_at;
            return true;
        }
        for (;;) {
            space();
            if (!one())
                return false;
            space();
            if (m_at < m_end && *m_at == ',') {
                ++m_at;
                continue;
            }
            if (m_at < m_end && *m_at == close) {
                ++m_at;
                return true;
            }
            return fail(unclosed);
        }
    }

    bool object(xmlNode *map, int depth)
    {
        return items(depth, '}', QStringLiteral("对象没有结束"), [&] {
            if (m_at == m_end || *m_at != '"')
                return fail(QStringLiteral("这里应是成员的名字"));
            QByteArray name;
            if (!string(name))
                return false;
            space();
            if (m_at == m_end || *m_at != ':')
                return fail(QStringLiteral("名字后面应是冒号"));
            ++m_at;
            space();
            return value(map, &name, depth);
        });
    }

    bool array(xmlNode *list, int depth)
    {
        return items(depth, ']', QStringLiteral("数组没有结束"), [&] { return value(list, nullptr, depth); });
    }

    bool digits()
    {
        const char *from = m_at;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        return m_at > from;
    }

    // As written: a number's text is what the site meant by it.
    bool number(xmlNode *parent, const QByteArray *key)
    {
        const char *from = m_at;
        if (m_at < m_end && *m_at == '-')
            ++m_at;
        if (m_at < m_end && *m_at == '0')
            ++m_at;
        else if (!digits())
            return fail(QStringLiteral("意外的字符"));
        if (m_at < m_end && *m_at == '.') {
            ++m_at;
            if (!digits())
                return fail(QStringLiteral("数字写法不对"));
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (m_at < m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (!digits())
                return fail(QStringLiteral("数字写法不对"));
        }
        text(element(parent, "number", key), QByteArray(from, int(m_at - from)));
        return true;
    }

    static int hex(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool unit(char16_t &out)
    {
        if (m_end - m_at < 4)
            return fail(QStringLiteral("\\u 后面应是四位十六进制数"));
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hex(m_at[i]);
            if (h < 0)
                return fail(QStringLiteral("\\u 后面应是四位十六进制数"));
            v = v * 16 + h;
        }
        m_at += 4;
        out = char16_t(v);
        return true;
    }

    // What \uXXXX after the \u stands for, or a surrogate pair of them; a
    // lone half is none, and a NUL would end the text early: both U+FFFD.
    bool unicodeEscape(QString &decoded)
    {
        char16_t u = 0;
        if (!unit(u))
            return false;
        if (QChar::isHighSurrogate(u) && m_end - m_at >= 6 && m_at[0] == '\\' && m_at[1] == 'u') {
            const char *back = m_at;
            m_at += 2;
            char16_t low = 0;
            if (!unit(low))
                return false;
            if (QChar::isLowSurrogate(low)) {
                decoded += QChar(u);
                decoded += QChar(low);
                return true;
            }
            m_at = back;
        }
        decoded += QChar::isSurrogate(u) || u == 0 ? QChar(QChar::ReplacementCharacter) : QChar(u);
        return true;
    }

    // A string's bytes, its escapes undone; what is not UTF-8 is U+FFFD.
    bool string(QByteArray &out)
    {
        ++m_at; // "
        QString decoded;
        const char *run = m_at; // bytes without escapes, taken whole
        const auto flush = [&] { decoded += QString::fromUtf8(run, int(m_at - run)); };
        while (m_at < m_end) {
            const char c = *m_at;
            if (c == '"') {
                flush();
                ++m_at;
                out = decoded.toUtf8();
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return fail(QStringLiteral("字符串里有控制字符"));
            if (c != '\\') {
                ++m_at;
                continue;
            }
            flush();
            ++m_at;
            if (m_at == m_end)
                break;
            const char e = *m_at++;
            // The one-character escapes, and what each stands for.
            static const char kEscaped[] = "\"\\/bfnrt";
            static const char kMeant[] = "\"\\/\b\f\n\r\t";
            const char *simple = e ? std::strchr(kEscaped, e) : nullptr;
            if (simple) {
                decoded += QLatin1Char(kMeant[simple - kEscaped]);
                run = m_at;
                continue;
            }
            if (e != 'u') {
                --m_at;
                return fail(QStringLiteral("不认识的转义"));
            }
            if (!unicodeEscape(decoded))
                return false;
            run = m_at;
        }
        return fail(QStringLiteral("字符串没有结束"));
    }

    const char *m_begin;
    const char *m_at;
    const char *m_end;
    QString m_why;
};

} // namespace

JsonTree jsonTree(const QByteArray &text)
{
    JsonTree out;
    xmlNode *holder = xmlNewNode(nullptr, BAD_CAST "json");
    Reader reader(text);
    if (!reader.read(holder)) {
        xmlFreeNode(holder);
        out.why = reader.why();
        return out;
    }
    xmlNode *root = holder->children;
    xmlUnlinkNode(root);
    xmlFreeNode(holder);
    out.doc = xmlNewDoc(BAD_CAST "1.0");
    xmlDocSetRootElement(out.doc, root);
    return out;
}
