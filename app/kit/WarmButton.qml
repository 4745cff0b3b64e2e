// The app's one button: `kind` is "primary", "normal", "quiet" or "danger";
// `symbol` optionally puts a symbol before the text. Looks and opacity come
// from Rules; a disabled button never shows the pressed opacity.
import QtQuick
import QtQuick.Templates as T
import Halvorn.Kit

T.Button {
    id: control

    property string kind: "normal"
    property string symbol: ""
    readonly property buttonStyle look: Rules.buttonLook(kind)

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    leftPadding: look.sidePadding
    rightPadding: look.sidePadding
    topPadding: 7
    bottomPadding: 7
    font: Fonts.ui(12.5, Font.Bold)
    opacity: Rules.buttonOpacity(enabled, down)
    baselineOffset: topPadding + contentItem.baselineOffset

    contentItem: Row {
        // The text's baseline; the text is the last child.
        baselineOffset: children[children.length - 1].y + children[children.length - 1].baselineOffset
        spacing: 5
        SymbolImage {
            visible: control.symbol !== ""
            name: control.symbol
            size: 13
            color: P[control.look.foreground]
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            textFormat: Text.PlainText
            text: control.text
            font: control.font
            color: P[control.look.foreground]
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    background: Item {
        Rectangle {
            visible: control.look.surface !== ""
            anchors.fill: parent
            radius: 10
            color: control.look.surface !== "" ? P[control.look.surface] : "transparent"
            border.width: control.look.outline ? 1 : 0
            border.color: P.line
        }
        FocusRing {
            shown: control.visualFocus
            radius: 13
        }
    }
}
