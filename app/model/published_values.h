// Readings of what an object publishes to QML, for passing a change on only
// when what QML would read differs.
#pragma once

#include <QByteArray>
#include <QList>
#include <QVariant>

#include <functional>

class BackupModel;
class QObject;

// The values of the properties that the object's own classes declare (not
// QObject's), in declaration order, leaving out those named. Two readings are
// equal when no value differs.
QVariantList publishedValues(const QObject& object, const QList<QByteArray>& leaveOut = {});

// The model's published values apart from its clock: `now` and the text
// worked out from it each second ("elapsed") are left out, and so is the
// count of engine actions in flight, so two readings around a refresh that
// found nothing new are equal.
QVariantList modelContent(const BackupModel& model);

// Calls `passOn` (in `receiver`'s context) when the model's content differs
// from what it was when a change was last passed on, and whenever a user
// default changes; the model's clock moving on alone passes nothing on.
void onContentChange(BackupModel& model, QObject* receiver, std::function<void()> passOn);
