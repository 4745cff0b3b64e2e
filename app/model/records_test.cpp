// The records decoded from the engine's files and answers: the strict run
// record, the lenient rows with their defaults, and their display members.
#include "display_format.h"
#include "drive_row.h"
#include "log_event.h"
#include "manifest_item.h"
#include "point_rows.h"
#include "run_status.h"
#include "source_row.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QTest>
#include <QTimeZone>

namespace {

// Text that does not parse, or whose top level is an array, gives an empty object here, so a
// typing slip in a literal shows up as a row of defaults and not as a parse error.
QJsonObject object(const char* json) {
  return QJsonDocument::fromJson(json).object();
}

// Baseline that decodes as it stands. Tests alter a single key of it, so a rejected record points
// at that key.
const char* const validRun =
    R"({"runID":"20261216T101500Z-abc","started":1765880100.5,"finished":null,"status":"running",)"
    R"("stage":"Docs","detail":"checking","components":{"Docs":"staged"},"pid":4242,"canCancel":true,)"
    R"("updated":1,"order":["Docs"],"spaceWarning":"low"})";

// The valid record with `key` replaced (or removed when value is null).
QByteArray runWith(const char* key, const char* value) {
  // The value is JSON text: "\"now\"" inserts a string, "null" inserts a JSON null, and a null
  // pointer takes the key out altogether.
  QJsonObject o = object(validRun);
  // QJsonDocument wants an object or array at the top level, so a bare value such as 5 is parsed
  // as [5] and its first element taken.
  if (value)
    o.insert(key, QJsonDocument::fromJson(QByteArray("[") + value + "]").array().at(0));
  else
    o.remove(key);
  // The record is written out anew by QJsonDocument, so a number may be spelled differently from
  // the text given in the row.
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

// QTest runs the private slots as tests. A slot ending in _data fills a table first, and the slot
// it is named after then runs once per row, fetching the columns by name with QFETCH.
class RecordsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the tests. Code that formats with the default locale then gives the same
  // texts on every machine, such as the decimal point in "1.5 GB".
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  void runStatusDecodesEveryField() {
    const auto r = RunStatus::decode(validRun);
    QVERIFY(r);
    QCOMPARE(r->runID, "20261216T101500Z-abc");
    // QCOMPARE allows doubles a relative difference of about one part in 10^12, here under two
    // milliseconds, so losing the half second would still fail.
    QCOMPARE(r->started, 1765880100.5);
    // A null for finished is accepted and leaves the optional empty.
    QVERIFY(!r->finished);
    QCOMPARE(r->status, "running");
    QCOMPARE(r->state, RunStatus::State::running);
    QCOMPARE(r->components.value("Docs"), RunStatus::ComponentState::staged);
    QCOMPARE(r->pid, 4242);
    QVERIFY(r->canCancel);
    QCOMPARE(r->order, QStringList{"Docs"});
    QCOMPARE(r->spaceWarning, "low");
  }

  // Each status word decodes to its own state, exactly and case-sensitively;
  // any other word is kept as written and decodes to `other`. The same for
  // the component states.
  void runStatusDecodesItsWords() {
    using S = RunStatus::State;
    const QList<QPair<const char*, S>> words = {{"running", S::running},
                                                {"completed", S::completed},
                                                {"unchanged", S::unchanged},
                                                {"verified", S::verified},
                                                {"cancelled", S::cancelled},
                                                {"disconnected", S::disconnected},
                                                {"skipped", S::skipped},
                                                {"busy", S::busy},
                                                {"partial", S::partial},
                                                {"failed", S::failed},
                                                {"interrupted", S::interrupted},
                                                {"Completed", S::other},
                                                {"queued", S::other},
                                                {"", S::other}};
    for (const auto& [word, state] : words) {
      // The word needs its JSON quotes, so the empty word arrives as an empty string and not as a
      // missing key. The temporary behind data() lives until the whole expression is done, which
      // covers the call.
      const auto r = RunStatus::decode(runWith("status", ('"' + QByteArray(word) + '"').data()));
      QVERIFY2(r, word);
      QCOMPARE(r->status, QString(word));
      // The message carries the word, since a failure inside this loop would otherwise not tell
      // which entry it was.
      QVERIFY2(r->state == state, word);
    }
    using C = RunStatus::ComponentState;
    const auto r = RunStatus::decode(runWith(
        "components", R"({"a":"staged","b":"unchanged","c":"verified","d":"Staged","e":""})"));
    QVERIFY(r);
    QCOMPARE(r->components, (QMap<QString, C>{{"a", C::staged},
                                              {"b", C::unchanged},
                                              {"c", C::verified},
                                              {"d", C::other},
                                              {"e", C::other}}));
    // The record's order still lists Docs, which is not among these five components; the list
    // holds all five regardless, with c in third place.
    QCOMPARE(r->componentList().size(), 5);
    QCOMPARE(r->componentList().at(2), (RunComponent{"c", C::verified}));
  }

  // Rows say whether the whole record decodes. One unreadable key rejects everything, in contrast
  // to the drive and source rows further down, which fall back to defaults.
  void runStatusIsAllOrNothing_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("finished a number") << runWith("finished", "1765880200") << true;
    QTest::newRow("finished a string") << runWith("finished", "\"now\"") << false;
    // order may be missing or null, but when it is given it has to be a list of texts.
    QTest::newRow("order absent") << runWith("order", nullptr) << true;
    QTest::newRow("order null") << runWith("order", "null") << true;
    QTest::newRow("order of numbers") << runWith("order", "[1]") << false;
    QTest::newRow("spaceWarning a number") << runWith("spaceWarning", "5") << false;
    // canCancel is required and must be a JSON true or false; the number 1 does not pass for true.
    QTest::newRow("canCancel missing") << runWith("canCancel", nullptr) << false;
    QTest::newRow("canCancel a number") << runWith("canCancel", "1") << false;
    QTest::newRow("started a string") << runWith("started", "\"1\"") << false;
    QTest::newRow("started null") << runWith("started", "null") << false;
    QTest::newRow("components holds a number") << runWith("components", R"({"Docs":1})") << false;
    QTest::newRow("components an array") << runWith("components", "[]") << false;
    QTest::newRow("detail missing") << runWith("detail", nullptr) << false;
    // What counts is the value and not the spelling: 7.0 is whole and accepted, 7.5 is refused and
    // not cut to 7.
    QTest::newRow("pid whole as double") << runWith("pid", "7.0") << true;
    QTest::newRow("pid with a fraction") << runWith("pid", "7.5") << false;
    // 2147483648 is 2^31, one more than a signed 32-bit integer holds, while -2147483648 is the
    // smallest that fits.
    QTest::newRow("pid above 32 bits") << runWith("pid", "2147483648") << false;
    QTest::newRow("pid negative fits") << runWith("pid", "-2147483648") << true;
    // Far beyond 64 bits as well. Converting such a double to an integer is undefined in C++, so a
    // decoder has to check the range before it converts.
    QTest::newRow("pid huge") << runWith("pid", "1e300") << false;
    // The last three rows bypass runWith, as they test input that is no JSON object at all.
    QTest::newRow("top level array") << QByteArray("[1]") << false;
    QTest::newRow("not JSON") << QByteArray("{\"runID\":") << false;
    QTest::newRow("empty") << QByteArray() << false;
  }
  void runStatusIsAllOrNothing() {
    QFETCH(QByteArray, document);
    QFETCH(bool, decodes);
    QCOMPARE(RunStatus::decode(document).has_value(), decodes);
  }

