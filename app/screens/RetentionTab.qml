// The Retention tab: how the connected drive's space is used and the way to
// free it.
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    spacing: 16
}
