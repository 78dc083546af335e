#include "extract.h"

#include "decode.h"
#include "jsontree.h"
#include "sitetime.h"

#include <QRegularExpression>

#include <libxml/HTMLparser.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

void ignoreXmlError(void *, xmlError *) { }
void ignoreGenericError(void *, const char *, ...) { }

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

struct CompiledFree
{
    void operator()(xmlXPathCompExpr *c) const { xmlXPathFreeCompExpr(c); }
};
using Compiled = std::unique_ptr<xmlXPathCompExpr, CompiledFree>;
using Result = std::unique_ptr<xmlXPathObject, ObjectFree>;

Compiled compile(const char *expression)
{
    return Compiled(xmlXPathCompile(reinterpret_cast<const xmlChar *>(expression)));
}

// The nodes the expression selects from node, in document order.
QList<xmlNode *> select(xmlXPathContext *context, xmlXPathCompExpr *expression, xmlNode *node)
{
    QList<xmlNode *> out;
    if (!expression)
        return out;
    context->node = node;
    Result result(xmlXPathCompiledEval(expression, context));
    if (!result || result->type != XPATH_NODESET || !result->nodesetval)
        return out;
    xmlNodeSet *nodes = result->nodesetval;
    xmlXPathNodeSetSort(nodes);
    out.reserve(nodes->nodeNr);
    for (int i = 0; i < nodes->nodeNr; ++i)
        out.append(nodes->nodeTab[i]);
    return out;
}

QString stringOf(xmlNode *node)
{
    xmlChar *text = xmlXPathCastNodeToString(node);
    QString out = QString::fromUtf8(reinterpret_cast<const char *>(text));
    xmlFree(text);
    return out;
}

bool isElement(const xmlNode *node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, BAD_CAST name) == 0;
}

bool isBlock(const xmlNode *node)
{
    for (const char *name : {"p", "div", "li", "ul", "ol", "table", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "pre"})
        if (isElement(node, name))
            return true;
    return false;
}

// An element's text as a browser shows it: the text of its descendants in
// order, a line break for <br> and between blocks, nothing of scripts,
// styles or comments. White space stays as the page has it.
QString visibleText(xmlNode *element)
{
    QString out;
    bool breakDue = false; // a block ended or began: the next text starts a line
    const auto add = [&](const QString &text) {
        if (text.isEmpty())
            return;
        if (breakDue && !out.isEmpty() && !out.endsWith(QLatin1Char('\n')))
            out += QLatin1Char('\n');
        breakDue = false;
        out += text;
    };
    xmlNode *node = element->children;
    while (node) {
        bool descend = false;
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            add(QString::fromUtf8(reinterpret_cast<const char *>(node->content)));
        } else if (isElement(node, "br")) {
            out += QLatin1Char('\n');
            breakDue = false;
        } else if (node->type == XML_ELEMENT_NODE && !isElement(node, "script") && !isElement(node, "style")) {
            breakDue = breakDue || isBlock(node);
            descend = node->children != nullptr;
        }
        if (descend) {
            node = node->children;
            continue;
        }
        // Up to the next sibling, leaving the blocks that end on the way.
        while (node != element && !node->next) {
            node = node->parent;
            if (node != element && isBlock(node))
                breakDue = true;
        }
        node = node == element ? nullptr : node->next;
    }
    return out;
}

