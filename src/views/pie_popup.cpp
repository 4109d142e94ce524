/*
 * Shows the pie chart of the listed rows in a non-modal pop-up toggled by a command.
 * CreatePieWindow makes the chart once, hidden under its owner. OpenPiePopup moves it into a new
 * dialog and fills it, and whatever ends the dialog runs OnPopupGone, which saves the dialog's
 * place, hands the chart back to its owner and clears the command's check and APP_PIE_POPUP.
 * ReloadPieChart redraws the chart from the rows shown now, whether or not the pop-up is open.
 */
#include "views/pie_popup.h"

#include <QDialog>
#include <QStringList>

#include "platform/app_flags.h"
#include "platform/command_actions.h"
#include "platform/dialog_builder.h"
#include "resources/resource_ids.h"
#include "resources/resource_module.h"
#include "scan/navigation.h"
#include "views/contents_list.h"
#include "views/list_model.h"
#include "views/pie_chart.h"
#include "model/display_name.h"

QWidget* pieWindow = nullptr;
QWidget* piePopup = nullptr;
// PIE_NOT_PLACED in both means no place is saved yet, so the next opening is placed against the
// pane corner.
int piePopupX = PIE_NOT_PLACED;
int piePopupY = PIE_NOT_PLACED;

namespace {

QWidget* pieOwner = nullptr;

// What happens however the pop-up goes (the command, Esc, its close box, the
// command turning off): its place is kept and the chart outlives it.
void OnPopupGone(QDialog* popup) {
    piePopupX = popup->frameGeometry().left();
    piePopupY = popup->frameGeometry().top();
    if (pieWindow) {
        pieWindow->hide();
        pieWindow->setParent(pieOwner);
    }
    CheckCommand(CMD_PIE_CHART, false);
    appFlags &= ~APP_PIE_POPUP;
    // piePopup is cleared only while it still names this dialog.
    if (piePopup == popup) piePopup = nullptr;
    // Deleted later because this runs inside the dialog's own finished signal.
    popup->deleteLater();
}

}  // namespace

void CreatePieWindow(QWidget* owner) {
    pieOwner = owner;
    pieWindow = CreatePieChart(owner, PIE_CONTROL_ID);
    pieWindow->hide();
}

void PieChartCommand(QWidget* owner, QPoint paneCorner) {
    if (appFlags & APP_PIE_POPUP)
        ClosePiePopup();
    else
        OpenPiePopup(owner, paneCorner);
}

void OpenPiePopup(QWidget* owner, QPoint paneCorner) {
    if (piePopup || !pieWindow) return;
    QDialog* popup = BuildDialog(LoadDialogTemplate(DIALOG_PIE_CHART), owner);
    if (!popup) return;
    popup->setModal(false);
    popup->setObjectName(QStringLiteral("piePopup"));
    piePopup = popup;
    QObject::connect(popup, &QDialog::finished, popup, [popup] { OnPopupGone(popup); });

    // The chart fills the pop-up's client area.
    pieWindow->setParent(popup);
    QSize client = popup->size();
    pieWindow->setGeometry(0, 0, client.width(), client.height());
    pieWindow->show();
    popup->show();
    QRect frame = popup->frameGeometry();
    int x = piePopupX;
    int y = piePopupY;
    // With no saved place the frame's bottom-right corner goes to paneCorner: corner (800, 600)
    // and a 300 by 200 frame give (500, 400). The frame is read after show so its size is known.
    if (x == PIE_NOT_PLACED && y == PIE_NOT_PLACED) {
        x = paneCorner.x() - frame.width();
        y = paneCorner.y() - frame.height();
    }
    popup->move(x, y);
    CheckCommand(CMD_PIE_CHART, true);
    appFlags |= APP_PIE_POPUP;

    // The listed total of the place the list shows; the reload draws the chart.
    ReloadPieChart(listedPlace ? listedTotal : 0);
}

void ClosePiePopup() {
    if (!piePopup) return;
    // done emits finished, so closing takes the same path through OnPopupGone as every other way
    // out.
    static_cast<QDialog*>(piePopup)->done(0);
}

void ReloadPieChart(uint64_t total) {
    if (!pieWindow) return;
    SendPieMessage(pieWindow, PCM_RESET);
    SendPieMessage(pieWindow, PCM_SETTOTAL, total);
    QStringList names;
    int shown = ShownRowCount();
    // Slices follow the shown order up to PIE_SLICES_SHOWN rows, each tagged with its row
    // position; earlier records are skipped, and a name is pushed only with an added slice so
    // names and slices stay in step.
    for (int r = 0; r < PIE_SLICES_SHOWN && r < shown; ++r) {
        ListRow* row = ShownRow(r);
        if (!row || !row->item || (row->item->flags & ITEM_EARLIER)) continue;
        PieSlice slice = {0, static_cast<uint32_t>(r), row->item->total, 0};
        SendPieMessage(pieWindow, PCM_ADDSLICE, 0, &slice);
        names.push_back(ItemDisplayName(row->item));
    }
    SetPieSliceNames(pieWindow, names);
    SendPieMessage(pieWindow, PCM_REDRAW);
}

void SetPieCommandEnabled(bool on) {
    EnableCommand(CMD_PIE_CHART, on);
    if (!on) ClosePiePopup();
}

void ForgetPieWindows() {
    // Only forgets the pointers and the flag; nothing is closed or deleted here.
    piePopup = nullptr;
    pieWindow = nullptr;
    pieOwner = nullptr;
    appFlags &= ~APP_PIE_POPUP;
}
