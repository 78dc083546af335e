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

// Parses the page and evaluates each expression over the one tree.
bool evaluatePage(const QByteArray &body, const QByteArray &charset, const QList<const char *> &expressions,
                  QList<QStringList> *lists, QString *error)
{
    if (body.isEmpty()) {
        *error = QStringLiteral("empty body");
        return false;
    }
    // libxml2 gets valid UTF-8 and is told so: left to itself it stops or
    // switches to Latin-1 at the first bad byte, and ends the page at a NUL.
    const QByteArray text = decodePage(body, charset).toUtf8();
    const int options
        = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC;
    std::unique_ptr<xmlDoc, DocFree> doc(htmlReadMemory(text.constData(), text.size(), nullptr, "UTF-8", options));
    // White space, a comment or a doctype alone make no page.
    if (!doc || !xmlDocGetRootElement(doc.get())) {
        *error = QStringLiteral("no document tree");
        return false;
    }
    std::unique_ptr<xmlXPathContext, ContextFree> context(xmlXPathNewContext(doc.get()));
    if (!context) {
        *error = QStringLiteral("out of memory");
        return false;
    }
    lists->clear();
    for (const char *expression : expressions)
        lists->append(evaluate(context.get(), expression));
    return true;
}

} // namespace

Extracted<NumberEntry> parseListing(const QByteArray &body, const QByteArray &charset)
{
    Extracted<NumberEntry> out;
    QList<QStringList> lists;
    if (!evaluatePage(body, charset, {kNumbers, kLinks, kStatuses, kCountries}, &lists, &out.error)) {
        out.failure = SiteError::NotAPage;
        return out;
    }
    const int n = shortest(lists);
    out.entries.reserve(n);
    for (int i = 0; i < n; ++i)
        out.entries.append(NumberEntry{lists[0][i], lists[1][i], lists[2][i], lists[3][i]});
    out.ok = true;
    return out;
}

Extracted<MessageEntry> parseMessages(const QByteArray &body, const QByteArray &charset)
{
    Extracted<MessageEntry> out;
    QList<QStringList> lists;
    if (!evaluatePage(body, charset, {kContents, kTimes}, &lists, &out.error)) {
        out.failure = SiteError::NotAPage;
        return out;
    }
    const int n = shortest(lists);
    out.entries.reserve(n);
    for (int i = 0; i < n; ++i)
        out.entries.append(MessageEntry{lists[0][i], lists[1][i]});
    out.ok = true;
    return out;
}
