// ListedSource: a source as the lists of sources show it: the model's
// SourceRow (`row`, which the views hand back wherever a source row is
// asked for) and, decided with the whole list, its look on the Sources page
// and in the setup assistant. The row is a member, not a base, for the
// reason TrustedDrive gives.
#pragma once

#include "source_row.h"

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A source row's detail line and its status pill with the problems as the
// pill's tooltip (empty without problems).
struct SourceLook {
  Q_GADGET
  QML_VALUE_TYPE(sourceLook)
  Q_PROPERTY(QString detail MEMBER detail)
  Q_PROPERTY(QString pillText MEMBER pillText)
  Q_PROPERTY(QString pillKind MEMBER pillKind)
  Q_PROPERTY(QString tooltip MEMBER tooltip)

 public:
  QString detail, pillText, pillKind, tooltip;
  bool operator==(const SourceLook&) const = default;
};

struct ListedSource {
  Q_GADGET
  QML_VALUE_TYPE(listedSource)
  Q_PROPERTY(SourceRow row MEMBER row)
  // On the Sources page.
  Q_PROPERTY(SourceLook look MEMBER look)
  // In the setup assistant, which offers "Remove" while two sources or more
  // are left.
  Q_PROPERTY(SourceLook setupLook MEMBER setupLook)
  Q_PROPERTY(bool showsRemove MEMBER showsRemove)
  // A hairline below: every row but the last.
  Q_PROPERTY(bool ruleBelow MEMBER ruleBelow)

 public:
  SourceRow row;
  SourceLook look, setupLook;
  bool showsRemove = false;
  bool ruleBelow = false;
  bool operator==(const ListedSource&) const = default;
};

Q_DECLARE_METATYPE(ListedSource)
