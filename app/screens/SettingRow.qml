// A setting: a heavy title over a muted explanation, with the row's control
// or pill (the children of SettingRow) at the trailing end. 10 points above
// and below, no margins at the sides.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit

RowLayout {
    id: root

    property string title
    property string detail
    default property alias trailing: trailingRow.data

    spacing: 12
    Layout.fillWidth: true
    Layout.topMargin: 10
    Layout.bottomMargin: 10

    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true
        Text {
            textFormat: Text.PlainText
            text: root.title
            font: Fonts.ui(13.5, Font.ExtraBold)
            color: P.text
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Text {
            textFormat: Text.PlainText
            text: root.detail
            font: Fonts.ui(11.5)
            color: P.muted
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
    Row {
        id: trailingRow
        Layout.alignment: Qt.AlignVCenter
    }
}
