#include "kit_rules.h"
#include "palette.h"
#include "pill_kind.h"
#include "testing/contrast.h"

#include <QSet>
#include <QtTest>
#include <cmath>

namespace {

// `over` laid on `under` with the given opacity, as the scene draws it.
QColor blend(const QColor& over, const QColor& under, double opacity) {
  const auto mix = [&](double a, double b) { return a * opacity + b * (1 - opacity); };
  return QColor::fromRgbF(mix(over.redF(), under.redF()), mix(over.greenF(), under.greenF()),
                          mix(over.blueF(), under.blueF()));
}

std::optional<PaletteRole> roleNamed(const char* name) {
  for (const PaletteEntry& e : paletteEntries())
    if (QLatin1String(e.name) == QLatin1String(name)) return e.role;
  return std::nullopt;
}

// The surfaces pages, cards, sheets, fields and the sidebar are drawn on.
constexpr PaletteRole kSurfaces[] = {PaletteRole::window, PaletteRole::side, PaletteRole::card,
                                     PaletteRole::field};

// The surfaces status pills, message strips and candidate cards sit on:
// pages, sheets and cards.
const QList<PaletteRole> kPillSurfaces = {PaletteRole::window, PaletteRole::card};

// Body text is small: WCAG asks 4.5:1 of it.
constexpr double kTextContrast = 4.5;

}  // namespace

class PaletteTest : public QObject {
  Q_OBJECT
 private slots:
  void rolesAreOpaqueAndNamedOnce() {
    QSet<QString> names;
    for (std::size_t i = 0; i < paletteEntries().size(); ++i) {
      const PaletteEntry& e = paletteEntries()[i];
      QCOMPARE(static_cast<std::size_t>(e.role), i);
      QVERIFY2(!names.contains(e.name), e.name);
      names.insert(e.name);
      QCOMPARE(roleNamed(e.name), e.role);
      for (bool dark : {false, true}) QCOMPARE(paletteColour(e.role, dark).alpha(), 255);
    }
  }

  // Every colour text is drawn in, on every background the views draw it
  // on, is readable in both appearances.
  void textIsReadable_data() {
    QTest::addColumn<int>("foreground");
    QTest::addColumn<int>("background");
    using R = PaletteRole;
    // Where the views draw text of each colour.
    const struct {
      R foreground;
      QList<R> backgrounds;
    } drawn[] = {
        // Titles, values and secondary lines: pages, the sidebar, cards, fields.
        {R::text, {std::begin(kSurfaces), std::end(kSurfaces)}},
        {R::muted, {std::begin(kSurfaces), std::end(kSurfaces)}},
        // The selected sidebar row (on the card colour), the setup assistant's
        // current step (on its side-coloured header).
        {R::accent, {R::side, R::card}},
        // Success lines of the message strips; a candidate drive's checks.
        {R::ok, kPillSurfaces},
        // Error strips and the sidebar's badge; the assistant's drive notes.
        {R::onWarn, {R::warn}},
        {R::onSafe, {R::safe}},
    };
    for (const auto& d : drawn)
      for (R bg : d.backgrounds)
        QTest::addRow("%s on %s", paletteEntries()[std::size_t(d.foreground)].name,
                      paletteEntries()[std::size_t(bg)].name)
            << int(d.foreground) << int(bg);
  }

  void textIsReadable() {
    QFETCH(int, foreground);
    QFETCH(int, background);
    for (bool dark : {false, true}) {
      const double ratio = Contrast::ratio(paletteColour(PaletteRole(foreground), dark),
                                           paletteColour(PaletteRole(background), dark));
      QVERIFY2(ratio >= kTextContrast,
               qPrintable(
                   QStringLiteral("%1: %2:1").arg(dark ? "dark" : "light").arg(ratio, 0, 'f', 2)));
    }
  }

  // A button's label on its surface, or on any surface when it has none.
  void buttonLabelsAreReadable() {
    for (const char* kind : {"primary", "normal", "quiet", "danger"}) {
      const KitRules::ButtonLook look = KitRules::buttonLook(QString::fromLatin1(kind));
      const std::optional<PaletteRole> fg = roleNamed(look.foreground);
      QVERIFY2(fg, kind);
      QList<PaletteRole> under;
      if (*look.surface)
        under.append(*roleNamed(look.surface));
      else
        under = {std::begin(kSurfaces), std::end(kSurfaces)};
      for (PaletteRole bg : under)
        for (bool dark : {false, true}) {
          const double ratio = Contrast::ratio(paletteColour(*fg, dark), paletteColour(bg, dark));
          QVERIFY2(ratio >= kTextContrast,
                   qPrintable(QStringLiteral("%1 on %2, %3: %4:1")
                                  .arg(kind, paletteEntries()[std::size_t(bg)].name,
                                       dark ? "dark" : "light")
                                  .arg(ratio, 0, 'f', 2)));
        }
    }
  }

  // A pill's text on its capsule: the kind's background at its opacity over
  // the page or the card the pill sits on.
  void pillsAreReadable() {
    for (PillKind kind :
         {PillKind::ok, PillKind::off, PillKind::warn, PillKind::active, PillKind::bad}) {
      const PillLook look = pillLook(kind);
      for (PaletteRole page : kPillSurfaces)
        for (bool dark : {false, true}) {
          const QColor capsule = blend(paletteColour(look.background, dark),
                                       paletteColour(page, dark), look.backgroundOpacity);
          const double ratio = Contrast::ratio(paletteColour(look.foreground, dark), capsule);
          QVERIFY2(
              ratio >= kTextContrast,
              qPrintable(QStringLiteral("%1 pill on %2, %3: %4:1")
                             .arg(KitRules::pillKindName(kind),
                                  paletteEntries()[std::size_t(page)].name, dark ? "dark" : "light")
                             .arg(ratio, 0, 'f', 2)));
        }
    }
  }

  void appearanceFromPlatformPalette() {
    QVERIFY(paletteLooksDark(QColor(0x1D, 0x21, 0x1E), Qt::white));
    QVERIFY(!paletteLooksDark(QColor(0xEF, 0xEF, 0xEF), Qt::black));
  }
};

QTEST_APPLESS_MAIN(PaletteTest)
#include "palette_test.moc"
