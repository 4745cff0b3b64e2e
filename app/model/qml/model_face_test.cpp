// The model as QML sees it, through the singleton of Halvorn.Model on the
// real model (simulated engine, temporary state folder): optional values
// read as undefined when absent, the texts the views clear written from QML,
// every assignment announced as the model announces it, and drive rows from
// QML that are not rows starting nothing.
#include "backup_model.h"
#include "backup_model_singleton.h"
#include "model_face.h"
#include "model_fixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Halvorn_ModelPlugin)

namespace {

// Binds what the tests read and writes what the views write.
const QByteArray viewText = R"(
import QtQml
import Halvorn.Model
QtObject {
    readonly property var driveError: BackupModel.driveError
    readonly property bool errorAbsent: BackupModel.driveError === undefined
    readonly property var progress: BackupModel.progress
    function write(text) { BackupModel.driveError = text }
    function remove(row) { BackupModel.removeDrive(row) }
}
)";

}  // namespace

class ModelFaceTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ModelFixture> f;
  std::unique_ptr<BackupModel> model;
  std::unique_ptr<QQmlEngine> engine;
  std::unique_ptr<QObject> view;
  ModelFace* face = nullptr;

  void call(const char* function, const QVariant& argument) {
    QVERIFY(QMetaObject::invokeMethod(view.get(), function, Q_ARG(QVariant, argument)));
  }

 private slots:
  void init() {
    f = std::make_unique<ModelFixture>();
    model = f->model();
    BackupModelSingleton::setInstance(model.get());
    engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(engine.get());
    component.setData(viewText, QUrl(QStringLiteral("qrc:/test/View.qml")));
    view.reset(component.create());
    QVERIFY2(view, qPrintable(component.errorString()));
    face = engine->singletonInstance<ModelFace*>(qmlTypeId("Halvorn.Model", 1, 0, "BackupModel"));
    QVERIFY(face);
  }

  void cleanup() {
    view.reset();
    engine.reset();
    QTRY_COMPARE_WITH_TIMEOUT(model->engineInFlight(), 0, 20000);
    model.reset();
    f.reset();
  }

  void optionalValuesAreUndefinedWhenAbsent() {
    QVERIFY(view->property("errorAbsent").toBool());
    QVERIFY(!view->property("driveError").isValid());
    QVERIFY(!view->property("progress").isValid());
    // A binding follows the model's assignments.
    model->setDriveError(QString("The drive is busy."));
    QCOMPARE(view->property("driveError"), QVariant("The drive is busy."));
    QVERIFY(!view->property("errorAbsent").toBool());
    model->setDriveError(std::nullopt);
    QVERIFY(view->property("errorAbsent").toBool());
  }

  void textsWrittenFromQml() {
    call("write", QString("From the view."));
    QCOMPARE(model->driveError(), std::optional<QString>("From the view."));
    for (const QVariant& none : {QVariant(), QVariant::fromValue(nullptr)}) {
      model->setDriveError(QString("old"));
      call("write", none);
      QCOMPARE(model->driveError(), std::nullopt);
    }
  }

  void everyAssignmentIsRelayed() {
    QSignalSpy faceError(face, &ModelFace::driveErrorChanged);
    QSignalSpy modelContent(model.get(), &BackupModel::contentChanged);
    QSignalSpy faceContent(face, &ModelFace::contentChanged);
    // An equal value is announced again, as the model announces it.
    model->setDriveError(QString("same"));
    model->setDriveError(QString("same"));
    QCOMPARE(faceError.size(), 2);
    QCOMPARE(faceContent.size(), modelContent.size());
    QVERIFY(faceContent.size() > 0);
  }

  void driveRowsFromQml() {
    call("remove", QVariant());
    call("remove", QString("not a row"));
    QCOMPARE(model->driveMessage(), std::nullopt);
    QVERIFY(!model->driveBusy());
    DriveRow office;
    office.uuid = ModelFixture::driveUUID;
    office.name = "Office";
    call("remove", QVariant::fromValue(office));
    QCOMPARE(model->driveMessage(), std::optional<QString>("Removing Office…"));
    QTRY_VERIFY_WITH_TIMEOUT(!model->driveBusy(), 20000);
  }
};

QTEST_MAIN(ModelFaceTest)
#include "model_face_test.moc"
