// The lines of Messages as a block of their own, 8 points apart, for a
// column that shows them only at times: the caller sets `visible`, and the
// hidden block takes neither place nor the column's spacing.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit

ColumnLayout {
    property alias info: lines.info
    property alias error: lines.error

    spacing: 8
    Layout.fillWidth: true

    Messages { id: lines }
}
