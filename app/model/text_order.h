// The one text order of the model: Unicode code points of the canonically
// composed (NFC) forms, never UTF-16 units or a locale's collation.
#pragma once

#include <QString>
#include <QStringList>

// True when a sorts before b.
bool codePointLess(const QString& a, const QString& b);
// The list sorted ascending by that order.
QStringList sortedByCodePoints(QStringList list);
