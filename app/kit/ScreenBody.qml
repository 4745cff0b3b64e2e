// The scrolling frame of a page: its content in one column, 16 points
// apart, padded 26 at the sides, 30 at the top and 26 at the bottom.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Halvorn.Kit

ScrollView {
    id: root

    default property alias content: column.data

    contentWidth: availableWidth
    ScrollBar.vertical: WarmScrollBar { parent: root }

    ColumnLayout {
        id: column
        x: 26
        y: 30
        width: root.availableWidth - 52
        spacing: 16
    }
    // The bottom padding: the scrolled height ends 26 points below the column.
    contentHeight: column.implicitHeight + 56
}
