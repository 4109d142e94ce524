/*
 * Opens scan files as drives under the root and writes scanned places out as scan files. Opening
 * reads the file on a reader thread while a nested event loop keeps the window painting, then
 * attaches a FileDrive whose pending contents the drive's first scan reads instead of the file;
 * FileDriveRead then records on the drive whether that read worked. The hard links kept here per
 * drive are passed to exports and to the scan keeper, so files with several links are written as
 * links. FaultReason and ScanFileFaultMessage turn a reader fault into the resource module's
 * texts.
 */
#include "scan/scan_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <unordered_map>

#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QTreeWidget>

#include "model/file_drives.h"
#include "model/item_tree.h"
#include "model/path_list.h"
#include "model/scan_file.h"
#include "model/text.h"
#include "platform/command_actions.h"
#include "platform/host_device.h"
#include "platform/host_names.h"
#include "platform/nested_loops.h"
#include "platform/owner_window.h"
#include "platform/storage_device.h"
#include "resources/resource_ids.h"
#include "resources/resource_module.h"
#include "resources/version.h"
#include "scan/folder_tree.h"
#include "scan/navigation.h"
#include "scan/scan_control.h"
#include "views/list_model.h"
#include "views/status_bar.h"
#include "views/treemap_pane.h"

// Both commands treat a null chooser as no file chosen.
ScanFileChooser scanFileChooser = ChooseScanFileWithDialog;

