// A window of the app's QML on a model, for the view tests: hands the model
// to Halvorn.Model as the BackupModel singleton, makes a fresh engine that
// finds the app's modules in the resources, and shows the window that the
// QML text makes (an ApplicationWindow). Closing destroys the window, then
// the engine; the model, which must outlive both, stays with the test.
// Header-only: the model library itself never includes it.
#pragma once

#include "backup_model_singleton.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

class QmlWindow {
 public:
  ~QmlWindow() { close(); }

  // Shows the window `qml` makes on `model`; false, with error(), when it
  // does not load or is never exposed.
  bool open(BackupModel* model, const QByteArray& qml) {
    close();
    BackupModelSingleton::setInstance(model);
    engine_ = std::make_unique<QQmlEngine>();
    // Qt 6.4 does not look for the app's modules in the resources by itself.
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(engine_.get());
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/Window.qml")));
    window_.reset(qobject_cast<QQuickWindow*>(component.create()));
    if (!window_) {
      error_ = component.errorString();
      return false;
    }
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) {
      error_ = QStringLiteral("the window was never exposed");
      return false;
    }
    return true;
  }

  void close() {
    window_.reset();
    engine_.reset();
  }

  QQuickWindow* window() const { return window_.get(); }
  QQmlEngine* engine() const { return engine_.get(); }
  const QString& error() const { return error_; }

 private:
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;
  QString error_;
};
