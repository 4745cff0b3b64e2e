// Makes what shows over the window (a sheet, a confirmation) while `active`
// and destroys it when that ends, as a Loader would, but from the
// component's own context: a file with `pragma ComponentBehavior: Bound`
// can hand it a component that reaches the file's ids, which Qt 6.4's
// Loader refuses to create. It neither sizes nor places what it makes.
import QtQuick

Item {
    id: root

    property Component sourceComponent
    property bool active: true
    // What it made while active, else null.
    property QtObject item: null

    function present() {
        if (root.active && root.item === null && root.sourceComponent !== null)
            root.item = root.sourceComponent.createObject(root)
        else if (!root.active && root.item !== null) {
            const made = root.item
            root.item = null
            made.destroy()
        }
    }

    onActiveChanged: present()
    Component.onCompleted: present()
}