// The visible text of the first node the expression selects, or of an
// attribute its value; empty when it selects nothing.
QString firstText(xmlXPathContext *context, xmlXPathCompExpr *expression, xmlNode *from)
{
    const QList<xmlNode *> nodes = select(context, expression, from);
    if (nodes.isEmpty())
        return {};
    xmlNode *node = nodes.first();
    return node->type == XML_ELEMENT_NODE ? visibleText(node) : stringOf(node);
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

// A JSON page as the tree json-to-xml() makes of it (jsonTree); why it is
// none when it is not JSON.
Document parseJson(const QByteArray &body, QString &why)
{
    JsonTree tree = jsonTree(body);
    if (!tree.doc)
        why = QStringLiteral("不是 JSON：%1").arg(tree.why);
    return Document(tree.doc);
}

bool selectsAny(xmlXPathContext *context, const Compiled &expression, xmlNode *from)
{
    return !select(context, expression.get(), from).isEmpty();
}

// An expression's truth at node, as XPath's boolean() has it.
bool isTrue(xmlXPathContext *context, const Compiled &expression, xmlNode *node)
{
    if (!expression)
        return false;
    context->node = node;
    Result result(xmlXPathCompiledEval(expression.get(), context));
    return result && xmlXPathCastToBoolean(result.get());
}

// A field's value at a row: the visible text of the first node it selects,
// an attribute's value, or the string an expression gives; then its filters.
class FieldReader
{
public:
    explicit FieldReader(const ProfileField &field)
        : m_compiled(field.isSet() ? compile(field.path.toUtf8().constData()) : Compiled())
    {
        // The row's own attribute, the commonest field, is read without an
        // evaluation: a large page has tens of thousands of rows.
        static const QRegularExpression attribute(QStringLiteral("^@([A-Za-z_][A-Za-z0-9_.-]*)$"));
        const QRegularExpressionMatch m = attribute.match(field.path);
        if (m.hasMatch())
            m_attribute = m.captured(1).toUtf8();
        for (const ProfileFilter &f : field.filters)
            m_filters.push_back({f, QRegularExpression(f.pattern)});
    }

    QString read(xmlXPathContext *context, xmlNode *row) const
    {
        if (!m_compiled)
            return {};
        QString value;
        if (!m_attribute.isEmpty()) {
            if (row->type == XML_ELEMENT_NODE)
                value = QString::fromUtf8(attributeOf(row, m_attribute.constData()));
            return filtered(value);
        }
        context->node = row;
        Result result(xmlXPathCompiledEval(m_compiled.get(), context));
        if (result && result->type == XPATH_NODESET) {
            if (result->nodesetval && result->nodesetval->nodeNr > 0) {
                xmlXPathNodeSetSort(result->nodesetval);
                xmlNode *node = result->nodesetval->nodeTab[0];
                value = node->type == XML_ELEMENT_NODE ? visibleText(node) : stringOf(node);
            }
        } else if (result) {
            xmlChar *text = xmlXPathCastToString(result.get());
            value = QString::fromUtf8(reinterpret_cast<const char *>(text));
            xmlFree(text);
        }
        return filtered(value);
    }

private:
    QString filtered(QString value) const
    {
        for (const auto &[filter, re] : m_filters) {
            switch (filter.kind) {
            case ProfileFilter::Kind::Trim:
                value = value.trimmed();
                break;
            case ProfileFilter::Kind::Match: {
                const QRegularExpressionMatch m = re.match(value);
                value = m.hasMatch() ? m.captured(filter.group) : QString();
                break;
            }
            case ProfileFilter::Kind::Replace:
                value.replace(re, filter.with);
                break;
            }
        }
        return value;
    }

    Compiled m_compiled;
    QByteArray m_attribute;
    std::vector<std::pair<ProfileFilter, QRegularExpression>> m_filters;
};

// $card in a row's fields: the first node the card expression selects from
// the row, or none.
void bindCard(xmlXPathContext *context, const Compiled &card, xmlNode *row)
{
    const QList<xmlNode *> nodes = select(context, card.get(), row);
    xmlXPathRegisterVariable(context, BAD_CAST "card", xmlXPathNewNodeSet(nodes.isEmpty() ? nullptr : nodes.first()));
}

Compiled compileIfSet(const QString &expression)
{
    return expression.isEmpty() ? Compiled() : compile(expression.toUtf8().constData());
}

// Why a page that answered is not one this program reads.
QString notReadable(xmlXPathContext *context, xmlNode *doc, const QString &what)
{
    const Compiled title = compile("//title");
    const QString shown = firstText(context, title.get(), doc).simplified().left(80);
    return QStringLiteral("页面布局不是本程序能读的：%1（页面标题：%2）")
        .arg(what, shown.isEmpty() ? QStringLiteral("无") : shown);
}

// Parses the page and hands its tree to read, which returns why the page is
// not one it reads, or nothing; an empty or tree-less body fails the page.
template <typename T, typename Read>
Extracted<T> readPage(const QByteArray &body, const QByteArray &charset, PageForm kind, Read read)
{
    Extracted<T> out;
    const auto fail = [&out](const QString &reason, SiteError error = SiteError::NotAPage) {
        out.outcome = {error, reason, {}};
        return out;
    };
    if (body.isEmpty())
        return fail(QStringLiteral("empty body"));
    QString notJson;
    const Document doc = kind == PageForm::Json ? parseJson(body, notJson) : parsePage(body, charset);
    if (!notJson.isEmpty())
        return fail(notJson);
    // White space, a comment or a doctype alone make no page.
    if (!doc || !xmlDocGetRootElement(doc.get()))
        return fail(QStringLiteral("no document tree"));
    std::unique_ptr<xmlXPathContext, ContextFree> context(xmlXPathNewContext(doc.get()));
    if (!context)
        return fail(QStringLiteral("out of memory"));
    // Each field of each row is an evaluation: their objects are reused, not
    // allocated anew.
    xmlXPathContextSetCache(context.get(), 1, -1, 0);
    // A user's expression that fails on this page fails quietly: its field
    // is empty, and the page's outcome says what matters.
    xmlSetStructuredErrorFunc(nullptr, ignoreXmlError);
    xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
    const QString unreadable = read(context.get(), reinterpret_cast<xmlNode *>(doc.get()), out.entries);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlSetGenericErrorFunc(nullptr, nullptr);
    if (!unreadable.isEmpty()) {
        out.entries.clear();
        return fail(unreadable, SiteError::Layout);
    }
    return out;
}

} // namespace

