// The recovery points drive of the shots and the steps that drive the
// recovery points page: choosing, browsing and restoring.
#pragma once

#include "states.h"

#include <QString>
#include <QStringList>

class BackupModel;
class QObject;
class QQuickItem;

namespace Shots {

// The Office drive as a folder of the fixture with a library of five points:
// two today, one yesterday with an unreadable manifest, one three days ago,
// and one from the former edition without a date or a manifest. The newest
// holds a folder (two levels deep, an empty folder, hidden files and a link),
// a Git archive and a large sparse disk image, so that its restore runs for
// a few seconds.
struct PointsDrive {
  QString mount;
  QString latest;     // the newest point
  QString today;      // the earlier point of today
  QString yesterday;  // its manifest cannot be read
  QString older;      // the undated former-edition point
};

// Makes that drive the one drive of the fixture; its library, the engine's
// points answer and the runs that published the points only `withPoints`.
// The newest point's folder item is named `documents`.
PointsDrive pointsDrive(ShotFixture& f, bool withPoints = true,
                        const QString& documents = QStringLiteral("Documents"));

// The recovery points page's view state (a PointsPage) and its open restore
// sheet's (a RestoreSheetState); null when not shown.
QObject* pointsPage(QQuickItem* root);
QObject* restoreSheet(QQuickItem* root);

// Calls the page's method `name` with the texts given, then lets it redraw.
void onPage(QQuickItem* root, const char* name, const QStringList& arguments = {});

// Restores notes.txt of the newest point's Documents from the browser and
// waits for the outcome.
void restoreNotes(BackupModel& model, QQuickItem* root);

// The panel's choice, in place of the platform's.
void pick(const QString& folder);

}  // namespace Shots
