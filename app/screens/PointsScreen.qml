// The Recovery Points page: the points of the connected drive grouped by
// day beside the chosen point's card or the read-only folder browser, and
// the restore sheet. Every decision is PointsPage's; this only draws.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Screens

ScreenBody {
    id: screen

    readonly property PointsPage page: PointsPage {}
    // The open restore sheet, for tests and screenshots.
    readonly property var sheet: sheetPresenter.item ? (sheetPresenter.item as SheetPopup).frame : null

    ScreenTitle {
        title: "Recovery Points"
        subtitle: screen.page.subtitle
        WarmButton {
            objectName: "browseLatest"
            text: screen.page.browseLatestTitle
            kind: "primary"
            enabled: screen.page.browseLatestEnabled
            onClicked: screen.page.browseLatest()
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8
        visible: children.length > 1
        Messages {
            info: screen.page.messages.info
            error: screen.page.messages.error
        }
    }

    Card {
        visible: screen.page.otherDrives !== ""
        RowLayout {
            width: parent.width
            spacing: 10
            SymbolImage { name: "externaldrive"; size: 15; color: P.muted; Layout.alignment: Qt.AlignTop }
            Text {
                textFormat: Text.PlainText
                objectName: "otherDrives"
                text: screen.page.otherDrives
                font: Fonts.ui(12.5)
                color: P.text
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }

    Card {
        visible: screen.page.body === PointsPage.NoDrive
        ColumnLayout {
            spacing: 6
            Text {
                textFormat: Text.PlainText
                text: "Connect a destination drive to see and restore its recovery points."
                font: Fonts.ui(13.5, Font.Bold)
                color: P.text
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Text {
                textFormat: Text.PlainText
                text: ManageState.platformWords.rememberedRuns
                font: Fonts.ui(13)
                color: P.muted
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }
    RecentRuns {
        visible: screen.page.body === PointsPage.NoDrive
        page: screen.page
    }

    Card {
        visible: screen.page.body === PointsPage.Empty
        Text {
            textFormat: Text.PlainText
            objectName: "emptyText"
            text: screen.page.emptyText
            font: Fonts.ui(13)
            color: P.muted
        }
    }

    RowLayout {
        visible: screen.page.body === PointsPage.List
        Layout.fillWidth: true
        spacing: 14
        PointList {
            page: screen.page
            Layout.preferredWidth: 250
            Layout.minimumWidth: 250
            Layout.maximumWidth: 250
            Layout.alignment: Qt.AlignTop
        }
        // The browser or the chosen point's card, made with the page they
        // draw as their required property (Qt 6.4's Loader cannot create a
        // bound component of this file).
        Loader {
            id: column
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            readonly property int shown: screen.page.column
            property int made: PointsPage.None
            function show() {
                if (shown === made) return
                made = shown
                if (shown === PointsPage.Browser) setSource("BrowseView.qml", { page: screen.page })
                else if (shown === PointsPage.Detail) setSource("PointDetail.qml", { page: screen.page })
                else source = ""
            }
            onShownChanged: show()
            Component.onCompleted: show()
        }
    }

    Presenter {
        id: sheetPresenter
        active: screen.page.restoring !== undefined
        sourceComponent: SheetPopup {
            RestoreSheet {
                id: restoreSheet
                request: screen.page.restoring
                onDismiss: screen.page.closeSheet()
            }
        }
    }
}