// Each number takes its fields from its own row, so a row without a status
// or a flag leaves the others alone. A page with no number read must still
// be the site's: numbers in a form no row reads, or no frame of the site at
// all (a check or maintenance page), are a layout this program does not read.
Extracted<NumberEntry> parseListing(const QByteArray &body, const QByteArray &charset, const SiteProfile &profile)
{
    const SiteProfile::Listing &rules = profile.listing;
    return readPage<NumberEntry>(
        body, charset, profile.pages, [&rules](xmlXPathContext *context, xmlNode *doc, QList<NumberEntry> &out) {
            const Compiled rows = compileIfSet(rules.row);
            const Compiled skip = compileIfSet(rules.skip);
            const Compiled card = compileIfSet(rules.card);
            const FieldReader number(rules.number), link(rules.link), status(rules.status), country(rules.country);
            for (xmlNode *row : select(context, rows.get(), doc)) {
                if (isTrue(context, skip, row))
                    continue;
                if (card)
                    bindCard(context, card, row);
                out.append(NumberEntry{number.read(context, row), link.read(context, row), status.read(context, row),
                                       country.read(context, row)});
            }
            if (!out.isEmpty())
                return QString();
            if (selectsAny(context, compileIfSet(rules.foreign), doc))
                return notReadable(context, doc, QStringLiteral("有短信页的链接，却没有能读的号码卡片"));
            if (!rules.frame.isEmpty() && !selectsAny(context, compileIfSet(rules.frame), doc))
                return notReadable(context, doc, QStringLiteral("不是网站的号码列表"));
            return QString();
        });
}

// Each row gives one message from its own cells, so a link-only or broken
// text never moves another message's text beside this one's time. A page
// without the message list is not the site's message page: an empty list
// is a number with no messages, a missing one is a layout not read here.
Extracted<MessageEntry> parseMessages(const QByteArray &body, const QByteArray &charset, const SiteProfile &profile,
                                      const QDateTime &answeredUtc)
{
    const SiteProfile::Messages &rules = profile.messages;
    const SiteProfile::Time &time = profile.time;
    Extracted<MessageEntry> page = readPage<MessageEntry>(
        body, charset, profile.pages, [&](xmlXPathContext *context, xmlNode *doc, QList<MessageEntry> &out) {
            const Compiled rows = compileIfSet(rules.row);
            const Compiled skip = compileIfSet(rules.skip);
            const FieldReader text(rules.text), at(rules.time), shown(rules.shownTime), sender(rules.sender);
            for (xmlNode *row : select(context, rows.get(), doc)) {
                if (isTrue(context, skip, row))
                    continue;
                const QString written = at.read(context, row);
                out.append(MessageEntry{text.read(context, row),
                                        rules.shownTime.isSet() ? shown.read(context, row) : written,
                                        readSiteTime(time, written, answeredUtc),
                                        rules.sender.isSet() ? sender.read(context, row) : QString()});
            }
            if (rules.oldestFirst)
                std::reverse(out.begin(), out.end());
            if (out.isEmpty() && !rules.frame.isEmpty() && !selectsAny(context, compileIfSet(rules.frame), doc))
                return notReadable(context, doc, QStringLiteral("没有短信表格"));
            return QString();
        });
    page.zoneMinutes = profileZone(time);
    return page;
}

