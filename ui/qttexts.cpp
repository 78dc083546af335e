/*
 * Looks through the folders in order for Qt's Chinese translation and installs the first one that
 * loads.
 */
#include "qttexts.h"

#include "trace.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

QStringList QtTexts::folders()
{
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
            QLibraryInfo::location(QLibraryInfo::TranslationsPath)};
}

bool QtTexts::load(const QStringList &folders)
{
    // Static, because the application keeps only a pointer to it; removed first, so a failed call
    // leaves no earlier translation installed.
    static QTranslator translator;
    QCoreApplication::removeTranslator(&translator);
    for (const QString &folder : folders) {
        if (QFileInfo::exists(QDir(folder).filePath(kFileName)) && translator.load(kFileName, folder))
            return QCoreApplication::installTranslator(&translator);
    }
    trace(QStringLiteral("未找到Qt的中文翻译"), {kFileName, folders.join(QLatin1Char(';'))});
    return false;
}
