// Four beats a second for what moves while a run is followed, in step with
// the model's refresh: one beat with each refresh (every refresh sets the
// model's `now`), so that what the refresh changed and what moves on the beat
// are drawn in one frame, and three between, a quarter of a second apart.
// After the third it waits for the next refresh, so the window redraws four
// times a second, not once more for each change.
import QtQuick
import Halvorn.Model

QtObject {
    id: beat

    property bool running: false
    // Whether the three beats since the last refresh have come and the next
    // beat waits for the refresh.
    readonly property bool waiting: running && !quarter.running

    signal ticked()

    property int between: 0
    readonly property Timer quarter: Timer {
        interval: 250
        repeat: true
        onTriggered: {
            beat.between += 1
            if (beat.between >= 3) stop()
            beat.ticked()
        }
    }
    readonly property Connections refreshes: Connections {
        target: BackupModel
        enabled: beat.running
        function onNowChanged() {
            beat.between = 0
            beat.quarter.restart()
            beat.ticked()
        }
    }

    onRunningChanged: {
        between = 0
        if (running) quarter.restart()
        else quarter.stop()
    }
    Component.onCompleted: if (running) quarter.start()
}