namespace {

ExpressionFinding nodesFound(xmlXPathContext *context, const QString &pointer, const QString &expression, xmlNode *doc)
{
    ExpressionFinding out{pointer, expression, 0, {}};
    if (expression.isEmpty())
        return out;
    const Compiled compiled = compileIfSet(expression);
    const QList<xmlNode *> nodes = select(context, compiled.get(), doc);
    out.found = int(nodes.size());
    for (int i = 0; i < nodes.size() && i < 3; ++i)
        out.first
            << (nodes[i]->type == XML_ELEMENT_NODE ? visibleText(nodes[i]) : stringOf(nodes[i])).simplified().left(80);
    return out;
}

// The rows an expression selects, less those skipped; their count in found.
QList<xmlNode *> rowsFound(xmlXPathContext *context, const QString &pointer, const QString &row,
                           const QString &skipPointer, const QString &skip, xmlNode *doc, QList<ExpressionFinding> &out)
{
    const Compiled rows = compileIfSet(row);
    const Compiled skipped = compileIfSet(skip);
    const QList<xmlNode *> all = select(context, rows.get(), doc);
    QList<xmlNode *> kept;
    for (xmlNode *node : all)
        if (!isTrue(context, skipped, node))
            kept << node;
    out << ExpressionFinding{pointer, row, int(all.size()), {}};
    if (!skip.isEmpty())
        out << ExpressionFinding{skipPointer, skip, int(all.size() - kept.size()), {}};
    return kept;
}

// How many of the rows the field gives a value for, and the first values.
ExpressionFinding fieldFound(xmlXPathContext *context, const QString &pointer, const ProfileField &field,
                             const QList<xmlNode *> &rows, QStringList *values = nullptr,
                             const Compiled &card = Compiled())
{
    ExpressionFinding out{pointer, field.path, 0, {}};
    if (!field.isSet())
        return out;
    const FieldReader reader(field);
    for (xmlNode *row : rows) {
        if (card)
            bindCard(context, card, row);
        const QString value = reader.read(context, row);
        if (values)
            *values << value;
        if (value.isEmpty())
            continue;
        ++out.found;
        if (out.first.size() < 3)
            out.first << value.simplified().left(80);
    }
    return out;
}

} // namespace

Extracted<ExpressionFinding> explainListing(const QByteArray &body, const QByteArray &charset,
                                            const SiteProfile &profile)
{
    const SiteProfile::Listing &rules = profile.listing;
    return readPage<ExpressionFinding>(
        body, charset, profile.pages, [&rules](xmlXPathContext *context, xmlNode *doc, QList<ExpressionFinding> &out) {
            const QList<xmlNode *> rows = rowsFound(context, QStringLiteral("/listing/row"), rules.row,
                                                    QStringLiteral("/listing/skip"), rules.skip, doc, out);
            const Compiled card = compileIfSet(rules.card);
            if (card) {
                ExpressionFinding cards{QStringLiteral("/listing/card"), rules.card, 0, {}};
                for (xmlNode *row : rows)
                    cards.found += select(context, card.get(), row).isEmpty() ? 0 : 1;
                out << cards;
            }
            out << fieldFound(context, QStringLiteral("/listing/number"), rules.number, rows, nullptr, card);
            for (const auto &[pointer, field] :
                 {std::pair<QString, const ProfileField &>{QStringLiteral("/listing/link"), rules.link},
                  {QStringLiteral("/listing/status"), rules.status},
                  {QStringLiteral("/listing/country"), rules.country}})
                if (field.isSet())
                    out << fieldFound(context, pointer, field, rows, nullptr, card);
            if (!rules.frame.isEmpty())
                out << nodesFound(context, QStringLiteral("/listing/frame"), rules.frame, doc);
            if (!rules.foreign.isEmpty())
                out << nodesFound(context, QStringLiteral("/listing/foreign"), rules.foreign, doc);
            return QString();
        });
}

Extracted<ExpressionFinding> explainMessages(const QByteArray &body, const QByteArray &charset,
                                             const SiteProfile &profile, const QDateTime &answeredUtc)
{
    const SiteProfile::Messages &rules = profile.messages;
    return readPage<ExpressionFinding>(
        body, charset, profile.pages, [&](xmlXPathContext *context, xmlNode *doc, QList<ExpressionFinding> &out) {
            const QList<xmlNode *> rows = rowsFound(context, QStringLiteral("/messages/row"), rules.row,
                                                    QStringLiteral("/messages/skip"), rules.skip, doc, out);
            out << fieldFound(context, QStringLiteral("/messages/text"), rules.text, rows);
            if (rules.time.isSet()) {
                QStringList written;
                out << fieldFound(context, QStringLiteral("/messages/time"), rules.time, rows, &written);
                // What the time form makes of them: the check's verdict needs it.
                ExpressionFinding read{QStringLiteral("/time"), {}, 0, {}};
                for (const QString &text : written) {
                    const QDateTime at = readSiteTime(profile.time, text, answeredUtc);
                    if (!at.isValid())
                        continue;
                    ++read.found;
                    if (read.first.size() < 3)
                        read.first << at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                }
                out << read;
            }
            if (rules.shownTime.isSet())
                out << fieldFound(context, QStringLiteral("/messages/shownTime"), rules.shownTime, rows);
            if (rules.sender.isSet())
                out << fieldFound(context, QStringLiteral("/messages/sender"), rules.sender, rows);
            if (!rules.frame.isEmpty())
                out << nodesFound(context, QStringLiteral("/messages/frame"), rules.frame, doc);
            return QString();
        });
}
