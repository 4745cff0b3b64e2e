// halvorn-shots renders settled states exactly as stored: an overview and a
// sheet that waits on an engine answer, light and dark, at 1x. Anti-aliasing
// may differ by a step or two in a few pixels; a moved, missing or recoloured
// element does not pass. After an intended change of the views, render the
// states again into testdata:
//   halvorn-shots --out app/shots/testdata --scale 1 --screen overview-safe --screen prune-plan
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QStringList kStates = {QStringLiteral("overview-safe"), QStringLiteral("prune-plan")};

// A pixel differs when a channel differs by more than this; a picture
// matches when no more than kDifferingShare of its pixels differ.
constexpr int kChannelSlack = 2;
constexpr double kDifferingShare = 0.005;

// The share of pixels of `a` and `b` (of one size) that differ.
double differingShare(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  qint64 differing = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int column = 0; column < x.width(); ++column) {
      const int most = std::max({std::abs(qRed(p[column]) - qRed(q[column])),
                                 std::abs(qGreen(p[column]) - qGreen(q[column])),
                                 std::abs(qBlue(p[column]) - qBlue(q[column])),
                                 std::abs(qAlpha(p[column]) - qAlpha(q[column]))});
      if (most > kChannelSlack) ++differing;
    }
  }
  return double(differing) / (double(x.width()) * x.height());
}

}  // namespace

class ShotsTest : public QObject {
  Q_OBJECT

  QTemporaryDir out_;

 private slots:
  void initTestCase() {
    QVERIFY(out_.isValid());
    QStringList arguments{"--out", out_.path(), "--scale", "1"};
    for (const QString& state : kStates) arguments << "--screen" << state;
    QProcess shots;
    shots.setProcessChannelMode(QProcess::ForwardedChannels);
    shots.start(QStringLiteral(HALVORN_SHOTS), arguments);
    // Deadline: each state renders in a few seconds; a hung render fails here.
    QVERIFY2(shots.waitForFinished(120'000), "halvorn-shots did not finish");
    QCOMPARE(shots.exitStatus(), QProcess::NormalExit);
    QCOMPARE(shots.exitCode(), 0);
  }

  void matchesStoredPicture_data() {
    QTest::addColumn<QString>("file");
    for (const QString& state : kStates)
      for (const char* appearance : {"light", "dark"}) {
        const QString file = QStringLiteral("%1-%2@1x.png").arg(state, appearance);
        QTest::addRow("%s", qPrintable(file)) << file;
      }
  }

  void matchesStoredPicture() {
    QFETCH(QString, file);
    const QImage stored(QDir(QStringLiteral(HALVORN_TEST_DATA)).filePath(file));
    const QImage rendered(QDir(out_.path()).filePath(file));
    QVERIFY2(!stored.isNull(), "no stored picture");
    QVERIFY2(!rendered.isNull(), "nothing rendered");
    QCOMPARE(rendered.size(), stored.size());
    const double share = differingShare(rendered, stored);
    if (share > kDifferingShare) {
      // Keep the render for a look.
      out_.setAutoRemove(false);
      QFAIL(qPrintable(QStringLiteral("%1% of the pixels differ; the render is %2")
                           .arg(share * 100, 0, 'f', 2)
                           .arg(QDir(out_.path()).filePath(file))));
    }
  }
};

QTEST_GUILESS_MAIN(ShotsTest)
#include "shots_test.moc"
