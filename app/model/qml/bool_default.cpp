/*
 * Reads a Bool from the model's user defaults, and announces a new key, a new fallback or a change
 * in the store through the same signal.
 */
#include "bool_default.h"

#include "engine_model.h"

BoolDefault::BoolDefault(QObject* parent) : QObject(parent) {}

void BoolDefault::classBegin() {
  BackupModel* model = engineModel(this);
  // Without a model defaults_ stays null, and value() gives the fallback.
  if (!model) return;
  defaults_ = &model->defaults();
  connect(defaults_, &UserDefaults::changed, this, &BoolDefault::changed);
}

void BoolDefault::setKey(const QString& key) {
  if (key == key_) return;
  key_ = key;
  emit changed();
}

void BoolDefault::setFallback(bool fallback) {
  if (fallback == fallback_) return;
  fallback_ = fallback;
  emit changed();
}

bool BoolDefault::value() const {
  return defaults_ ? defaults_->boolValue(key_, fallback_) : fallback_;
}
