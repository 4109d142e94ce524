#include "shell/accelerators.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVector>
#include <QWidget>

#include "shell/commands.h"
#include "shell/main_window.h"
#include "resources/resource_module.h"
#include "scan/scan_control.h"
#include "views/list_filter.h"
#include "views/pie_popup.h"
#include "platform/command_actions.h"

namespace {

struct Accelerator {
    QKeyCombination keys;
    int command;
};

QVector<Accelerator> accelerators;

// Whether a key is one a text field needs (it types, edits, moves in the
// text or goes through the clipboard); every other key of the list's filter
// field goes through the table, as it does from the panes.
bool TextFieldKey(const QKeyEvent* key) {
    const Qt::KeyboardModifiers modifiers =
        key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        // Ctrl with them moves or deletes by words.
        return modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier;
    case Qt::Key_A:
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_X:
    case Qt::Key_Z:
        if (modifiers == Qt::ControlModifier) return true;
        break;
    default:
        break;
    }
    if (modifiers != Qt::NoModifier) return false;
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// Looks at every key press of the main window and its panes ahead of them,
// as the table is translated before a message reaches its window. Keys of
// other windows (a dialog) are left alone.
class AcceleratorFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        QWidget* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !mainWindow) return false;
        // The pie chart pop-up passes its help request to its owner.
        const bool inPopup = piePopup && widget->window() == piePopup;
        if (widget->window() != mainWindow && !inPopup) return false;
        // An open menu handles its own keys (Esc closes it); a text field
        // (the list's filter) takes the keys a text field needs.
        if (QApplication::activePopupWidget()) return false;
        QKeyEvent* key = static_cast<QKeyEvent*>(event);
        const bool field = qobject_cast<QLineEdit*>(widget) != nullptr;
        if (field && TextFieldKey(key)) return false;
        // The desktop's help key asks for the help, as File > Help does.
        int command = key->matches(QKeySequence::HelpContents) ? int(CMD_HELP) : 0;
        if (!command && !inPopup) command = AcceleratorCommand(key->keyCombination());
        if (!command) return false;
        // Esc stops a running scan; with none running it ends the filter.
        const bool closesFilter = command == CMD_STOP && scanState == SCAN_IDLE && ListFilterOpen();
        if (event->type() == QEvent::ShortcutOverride) {
            // Claim the key so no shortcut takes it; the press follows.
            event->accept();
            return true;
        }
        if (closesFilter)
            CloseListFilter();
        else
            DispatchCommand(command);
        return true;
    }
};

AcceleratorFilter* filter = nullptr;

}  // namespace

void InstallAccelerators() {
    accelerators.clear();
    for (const QJsonValue& value : LoadAcceleratorTable()) {
        QJsonObject entry = value.toObject();
        QKeySequence sequence = QKeySequence::fromString(entry.value(QStringLiteral("keys")).toString(), QKeySequence::PortableText);
        int command = entry.value(QStringLiteral("command")).toInt();
        if (!sequence.isEmpty() && command) accelerators.push_back({sequence[0], command});
    }
    if (!filter) {
        filter = new AcceleratorFilter();
        qApp->installEventFilter(filter);
    }
}

void RemoveAccelerators() {
    if (!filter) return;
    qApp->removeEventFilter(filter);
    delete filter;
    filter = nullptr;
}

int AcceleratorCommand(const QKeyCombination& keys) {
    // The keypad's Enter carries the keypad modifier; the table does not care.
    QKeyCombination plain(keys.keyboardModifiers() & ~Qt::KeypadModifier, keys.key());
    for (const Accelerator& accelerator : accelerators)
        if (accelerator.keys == plain) return accelerator.command;
    return 0;
}
