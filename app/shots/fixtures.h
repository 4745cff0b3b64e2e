// The fixture builders the shot states share: the fixed drives and times,
// run records and drive rows as the engine writes and answers them, and the
// steps that drive a shown page.
#pragma once

#include "states.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

class QQuickItem;

namespace Shots {

inline const QString kOffice = QStringLiteral("0D1A5C2E-7B44-4F1E-9C3A-2B8E6F1D9A01");
inline const QString kTravel = QStringLiteral("5E0B7C1D-2A3F-4B6E-8D9C-1F2E3A4B5C6D");
inline constexpr qint64 kGB = 1'000'000'000;
inline constexpr int kEnginePid = 4242;  // the running engine of the shots, alive by the probe

// The shot time less `hoursBefore` hours, in seconds since 1970.
double at(double hoursBefore);

// A run id of that time, as the engine makes them, ending in `tail`.
QString runID(double hoursBefore, const char* tail);

// A run record of `status`, with the keys of `extra` added or replaced.
QJsonObject record(const QString& id, double started, const QString& status,
                   QJsonObject extra = {});

// A trusted drive row of the engine's "drives" answer.
QJsonObject drive(const QString& uuid, const QString& name, const QString& role, bool connected,
                  std::optional<qint64> total, std::optional<qint64> free,
                  std::optional<double> created, bool eligible = true);

// A connected drive that is not trusted: eligible, or with its problems.
QJsonObject candidate(const QString& uuid, const QString& name, qint64 total,
                      const QStringList& problems = {});

// The drive rows as the engine's answer, the trusted drives in the settings
// (with a trust-marker digest), and the connected ones as mounted volumes.
void useDrives(ShotFixture& f, const QJsonArray& rows);

// Office alone, connected, with its library.
QJsonArray officeOnly();
// Office as the one drive: useDrives with officeOnly().
void useOffice(ShotFixture& f);

// The points answer of Office with `count` daily points, the newest current.
void points(ShotFixture& f, int count);

// A finished backup 2 hours ago and a passed test `testDays` days ago.
void history(ShotFixture& f, std::optional<double> testDays);

// A backup of three sources, running for 3:07 with the second one in work.
void running(ShotFixture& f, bool saving, int eventCount = 6);

// A file of `size` bytes at path that starts with `content`; its folder is
// made first. Ends the program when it cannot be written.
void file(const QString& path, qint64 size, const QByteArray& content = {});

// Lets the scene take in a property set from here (a page's sheet, a tab).
void pump(int milliseconds);

// The page of the shown section.
QQuickItem* pageOf(QQuickItem* root);

}  // namespace Shots
