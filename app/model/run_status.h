// RunStatus: one run record of the engine ("status.json" or a file of
// "history"), decoded strictly: every required key present with its JSON type,
// every optional key absent, null or of its type, or no record at all.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

struct RunStatus {
  Q_GADGET
  Q_PROPERTY(QString runID MEMBER runID)
  Q_PROPERTY(double started MEMBER started)
  Q_PROPERTY(QVariant finished READ finishedValue)
  Q_PROPERTY(QString status MEMBER status)
  Q_PROPERTY(QString stage MEMBER stage)
  Q_PROPERTY(QString detail MEMBER detail)
  Q_PROPERTY(QVariantMap components READ componentsValue)
  Q_PROPERTY(int pid MEMBER pid)
  Q_PROPERTY(bool canCancel MEMBER canCancel)
  Q_PROPERTY(QVariant order READ orderValue)
  Q_PROPERTY(QVariant spaceWarning READ spaceWarningValue)

 public:
  QString runID;
  double started = 0;              // seconds since 1970
  std::optional<double> finished;  // seconds since 1970
  QString status;                  // a run status word
  QString stage;
  QString detail;
  QMap<QString, QString> components;  // component name to component state
  qint32 pid = 0;                     // the engine's process id
  bool canCancel = false;
  std::optional<QStringList> order;  // component names in configuration order
  std::optional<QString> spaceWarning;

  bool operator==(const RunStatus&) const = default;

  // The record in a run record document, or nothing when the document breaks
  // the rules. Keys not listed are ignored.
  static std::optional<RunStatus> decode(const QByteArray& document);

  // The run's component names: `order` when present and not empty, else the
  // keys of `components` in code-point order.
  QStringList componentNames() const;

  // For the views: undefined when absent.
  QVariant finishedValue() const;
  QVariantMap componentsValue() const;
  QVariant orderValue() const;
  QVariant spaceWarningValue() const;
};

Q_DECLARE_METATYPE(RunStatus)
