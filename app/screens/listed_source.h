// ListedSource: a source as the lists of sources show it: the model's
// SourceRow and, decided with the whole list, its look on the Sources page
// and in the setup assistant. A ListedSource converts to its SourceRow, so
// the views hand it back wherever a source row is asked for.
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

struct ListedSource : SourceRow {
  Q_GADGET
  // On the Sources page.
  Q_PROPERTY(SourceLook look MEMBER look)
  // In the setup assistant, which offers "Remove" while two sources or more
  // are left.
  Q_PROPERTY(SourceLook setupLook MEMBER setupLook)
  Q_PROPERTY(bool showsRemove MEMBER showsRemove)
  // A hairline below: every row but the last.
  Q_PROPERTY(bool ruleBelow MEMBER ruleBelow)

 public:
  SourceLook look, setupLook;
  bool showsRemove = false;
  bool ruleBelow = false;

  ListedSource() = default;
  explicit ListedSource(const SourceRow& row) : SourceRow(row) {}
  bool operator==(const ListedSource&) const = default;

  // Lets QVariant::value<SourceRow>() take the row out of a ListedSource.
  static void registerConversion();
};

Q_DECLARE_METATYPE(ListedSource)
