// A row led by a symbol tile: the heavy title over the muted detail line,
// both on one line cut short with an ellipsis (the detail at `detailElide`),
// then the row's own items at the trailing end (the children of IconRow),
// 10 points apart.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit

RowLayout {
    id: root

    property string symbol
    property string title
    property string detail
    property real titleSize: 13.5
    property int detailElide: Text.ElideRight

    spacing: 10
    Layout.fillWidth: true

    IconTile { symbol: root.symbol }
    ColumnLayout {
        spacing: 1
        Layout.fillWidth: true
        Text {
            textFormat: Text.PlainText
            text: root.title
            font: Fonts.ui(root.titleSize, Font.ExtraBold)
            color: P.text
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Text {
            textFormat: Text.PlainText
            text: root.detail
            font: Fonts.ui(11.5)
            color: P.muted
            elide: root.detailElide
            Layout.fillWidth: true
        }
    }
}
