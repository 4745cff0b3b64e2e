// The first-run assistant: a header band with the step indicator, the
// current step's page in a scrolling 600-point column, and the footer with
// the step's buttons (Return presses the default one). It trusts the first
// drive, adds the first sources through the add-source sheet, sets the two
// automation switches and offers the first backup. It never ends itself:
// "Set Up Later", "Back Up Later" and "Back Up Now" emit `finish`. The view
// state lives here; each page is its own file (SetupWelcomePage,
// SetupDrivePage, SetupSourcesPage, SetupReadyPage). Every decision comes
// from SetupState; these files lay out and draw.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Screens

Item {
    id: view

    objectName: "setupView"

    signal finish()
    property int step: 0
    property var selected              // the chosen candidate's uuid
    property string name: ""
    property bool submitted: false
    property var adding                // the source type whose sheet is open
    property bool gitAvailable: true
    property alias loginNote: loginItem.note

    readonly property int page: SetupState.page(step)
    readonly property setupDriveState drive: decision.decided
    readonly property setupFooter buttons: decision.footer
    readonly property var defaultButton: buttons.defaultButton
    readonly property var sheet: sheetPresenter.item ? (sheetPresenter.item as SheetPopup).frame : null

    // "automaticBackups": every change, wherever it comes from, brings the
    // login item in line; the Ready page shows what it says.
    LoginItemFollower { id: loginItem }
    SetupDriveDecision {
        id: decision
        step: view.step
        selected: view.selected
        name: view.name
        submitted: view.submitted
    }

    // A successful trust on the drive step moves on by itself.
    readonly property int trustedCount: SetupState.trustedCount
    property int trustedSeen: 0
    onTrustedCountChanged: {
        if (trustedCount === trustedSeen) return
        trustedSeen = trustedCount
        step = SetupState.stepAfterTrustedChange(step)
    }

    function perform(action) {
        if (action === SetupRules.Finish) {
            view.finish()
        } else if (action === SetupRules.BackUpNow) {
            view.finish()
            SetupState.backUpNow()
        } else if (action === SetupRules.Refresh) {
            BackupModel.refreshDrives()
        } else if (action === SetupRules.Trust) {
            if (!SetupState.trust(selected, name)) return
            submitted = true
        } else {
            step = SetupState.stepAfter(step, action)
        }
    }
    function choose(row) {
        if (!row.eligible) return
        selected = row.uuid
        name = ManageState.nameAfterChoosing(name, row)
    }

    Component.onCompleted: {
        trustedSeen = trustedCount
        gitAvailable = SetupState.appear()
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: view.defaultButton !== undefined && view.defaultButton.enabled && view.adding === undefined
        onActivated: if (!ModalGuard.open(view)) view.perform(view.defaultButton.action)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The header band.
        Rectangle {
            color: P.side
            implicitHeight: header.implicitHeight + 34 + 18
            Layout.fillWidth: true
            RowLayout {
                id: header
                x: 28
                y: 34
                width: parent.width - 56
                spacing: 9
                VaultMarkView { size: 26 }
                Text { textFormat: Text.PlainText; text: "Halvorn Backup"; font: Fonts.ui(15, Font.ExtraBold); color: P.text }
                Item { Layout.fillWidth: true }
                Row {
                    spacing: 18
                    Repeater {
                        model: SetupState.stepItems(view.step)
                        delegate: Row {
                            id: item
                            required property setupStep modelData
                            spacing: 7
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.accessible
                            Rectangle {
                                width: 20
                                height: 20
                                radius: 10
                                color: item.modelData.done ? P.safe
                                     : item.modelData.current ? P.accent : "transparent"
                                border.width: item.modelData.later ? 1 : 0
                                border.color: P.line
                                anchors.verticalCenter: parent.verticalCenter
                                SymbolImage {
                                    visible: item.modelData.done
                                    anchors.centerIn: parent
                                    name: "checkmark"
                                    size: 9
                                    color: P.onSafe
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    visible: !item.modelData.done
                                    anchors.centerIn: parent
                                    text: item.modelData.number
                                    font: Fonts.ui(11, Font.ExtraBold)
                                    color: item.modelData.current ? P.onAccent : P.muted
                                }
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: item.modelData.title
                                font: Fonts.ui(13, Font.DemiBold)
                                color: item.modelData.current ? P.accent
                                     : item.modelData.done ? P.text : P.muted
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                }
            }
        }
        Hairline { }

        // The page.
        ScrollView {
            id: scroller
            objectName: "pageArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            contentHeight: column.implicitHeight + 60
            ScrollBar.vertical: WarmScrollBar { parent: scroller }

            ColumnLayout {
                id: column
                x: Math.max(0, (scroller.availableWidth - width) / 2)
                y: 30
                width: 600
                spacing: 14

                // The step's page, made with what it shows as its required
                // properties (Qt 6.4's Loader cannot create a bound component
                // of this file); it hands choices back through its signals.
                Loader {
                    id: pageLoader
                    Layout.fillWidth: true
                    readonly property int shown: view.page
                    property int made: -1
                    function show() {
                        if (shown === made) return
                        made = shown
                        if (shown === SetupRules.Welcome) {
                            setSource("SetupWelcomePage.qml")
                        } else if (shown === SetupRules.Drive) {
                            setSource("SetupDrivePage.qml", {
                                drive: Qt.binding(() => view.drive),
                                selected: Qt.binding(() => view.selected),
                                name: Qt.binding(() => view.name)
                            })
                        } else if (shown === SetupRules.Sources) {
                            setSource("SetupSourcesPage.qml", { gitAvailable: Qt.binding(() => view.gitAvailable) })
                        } else {
                            setSource("SetupReadyPage.qml", { loginNote: Qt.binding(() => view.loginNote) })
                        }
                    }
                    onShownChanged: show()
                    Component.onCompleted: show()
                }
                Connections {
                    target: pageLoader.item as SetupDrivePage
                    function onChosen(row) { view.choose(row) }
                    function onNameEdited(text) { view.name = text }
                }
                Connections {
                    target: pageLoader.item as SetupSourcesPage
                    function onKindChosen(kind) { view.adding = kind }
                }
            }
        }
        Hairline { }

        // The footer.
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            Repeater { model: view.buttons.leading; delegate: footerButton }
            Item { Layout.fillWidth: true }
            Repeater { model: view.buttons.trailing; delegate: footerButton }
        }
    }

    Component {
        id: footerButton
        WarmButton {
            required property setupButton modelData
            objectName: "footer:" + modelData.text
            text: modelData.text
            kind: modelData.kind
            enabled: modelData.enabled
            onClicked: view.perform(modelData.action)
        }
    }

    // The add-source sheet for the clicked kind; closing it ends `adding`.
    Presenter {
        id: sheetPresenter
        active: view.adding !== undefined
        sourceComponent: SheetPopup {
            AddSourceSheet {
                id: addSheet
                startType: view.adding
                onDismiss: view.adding = undefined
            }
        }
    }
}
