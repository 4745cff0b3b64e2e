// The main window's content: the setup assistant on a first start until it
// finishes, otherwise the sidebar, a hairline and the selected section's
// page. Only the selected page exists: choosing another section destroys it
// with its view state, and choosing it again builds it afresh.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Shell

Rectangle {
    id: root

    // The selected section's raw value.
    property string screen: Sections.first()
    // What "setupFinished" reads as while the key is absent.
    property bool setupFinishedFallback: false
    readonly property bool setupFinished: storedSetupFinished.value
    readonly property bool showsSetup: BackupModel.startedEmpty && !setupFinished
    readonly property Item page: pageLoader.item
    // The setup assistant while it is shown, else null.
    readonly property Item setup: setupLoader.item

    BoolDefault {
        id: storedSetupFinished
        key: "setupFinished"
        fallback: root.setupFinishedFallback
    }

    function select(id) { if (Sections.isSection(id)) screen = id }
    function finishSetup() {
        ShellState.setBoolDefault("setupFinished", true)
        screen = Sections.first()
    }

    color: P.window
    implicitWidth: 960
    implicitHeight: 660

    Loader {
        id: setupLoader
        anchors.fill: parent
        active: root.showsSetup
        Component.onCompleted: {
            const url = Sections.setupUrl()
            setSource(url, Sections.isPlaceholder(url) ? { section: "" } : { finish: root.finishSetup })
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        visible: !root.showsSetup

        Sidebar {
            Layout.fillHeight: true
            screen: root.screen
            onSelected: (id) => root.select(id)
        }
        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 1
            color: P.line
        }
        Loader {
            id: pageLoader
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: !root.showsSetup
        }
    }

    function loadPage() {
        const title = Sections.all.find(s => s.id === screen).title
        const url = Sections.pageUrl(screen)
        pageLoader.setSource(url, Sections.isPlaceholder(url) ? { section: title }
                                  : screen === Sections.first() ? { select: root.select } : {})
    }
    onScreenChanged: loadPage()
    Component.onCompleted: loadPage()
}
