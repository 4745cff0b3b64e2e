/*
 * Both tests share the one Palette instance, so each sets the appearance it needs first; under
 * "auto" dark() follows the application palette while the colours stay the kit's own, a platform
 * window of EFEFEF giving FBFAF7.
 */
#include "palette_singleton.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QtTest>

class PaletteSingletonTest : public QObject {
  Q_OBJECT
 private slots:
  void followsThePlatformPalette() {
    Palette* p = Palette::instance();
    p->setAppearance("auto");
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
    light.setColor(QPalette::WindowText, Qt::black);
    QGuiApplication::setPalette(light);
    QCOMPARE(p->dark(), false);
    QCOMPARE(p->window(), QColor(0xFB, 0xFA, 0xF7));

    QSignalSpy changed(p, &Palette::changed);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, Qt::white);
    QGuiApplication::setPalette(dark);
    // Polls with the event loop running, so a palette change delivered late still counts; the
    // checks below rely on the switch being done.
    QTRY_VERIFY(p->dark());
    QVERIFY(changed.count() >= 1);
    QCOMPARE(p->window(), QColor(0x1D, 0x21, 0x1E));
    QCOMPARE(p->field(), QColor(0x1D, 0x21, 0x1E));
  }

  void forcedAppearanceWins() {
    Palette* p = Palette::instance();
    p->setAppearance("light");
    QVERIFY(!p->dark());
    QCOMPARE(p->onAccent(), QColor(Qt::white));
    p->setAppearance("dark");
    QVERIFY(p->dark());
    QCOMPARE(p->onAccent(), QColor(0x0F, 0x1A, 0x14));
    // An unknown name falls back to "auto" instead of keeping the "dark" set just before.
    p->setAppearance("sepia");
    QCOMPARE(p->appearance(), QString("auto"));
  }
};

QTEST_MAIN(PaletteSingletonTest)
#include "palette_singleton_test.moc"
