// What keeps a page on screen in step with the model: the page asks the
// engine for its list when it comes on screen, and again whenever something
// the model sees may have changed that list. The recovery points and the
// retention tab follow the connected drive and the newest run record (a new
// point); the sources page follows the newest run record, the mounted
// trusted drives and whether each source's folder or file is there, looked
// at on the model's once-a-second clock while the page is shown.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class BackupModel;

// The trusted drives connected (the one the pages list first) and the
// newest run id as last seen.
class DriveAndRun {
 public:
  struct Changes {
    bool drives = false;  // a drive came or went, or another one is listed
    bool run = false;     // a newer run record
    bool any() const { return drives || run; }
  };
  void look(const BackupModel& model);
  // Looks again: what differs from the last look.
  Changes changed(const BackupModel& model);

 private:
  QStringList drives_;
  std::optional<QString> run_;
};

class PageFollower : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)

  // Which list the page shows: "points" or "sources".
  Q_PROPERTY(QString follows MEMBER follows_)

 public:
  explicit PageFollower(QObject* parent = nullptr);
  // For tests: follows `follows` on `model` from now on.
  PageFollower(BackupModel* model, const QString& follows, QObject* parent = nullptr);
  void classBegin() override {}
  void componentComplete() override;

 private:
  void attach(BackupModel* model);
  void ask();
  void modelChanged();
  // Looks at the sources' paths: true when one listed before came or went.
  bool sourcesMoved();

  QPointer<BackupModel> model_;
  QString follows_;
  DriveAndRun seen_;
  // Whether each source path was there at the last look.
  QHash<QString, bool> present_;
};
