// The prune sheet: how many of the newest points to keep, the engine's plan
// for it, and the removal of exactly that plan after a confirmation. The
// plan is the engine's answer as it came; an answer that arrives after the
// sheet has closed goes nowhere.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Screens

SheetFrame {
    id: sheet

    signal dismiss()
    property int keep: 10
    property var plan                // the last plan answer, or undefined
    property var error               // the last request's failure text
    property bool confirming: false
    property bool done: false
    property bool cutShort: false    // the drive went away during the removal
    readonly property bool planAgain: decided.planAgain
    readonly property pruneSheetView decided: decision.decided
    readonly property var confirmation: confirmPresenter.item

    PruneDecision {
        id: decision
        keep: sheet.keep
        plan: sheet.plan
        working: sheet.working
        done: sheet.done
        cutShort: sheet.cutShort
    }

    function requestPlan() {
        working = true
        error = undefined
        requests.plan(keep)
    }
    // The confirmation's "Remove": nothing without a token.
    function removeConfirmed() {
        if (decided.token === undefined) return
        working = true
        requests.prune(keep, decided.token)
    }

    title: decided.title
    defaultButton: actionButton
    cancelButton: firstButton
    onKeepChanged: plan = undefined
    // The drive is back after a removal it cut short: what it holds now.
    onPlanAgainChanged: if (planAgain) {
        cutShort = false
        requests.refreshPoints()
        requestPlan()
    }
    Component.onCompleted: {
        keep = ManageState.initialKeep
        plan = undefined
    }

    PruneRequests {
        id: requests
        onPlanned: (answer, failure) => {
            sheet.working = false
            sheet.plan = answer
            sheet.error = failure
        }
        onPruned: (failure, cutShort) => {
            sheet.working = false
            sheet.error = failure
            sheet.done = failure === undefined
            // The plan is spent: some of its points are gone.
            if (cutShort) {
                sheet.cutShort = true
                sheet.plan = undefined
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        text: sheet.decided.intro
        font: Fonts.ui(13)
        color: P.muted
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    RowLayout {
        spacing: 10
        Text { textFormat: Text.PlainText; text: sheet.decided.keepLabel; font: Fonts.ui(13); color: P.text }
        Stepper {
            objectName: "keep"
            from: 1
            to: sheet.decided.keepMaximum
            value: sheet.keep
            enabled: sheet.decided.keepEnabled
            Accessible.name: sheet.decided.keepLabel
            onValueModified: sheet.keep = value
        }
    }

    Card {
        visible: sheet.decided.planText !== undefined
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: sheet.decided.planText ?? ""
            font: Fonts.ui(13)
            color: sheet.decided.planMuted ? P.muted : P.text
            wrapMode: Text.Wrap
        }
    }

    MessageBlock {
        visible: sheet.error !== undefined || sheet.decided.doneText !== undefined
        error: sheet.error
        info: sheet.decided.doneText
    }

    BusyBar {
        visible: sheet.working
        Layout.fillWidth: true
    }

    RowLayout {
        Layout.fillWidth: true
        Item { Layout.fillWidth: true }
        WarmButton {
            id: firstButton
            objectName: "first"
            text: sheet.decided.firstTitle
            enabled: sheet.decided.firstEnabled
            onClicked: sheet.dismiss()
        }
        WarmButton {
            id: actionButton
            objectName: "action"
            visible: sheet.decided.hasAction
            text: sheet.decided.actionTitle
            kind: sheet.decided.removes ? "danger" : "primary"
            enabled: sheet.decided.actionEnabled
            onClicked: sheet.decided.removes ? sheet.confirming = true : sheet.requestPlan()
        }
    }

    Presenter {
        id: confirmPresenter
        active: sheet.confirming
        // Takes no place (nor spacing) in the sheet's column; the dialog is
        // over the window, whatever this item shows.
        visible: false
        sourceComponent: ConfirmDialog {
            title: sheet.decided.confirmTitle
            message: sheet.decided.confirmMessage
            action: "Remove"
            onConfirmed: sheet.removeConfirmed()
            onFinished: sheet.confirming = false
        }
    }
}
