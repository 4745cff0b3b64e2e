// Values the screens' state objects hand QML as typed gadgets, so that QML
// reads their fields by name and qmllint checks every read. Texts that may
// be absent are QVariants: the text, or undefined for none.
#pragma once

#include "points_rules.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The sentences that name the platform's own tools and places.
struct PlatformTexts {
  Q_GADGET
  QML_VALUE_TYPE(platformTexts)
  Q_PROPERTY(QString needed MEMBER needed)
  Q_PROPERTY(QString formatHelp MEMBER formatHelp)
  Q_PROPERTY(QString connectHint MEMBER connectHint)
  Q_PROPERTY(QString ownDiskNote MEMBER ownDiskNote)
  Q_PROPERTY(QString rememberedRuns MEMBER rememberedRuns)
  Q_PROPERTY(QString closingNote MEMBER closingNote)
  Q_PROPERTY(QString privacyNote MEMBER privacyNote)

 public:
  QString needed, formatHelp, connectHint, ownDiskNote, rememberedRuns, closingNote, privacyNote;
  bool operator==(const PlatformTexts&) const = default;
};

// The trust markers' line on the security tab and its pill.
struct MarkerLine {
  Q_GADGET
  QML_VALUE_TYPE(markerLine)
  Q_PROPERTY(QString summary MEMBER summary)
  Q_PROPERTY(QString pillText MEMBER pillText)
  Q_PROPERTY(QString pillKind MEMBER pillKind)

 public:
  QString summary, pillText, pillKind;
  bool operator==(const MarkerLine&) const = default;
};

// A page's or a sheet's message texts (Messages' info and error).
struct MessageTexts {
  Q_GADGET
  QML_VALUE_TYPE(messageTexts)
  Q_PROPERTY(QVariant info MEMBER info)
  Q_PROPERTY(QVariant error MEMBER error)

 public:
  QVariant info, error;
  bool operator==(const MessageTexts&) const = default;
};

// The restore sheet's controls: what is enabled, shown and named, as the
// sheet's rules decide them.
struct RestoreControls : PointsRules::SheetControls {
  Q_GADGET
  QML_VALUE_TYPE(restoreControls)
  Q_PROPERTY(bool chooseEnabled MEMBER chooseEnabled)
  Q_PROPERTY(bool progress MEMBER progress)
  Q_PROPERTY(bool messages MEMBER messages)
  Q_PROPERTY(QString closeTitle MEMBER closeTitle)
  Q_PROPERTY(bool closeEnabled MEMBER closeEnabled)
  Q_PROPERTY(bool restoreShown MEMBER restoreShown)
  Q_PROPERTY(bool restoreEnabled MEMBER restoreEnabled)

 public:
  RestoreControls() = default;
  explicit RestoreControls(const PointsRules::SheetControls& controls) : SheetControls(controls) {}
  bool operator==(const RestoreControls&) const = default;
};

// The setup assistant's last page: the trusted drive (or undefined), the
// sources and the hint below them.
struct ReadySummary {
  Q_GADGET
  QML_VALUE_TYPE(readySummary)
  Q_PROPERTY(QVariant drive MEMBER drive)
  Q_PROPERTY(QString sources MEMBER sources)
  Q_PROPERTY(QString hint MEMBER hint)

 public:
  QVariant drive;
  QString sources, hint;
  bool operator==(const ReadySummary&) const = default;
};
