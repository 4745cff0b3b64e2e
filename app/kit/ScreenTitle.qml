// A page heading: the title with the page's trailing controls (the
// children of ScreenTitle), then the optional subtitle.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit

ColumnLayout {
    id: root

    property string title
    property var subtitle
    default property alias trailing: trailingRow.data

    spacing: 3
    Layout.fillWidth: true

    RowLayout {
        spacing: 10
        Layout.fillWidth: true
        Text {
            textFormat: Text.PlainText
            text: root.title
            font: Fonts.ui(22, Font.ExtraBold)
            color: P.text
        }
        Item { Layout.fillWidth: true }
        Row {
            id: trailingRow
            spacing: 8
        }
    }
    Text {
        textFormat: Text.PlainText
        visible: root.subtitle !== undefined && root.subtitle !== null
        text: visible ? root.subtitle : ""
        font: Fonts.ui(13)
        color: P.muted
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
