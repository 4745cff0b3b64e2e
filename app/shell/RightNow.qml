// The live progress of a running backup or restore test: heading and count,
// the overall meter, the current step, and one row per item. While nothing
// runs, one line that says what starts the next backup.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Shell

Card {
    id: card

    readonly property var progress: BackupModel.progress

    ColumnLayout {
        width: parent.width
        spacing: 0

        Text {
            textFormat: Text.PlainText
            visible: !card.progress
            Layout.fillWidth: true
            text: ShellState.idleText
            font: Fonts.ui(13)
            color: P.muted
            wrapMode: Text.Wrap
        }

        ColumnLayout {
            visible: !!card.progress
            Layout.fillWidth: true
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                Text {
                    textFormat: Text.PlainText
                    text: card.progress && card.progress.kind === "test" ? "Testing restoration" : "Backing up"
                    font: Fonts.ui(14, Font.ExtraBold)
                    color: P.text
                    Layout.alignment: Qt.AlignBaseline
                }
                Item { Layout.fillWidth: true }
                Text {
                    textFormat: Text.PlainText
                    text: card.progress ? ShellState.progressCount(card.progress.saving, card.progress.done,
                                                                    card.progress.items.length) : ""
                    font: Fonts.ui(12, Font.DemiBold)
                    color: P.muted
                    Layout.alignment: Qt.AlignBaseline
                }
            }

            Meter {
                id: meter
                // Eases out to each new fraction over 0.4 s in steps of 0.1 s
                // (a timer, not an animation), so a run's progress redraws the
                // window a few times a second, not on every frame.
                readonly property real target: card.progress ? card.progress.fraction : 0
                property real from: 0
                property double easeStart: 0
                Component.onCompleted: fraction = target
                onTargetChanged: {
                    from = fraction
                    easeStart = Date.now()
                    ease.restart()
                }
                Timer {
                    id: ease
                    interval: 100
                    repeat: true
                    onTriggered: {
                        const t = Math.min(1, (Date.now() - meter.easeStart) / 400)
                        meter.fraction = meter.from + (meter.target - meter.from) * (1 - Math.pow(1 - t, 3))
                        if (t >= 1) stop()
                    }
                }
                Layout.fillWidth: true
                Accessible.ignored: false
                Accessible.role: Accessible.ProgressBar
                Accessible.name: ShellState.progressAnnouncement(fraction)
            }

            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Spinner {
                    running: !!card.progress
                }
                Text {
                    textFormat: Text.PlainText
                    text: card.progress ? card.progress.step : ""
                    font: Fonts.ui(12.5)
                    color: P.muted
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
            }

            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                Repeater {
                    model: card.progress ? card.progress.items : []
                    delegate: ColumnLayout {
                        id: entry
                        required property var modelData
                        required property int index
                        spacing: 0
                        Layout.fillWidth: true
                        ItemProgressRow {
                            item: entry.modelData
                            fraction: entry.modelData.state === "working" ? card.progress.stepFraction : undefined
                            Layout.fillWidth: true
                        }
                        Hairline { visible: entry.modelData.name !== card.progress.items[card.progress.items.length - 1].name }
                    }
                }
            }
        }
    }
}
