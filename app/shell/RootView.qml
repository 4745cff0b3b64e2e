// The main window's content: the setup assistant on a first start until it
// finishes, otherwise the sidebar, a hairline and the selected section's
// page. Only the selected page exists: choosing another section destroys it
// with its view state, and choosing it again builds it afresh.
// The pages reach this file only through what it hands them once made:
// Qt 6.4's Loader cannot create a bound component (one that reaches this
// file's ids itself).
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Screens
import Halvorn.Shell

Rectangle {
    id: root

    // The selected section's raw value.
    property string screen: Sections.first()
    // What "setupFinished" reads as while the key is absent.
    property bool setupFinishedFallback: false
    readonly property bool setupFinished: storedSetupFinished.value
    readonly property bool showsSetup: BackupModel.startedEmpty && !setupFinished
    readonly property Item page: pageLoader.item as Item
    // The setup assistant while it is shown, else null.
    readonly property Item setup: setupLoader.item as Item

    BoolDefault {
        id: storedSetupFinished
        key: "setupFinished"
        fallback: root.setupFinishedFallback
    }

    function select(id) { if (Sections.isSection(id)) screen = id }
    function finishSetup() {
        Defaults.setBool("setupFinished", true)
        screen = Sections.first()
    }

    color: P.window
    implicitWidth: 960
    implicitHeight: 660

    Loader {
        id: setupLoader
        anchors.fill: parent
        active: root.showsSetup
        sourceComponent: SetupView {}
        onLoaded: (item as SetupView).finish.connect(root.finishSetup)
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
            // The first page is made once the root view is complete, not while
            // it is being built: built inside it, a page is laid out at passing
            // widths first, and a row whose text wrapped at one of them keeps
            // that taller height after the width grows back (Qt 6.4's layouts).
            property bool rootComplete: false
            sourceComponent: rootComplete ? root.pages[root.screen] : null
            onLoaded: {
                const overview = item as OverviewScreen
                if (overview) overview.select.connect(root.select)
            }
        }
    }

    // Each section's page by its raw value.
    readonly property var pages: ({
        overview: overviewPage, points: pointsPage, sources: sourcesPage,
        drives: drivesPage, activity: activityPage, settings: settingsPage
    })
    Component.onCompleted: pageLoader.rootComplete = true
    Component { id: overviewPage; OverviewScreen {} }
    Component { id: pointsPage; PointsScreen {} }
    Component { id: sourcesPage; SourcesScreen {} }
    Component { id: drivesPage; DrivesScreen {} }
    Component { id: activityPage; ActivityScreen {} }
    Component { id: settingsPage; SettingsScreen {} }
}
