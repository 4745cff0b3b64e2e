// The status icon's panel from the keyboard, on the real model: Tab and
// Backtab move through the enabled rows, Return presses the focused one, and
// Escape closes the panel as it closes a popover.
#include <QtQml/qqmlextensionplugin.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "backup_model.h"
#include "model_fixture.h"
#include "scene_actions.h"
#include "testing/qml_window.h"

Q_IMPORT_QML_PLUGIN(Halvorn_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_KitPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Halvorn_ScreensPlugin)

class PanelWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void keyboard() {
    ModelFixture fixture;
    ModelFixture::write(fixture.state + "/settings.json", "{}");
    auto model = fixture.model();
    QmlWindow view;
    QVERIFY2(view.open(model.get(), "import Halvorn.Shell\nPanelWindow { }"),
             qPrintable(view.error()));
    QQuickWindow* panel = view.window();
    QStringList opened;
    SceneActions::setOpenWindow([&opened](const QString& id) { opened << id; });
    const auto focused = [panel] {
      return panel->activeFocusItem() ? panel->activeFocusItem()->objectName() : QString();
    };

    panel->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(panel));
    // No drive is mounted: "Eject Drive" is disabled and Tab passes it by.
    QStringList walked;
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(panel, Qt::Key_Tab);
      walked << focused();
    }
    QCOMPARE(walked, (QStringList{"panel:BackUp", "panel:Test", "panel:Open", "panel:Quit"}));
    QTest::keyClick(panel, Qt::Key_Backtab);
    QCOMPARE(focused(), QString("panel:Open"));
    QTest::keyClick(panel, Qt::Key_Return);
    QCOMPARE(opened, QStringList{"dashboard"});
    QVERIFY(!panel->isVisible());

    panel->show();
    panel->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(panel));
    QTest::keyClick(panel, Qt::Key_Escape);
    QVERIFY(!panel->isVisible());
    SceneActions::setOpenWindow({});
  }
};

QTEST_MAIN(PanelWindowTest)
#include "panel_window_test.moc"
