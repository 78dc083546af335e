#pragma once

#include <QStringList>

// Qt's own texts (the standard buttons, a box's details button, the editors'
// menus) in Chinese, like every other text of the program, whatever the
// system's language. Without the file they stay English.
namespace QtTexts {

inline const QString kFileName = QStringLiteral("qtbase_zh_CN.qm");

// translations/ beside the program, then Qt's own folder.
QStringList folders();

// Installs the file from the first folder that has it, in place of what an
// earlier call installed; false, with a trace line, when none has it.
bool load(const QStringList &folders = QtTexts::folders());

} // namespace QtTexts
