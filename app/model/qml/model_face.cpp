/*
 * Puts a QML-facing layer over the model: reads and calls are forwarded to it, and its signals are
 * re-emitted here. On the way out, optional values pass through qmlValue; on the way in, loosely
 * typed arguments pass through fromQml. The constructor makes all the signal connections, so a
 * face is live as soon as create() returns it. The model is held by reference and has to outlive
 * the face.
 */
#include "model_face.h"

#include "backup_model.h"
#include "backup_model_singleton.h"
#include "published.h"

ModelFace::ModelFace(BackupModel& model, QObject* parent) : QObject(parent), model_(model) {
  // Connects signal to signal with the face as receiver, so the connections end with the face
  // while the model lives on. The auto parameters let one lambda take any matching pair.
  const auto relay = [this](auto modelSignal, auto faceSignal) {
    connect(&model_, modelSignal, this, faceSignal);
  };
  // A property whose signal is not relayed here would still read correctly but leave its bindings
  // stale, and the compiler would not report it.
  relay(&BackupModel::driveBusyChanged, &ModelFace::driveBusyChanged);
  relay(&BackupModel::driveMessageChanged, &ModelFace::driveMessageChanged);
  relay(&BackupModel::driveErrorChanged, &ModelFace::driveErrorChanged);
  relay(&BackupModel::activityChanged, &ModelFace::activityChanged);
  relay(&BackupModel::errorChanged, &ModelFace::errorChanged);
  relay(&BackupModel::ejectMessageChanged, &ModelFace::ejectMessageChanged);
  relay(&BackupModel::nowChanged, &ModelFace::nowChanged);
  relay(&BackupModel::sourcesChanged, &ModelFace::sourcesChanged);
  relay(&BackupModel::sourceBusyChanged, &ModelFace::sourceBusyChanged);
  relay(&BackupModel::sourceMessageChanged, &ModelFace::sourceMessageChanged);
  relay(&BackupModel::sourceErrorChanged, &ModelFace::sourceErrorChanged);
  relay(&BackupModel::eventsChanged, &ModelFace::eventsChanged);
  // Serves isRunning, connectedTrustedDrives and progress together, as these have no signal of
  // their own.
  relay(&BackupModel::contentChanged, &ModelFace::contentChanged);
}

ModelFace* ModelFace::create(QQmlEngine*, QJSEngine*) {
  // The model comes from the process-wide holder, so the engine argument is not needed.
  BackupModel* model = BackupModelSingleton::instance();
  Q_ASSERT(model);
  return new ModelFace(*model);
}

bool ModelFace::driveBusy() const {
  return model_.driveBusy();
}
QVariant ModelFace::driveMessage() const {
  return qmlValue(model_.driveMessage());
}
QVariant ModelFace::driveError() const {
  return qmlValue(model_.driveError());
}
QString ModelFace::activity() const {
  return model_.activity();
}
QVariant ModelFace::error() const {
  return qmlValue(model_.error());
}
QVariant ModelFace::ejectMessage() const {
  return qmlValue(model_.ejectMessage());
}
QDateTime ModelFace::now() const {
  return model_.now();
}
QList<SourceRow> ModelFace::sources() const {
  return model_.sources();
}
bool ModelFace::sourceBusy() const {
  return model_.sourceBusy();
}
QVariant ModelFace::sourceMessage() const {
  return qmlValue(model_.sourceMessage());
}
QVariant ModelFace::sourceError() const {
  return qmlValue(model_.sourceError());
}
QList<LogEvent> ModelFace::events() const {
  return model_.events();
}
bool ModelFace::startedEmpty() const {
  return model_.startedEmpty();
}
QString ModelFace::versionText() const {
  return model_.versionText();
}
bool ModelFace::isRunning() const {
  return model_.isRunning();
}
QList<DriveRow> ModelFace::connectedTrustedDrives() const {
  return model_.connectedTrustedDrives();
}
QVariant ModelFace::progress() const {
  return qmlValue(model_.progress());
}

void ModelFace::setDriveMessage(const QVariant& text) {
  // Null or undefined from the view becomes an empty optional here, which clears the text.
  model_.setDriveMessage(fromQml<QString>(text));
}
void ModelFace::setDriveError(const QVariant& text) {
  model_.setDriveError(fromQml<QString>(text));
}
void ModelFace::setSourceMessage(const QVariant& text) {
  model_.setSourceMessage(fromQml<QString>(text));
}
void ModelFace::setSourceError(const QVariant& text) {
  model_.setSourceError(fromQml<QString>(text));
}

void ModelFace::ejectUSB(const QString& uuid) {
  model_.ejectUSB(uuid);
}
void ModelFace::refreshDrives() {
  model_.refreshDrives();
}
void ModelFace::removeDrive(const QVariant& drive) {
  // The conversion result is tested before it is dereferenced, so an argument that is no drive row
  // never reaches the model.
  if (const auto row = fromQml<DriveRow>(drive)) model_.removeDrive(*row);
}
void ModelFace::setRole(const QVariant& drive, const QString& role) {
  if (const auto row = fromQml<DriveRow>(drive)) model_.setRole(*row, role);
}
// Takes a typed SourceRow, so there is no conversion to test as in the drive calls.
void ModelFace::setSource(const SourceRow& row, bool enabled) {
  model_.setSource(row, enabled);
}
void ModelFace::removeSource(const SourceRow& row) {
  model_.removeSource(row);
}
QVariant ModelFace::showLogs() {
  return qmlValue(model_.showLogs());
}
