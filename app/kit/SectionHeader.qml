// A section caption in capitals, with a quiet link button at the trailing
// end when both `link` and `action` are given.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit

RowLayout {
    id: root

    property string title
    property var link
    property var action

    Layout.fillWidth: true

    Text {
        textFormat: Text.PlainText
        text: root.title.toUpperCase()
        font: Fonts.ui(11, Font.Bold, 0.6)
        color: P.muted
        Layout.alignment: Qt.AlignBaseline
    }
    Item { Layout.fillWidth: true }
    WarmButton {
        visible: Rules.sectionHeaderShowsLink(root.link, root.action)
        kind: "quiet"
        text: root.link !== undefined && root.link !== null ? root.link : ""
        Layout.alignment: Qt.AlignBaseline
        onClicked: {
            const act = root.action
            act()
        }
    }
}
