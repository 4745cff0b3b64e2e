// The Retention tab: how the connected drive's space is used, the policy
// (nothing is removed without the user), and "Free Up Space…", which
// presents the prune sheet.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Screens

ColumnLayout {
    id: tab

    property bool pruning: false
    readonly property spaceCardView card: ManageState.spaceCard
    // The open sheet, for tests and screenshots.
    readonly property var sheet: sheetPresenter.item ? (sheetPresenter.item as SheetPopup).frame : null

    spacing: 16

    Card {
        ColumnLayout {
            width: parent.width
            spacing: 10
            Text {
                textFormat: Text.PlainText
                visible: tab.card.placeholder !== undefined
                text: tab.card.placeholder ?? ""
                font: Fonts.ui(13)
                color: P.muted
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            RowLayout {
                visible: tab.card.placeholder === undefined
                Layout.fillWidth: true
                Text {
                    textFormat: Text.PlainText
                    text: tab.card.header
                    font: Fonts.ui(13.5, Font.ExtraBold)
                    color: P.text
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Text { textFormat: Text.PlainText; text: tab.card.usage; font: Fonts.ui(11.5); color: P.muted }
            }
            Rectangle {
                id: bar
                visible: tab.card.placeholder === undefined
                implicitHeight: 14
                radius: 7
                color: P.line
                clip: true
                Layout.fillWidth: true
                Row {
                    // Each segment's share of the bar; free space is the
                    // bar itself showing through.
                    Rectangle { width: bar.width * tab.card.newest; height: 14; color: P.accent }
                    Rectangle { width: bar.width * tab.card.older; height: 14; color: P.accent; opacity: 0.45 }
                    Rectangle { width: bar.width * tab.card.other; height: 14; color: P.muted; opacity: 0.35 }
                }
                // `clip` cuts square: the card's own colour covers what lies
                // outside the capsule, a frame whose inner edge is the capsule.
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -7
                    radius: 14
                    color: "transparent"
                    border.width: 7
                    border.color: P.card
                }
            }
            Flow {
                visible: tab.card.placeholder === undefined
                spacing: 16
                Layout.fillWidth: true
                Repeater {
                    model: tab.card.legend
                    delegate: Row {
                        id: entry
                        required property spaceLegendEntry modelData
                        spacing: 5
                        Rectangle {
                            width: 10
                            height: 10
                            radius: 3
                            color: P[entry.modelData.colour]
                            opacity: entry.modelData.opacity
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text { textFormat: Text.PlainText; text: entry.modelData.text; font: Fonts.ui(11.5); color: P.muted }
                    }
                }
            }
            Repeater {
                model: tab.card.placeholder === undefined ? tab.card.warnings : []
                delegate: RowLayout {
                    required property string modelData
                    spacing: 6
                    Layout.fillWidth: true
                    SymbolImage { name: "exclamationmark.triangle"; size: 13; color: P.onWarn }
                    Text {
                        textFormat: Text.PlainText
                        text: parent.modelData
                        font: Fonts.ui(13)
                        color: P.onWarn
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }

    // Asks for the drive's points now and whenever the drive or its points
    // may have changed.
    readonly property PageFollower follower: PageFollower { follows: "points" }

    Card {
        ColumnLayout {
            width: parent.width
            spacing: 10
            Text { textFormat: Text.PlainText; text: "Old recovery points"; font: Fonts.ui(13.5, Font.ExtraBold); color: P.text }
            RowLayout {
                spacing: 10
                Layout.fillWidth: true
                SymbolImage { name: "checkmark.circle.fill"; size: 15; color: P.accent; Layout.alignment: Qt.AlignTop }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Text { textFormat: Text.PlainText; text: "Keep all (recommended)"; font: Fonts.ui(13, Font.Bold); color: P.text }
                    Text {
                        textFormat: Text.PlainText
                        text: "Halvorn Backup never removes a recovery point on its own. You'll see a warning after a backup when less than 10% of the drive is free, or fewer than 2 more backups would fit."
                        font: Fonts.ui(11.5)
                        color: P.muted
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }
            RowLayout {
                spacing: 10
                Layout.fillWidth: true
                SymbolImage { name: "externaldrive.badge.minus"; size: 15; color: P.muted; Layout.alignment: Qt.AlignTop }
                ColumnLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    Text { textFormat: Text.PlainText; text: "Free up space when you choose"; font: Fonts.ui(13, Font.Bold); color: P.text }
                    Text {
                        textFormat: Text.PlainText
                        text: "Keep only the newest points you pick. You see exactly what would be removed first, and nothing happens until you confirm."
                        font: Fonts.ui(11.5)
                        color: P.muted
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    WarmButton {
                        objectName: "freeUp"
                        text: "Free Up Space…"
                        enabled: ManageState.freeUpEnabled
                        onClicked: tab.pruning = true
                    }
                }
            }
        }
    }

    Presenter {
        id: sheetPresenter
        active: tab.pruning
        sourceComponent: SheetPopup {
            PruneSheet {
                id: pruneSheet
                onDismiss: tab.pruning = false
            }
        }
    }
}
