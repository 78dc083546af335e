#include "sitetest.h"
#include "smscode.h"

#include <QtTest>

class SmsCodeTest : public QObject
{
    Q_OBJECT
private slots:
    void findsTheCode_data();
    void findsTheCode();

private:
    // Messages of every kind a temporary number receives (a fixture).
    static void corpusRows();
    // Long texts anyone can send: right answers, whatever they hold.
    static void hostileRows();
};

void SmsCodeTest::findsTheCode_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("code"); // empty: none

    // Chinese, code after its keyword.
    QTest::newRow("zh after keyword") << "【淘宝】您的验证码是 578585，5分钟内有效，请勿泄露给他人。"
                                      << "578585";
    QTest::newRow("zh colon, no space") << "【微信】验证码：837462，请在10分钟内完成验证。"
                                        << "837462";
    QTest::newRow("zh in brackets") << "【美团】您的验证码为【3309】，如非本人操作请忽略。"
                                    << "3309";
    QTest::newRow("zh traditional") << "【騰訊科技】您的驗證碼為 482913，請於五分鐘內填寫。"
                                    << "482913";
    QTest::newRow("zh other keyword") << "【12306】您的校验码 7741，用于修改密码。"
                                      << "7741";
    // Code before its keyword.
    QTest::newRow("zh before keyword") << "【抖音】246810（登录验证码），请勿转发。"
                                       << "246810";
    QTest::newRow("en before keyword") << "[Google] G-482913 is your Google verification code."
                                       << "482913";
    QTest::newRow("en after keyword") << "[Telegram] Login code: 52917. Do not give this code to anyone."
                                      << "52917";
    QTest::newRow("en otp") << "Your OTP is 4821 and is valid for 10 minutes."
                            << "4821";
    QTest::newRow("en pin") << "PIN: 9921"
                            << "9921";
    QTest::newRow("en letters and digits") << "Use passcode AB12CD to sign in."
                                           << "AB12CD";
    // Written in groups.
    QTest::newRow("dash inside") << "验证码：123-456，10分钟内有效。"
                                 << "123456";
    QTest::newRow("space inside") << "Your Microsoft security code is 123 456"
                                  << "123456";
    // Several numbers in one message: only the code counts.
    QTest::newRow("card tail and amount before code")
        << "【招商银行】您尾号1234的账户于12月15日10:30支出人民币500.00元，验证码 482910"
        << "482910";
    QTest::newRow("order number before code") << "【京东】订单号 98765432 已发货，确认码 5566，请妥善保管。"
                                              << "5566";
    QTest::newRow("amount in yuan") << "您正在支付 1288 元，动态码 902134，请勿告诉他人。"
                                    << "902134";
    QTest::newRow("hotline before code") << "请拨打 95588 咨询，您的验证码是 556677"
                                         << "556677";
    QTest::newRow("phone after code") << "Your code is 7788. Call 4008208820 for help."
                                      << "7788";
    QTest::newRow("date, time, phone and code") << "验证码 661204 已于 2026-12-15 10:30 发送至 +86 138 0013 8000"
                                                << "661204";
    QTest::newRow("year before code") << "2026年度账户激活码 AX39KD"
                                      << "AX39KD";
    // None.
    QTest::newRow("no keyword") << "【顺丰】您的快件 SF1234567 已签收，感谢使用。"
                                << "";
    QTest::newRow("no keyword, short number") << "Meeting moved to room 4021 at 10:30."
                                              << "";
    QTest::newRow("keyword, no token") << "【支付宝】验证码已发送，请查收。"
                                       << "";
    QTest::newRow("keyword, only date time phone") << "验证码已于 2026-12-15 10:30 发送至 +86 138 0013 8000"
                                                   << "";
    QTest::newRow("keyword, only amount") << "验证码用于支付 ￥1500，请勿泄露。"
                                          << "";
    QTest::newRow("keyword, amount with unit") << "Your code confirms a payment of 2500 USD."
                                               << "";
    QTest::newRow("keyword in another sentence") << "Here is your code. 123456"
                                                 << "";
    QTest::newRow("token too short") << "验证码 123，请查收。"
                                     << "";
    QTest::newRow("token too long") << "验证码 123456789，请查收。"
                                    << "";
    QTest::newRow("small letters and digits right after the keyword") << "Your code is abc123."
                                                                      << "abc123";
    QTest::newRow("small letters alone") << "Your code is abcdef."
                                         << "";
    QTest::newRow("small letters and digits before the keyword") << "abc123 is your code."
                                                                 << "";
    QTest::newRow("a quantity after the keyword") << "Your code is 10mins old."
                                                  << "";
    QTest::newRow("link only") << "点击链接完成验证"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
    corpusRows();
    hostileRows();
}

void SmsCodeTest::findsTheCode()
{
    QFETCH(QString, message);
    QFETCH(QString, code);
    QCOMPARE(verificationCode(message), code);
}

void SmsCodeTest::corpusRows()
{
    for (const char *file : {"sms-codes.tsv", "sms-codes-more.tsv"}) {
        const QList<QByteArray> lines = readFixture(QString::fromLatin1(file)).split('\n');
        int rows = 0;
        for (const QByteArray &line : lines) {
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() != 3)
                qFatal("%s: not three fields: %s", file, line.constData());
            const QString code = QString::fromUtf8(fields[1]);
            QTest::addRow("%s: %s", file, fields[0].constData())
                << QString::fromUtf8(fields[2]) << (code == "-" ? QString() : code);
            ++rows;
        }
        if (rows == 0)
            qFatal("%s is empty", file);
    }
}

void SmsCodeTest::hostileRows()
{
    QTest::newRow("long: one code repeated") << QStringLiteral("code ABCD1 ").repeated(9000) << QStringLiteral("ABCD1");
    QTest::newRow("long: codes that differ") << QStringLiteral("code 1234 code 5678 ").repeated(5000) << QString();
    QTest::newRow("long: digits and dashes") << QStringLiteral("验证码 12-34-").repeated(8000) << QString();
    QTest::newRow("long: brackets") << QStringLiteral("【验证码】[").repeated(15000) << QString();
    QTest::newRow("long: dashed codes that differ")
        << QStringLiteral("code AB1-XY2 code CD3-ZW4 AB1-").repeated(4000) << QString();
    QTest::newRow("long: long digits after رمز")
        << QStringLiteral("رمز 1234567890 رمز ۰۹۸۷۶۵۴۳۲۱ ").repeated(4000) << QString();
    QTest::newRow("long: keywords alone") << QStringLiteral("验证码code").repeated(12000) << QString();
    QTest::newRow("long: links") << QStringLiteral("code a.example/482913 ").repeated(5000) << QString();
    QTest::newRow("long: one run of slashes and dots")
        << QStringLiteral("code 1234/a.b/www.").repeated(6000) << QStringLiteral("1234");
    QTest::newRow("long: small letters and digits")
        << QStringLiteral("code ab12cd ").repeated(9000) << QStringLiteral("ab12cd");
    QTest::newRow("long: capitals") << QStringLiteral("CODE WITH CODE QWER ").repeated(5000) << QString();
    QTest::newRow("long: dates and amounts")
        << QStringLiteral("12:30 1.5元 2024-01-02 ").repeated(4000) + QStringLiteral("482913 是您的验证码")
        << QStringLiteral("482913");
}

SITE_TEST_GUILESS_MAIN(SmsCodeTest)
#include "tst_smscode.moc"
