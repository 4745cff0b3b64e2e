// PointsPage: the recovery points page's view state (the chosen point, the
// folder being browsed) and everything it shows, worked out afresh from the
// one BackupModel through the rules of points_rules.h. One per page: leaving
// the section discards it with its state. It asks the model for the points
// when it is made and whenever the connected drive or the newest run record
// changes, and it closes the browser whenever the point shown changes, so a
// restore from the browser always belongs to the point on screen. A
// restore's outcome belongs to the sheet that showed it: the page clears it
// when the sheet closes, when the page goes and when a run has ended since.
#pragma once

#include "page_follower.h"
#include "points_rules.h"
#include "points_values.h"
#include "screen_values.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "manifest_item.h"
#include "point_rows.h"

class BackupModel;

class PointsPage : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)

  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  Q_PROPERTY(bool browseLatestEnabled READ browseLatestEnabled NOTIFY changed)
  Q_PROPERTY(QString browseLatestTitle READ browseLatestTitle NOTIFY changed)
  // What the other trusted drives connected hold, which the page does not
  // list, and how to see it; empty when they hold nothing
  Q_PROPERTY(QString otherDrives READ otherDrives NOTIFY changed)
  // {info, error}: texts or undefined
  Q_PROPERTY(MessageTexts messages READ messages NOTIFY changed)
  Q_PROPERTY(Body body READ body NOTIFY changed)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
  // The points grouped by calendar day, newest first
  Q_PROPERTY(QList<PointDay> groups READ groups NOTIFY changed)
  Q_PROPERTY(Column column READ column NOTIFY changed)
  // The shown point's PointCard, or undefined without a point
  Q_PROPERTY(QVariant detail READ detail NOTIFY changed)
  Q_PROPERTY(bool restoreEnabled READ restoreEnabled NOTIFY changed)
  // The BrowsedFolder, or undefined while the browser is closed
  Q_PROPERTY(QVariant browser READ browser NOTIFY changed)
  // The newest 20 runs
  Q_PROPERTY(QList<RunLine> recentRuns READ recentRuns NOTIFY changed)
  // The restore the sheet is open for (a RestoreRequest), or undefined
  // while no sheet shows.
  Q_PROPERTY(QVariant restoring READ restoring NOTIFY restoringChanged)

 public:
  // What the page's body shows: no drive (with the recent runs), the empty
  // text, or the list with its column. Capitalised, as QML needs enum values
  // to be.
  enum class Body { NoDrive, Empty, List };
  Q_ENUM(Body)
  // Beside the list: nothing (no point), the point's card, or the browser.
  enum class Column { None, Detail, Browser };
  Q_ENUM(Column)

  // Made by QML: watches the engine's BackupModel once the page is complete.
  explicit PointsPage(QObject* parent = nullptr);
  explicit PointsPage(BackupModel* model, QObject* parent = nullptr);
  ~PointsPage() override;
  void classBegin() override {}
  void componentComplete() override;

  QString subtitle() const;
  bool browseLatestEnabled() const;
  QString browseLatestTitle() const;
  QString otherDrives() const;
  MessageTexts messages() const;
  Body body() const;
  QString emptyText() const;
  QList<PointDay> groups() const;
  Column column() const;
  QVariant detail() const;
  bool restoreEnabled() const;
  QVariant browser() const;
  QList<RunLine> recentRuns() const;
  QVariant restoring() const { return restoring_; }

  // The list's row was chosen: shows that point's card.
  Q_INVOKABLE void choose(const QString& id);
  Q_INVOKABLE void browseLatest();
  // The card's "Browse" and "Restore…" for the item named `name`.
  Q_INVOKABLE void browse(const QString& name);
  Q_INVOKABLE void restoreItem(const QString& name);
  // The browser's callbacks.
  Q_INVOKABLE void open(const QString& name);
  Q_INVOKABLE void up();
  Q_INVOKABLE void restoreEntry(const QString& source, const QString& title);
  // The sheet was dismissed.
  Q_INVOKABLE void closeSheet();

  // For tests and screenshots: the view state as the page would hold it.
  std::optional<QString> selected() const { return selected_; }

 signals:
  void changed();
  void restoringChanged();

 private:
  void attach(BackupModel* model);
  void modelChanged();
  void followPoint();
  // followPoint, then announce.
  void update();
  QList<PointRow> sorted() const;
  QList<PointsRules::OtherDrive> others() const;
  std::optional<PointRow> point() const;
  QString label(const PointRow& point) const;
  std::optional<ManifestItem> item(const QString& name) const;
  std::optional<QString> browsedFolder() const;
  // The connected drive's library folder is still there: a drive just
  // ejected is still listed until the drive list is read again.
  bool driveThere() const;
  void setRestoring(const QVariant& request);
  // Clears the model's restore message and error, unless a restore runs.
  void clearRestoreOutcome();

  BackupModel* model_ = nullptr;
  // The same model, for the destructor: the page may outlive it.
  QPointer<BackupModel> watched_;
  std::optional<QString> selected_;
  std::optional<ManifestItem> browsing_;
  QStringList path_;
  QVariant restoring_;
  // What the refresh and the browser follow.
  DriveAndRun seen_;
  std::optional<QString> seenPoint_;
};
