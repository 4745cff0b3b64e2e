/*
 * Runs a table of path and folder pairs through below, and checks that isOn agrees with each row.
 */
#include "path_rules.h"

#include <QtTest>

class PathRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void belowComparesWholeComponents() {
    // An empty QString() expects the folder itself and nullopt a path lying elsewhere. The two
    // must stay distinct, because isOn is true for the first and false for the second.
    const struct {
      QString path, folder;
      std::optional<QString> below;
    } cases[] = {
        {"/media/usb", "/media/usb", QString()},
        {"/media/usb/x/y", "/media/usb", QString("x/y")},
        {"/media/usbx", "/media/usb", std::nullopt},  // a longer name is not inside
        {"/media", "/media/usb", std::nullopt},
        {"/anything", "/", QString("anything")},  // the root holds every absolute path
        {"relative", "/", std::nullopt},
        {"docs/a.txt", "docs", QString("a.txt")},  // manifest keys
        {"docsx/a.txt", "docs", std::nullopt},
        {"/Volumes/cafe\u0301/x", "/Volumes/caf\u00E9", std::nullopt},  // no Unicode folding
    };
    for (const auto& c : cases) {
      QCOMPARE(PathRules::below(c.path, c.folder), c.below);
      QCOMPARE(PathRules::isOn(c.path, c.folder), c.below.has_value());
    }
  }
};

QTEST_GUILESS_MAIN(PathRulesTest)
#include "path_rules_test.moc"
