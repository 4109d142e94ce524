/*
 * Holds the window's scan exclusions, a list of patterns plus a cache flag, and lets the user edit
 * them in a dialog. The patterns are turned into one line each of text and back: host-encoded
 * bytes are decoded for display, and each edited line is trimmed and encoded again. The dialog
 * changes the shared excludes only when accepted, and then sets windowExcludesEdited.
 */
#include "scan/exclusions.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "platform/host_names.h"
#include "platform/nested_loops.h"
#include "platform/owner_window.h"
#include "resources/resource_ids.h"
#include "resources/resource_module.h"

bool windowExcludesGiven = false;
bool windowExcludesEdited = false;

// A function-local static, made on the first call and shared by every caller.
ScanExcludes& WindowExcludes() {
    static ScanExcludes excludes;
    return excludes;
}

QString ExcludePatternsText(const ScanExcludes& excludes) {
    QStringList lines;
    for (const std::string& pattern : excludes.Patterns()) {
        std::vector<char16_t> decoded;
        DecodeHostName(pattern.data(), pattern.size(), &decoded);
        lines << QString::fromUtf16(decoded.data(), static_cast<qsizetype>(decoded.size()));
    }
    return lines.join(QLatin1Char('\n'));
}

void SetExcludePatternsText(ScanExcludes* excludes, const QString& text) {
    // Clear also resets the cache flag, so the flag is saved first and set again afterwards.
    const bool caches = excludes->Caches();
    excludes->Clear();
    excludes->SetCaches(caches);
    // Empty lines are skipped. Every other line is trimmed before it is encoded.
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        std::string pattern;
        std::u16string utf16 = line.trimmed().toStdU16String();
        EncodeHostPath(utf16.data(), utf16.size(), &pattern);
        excludes->AddPattern(pattern);
    }
}

void ExclusionsCommand() {
    QDialog dialog(OwnerWindow());
    dialog.setObjectName(QStringLiteral("exclusionsDialog"));
    dialog.setWindowTitle(StringText(STR_EXCLUSIONS_TITLE));
    auto* layout = new QVBoxLayout(&dialog);
    auto* prompt = new QLabel(StringText(STR_EXCLUSIONS_PROMPT), &dialog);
    prompt->setWordWrap(true);
    auto* patterns = new QPlainTextEdit(ExcludePatternsText(WindowExcludes()), &dialog);
    patterns->setObjectName(QStringLiteral("exclusionPatterns"));
    patterns->setAccessibleName(StringText(STR_EXCLUSIONS_TITLE));
    prompt->setBuddy(patterns);
    auto* caches = new QCheckBox(StringText(STR_EXCLUSIONS_CACHES), &dialog);
    caches->setObjectName(QStringLiteral("excludeCaches"));
    caches->setChecked(WindowExcludes().Caches());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // The buttons say what the resource module says, as every other text.
    buttons->button(QDialogButtonBox::Ok)->setText(StringText(STR_OK));
    buttons->button(QDialogButtonBox::Cancel)->setText(StringText(STR_CANCEL));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(prompt);
    layout->addWidget(patterns);
    layout->addWidget(caches);
    layout->addWidget(buttons);
    // About sixty average characters wide, and 120 pixels taller than the layout needs, which
    // leaves room to type.
    dialog.resize(dialog.fontMetrics().averageCharWidth() * 60, dialog.sizeHint().height() + 120);
    int answer;
    {
        // The nested-loop marker covers exactly the time the dialog runs modally.
        NestedLoop loop;
        answer = dialog.exec();
    }
    // A cancelled dialog leaves the patterns, the cache flag and the edited flag unchanged.
    if (answer != QDialog::Accepted) return;
    WindowExcludes().SetCaches(caches->isChecked());
    SetExcludePatternsText(&WindowExcludes(), patterns->toPlainText());
    windowExcludesEdited = true;
}
