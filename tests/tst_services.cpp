#include "services.h"
#include "smscode.h"
#include "sitetest.h"
#include "sitetime.h"

#include <QtTest>

class ServicesTest : public QObject
{
    Q_OBJECT
private slots:
    void serviceOfAMessage_data();
    void serviceOfAMessage();
    // What the live sample site sends reads back as it means it: a wrong
    // reading there would send a person trying the program the wrong way.
    void liveSiteMessages_data();
    void liveSiteMessages();
    void wallClock_data();
    void wallClock();
    void offsetBound_data();
    void offsetBound();
};

void ServicesTest::serviceOfAMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("service"); // empty: none

    // The sender in brackets, at the start or the end.
    QTest::newRow("zh sender at the start") << "【抖音】验证码 578585，用于登录，5分钟内有效。"
                                            << "抖音";
    QTest::newRow("zh sender at the end") << "您的验证码是 578585，请勿泄露。【中国银行】"
                                          << "中国银行";
    QTest::newRow("zh traditional sender") << "【騰訊科技】您的驗證碼為 482913，請於五分鐘內填寫。"
                                           << "騰訊科技";
    QTest::newRow("en sender at the start") << "[Telegram] Login code: 52917. Do not give this code to anyone."
                                            << "Telegram";
    QTest::newRow("en sender at the end") << "Your code is 123456 [Signal]"
                                          << "Signal";
    QTest::newRow("sender after <#>") << "<#> [WhatsApp] 123-456 is your code. FA+9qCX9VSu"
                                      << "WhatsApp";
    QTest::newRow("a table name in brackets is the table's") << "[WeChat] Your verification code is 837462"
                                                             << "微信";
    QTest::newRow("traditional table name") << "【支付寶】校驗碼 662913，請勿告知他人。"
                                            << "支付宝";
    // Without brackets: the service the text names first.
    QTest::newRow("Google's G- code") << "G-123456 is your Google verification code."
                                      << "Google";
    QTest::newRow("WhatsApp in the text") << "Your WhatsApp code: 123-456. Don't share this code with others"
                                          << "WhatsApp";
    QTest::newRow("Microsoft account") << "Use 1234 as Microsoft account security code"
                                       << "Microsoft";
    QTest::newRow("first named wins") << "Your Instagram code is 123456. Facebook will never ask for it."
                                      << "Instagram";
    QTest::newRow("zh name in the text") << "您正在登录微信，验证码 123456，请勿转发。"
                                         << "微信";
    QTest::newRow("Apple in another language") << "Tu código de verificación de Apple ID es: 123456."
                                               << "Apple";
    // Names inside other words are not names.
    QTest::newRow("part of a word") << "Your googleplex code is 1234"
                                    << "";
    QTest::newRow("no service") << "您的快件已签收，感谢使用。"
                                << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("a long bracket is no sender") << "[" + QString(41, 'x') + "] code 1234"
                                                 << "";
}

void ServicesTest::serviceOfAMessage()
{
    QFETCH(QString, message);
    QFETCH(QString, service);
    QCOMPARE(messageService(message), service);
}

void ServicesTest::liveSiteMessages_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("code");
    int rows = 0;
    for (const QByteArray &line : readSampleSiteFile(QStringLiteral("live-messages.tsv")).split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 3)
            qFatal("live-messages.tsv: not three fields: %s", line.constData());
        const QString service = fields[0] == "-" ? QString() : QString::fromUtf8(fields[0]);
        // A code with a zero and a repeated digit in it, as real ones have.
        const QString code = QStringLiteral("40829917").left(fields[1].toInt());
        const QString text = QString::fromUtf8(fields[2]).replace(QStringLiteral("{code}"), code);
        QTest::addRow("%d: %s", ++rows, fields[2].left(40).constData()) << text << service << code;
    }
    if (rows == 0)
        qFatal("live-messages.tsv is empty");
}

void ServicesTest::liveSiteMessages()
{
    QFETCH(QString, message);
    QFETCH(QString, service);
    QFETCH(QString, code);
    QCOMPARE(messageService(message), service);
    QCOMPARE(verificationCode(message), code);
}

void ServicesTest::wallClock_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("time"); // invalid: none

    const QDateTime t(QDate(2026, 12, 15), QTime(10, 1, 0), Qt::UTC);
    QTest::newRow("the site's own") << "2026-12-15 10:01:00" << t;
    QTest::newRow("no seconds") << "2026-12-15 10:01" << t;
    QTest::newRow("slashes, one-digit parts") << "2026/12/15 10:01:00" << t;
    QTest::newRow("around white space") << "  2026-12-15 10:01:00 " << t;
    QTest::newRow("empty") << "" << QDateTime();
    QTest::newRow("words") << "3 分钟前" << QDateTime();
    QTest::newRow("time alone") << "10:01:00" << QDateTime();
    QTest::newRow("no such day") << "2026-02-30 10:01:00" << QDateTime();
    QTest::newRow("no such hour") << "2026-12-15 25:01:00" << QDateTime();
    QTest::newRow("trailing text") << "2026-12-15 10:01:00 UTC" << QDateTime();
}

void ServicesTest::wallClock()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, time);
    const QDateTime read = siteWallClock(text);
    QCOMPARE(read.isValid(), time.isValid());
    if (time.isValid())
        QCOMPARE(read, time);
}

void ServicesTest::offsetBound_data()
{
    QTest::addColumn<QDateTime>("answered"); // UTC
    QTest::addColumn<QString>("newest");     // wall clock
    QTest::addColumn<int>("bound");          // minutes; INT_MIN: none

    const QDateTime noon(QDate(2026, 12, 15), QTime(12, 0, 0), Qt::UTC);
    QTest::newRow("China, newest just now") << noon << "2026-12-15 20:00:00" << 480;
    QTest::newRow("China, newest 10 minutes ago") << noon << "2026-12-15 19:50:00" << 480;
    QTest::newRow("China, clock a minute ahead") << noon << "2026-12-15 20:01:00" << 480;
    QTest::newRow("India, half an hour") << noon << "2026-12-15 17:28:00" << 330;
    QTest::newRow("Nepal, a quarter hour") << noon << "2026-12-15 17:42:00" << 345;
    QTest::newRow("UTC") << noon << "2026-12-15 11:59:00" << 0;
    QTest::newRow("New York, the day before") << noon << "2026-12-15 06:58:00" << -300;
    QTest::newRow("quiet site: a low bound") << noon << "2026-12-15 18:00:00" << 360;
    QTest::newRow("beyond any zone") << noon << "2026-12-16 05:00:00" << INT_MIN;
    QTest::newRow("unreadable newest") << noon << "" << INT_MIN;
}

void ServicesTest::offsetBound()
{
    QFETCH(QDateTime, answered);
    QFETCH(QString, newest);
    QFETCH(int, bound);
    const std::optional<int> found = siteOffsetBound(answered, siteWallClock(newest));
    QCOMPARE(found.value_or(INT_MIN), bound);
}

SITE_TEST_GUILESS_MAIN(ServicesTest)
#include "tst_services.moc"
