// The overall state of the backups with the main actions. Look, buttons and
// their enabling come from ShellState; "Show Activity" emits `openActivity`.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Shell

Rectangle {
    id: banner

    signal openActivity()
    readonly property statusHeadline overall: ShellState.overview
    readonly property bannerStyle look: ShellState.bannerLook

    // "Show Activity" changes the window's section; ShellState does the rest.
    function act(action) {
        if (action === UserAction.ShowActivity) banner.openActivity()
        else ShellState.act(action)
    }

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 36
    radius: 16
    color: P[look.background]
    border.width: look.outline ? 1 : 0
    border.color: P.line
    Accessible.role: Accessible.Grouping
    Accessible.name: overall.title

    RowLayout {
        id: row
        x: 20
        y: 18
        width: parent.width - 40
        spacing: 16

        SymbolImage {
            name: banner.look.symbol
            size: 34
            color: P[banner.look.symbolColour]
            Layout.preferredWidth: 46
        }
        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            Text {
                textFormat: Text.PlainText
                objectName: "bannerTitle"
                text: banner.overall.title
                font: Fonts.ui(20, Font.ExtraBold)
                color: P[banner.look.foreground]
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                textFormat: Text.PlainText
                text: banner.overall.detail
                font: Fonts.ui(12.5)
                color: P[banner.look.foreground]
                opacity: 0.9
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.fillWidth: true
                Accessible.name: text
            }
            Text {
                textFormat: Text.PlainText
                objectName: "bannerNote"
                visible: text !== ""
                text: ShellState.bannerNote
                font: Fonts.ui(11.5, Font.DemiBold)
                color: P[banner.look.foreground]
                opacity: 0.9
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Accessible.name: text
            }
        }
        Item { Layout.minimumWidth: 10 }
        RowLayout {
            spacing: 8
            Repeater {
                model: ShellState.bannerButtons
                delegate: WarmButton {
                    required property bannerChoice modelData
                    objectName: "banner:" + modelData.title
                    kind: modelData.look
                    text: modelData.title
                    enabled: modelData.enabled
                    activeFocusOnTab: true
                    Accessible.name: text
                    onClicked: banner.act(modelData.action)
                }
            }
        }
    }
}