namespace {

// The links each scanned drive met, by drive.
std::unordered_map<const ItemNode*, std::vector<HardLink>> keptLinks;

// The host encoding of the name, so the reader and stat see the file as the file system spells it.
std::string HostName(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

void ShowFailure(uint32_t stringId, const QString& reason) {
    ShowStringMessage(OwnerWindow(), stringId, StringText(STR_TITLE), QMessageBox::Ok, QMessageBox::Critical, reason);
}

// The JSON reader's codes 1 to 15 have texts of their own; the others are
// told as text that is no JSON.
constexpr int SYNTAX_CODES_NAMED = 16;

QString SystemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// What went wrong, in the resource module's words, without where.
QString FaultReason(const ScanFileFault& fault) {
    switch (fault.kind) {
    case SCANFILE_FAULT_OPEN: return SystemErrorText(fault.systemError);
    case SCANFILE_FAULT_READ: return StringText(STR_SCANFILE_CANNOT_READ).arg(SystemErrorText(fault.systemError));
    case SCANFILE_FAULT_CUT: return StringText(STR_SCANFILE_CUT);
    case SCANFILE_FAULT_DAMAGED: return StringText(STR_SCANFILE_DAMAGED).arg(QString::fromStdString(fault.damage));
    case SCANFILE_FAULT_LONG_TEXT: return StringText(STR_SCANFILE_LONG_TEXT).arg(GroupedText(fault.number));
    case SCANFILE_FAULT_ENDS_EARLY: return StringText(STR_SCANFILE_ENDS_EARLY);
    case SCANFILE_FAULT_NO_MEMORY: return StringText(STR_SCANFILE_NO_MEMORY);
    case SCANFILE_FAULT_TOO_LARGE: return StringText(STR_SCANFILE_TOO_LARGE).arg(GroupedText(fault.number));
    case SCANFILE_FAULT_SYNTAX:
        // Rule 3, say, picks the text at STR_SCANFILE_SYNTAX + 3; rule 0, a negative rule or 16
        // and above fall back to the general syntax text.
        return fault.rule > 0 && fault.rule < SYNTAX_CODES_NAMED ? StringText(STR_SCANFILE_SYNTAX + fault.rule)
                                                                       : StringText(STR_SCANFILE_SYNTAX);
    case SCANFILE_FAULT_CONTENT: {
        // A rule outside 1 to SCANFILE_RULES - 1 has no text of its own, and the reason is then
        // empty.
        if (fault.rule <= 0 || fault.rule >= SCANFILE_RULES) return QString();
        // Each marker stands for one value, wherever the text puts it.
        QString text = StringText(STR_SCANFILE_RULE + fault.rule);
        text.replace(QLatin1String("%1"), fault.subject.empty() ? StringText(STR_SCANFILE_METADATA_FIELD)
                                                                : QString::fromStdString(fault.subject));
        text.replace(QLatin1String("%2"), GroupedText(fault.number));
        // The value and expected-place indexes are clamped, so the string id always stays inside
        // its own group of texts.
        text.replace(QLatin1String("%3"), StringText(STR_SCANFILE_VALUE + std::clamp(fault.value, 0, SCANFILE_VALUES - 1)));
        text.replace(QLatin1String("%4"),
                     StringText(STR_SCANFILE_EXPECTED + std::clamp(fault.expected, 0, SCANFILE_EXPECTED_PLACES - 1)));
        return text;
    }
    default: return QString();
    }
}


// The drive's name: the scanned path, told apart from a drive of that name
// already there.
std::u16string DriveNameFor(const std::string& rootPath) {
    std::vector<char16_t> decoded;
    DecodeHostName(rootPath.data(), rootPath.size(), &decoded);
    std::u16string base(decoded.begin(), decoded.end());
    // An empty root path becomes "?", so a drive never gets an empty name.
    if (base.empty()) base = u"?";
    std::u16string name = base;
    // With "/data" and "/data (2)" already under the root, another scan of /data gets "/data (3)":
    // copy counts up from 2 until no child has the name. Without a root the base name is used as
    // it is.
    for (int copy = 2; rootItem && FindChildByName(rootItem, name.c_str()); ++copy)
        name = base + u" (" + QString::number(copy).toStdU16String() + u")";
    return name;
}

}  // namespace

QString ScanFileFaultMessage(const ScanFileFault& fault, const std::string& fileName) {
    // The name "-" stands for standard input and is shown with its own text.
    const QString name = fileName == "-" ? StringText(STR_STANDARD_INPUT) : QFile::decodeName(QByteArray::fromStdString(fileName));
    QString reason = FaultReason(fault);
    // A cut or damaged file has no position worth telling, so only the other faults, and only when
    // line is positive, get the line and column in front.
    if (fault.line > 0 && fault.kind != SCANFILE_FAULT_CUT && fault.kind != SCANFILE_FAULT_DAMAGED)
        reason = StringText(STR_SCANFILE_AT).arg(GroupedText(fault.line), GroupedText(fault.column), reason);
    return StringText(STR_SCANFILE_FILE_SAYS).arg(name, reason);
}

bool ReadWhilePainting(const std::string& fileName, ScanFileContents* contents, QString* message) {
    QEventLoop wait;
    bool read = false;
    ScanFileFault fault;
    // The thread writes read, fault and contents by reference. They are read only after the join,
    // so no lock is needed. The quit is queued to the main thread, so it is still handled when the
    // thread ends before exec starts.
    std::thread reader([&] {
        std::string error;
        read = OpenScanFile(fileName, contents, &error, &fault);
        QMetaObject::invokeMethod(&wait, "quit", Qt::QueuedConnection);
    });
    {
        // User input is excluded, so nothing can change the tree while the file is read. The
        // override cursor is restored before the loop object goes.
        NestedLoop loop;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        QGuiApplication::restoreOverrideCursor();
    }
    reader.join();
    if (!read) *message = ScanFileFaultMessage(fault, fileName);
    return read;
}

std::string ScannedHostPath(const ItemNode* place) {
    const ItemNode* drive = DriveOf(const_cast<ItemNode*>(place));
    std::string top;
    if (const FileDrive* file = FileDriveOf(drive)) {
        top = file->rootPath;
    } else {
        char16_t path[PATH_CHARS];
        // A path that does not fit in PATH_CHARS gives an empty result.
        if (!ItemPath(path, PATH_CHARS, drive)) return std::string();
        auto* host = dynamic_cast<HostDevice*>(Device());
        if (!host || !host->HostPath(path, &top)) EncodeHostPath(path, TextLength(path), &top);
    }
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    return HostPathBelow(place, drive, top);
}

void KeepHardLinks(const ItemNode* drive, const std::vector<HardLink>& links) {
    // An empty list removes the entry, so KeptHardLinks answers none instead of returning an empty
    // vector.
    if (links.empty())
        keptLinks.erase(drive);
    else
        keptLinks[drive] = links;
}

void DropKeptHardLinks() { keptLinks.clear(); }

const std::vector<HardLink>* KeptHardLinks(const ItemNode* drive) {
    auto kept = keptLinks.find(drive);
    // The pointer stays valid until the drive's entry is erased or DropKeptHardLinks clears the
    // map.
    return kept == keptLinks.end() ? nullptr : &kept->second;
}

void FileDriveRead(ItemNode* drive, const ScanFileFault& fault) {
    FileDrive* file = FileDriveOf(drive);
    if (!file) return;
    // An empty failure text means the file was read.
    file->failure = fault.kind == SCANFILE_FAULT_NONE
                        ? std::string()
                        : ScanFileFaultMessage(fault, file->fileName).toLocal8Bit().toStdString();
    if (!file->failure.empty()) {
        drive->flags |= ITEM_UNREADABLE;
        drive->readError = EINVAL;
    } else {
        drive->flags &= ~ITEM_UNREADABLE;
        struct stat facts;
        // If stat fails, the file time set before is kept.
        if (stat(file->fileName.c_str(), &facts) == 0) file->fileTime = facts.st_mtime;
    }
    // Runs after both outcomes, so an unreadable drive is queried too.
    QueryDriveSpace(drive);
}

QString ChooseScanFileWithDialog(bool forExport, const QString& suggested) {
    const QString filter = StringText(STR_SCAN_FILE_FILTER);
    // The dialog runs its own event loop and counts as a nested loop while it is open.
    NestedLoop loop;
    return forExport ? QFileDialog::getSaveFileName(OwnerWindow(), StringText(STR_EXPORT_SCAN_TITLE), suggested, filter)
                     : QFileDialog::getOpenFileName(OwnerWindow(), StringText(STR_OPEN_SCAN_TITLE), QString(), filter);
}

void OpenScanCommand() {
    QString fileName = scanFileChooser ? scanFileChooser(false, QString()) : QString();
    if (!fileName.isEmpty()) OpenScanAsDrive(fileName);
}

bool OpenScanAsDrive(const QString& fileName, bool go) {
    // A scan writes the tree and a modal window holds rows: both wait.
    if (!rootItem || scanState != SCAN_IDLE || InsideNestedLoop()) return false;
    auto* contents = new ScanFileContents();
    QString error;
    const std::string hostName = HostName(fileName);
    if (!ReadWhilePainting(hostName, contents, &error)) {
        delete contents;
        ShowFailure(STR_SCAN_FILE_NOT_OPENED, error);
        return false;
    }
    auto* file = new FileDrive();
    file->fileName = hostName;
    file->rootPath = contents->rootPath;
    file->name = DriveNameFor(contents->rootPath);
    file->scanTime = contents->timestamp;
    struct stat facts;
    // If stat fails, the file time is the moment of opening.
    file->fileTime = stat(hostName.c_str(), &facts) == 0 ? facts.st_mtime : std::time(nullptr);
    // The contents go to the drive's first scan, which reads from them instead of reading the file
    // again.
    file->pending = contents;
    // The root's block gains a drive: the treemap of the drives lets go.
    TreemapHold hold;
    ItemNode* drive = AttachFileDrive(rootItem, file);
    if (!drive) {
        ShowFailure(STR_NO_SCAN_FILE_SLOT, QString());
        return false;
    }
    QTreeWidgetItem* node = InsertTreeItem(drive, TreeRootNode());
    // When the list shows the drives, it is listed again so the new drive appears at once.
    if (listedPlace == rootItem) ListPlace(rootItem);
    // Going there lists it, which reads what opening read into the drive.
    if (go && node && treePane) treePane->setCurrentItem(node);
    return true;
}

bool CanExportPlace(const ItemNode* place) {
    // This refuses the root, unscanned places, plain files and database items.
    return place && !(place->flags & ITEM_ROOT) && (place->flags & ITEM_SCANNED) &&
           (place->flags & (ITEM_DRIVE | ITEM_FOLDER)) && !(place->flags & ITEM_DATABASE);
}

void ExportScanCommand() {
    ItemNode* place = listedPlace;
    if (!CanExportPlace(place) || scanState != SCAN_IDLE) return;
    QString fileName = scanFileChooser ? scanFileChooser(true, QStringLiteral("scan.json")) : QString();
    if (!fileName.isEmpty()) ExportPlace(place, fileName);
}

bool ExportPlace(const ItemNode* place, const QString& fileName) {
    ScanFileSource source;
    source.top = place;
    source.rootPath = ScannedHostPath(place);
    // The links are looked up by the place's drive, so exporting a folder carries its drive's
    // links.
    auto kept = keptLinks.find(DriveOf(const_cast<ItemNode*>(place)));
    if (kept != keptLinks.end()) source.hardLinks = &kept->second;
    source.progver = VOLUMETRA_VERSION;
    source.timestamp = static_cast<int64_t>(std::time(nullptr));
    // Top folder sizes are read only for places that do not come from a scan file.
    if (!FileDriveOf(DriveOf(const_cast<ItemNode*>(place)))) ReadTopFolderSizes(&source);
    std::string error;
    // The write runs on the user-interface thread, so only the cursor shows that work is going on.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    bool written = ExportScanFile(HostName(fileName), source, &error);
    QGuiApplication::restoreOverrideCursor();
    if (!written) ShowFailure(STR_SCAN_NOT_EXPORTED, QString::fromLocal8Bit(error.c_str()));
    return written;
}
