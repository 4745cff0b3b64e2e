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

    // The spinner's steps and the meter's easing, in the refresh's frames.
    RefreshBeat {
        id: beat
        running: !!card.progress
    }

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
                    text: ShellState.progressTitle(!!card.progress && card.progress.test)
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
                // Eases out to each new fraction over 0.4 s, sampled on the
                // beat (a quarter of a second apart, the first with the
                // refresh that brought the fraction), so the meter moves in
                // frames the window draws anyway.
                readonly property real target: card.progress ? card.progress.fraction : 0
                property real from: 0
                property double easeStart: 0
                property bool easing: false
                Component.onCompleted: fraction = target
                onTargetChanged: {
                    // Without a run the meter is hidden and the beat stops.
                    if (!card.progress) {
                        fraction = target
                        easing = false
                        return
                    }
                    from = fraction
                    easeStart = Date.now()
                    easing = true
                }
                Connections {
                    target: beat
                    function onTicked() {
                        if (!meter.easing) return
                        const t = Math.min(1, (Date.now() - meter.easeStart) / 400)
                        meter.fraction = meter.from + (meter.target - meter.from) * (1 - Math.pow(1 - t, 3))
                        if (t >= 1) meter.easing = false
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
                    beat: beat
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
                            fraction: entry.modelData.working ? card.progress.stepFraction : undefined
                            Layout.fillWidth: true
                        }
                        Hairline { visible: entry.modelData.name !== card.progress.items[card.progress.items.length - 1].name }
                    }
                }
            }
        }
    }
}
