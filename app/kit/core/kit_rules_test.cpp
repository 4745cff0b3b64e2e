/*
 * Checks the kit's small drawing rules, mostly as tables of inputs and expected looks. Most tests
 * call one KitRules function and compare its plain result. Two reach further: the pill test checks
 * the palette roles behind each PillKind, and the sheet test looks up real palette colours and
 * computes their contrast, so a change of palette can fail it although no rule changed.
 */
#include "kit_rules.h"
#include "palette.h"
#include "pill_kind.h"

#include <QtTest>
#include <cmath>
#include <limits>

class KitRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void meterFill_data() {
    QTest::addColumn<double>("fraction");
    QTest::addColumn<double>("fill");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("below zero") << -0.2 << 0.0;
    // Infinities are valid input and are held to the ends of the track like other values out of
    // range.
    QTest::newRow("minus infinity") << -inf << 0.0;
    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("half") << 0.5 << 0.5;
    QTest::newRow("one") << 1.0 << 1.0;
    QTest::newRow("above one") << 1.7 << 1.0;
    QTest::newRow("infinity") << inf << 1.0;
    // NaN belongs to no range, so this row guards the explicit check in meterFill; the plain
    // comparisons alone would not give a full bar.
    QTest::newRow("not a number") << std::nan("") << 1.0;
  }
  void meterFill() {
    QFETCH(double, fraction);
    QFETCH(double, fill);
    QCOMPARE(KitRules::meterFill(fraction), fill);
  }

  void buttonOpacity() {
    QCOMPARE(KitRules::buttonOpacity(true, false), 1.0);
    QCOMPARE(KitRules::buttonOpacity(true, true), 0.75);
    QCOMPARE(KitRules::buttonOpacity(false, false), 0.45);
    // Disabled wins over pressed: the opacity is 0.45, not 0.75 and not a product of the two.
    QCOMPARE(KitRules::buttonOpacity(false, true), 0.45);
  }

  void sectionHeaderLinkNeedsBoth() {
    QVERIFY(KitRules::sectionHeaderShowsLink(QString("Open"), true));
    QVERIFY(!KitRules::sectionHeaderShowsLink(QString("Open"), false));
    QVERIFY(!KitRules::sectionHeaderShowsLink(std::nullopt, true));
  }

  void messagesErrorFirstEachOnlyWithText() {
    using K = KitRules::MessageLine::Kind;
    QVERIFY(KitRules::messageLines(std::nullopt, std::nullopt).empty());
    const auto info = KitRules::messageLines(QString("Saved."), std::nullopt);
    QCOMPARE(info.size(), 1u);
    QCOMPARE(int(info[0].kind), int(K::info));
    // The info text is passed first but must come out second, so the order is set by the function
    // and not by its arguments.
    const auto both = KitRules::messageLines(QString("Saved."), QString("Failed."));
    QCOMPARE(both.size(), 2u);
    QCOMPARE(int(both[0].kind), int(K::error));
    QCOMPARE(both[0].text, QString("Failed."));
    QCOMPARE(both[1].text, QString("Saved."));
  }

  void pillLooks() {
    struct Row {
      PillKind kind;
      PaletteRole fg;
      PaletteRole bg;
      double opacity;
    };
    // All kinds but warn draw their text over a 15% tint of the same colour. Warn has a solid
    // background, so it needs a separate foreground role to stay readable.
    const Row rows[] = {
        {PillKind::ok, PaletteRole::ok, PaletteRole::ok, 0.15},
        {PillKind::off, PaletteRole::muted, PaletteRole::muted, 0.15},
        {PillKind::warn, PaletteRole::onWarn, PaletteRole::warn, 1.0},
        {PillKind::active, PaletteRole::accent, PaletteRole::accent, 0.15},
        {PillKind::bad, PaletteRole::bad, PaletteRole::bad, 0.15},
    };
    for (const Row& r : rows) {
      const PillLook look = pillLook(r.kind);
      QCOMPARE(look.foreground, r.fg);
      QCOMPARE(look.background, r.bg);
      QCOMPARE(look.backgroundOpacity, r.opacity);
    }
  }

  void buttonLooks() {
    struct Row {
      const char* kind;
      const char* fg;
      const char* surface;
      bool outline;
      double padding;
    };
    // "danger" differs from "normal" only in its text colour, and an unknown name must give
    // exactly the normal look.
    const Row rows[] = {
        {"primary", "onAccent", "accent", false, 14},
        {"normal", "text", "card", true, 14},
        {"quiet", "accent", "", false, 6},
        {"danger", "bad", "card", true, 14},
        {"unknown", "text", "card", true, 14},
    };
    for (const Row& r : rows) {
      const auto look = KitRules::buttonLook(r.kind);
      QCOMPARE(QString(look.foreground), QString(r.fg));
      QCOMPARE(QString(look.surface), QString(r.surface));
      QCOMPARE(look.outline, r.outline);
      QCOMPARE(look.sidePadding, r.padding);
    }
  }

  void pillKindNames() {
    // Going to the name and back must give the same kind. A kind left out of the name table would
    // turn into "off" here and fail, unless it is `off` itself.
    for (const PillKind k :
         {PillKind::ok, PillKind::off, PillKind::warn, PillKind::active, PillKind::bad})
      QCOMPARE(KitRules::pillKindNamed(KitRules::pillKindName(k)), k);
    // Names are compared with case, so "Warn" is an unknown name and falls back to off.
    QCOMPARE(KitRules::pillKindNamed("Warn"), PillKind::off);
  }

  // A sheet stands off the page behind it, which a quarter of black dims,
  // in both appearances (the window colour in the dark one: 1.01 to 1).
  void sheetSurfaceStandsOffTheDimmedPage() {
    // Relative luminance as WCAG defines it: each sRGB channel is made linear first, then weighted
    // by how bright the eye sees it. The weights add up to 1, so white gives 1 and black 0.
    const auto luminance = [](const QColor& c) {
      const auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
      };
      return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    for (const bool dark : {false, true}) {
      const QColor window = paletteColour(PaletteRole::window, dark);
      // Black at 25% opacity leaves 75% of each channel: a channel of 0.8 becomes 0.6.
      const QColor dimmed =
          QColor::fromRgbF(window.redF() * 0.75, window.greenF() * 0.75, window.blueF() * 0.75);
      // sheetSurface gives a palette name, while paletteColour wants a role, so the entries are
      // searched for the name. If none matches, the role stays `window`.
      PaletteRole surface = PaletteRole::window;
      for (const PaletteEntry& entry : paletteEntries())
        if (QLatin1String(entry.name) == QLatin1String(KitRules::sheetSurface(dark)))
          surface = entry.role;
      // Adding 0.05 to both sides is part of the WCAG contrast ratio; it keeps the divisor above
      // zero, and white against black gives 1.05 ÷ 0.05 = 21.
      const double a = luminance(paletteColour(surface, dark)) + 0.05, b = luminance(dimmed) + 0.05;
      // The larger value is divided by the smaller, so the sheet may be lighter or darker than the
      // page, as long as the two differ by a ratio of 1.15.
      QVERIFY2(std::max(a, b) / std::min(a, b) >= 1.15, dark ? "dark" : "light");
    }
  }

  // Return and Escape press a button only when it could be clicked, and
  // nothing while the sheet's work runs, even if a button claims otherwise.
  void sheetKeys() {
    using K = KitRules::SheetKey;
    using S = KitRules::SheetPress;
    struct Row {
      K key;
      bool defaultPressable;
      bool cancelPressable;
      bool working;
      S press;
    };
    // In the second and fifth rows the other button can be pressed, which shows that a key never
    // falls over to the button it does not belong to.
    const Row rows[] = {
        {K::returnKey, true, true, false, S::defaultButton},
        {K::returnKey, false, true, false, S::none},
        {K::returnKey, true, true, true, S::none},
        {K::escapeKey, true, true, false, S::cancelButton},
        {K::escapeKey, true, false, false, S::none},
        {K::escapeKey, false, true, true, S::none},
        {K::escapeKey, true, true, true, S::none},
    };
    for (const Row& r : rows)
      QCOMPARE(KitRules::sheetKeyPress(r.key, r.defaultPressable, r.cancelPressable, r.working),
               r.press);
  }
};

// No application object is created, so tests added here must keep to code that works without one;
// those that measure text need QTEST_MAIN.
QTEST_APPLESS_MAIN(KitRulesTest)
#include "kit_rules_test.moc"
