// The one-at-a-time rule of the points query, as sequences of requests and
// answers and what each one leads to.
#include <QTest>

#include "points_query.h"

class PointsQueryTest : public QObject {
  Q_OBJECT

 private slots:
  // Events: "drive" and "none" are requests with and without a connected
  // drive, "answer" is the running query's end. Outcomes: the step of a
  // request ("clear", "wait", "ask"), or for an answer "again" or "done";
  // each followed by "+" while the query is loading afterwards.
  void sequences_data() {
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("outcomes");
    QTest::newRow("one query") << QStringList{"drive", "answer"} << QStringList{"ask+", "done"};
    QTest::newRow("no drive: nothing runs")
        << QStringList{"none", "none"} << QStringList{"clear", "clear"};
    QTest::newRow("request while loading runs once more after the answer")
        << QStringList{"drive", "drive", "answer", "drive", "answer"}
        << QStringList{"ask+", "wait+", "again", "ask+", "done"};
    QTest::newRow("many requests while loading make one more query")
        << QStringList{"drive", "drive", "drive", "answer", "drive", "answer"}
        << QStringList{"ask+", "wait+", "wait+", "again", "ask+", "done"};
    QTest::newRow("drive gone while loading: cleared now, asked again after the answer")
        << QStringList{"drive", "none", "answer", "none"}
        << QStringList{"ask+", "clear+", "again", "clear"};
    QTest::newRow("a later query starts afresh")
        << QStringList{"drive", "drive", "answer", "drive", "answer", "drive", "answer"}
        << QStringList{"ask+", "wait+", "again", "ask+", "done", "ask+", "done"};
  }
  void sequences() {
    QFETCH(QStringList, events);
    QFETCH(QStringList, outcomes);
    static const char* const steps[] = {"clear", "wait", "ask"};
    PointsQuery query;
    QStringList got;
    for (const QString& event : events) {
      QString outcome;
      if (event == "answer")
        outcome = query.answered() ? "again" : "done";
      else
        outcome = steps[int(query.request(event == "drive"))];
      got << outcome + (query.loading() ? "+" : "");
    }
    QCOMPARE(got, outcomes);
  }
};

QTEST_GUILESS_MAIN(PointsQueryTest)
#include "points_query_test.moc"
