#pragma once

#include <QByteArray>
#include <QString>

typedef struct _xmlDoc xmlDoc;

// A JSON text (RFC 8259) as the tree XPath 3.1's json-to-xml() makes of it,
// without its namespace: an object is a <map>, an array an <array>, and
// values are <string>, <number> (as written), <boolean> and <null>; each
// member of an object carries its name in the attribute key, in the order
// written. Nesting past kMaxJsonDepth levels is refused, so that no page can
// take the stack.
constexpr int kMaxJsonDepth = 512;

struct JsonTree
{
    xmlDoc *doc = nullptr; // the caller's to free; none when the text is not JSON
    QString why;           // why not
};
JsonTree jsonTree(const QByteArray &text);
