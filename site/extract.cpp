#include "extract.h"

#include "decode.h"

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <memory>

namespace {

const char kNumbers[] = R"(//div[@class="layui-card-body layuiadmin-card-list"]/p/@id)";
const char kLinks[] = R"(//div[@class="layui-card-body layuiadmin-card-list"]/p/a/@href)";
const char kStatuses[] = R"(//div[@class="layui-card-header"]/span/text())";
const char kCountries[] = R"(//img[@class="guoqi"]/@title)";
const char kContents[] = R"(//table[@class="layui-table"]/tbody/tr/td[2]/text())";
const char kTimes[] = R"(//table[@class="layui-table"]/tbody/tr/td[3]/text())";

struct DocFree
{
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
struct ContextFree
{
    void operator()(xmlXPathContext *c) const { xmlXPathFreeContext(c); }
};
struct ObjectFree
{
    void operator()(xmlXPathObject *o) const { xmlXPathFreeObject(o); }
};

QStringList evaluate(xmlXPathContext *context, const char *expression)
{
    QStringList out;
    std::unique_ptr<xmlXPathObject, ObjectFree> result(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(expression), context));
    if (!result || result->type != XPATH_NODESET || !result->nodesetval)
        return out;
    const xmlNodeSet *nodes = result->nodesetval;
    out.reserve(nodes->nodeNr);
    for (int i = 0; i < nodes->nodeNr; ++i) {
        xmlChar *text = xmlXPathCastNodeToString(nodes->nodeTab[i]);
        out.append(QString::fromUtf8(reinterpret_cast<const char *>(text)));
        xmlFree(text);
    }
    return out;
}

int shortest(const QList<QStringList> &lists)
{
    int n = lists.isEmpty() ? 0 : lists.first().size();
    for (const QStringList &list : lists)
        n = std::min(n, int(list.size()));
    return n;
}

using Document = std::unique_ptr<xmlDoc, DocFree>;

Document parse(const QString &text)
{
    // libxml2 gets valid UTF-8 and is told so: left to itself it stops or
    // switches to Latin-1 at the first bad byte, and ends the page at a NUL.
    const QByteArray utf8 = text.toUtf8();
    const int options
        = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC;
    return Document(htmlReadMemory(utf8.constData(), utf8.size(), nullptr, "UTF-8", options));
}

QByteArray attributeOf(xmlNode *element, const char *name)
{
    xmlChar *value = xmlGetProp(element, reinterpret_cast<const xmlChar *>(name));
    if (!value)
        return {};
    QByteArray out(reinterpret_cast<const char *>(value));
    xmlFree(value);
    return out;
}

// What the first <meta> of the tree, in document order, that declares an
// encoding declares: its charset, or the charset in the content of an
// http-equiv="content-type" one. Browsers act on such a <meta> wherever the
// parser meets it, in <head> or in <body>.
QByteArray firstMetaCharset(xmlDoc *doc)
{
    xmlNode *node = xmlDocGetRootElement(doc);
    while (node) {
        if (node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, BAD_CAST "meta") == 0) {
            const QByteArray charset = attributeOf(node, "charset");
            if (!charset.isEmpty() && codecForLabel(charset))
                return charset;
            if (attributeOf(node, "http-equiv").trimmed().toLower() == "content-type") {
                const QByteArray label = charsetFromMetaContent(attributeOf(node, "content"));
                if (!label.isEmpty() && codecForLabel(label))
                    return label;
            }
        }
        // Depth first, in document order, without recursion.
        if (node->children) {
            node = node->children;
            continue;
        }
        while (node && !node->next)
            node = node->parent && node->parent->type == XML_ELEMENT_NODE ? node->parent : nullptr;
        if (node)
            node = node->next;
    }
    return {};
}

// Decodes and parses the page as a browser would. A tentative encoding is
// changed, once, by the first <meta> the parser meets that names another;
// with nothing declared anywhere and bytes that are not UTF-8, the encoding
// is guessed from them.
Document parsePage(const QByteArray &body, const QByteArray &charset)
{
    DecodedPage page = decodePage(body, charset);
    Document doc = parse(page.text);
    if (!doc || !page.isTentative())
        return doc;
    QTextCodec *better = nullptr;
    const QByteArray declared = firstMetaCharset(doc.get());
    if (!declared.isEmpty())
        better = changedEncoding(page, declared);
    else if (page.source == EncodingSource::Default && page.invalidChars > 0)
        better = detectEncoding(body);
    if (!better)
        return doc;
    page = decodePageAs(body, better, declared.isEmpty() ? EncodingSource::Detected : EncodingSource::TreeMeta);
    return parse(page.text);
}

// The lists the expressions give over the page's one tree; reason says why
// there is no tree, and is empty otherwise.
struct Evaluated
{
    QList<QStringList> lists;
    QString reason;
};

Evaluated evaluatePage(const QByteArray &body, const QByteArray &charset, const QList<const char *> &expressions)
{
    if (body.isEmpty())
        return {{}, QStringLiteral("empty body")};
    const Document doc = parsePage(body, charset);
    // White space, a comment or a doctype alone make no page.
    if (!doc || !xmlDocGetRootElement(doc.get()))
        return {{}, QStringLiteral("no document tree")};
    std::unique_ptr<xmlXPathContext, ContextFree> context(xmlXPathNewContext(doc.get()));
    if (!context)
        return {{}, QStringLiteral("out of memory")};
    Evaluated out;
    for (const char *expression : expressions)
        out.lists.append(evaluate(context.get(), expression));
    return out;
}

// Entries made from the lists paired by position, up to the shortest.
template <typename T, typename Make>
Extracted<T> pairUp(const Evaluated &page, Make make)
{
    Extracted<T> out;
    if (!page.reason.isEmpty()) {
        out.error = SiteError::NotAPage;
        out.reason = page.reason;
        return out;
    }
    const int n = shortest(page.lists);
    out.entries.reserve(n);
    for (int i = 0; i < n; ++i)
        out.entries.append(make(page.lists, i));
    return out;
}

} // namespace

Extracted<NumberEntry> parseListing(const QByteArray &body, const QByteArray &charset)
{
    return pairUp<NumberEntry>(evaluatePage(body, charset, {kNumbers, kLinks, kStatuses, kCountries}),
                               [](const QList<QStringList> &l, int i) {
                                   return NumberEntry{l[0][i], l[1][i], l[2][i], l[3][i]};
                               });
}

Extracted<MessageEntry> parseMessages(const QByteArray &body, const QByteArray &charset)
{
    return pairUp<MessageEntry>(evaluatePage(body, charset, {kContents, kTimes}),
                                [](const QList<QStringList> &l, int i) {
                                    return MessageEntry{l[0][i], l[1][i]};
                                });
}
