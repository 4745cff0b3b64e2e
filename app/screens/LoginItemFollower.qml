// Keeps the login item in line with the user default "automaticBackups":
// every change of the stored value, wherever it comes from, while this
// object exists updates the login item, and `note` holds what it last said
// (undefined: nothing to say). Re-readings of an unchanged value do nothing.
import QtQml
import Halvorn.Model
import Halvorn.Screens

QtObject {
    id: follower

    property var note
    readonly property BoolDefault stored: BoolDefault { key: ManageState.loginItemKey }
    readonly property bool automatic: stored.value
    // The value the login item was last brought in line with.
    property bool synced: automatic

    Component.onCompleted: synced = automatic
    onAutomaticChanged: {
        if (automatic === synced) return
        synced = automatic
        note = LoginItem.sync(automatic)
    }
}
