/*
 * Builds listing and message pages in memory by filling the sample site's HTML templates with
 * generated numbers and messages. Both builders read a template from disk, substitute its fields
 * and return UTF-8 bytes. The content depends only on the count passed in, so equal arguments give
 * equal pages while the templates stay the same.
 */
#include "pages.h"

#include <QFile>
#include <QString>

namespace {

QString templateText(const char *name)
{
    QFile file(QStringLiteral(SAMPLE_SITE_DIR "/") + QLatin1String(name));
    // qFatal() ends the program, so a missing template can't turn into a benchmark over an empty
    // page.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read template %s", name);
    return QString::fromUtf8(file.readAll());
}

// The templates use Python's str.format: {name} fields and doubled braces.
QString format(QString text, const QList<QPair<QString, QString>> &fields)
{
    for (const auto &field : fields)
        text.replace(QLatin1Char('{') + field.first + QLatin1Char('}'), field.second);
    return text.replace(QLatin1String("{{"), QLatin1String("{")).replace(QLatin1String("}}"), QLatin1String("}"));
}

} // namespace

QByteArray listingPage(int cards)
{
    const QString card = templateText("card.html");
    QString body;
    for (int i = 0; i < cards; ++i) {
        // The remainder is taken before the sum, which keeps the tail at eight digits: card 0
        // gives +8613810000000, card 1 gives +8613810007919.
        const QString number = QStringLiteral("+86138%1").arg(10000000 + i * 7919 % 90000000);
        body += format(card,
                       {{"number", number},
                        {"status", "在线"},
                        {"country", "中国"},
                        {"flag", "cn"},
                        {"href", "/message/" + number + ".html"},
                        {"shown", number},
                        {"ago", "3"}});
    }
    return format(templateText("listing.html"),
                  {{"page", "0"}, {"cards", body}, {"prev", ""}, {"next", ""}, {"charset", "utf-8"}})
        .toUtf8();
}

QByteArray messagePage(int messages)
{
    QString rows = QStringLiteral("<tbody>\n");
    // Each message has its own code while the minutes wrap within the hour: i = 65 gives code
    // 100065 at 10:05.
    for (int i = 0; i < messages; ++i)
        rows += QStringLiteral(
                    "<tr><td>+8613800000000</td><td>【淘宝】您的验证码是 %1，5分钟内有效，请勿泄露给他人。</td>"
                    "<td>2026-12-15 10:%2:00</td></tr>\n")
                    .arg(100000 + i)
                    .arg(i % 60, 2, 10, QLatin1Char('0'));
    rows += QStringLiteral("</tbody>");
    return format(templateText("message.html"), {{"number", "+8613800000000"}, {"rows", rows}}).toUtf8();
}