  void driveRowDefaults() {
    const DriveRow empty(QJsonObject{});
    QCOMPARE(empty.uuid, "");
    QCOMPARE(empty.name, "");
    QCOMPARE(empty.role, "additional");
    QVERIFY(!empty.trusted && !empty.connected && !empty.eligible && !empty.hasLibrary &&
            !empty.marked);
    // Unknown is kept apart from zero and false: an unset markerOK does not produce the mismatch
    // text that a false one does in driveRowDisplay.
    QVERIFY(!empty.free && !empty.markerOK && !empty.mount && !empty.libraryCreated);

    // The volume name serves as the name when the row has no "name" of its own.
    const DriveRow named(object(R"({"volumeName":"Backup A","uuid":"ab-1"})"));
    QCOMPARE(named.name, "Backup A");
    QCOMPARE(named.id(), "ab-1");  // not upper-cased
    QCOMPARE(DriveRow(object(R"({"volumeName":"V","name":"Office"})")).name, "Office");
    // A name of the wrong type counts as absent, so the volume name V steps in.
    QCOMPARE(DriveRow(object(R"({"volumeName":"V","name":5})")).name, "V");
  }

  // An invalid QVariant in the free and libraryCreated columns means that the row must give no
  // value.
  void driveRowLenientFields_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QVariant>("free");
    QTest::addColumn<bool>("hasLibrary");
    QTest::addColumn<QVariant>("libraryCreated");
    QTest::addColumn<QStringList>("problems");
    QTest::newRow("whole numbers")
        << QByteArray(R"({"free":1000,"library":{"created":5.5},"problems":["a"]})")
        << QVariant(qint64(1000)) << true << QVariant(5.5) << QStringList{"a"};
    // Fractions are cut, not rounded: 1.9 gives 1.
    QTest::newRow("fraction dropped") << QByteArray(R"({"free":1.9})") << QVariant(qint64(1))
                                      << false << QVariant() << QStringList{};
    // 1e30 is above the 64-bit limit of about 9.2e18 and gives no value; it is not clamped to the
    // largest one.
    QTest::newRow("beyond 64 bits")
        << QByteArray(R"({"free":1e30})") << QVariant() << false << QVariant() << QStringList{};
    // This is 2^53 + 1, which a double cannot hold and would turn into 9007199254740992. The row
    // passes only if the integer is read without a detour through double.
    QTest::newRow("exact large integer")
        << QByteArray(R"({"free":9007199254740993})") << QVariant(qint64(9007199254740993)) << false
        << QVariant() << QStringList{};
    QTest::newRow("free as text") << QByteArray(R"({"free":"12"})") << QVariant() << false
                                  << QVariant() << QStringList{};
    // Any object under "library" counts as having one, even without a creation time; null and the
    // text "x" in the next rows do not.
    QTest::newRow("library only unreadable") << QByteArray(R"({"library":{"unreadable":true}})")
                                             << QVariant() << true << QVariant() << QStringList{};
    QTest::newRow("library null") << QByteArray(R"({"library":null})") << QVariant() << false
                                  << QVariant() << QStringList{};
    QTest::newRow("library not an object")
        << QByteArray(R"({"library":"x"})") << QVariant() << false << QVariant() << QStringList{};
    // A single element that is not a text empties the whole list, so "a" is not kept either.
    QTest::newRow("problems mixed") << QByteArray(R"({"problems":["a",1]})") << QVariant() << false
                                    << QVariant() << QStringList{};
  }
  void driveRowLenientFields() {
    QFETCH(QByteArray, row);
    QFETCH(QVariant, free);
    QFETCH(bool, hasLibrary);
    QFETCH(QVariant, libraryCreated);
    QFETCH(QStringList, problems);
    const DriveRow r(QJsonDocument::fromJson(row).object());
    QCOMPARE(r.freeValue(), free);
    QCOMPARE(r.hasLibrary, hasLibrary);
    QCOMPARE(r.libraryCreatedValue(), libraryCreated);
    QCOMPARE(r.problems, problems);
  }

  void driveRowEqualityIsFieldByField() {
    const DriveRow a(object(R"({"uuid":"u","free":10,"markerOK":true,"problems":["p"]})"));
    // 10.2 is cut to 10 on decoding, so the two rows are equal although their JSON differs.
    QVERIFY(a == DriveRow(object(R"({"uuid":"u","free":10.2,"markerOK":true,"problems":["p"]})")));
    // An absent markerOK is not equal to a true one.
    QVERIFY(!(a == DriveRow(object(R"({"uuid":"u","free":10,"problems":["p"]})"))));
    QVERIFY(
        !(a == DriveRow(object(R"({"uuid":"u","free":10,"markerOK":true,"problems":["p","q"]})"))));
  }

  void driveRowDisplay_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("roleLabel");
    QTest::addColumn<QString>("detail");
    // Being disconnected comes first: the false marker is not mentioned.
    QTest::newRow("not connected")
        << QByteArray(R"({"role":"primary","markerOK":false})") << "Primary"
        << "Not connected";
    // The mismatch replaces the rest of the line, so the known free space does not appear.
    QTest::newRow("marker mismatch")
        << QByteArray(R"({"connected":true,"markerOK":false,"free":1})") << "Additional"
        << "Connected · trust marker doesn't match; backups to it are refused";
    // The role is matched without regard to case, and sizes are decimal: 1500000000 bytes are 1.5
    // GB. The empty library has no creation time, hence "has backups" without a moment.
    QTest::newRow("free and backups")
        << QByteArray(R"({"connected":true,"role":"SECONDARY","free":1500000000,"library":{}})")
        << "Secondary"
        << "Connected · 1.5 GB free · has backups";
    // 999700000000 bytes must stay 999.7 GB and not be rounded up into the next unit.
    QTest::newRow("just under a terabyte free")
        << QByteArray(R"({"connected":true,"free":999700000000,"library":{}})") << "Additional"
        << "Connected · 999.7 GB free · has backups";
    // With free unset, its part of the line is left out instead of reading as zero.
    QTest::newRow("nothing known")
        << QByteArray(R"({"connected":true,"markerOK":true})") << "Additional"
        << "Connected · no backups yet";
  }
  void driveRowDisplay() {
    QFETCH(QByteArray, row);
    QFETCH(QString, roleLabel);
    QFETCH(QString, detail);
    const DriveRow r(QJsonDocument::fromJson(row).object());
    QCOMPARE(r.roleLabel(), roleLabel);
    QCOMPARE(r.detail(), detail);
  }

  void driveRowDetailNamesTheLastBackup() {
    const DriveRow r(object(R"({"connected":true,"library":{"created":1765880100}})"));
    // One form of a moment on every screen: the overview's.
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QTimeZone utc = QTimeZone::utc();
    // The current time, locale and zone are passed in, so the result does not hang on the
    // machine's clock. 1765880100 is 10:15 UTC; a minute later is the same day, while three days
    // later needs the date.
    QCOMPARE(r.detail(1765880100 + 60, locale, utc),
             "Connected · last backup today at " + Format::clock(1765880100, locale, utc));
    QCOMPARE(r.detail(1765880100 + 86400 * 3, locale, utc),
             "Connected · last backup " + Format::dateTime(1765880100, locale, utc));
  }

  void sourceRowFields() {
    const SourceRow d(QJsonObject{});
    // A row without a type is taken as a folder, and one without "enabled" as switched on.
    QCOMPARE(d.type, "folder");
    QVERIFY(d.enabled);
    QVERIFY(!d.repoCount);
    // 3.0 is whole and accepted, but 2.5 gives no count; unlike a drive's free space, it is not
    // cut to 2.
    QCOMPARE(SourceRow(object(R"({"repoCount":3.0})")).repoCount, 3);
    QVERIFY(!SourceRow(object(R"({"repoCount":2.5})")).repoCount);
    QVERIFY(!SourceRow(object(R"({"repoCount":"3"})")).repoCount);
    // The id is lower-cased beyond ASCII too, Ä included, so names that differ only in case share
    // an id.
    QCOMPARE(SourceRow(object(R"({"name":"Docs ÄB"})")).id(), "docs äb");
    QVERIFY(!SourceRow(object(R"({"enabled":false})")).enabled);
  }

  void sourceRowLabels_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("image") << "image"
                           << "Encrypted disk image"
                           << "lock.doc";
    QTest::newRow("git") << "git"
                         << "Git mirrors"
                         << "arrow.triangle.branch";
    QTest::newRow("folder") << "folder"
                            << "Folder"
                            << "folder";
    // Type words are case-sensitive, and an unknown one such as "Image" is shown as a folder.
    QTest::newRow("case matters") << "Image"
                                  << "Folder"
                                  << "folder";
  }
  void sourceRowLabels() {
    QFETCH(QString, type);
    QFETCH(QString, label);
    QFETCH(QString, symbol);
    SourceRow r;
    r.type = type;
    QCOMPARE(r.typeLabel(), label);
    QCOMPARE(r.symbol(), symbol);
  }

  void displayPath_data() {
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("below home") << "/home/ann"
                                << "/home/ann/Documents/Work"
                                << "Documents › Work";
    // Outside the home folder the whole path is shown, without its leading slash.
    QTest::newRow("outside home") << "/home/ann"
                                  << "/Volumes/Data/Photos"
                                  << "Volumes › Data › Photos";
    // The home folder has to match in whole pieces: "/home/annabel" starts with the letters of
    // "/home/ann" but does not lie below it.
    QTest::newRow("sibling sharing a prefix") << "/home/ann"
                                              << "/home/annabel/Docs"
                                              << "home › annabel › Docs";
    QTest::newRow("home itself") << "/home/ann"
                                 << "/home/ann"
                                 << "";
    QTest::newRow("home with a trailing slash") << "/home/ann/"
                                                << "/home/ann/Docs"
                                                << "Docs";
    QTest::newRow("doubled slashes") << "/home/ann"
                                     << "/home/ann//a///b/"
                                     << "a › b";
    QTest::newRow("relative path") << "/home/ann"
                                   << "a/b"
                                   << "a › b";
  }
  void displayPath() {
    QFETCH(QString, home);
    QFETCH(QString, path);
    QFETCH(QString, shown);
    SourceRow r;
    r.path = path;
    // The home folder is an argument, so the result does not depend on the account that runs the
    // test.
    QCOMPARE(r.displayPath(home), shown);
  }

  void pointRowDate_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QDateTime>("date");
    const QTimeZone utc = QTimeZone::utc();
    // created counts seconds from 1970 and outranks the id: 86400 is one day, hence 2 January 1970
    // and not the 2020 of the id.
    QTest::newRow("created wins") << QByteArray(R"({"id":"20200101T000000Z-x","created":86400})")
                                  << QDateTime(QDate(1970, 1, 2), QTime(0, 0), utc);
    QTest::newRow("from the id") << QByteArray(R"({"id":"20261216T101502Z-0123456789"})")
                                 << QDateTime(QDate(2026, 12, 16), QTime(10, 15, 2), utc);
    // In much of Europe 02:30 does not exist on this date, as clocks jump from 2 to 3. The stamp
    // is in UTC, where the time is valid and must not be shifted.
    QTest::newRow("id in a local DST gap") << QByteArray(R"({"id":"20260329T023000Z-x"})")
                                           << QDateTime(QDate(2026, 3, 29), QTime(2, 30), utc);
    // An invalid QDateTime as the expected value means that the row must give no date.
    QTest::newRow("id not a stamp") << QByteArray(R"({"id":"manual"})") << QDateTime();
    QTest::newRow("month 13") << QByteArray(R"({"id":"20261316T101502Z"})") << QDateTime();
  }
  void pointRowDate() {
    QFETCH(QByteArray, row);
    QFETCH(QDateTime, date);
    const auto d = PointRow(QJsonDocument::fromJson(row).object()).date();
    QCOMPARE(d.has_value(), date.isValid());
    // QDateTime compares moments and not their zones, so this checks the instant alone.
    if (d) QCOMPARE(*d, date);
  }

  void pointsInfo() {
    // One line per raw string: moc cannot read raw strings across lines.
    const PointsInfo info(object(
        R"({"points":[{"id":"a","stored":10,"current":true,"manifest":true},)"
        R"({"id":"b","stored":5,"freedIfRemoved":2},{"id":"c","stored":7}],"current":"a","total":100,)"
        R"("free":40,"latestStored":10,"lowSpace":true,"warnings":["w"],"drive":null})"));
    QCOMPARE(info.points.size(), 3);
    QVERIFY(info.points[0].hasManifest && info.points[0].current);
    QCOMPARE(info.points[1].freedIfRemoved, 2);
    // 5 + 7 from b and c; the 10 of the current point a is left out.
    QCOMPARE(info.olderStored(), 12);
    QCOMPARE(info.current, "a");
    QCOMPARE(info.drive, "");
    QVERIFY(info.lowSpace);
    // One entry that is not an object discards the whole list, the readable a included.
    QVERIFY(PointsInfo(object(R"({"points":[{"id":"a"},3]})")).points.isEmpty());
    QVERIFY(!PointsInfo(object(R"({"current":null})")).current);
  }

  void logEventLines_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("event");
    QTest::addColumn<QString>("detail");
    QTest::newRow("full") << QByteArray(R"({"time":1.5,"stage":"Docs","detail":"staged"})") << true
                          << "staged";
    QTest::newRow("no detail") << QByteArray(R"({"time":1,"stage":"Docs"})") << true << "";
    // detail is lenient and becomes empty when it is missing or of another type, whereas time and
    // stage are required with their types.
    QTest::newRow("detail a number")
        << QByteArray(R"({"time":1,"stage":"Docs","detail":3})") << true << "";
    QTest::newRow("array") << QByteArray(R"([{"time":1,"stage":"Docs"}])") << false << "";
    QTest::newRow("time a string") << QByteArray(R"({"time":"1","stage":"Docs"})") << false << "";
    QTest::newRow("stage missing") << QByteArray(R"({"time":1})") << false << "";
    QTest::newRow("trailing text") << QByteArray(R"({"time":1,"stage":"Docs"} x)") << false << "";
    // The tail of a record whose beginning is missing, which is what reading from the middle of a
    // line gives.
    QTest::newRow("cut line") << QByteArray("e\":\"Docs\",\"detail\":\"x\"}") << false << "";
    QTest::newRow("bare value") << QByteArray("3") << false << "";
  }
  void logEventLines() {
    QFETCH(QByteArray, line);
    QFETCH(bool, event);
    QFETCH(QString, detail);
    const auto e = LogEvent::fromLine(line);
    QCOMPARE(e.has_value(), event);
    // The detail column is checked for decoded lines alone; in the rejected rows its empty text
    // has no meaning.
    if (e) QCOMPARE(e->detail, detail);
  }

  void logEventIdentity() {
    // The time keeps all its digits; six significant ones, a common default, would give
    // 1.76588e+09 and let separate events share an id.
    QCOMPARE((LogEvent{1765880100.25, "Docs", ""}.id()), "1765880100.25-Docs");
    QCOMPARE((LogEvent{0.1, "A", ""}.id()), "0.1-A");
    // A whole number is written without a decimal point.
    QCOMPARE((LogEvent{3, "A", ""}.id()), "3-A");
  }

  void manifestItems_data() {
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QStringList>("names");
    // The paths sort as mail, photos, docs and the names as docs, mail, photos, so the rows can
    // tell the two orders apart.
    const QByteArray components =
        R"("components":{"mail":{"path":"Points/p/a-mail","kind":"directory"},"docs":{"path":"Points/p/c-docs"},)"
        R"("photos":{"path":"Points/p/b-photos"}})";
    QTest::newRow("by order, unlisted last") << "{" + components + R"(,"order":["docs","mail"]})"
                                             << QStringList{"docs", "mail", "photos"};
    QTest::newRow("by path without order")
        << "{" + components + "}" << QStringList{"mail", "photos", "docs"};
    // An unusable order is ignored as if absent, and the items are still listed.
    QTest::newRow("order not texts falls back to path")
        << "{" + components + R"(,"order":[1]})" << QStringList{"mail", "photos", "docs"};
    // Without a text as its path a component is dropped alone, here b and c, and a stays.
    QTest::newRow("no path is left out")
        << QByteArray(R"({"components":{"a":{"path":"x"},"b":{"kind":"file"},"c":{"path":3}}})")
        << QStringList{"a"};
    // Stricter than the row before: a component that is no object empties the whole list, a
    // included.
    QTest::newRow("a component not an object")
        << QByteArray(R"({"components":{"a":{"path":"x"},"b":1}})") << QStringList{};
    QTest::newRow("components missing") << QByteArray("{}") << QStringList{};
  }
  void manifestItems() {
    QFETCH(QByteArray, manifest);
    QFETCH(QStringList, names);
    QStringList got;
    for (const ManifestItem& item : ManifestItem::items(QJsonDocument::fromJson(manifest).object()))
      got.append(item.name);
    QCOMPARE(got, names);
  }

  void manifestItemFields() {
    const auto items = ManifestItem::items(object(
        R"({"components":{"g":{"path":"p/g","refs":null},"d":{"path":"p/d","kind":"directory","sha256":5},)"
        R"("f":{"path":"p/f","sha256":"ab"}}})"));
    QCOMPARE(items.size(), 3);
    // Without an order the items sort by path, p/d, p/f, p/g, so g comes last although it is
    // written first.
    QCOMPARE(items[0].name, "d");
    QCOMPARE(items[0].kindLabel(), "Folder");
    QCOMPARE(items[0].symbol(), "folder");
    // A digest that is not a text counts as absent; the item itself stays.
    QVERIFY(!items[0].sha256);
    // A missing kind reads as "file", which is labelled as a disk image.
    QCOMPARE(items[1].kind, "file");
    QCOMPARE(items[1].sha256, "ab");
    QCOMPARE(items[1].kindLabel(), "Encrypted disk image");
    // The presence of "refs" is enough to mark a Git archive, even when its value is null.
    QVERIFY(items[2].isGitArchive);
    QCOMPARE(items[2].symbol(), "arrow.triangle.branch");
    QCOMPARE(items[2].kindLabel(), "Git mirrors (archive)");
  }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(RecordsTest)
#include "records_test.moc"
