/*
 * Registers a conversion from ListedSource to SourceRow with Qt's meta-type system, once per
 * process.
 */
#include "listed_source.h"

void ListedSource::registerConversion() {
  if (!QMetaType::hasRegisteredConverterFunction<ListedSource, SourceRow>())
    QMetaType::registerConverter<ListedSource, SourceRow>(
        [](const ListedSource& row) { return SourceRow(row); });
}
