// The sources page's texts and the add-source sheet's chooser, name and
// buttons.
#include "source_rules.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

using namespace SourceRules;

// Qt Test runs each private slot as a test, and a slot with a `_data` partner once per row of that
// table. The slots share no members, so their order does not matter.
class SourceRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void subtitleCounts() {
    // The 0 becomes an optional that holds zero, which is not the same as an empty one: it takes
    // the counted text, in the plural.
    QCOMPARE(subtitle(0), QString("0 sources · what gets backed up"));
    QCOMPARE(subtitle(1), QString("1 source · what gets backed up"));
    QCOMPARE(subtitle(3), QString("3 sources · what gets backed up"));
    // Not read yet: no count that would claim there are none.
    QCOMPARE(subtitle(std::nullopt), QString("What gets backed up"));
  }

  // Rows are given as the JSON that SourceRow is built from. Paths under the real home folder are
  // expected without the home part, so the table holds on any machine. The first row leaves out
  // "type" and "enabled" and still expects a folder that is ready.
  void detailAndPill_data() {
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("pill");
    const QString home = QDir::homePath();
    QTest::newRow("folder") << QJsonObject{{"name", "Docs"}, {"path", home + "/Documents/Work"}}
                            << "Folder · Documents › Work"
                            << "Ready";
    QTest::newRow("git, one repository") << QJsonObject{{"name", "Code"},
                                                        {"type", "git"},
                                                        {"path", home + "/Mirrors"},
                                                        {"repoCount", 1}}
                                         << "Git mirrors · Mirrors · 1 repository"
                                         << "Ready";
    // A count of zero is shown, unlike the missing count of the folder row above, which adds no
    // third part.
    QTest::newRow("git, none") << QJsonObject{{"name", "Code"},
                                              {"type", "git"},
                                              {"path", home + "/M"},
                                              {"repoCount", 0}}
                               << "Git mirrors · M · 0 repositories"
                               << "Ready";
    QTest::newRow("off") << QJsonObject{{"name", "Vault"},
                                        {"type", "image"},
                                        {"path", "/srv/v.dmg"},
                                        {"enabled", false}}
                         << "Encrypted disk image · srv › v.dmg"
                         << "Off";
    // Both functions must test the problems before anything else: the line loses its type and
    // path, and the pill is not "Off" although the source is disabled.
    QTest::newRow("problems win, even when off")
        << QJsonObject{{"name", "Docs"},
                       {"path", "/x"},
                       {"enabled", false},
                       {"problems", QJsonArray{"Missing", "Not encrypted"}}}
        << "Missing; Not encrypted"
        << "Needs attention";
  }
  void detailAndPill() {
    QFETCH(QJsonObject, row);
    QFETCH(QString, detail);
    QFETCH(QString, pill);
    const SourceRow source(row);
    // The fetched locals `detail` and `pill` hide the functions of the same names, hence the
    // qualified calls.
    QCOMPARE(SourceRules::detail(source), detail);
    QCOMPARE(SourceRules::pill(source).text, pill);
    // The tooltip is filled exactly when the pill reports problems, so "Ready" and "Off" must come
    // without one.
    QCOMPARE(SourceRules::pill(source).tooltip.isEmpty(), pill != "Needs attention");
  }

  // Only "image" has a chooser of its own. "git" and unknown words fall back to the folder entry,
  // so the notes of "git" and "folder" are equal.
  void typesAndChooser() {
    QCOMPARE(typeFor("image").chooserLabel, QString("File"));
    QVERIFY(typeFor("image").choosesFiles);
    QCOMPARE(typeFor("git").chooserLabel, QString("Folder"));
    QVERIFY(!typeFor("anything").choosesFiles);
    QCOMPARE(typeFor("git").note, typeFor("folder").note);
    QCOMPARE(removeTitle(std::nullopt), QString("Remove this source?"));
  }

  void shownPathAbbreviatesEveryOccurrence() {
    QCOMPARE(shownPath("", "/home/ann"), QString("Nothing chosen"));
    // The slash at the end of the home path is cut before replacing; otherwise the result would be
    // "~Docs".
    QCOMPARE(shownPath("/home/ann/Docs", "/home/ann/"), QString("~/Docs"));
    QCOMPARE(shownPath("/home/ann/x/home/ann/y", "/home/ann"), QString("~/x~/y"));
    QCOMPARE(shownPath("/srv/data", "/home/ann"), QString("/srv/data"));
  }

  // An empty name or a false `typed` lets the path decide; only both a typed flag and some text
  // keep the name.
  void nameFromTheChosenItem_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("after");
    QTest::newRow("image loses its extension") << "" << false << "/home/ann/Vault.dmg"
                                               << "Vault";
    // Folders are not told apart from files, so the part after the last dot goes here too.
    QTest::newRow("folder with a dot") << "" << false << "/home/ann/my.project"
                                       << "my";
    QTest::newRow("no dot") << "" << false << "/home/ann/Documents"
                            << "Documents";
    QTest::newRow("typed name kept") << "Work" << true << "/home/ann/Documents"
                                     << "Work";
    // The name is not trimmed at this point: two spaces are not empty and stay. It is sheetButtons
    // that refuses such a name.
    QTest::newRow("spaces count as typed") << "  " << true << "/home/ann/Documents"
                                           << "  ";
    QTest::newRow("a suggestion follows the item") << "Documents" << false << "/home/ann/inside"
                                                   << "inside";
    // The flag alone does not hold the name: once the text is empty, the path supplies a new one.
    QTest::newRow("a name typed away is suggested again") << "" << true << "/home/ann/inside"
                                                          << "inside";
  }
  void nameFromTheChosenItem() {
    QFETCH(QString, name);
    QFETCH(bool, typed);
    QFETCH(QString, path);
    QFETCH(QString, after);
    QCOMPARE(nameAfterChoosing(name, path, typed), after);
  }

  // The values of each row follow the order of the columns. The three flags in a row are all bool,
  // so swapping two of them would go unnoticed by the type check.
  void sheetButtons_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("submitted");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("add");
    QTest::newRow("fresh") << ""
                           << "" << false << false << false << "Cancel" << false;
    QTest::newRow("ready") << "/p"
                           << "Docs" << false << false << false << "Cancel" << true;
    // The path is there and the name is not empty, so only the trimming keeps adding disabled.
    QTest::newRow("name of spaces") << "/p"
                                    << " \t" << false << false << false << "Cancel" << false;
    // While the source is busy, a submission does not count as done yet, and adding is blocked
    // although path and name are filled.
    QTest::newRow("adding") << "/p"
                            << "Docs" << true << true << false << "Cancel" << false;
    // Path and name are still filled, so adding is enabled next to "Done".
    QTest::newRow("added") << "/p"
                           << "Docs" << true << false << false << "Done" << true;
    // The error keeps the first button at "Cancel", while adding stays enabled for another try.
    QTest::newRow("refused") << "/p"
                             << "Docs" << true << false << true << "Cancel" << true;
  }
  void sheetButtons() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(bool, submitted);
    QFETCH(bool, busy);
    QFETCH(bool, error);
    QFETCH(QString, first);
    QFETCH(bool, add);
    // The braces fill SheetInputs in its declaration order, so moving one of its bool fields would
    // silently change what this passes. The qualified name is needed because this slot hides the
    // function.
    const SheetButtons b = SourceRules::sheetButtons({path, name, submitted, busy, error});
    QCOMPARE(b.firstTitle, first);
    // Has no column of its own, since the first button depends on the busy flag alone.
    QCOMPARE(b.firstEnabled, !busy);
    QCOMPARE(b.addEnabled, add);
  }
};

// Runs on a QCoreApplication without a GUI, which is enough for functions that only return values.
QTEST_GUILESS_MAIN(SourceRulesTest)
#include "source_rules_test.moc"
