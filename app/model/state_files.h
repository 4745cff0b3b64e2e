// The engine's files in the state folder: how much of one the app reads at
// most, and which names can name one. They are read with
// PosixFiles::readRegular, so a stray FIFO or device cannot hang or bloat
// the main thread.
#pragma once

#include <QString>
#include <QtGlobal>

// Larger than any run record the engine writes, by far.
inline constexpr qint64 maxRecordBytes = 4 * 1024 * 1024;

// True when `name` can name a file inside a folder and nothing else: not
// empty, no "/", no NUL, not "." or "..".
bool isPlainFileName(const QString& name);
