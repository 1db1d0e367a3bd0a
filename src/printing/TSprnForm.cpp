/*
 * Runs a modal dialog for choosing a delivery-note print format from the bbmc table, printing the
 * held note in that format through a preview, adding formats and opening a format's template in a
 * designer. A caller sets note_ through open, directly or through printFromEntryTab or
 * printFromNoteList, and open then runs exec. showEvent reads the format list on the first show.
 * print calls prepareNote, which reads the company record and the note's print count, loads and
 * fills the template, prepares the pages and hands them to the showPreview hook. Each print
 * actually made goes through notePrinted to the ledger, and closing the dialog re-reads
 * hub_.shdDqry.
 */
#include "printing/TSprnForm.h"

#include "printing/DesignerWindow.h"

#include "data/DataHub.h"
#include "data/DbError.h"
#include "data/Environment.h"
#include "data/Sql.h"
#include "data/Transaction.h"
#include "notes/PrintLedger.h"
#include "printing/PreviewWindow.h"
#include "ui/Dialogs.h"
#include "users/Rights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace printing {

namespace {
// Template file, resolved through data::programFile, that addFormat copies to create the file of a
// new format when that format has no file yet.
const QString kReferenceTemplate = QStringLiteral("送货单.fr3");
// Column of bbmc holding a format's name; loadFormats and addFormat look up the rows returned by
// data::rows under this key.
const QString kNameColumn = QStringLiteral("报表名称");

// Builds a named push button with autoDefault off, so pressing Enter in one of the line edits does
// not press a dialog button.
QPushButton* button(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// Characters a file name cannot hold on the systems the program runs on.
bool validFileName(const QString& name) {
    // Rejects any reserved character and any control character below U+0020, then the directory
    // names "." and "..". An empty name passes this check, so addFormat tests for emptiness before
    // calling it.
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : name)
        if (forbidden.contains(c) || c.unicode() < 0x20) return false;
    return name != QStringLiteral(".") && name != QStringLiteral("..");
}
}  // namespace

// Builds the widgets and layout, wires the buttons and installs the default showPreview and
// designHook; the format list is not read here but on the first show.
TSprnForm::TSprnForm(data::DataHub& hub, QWidget* parent) : QDialog(parent), hub_(hub) {
    setObjectName(QStringLiteral("TSprnForm"));
    setWindowTitle(QStringLiteral("选择送货单打印格式"));
    setModal(true);
    resize(560, 360);

    REdit_ = new QLineEdit(this);
    REdit_->setObjectName(QStringLiteral("REdit"));
    rlist_ = new QListWidget(this);
    rlist_->setObjectName(QStringLiteral("rlist"));
    rmc_ = new QLineEdit(this);
    rmc_->setObjectName(QStringLiteral("rmc"));
    rmc_->setMinimumWidth(130);
    auto* rmcLabel = new QLabel(QStringLiteral("报表名称："), this);
    rmcLabel->setBuddy(rmc_);
    printBtn_ = button("printBtn", QStringLiteral("打印 &P"), this);
    closeBtn_ = button("closeBtn", QStringLiteral("关闭 &X"), this);
    addBtn_ = button("addBtn", QStringLiteral("加入 &T"), this);
    designBtn_ = button("designBtn", QStringLiteral("报表设置&S"), this);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(printBtn_);
    bottom->addWidget(closeBtn_);
    bottom->addSpacing(16);
    bottom->addWidget(rmcLabel);
    bottom->addWidget(rmc_, 1);
    bottom->addWidget(addBtn_);
    bottom->addWidget(designBtn_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(REdit_);
    layout->addWidget(rlist_, 1);
    layout->addLayout(bottom);

    // A click only copies the item's name into REdit_. Both print and design read REdit_, so a
    // typed name works the same as one picked from the list.
    connect(rlist_, &QListWidget::itemClicked, this, &TSprnForm::formatClicked);
    connect(printBtn_, &QPushButton::clicked, this, &TSprnForm::print);
    connect(closeBtn_, &QPushButton::clicked, this, &QDialog::reject);
    connect(addBtn_, &QPushButton::clicked, this, &TSprnForm::addFormat);
    connect(designBtn_, &QPushButton::clicked, this, &TSprnForm::design);

    // The default preview runs modally inside print. After each recorded print it rebuilds the
    // pages in shownFormat_. When notePrinted returns false, the pages already shown stay as they
    // are.
    showPreview = [this](const PreparedReport& pages, const QString& documentName) {
        PreviewWindow preview(pages, this);
        preview.setDocumentName(documentName);
        connect(&preview, &PreviewWindow::printed, this, [this, &preview](const QString& target, int copies) {
            // The next print says which it is ("第N次打印").
            if (!notePrinted(target, copies)) return;
            // prepareNote reads the print count again for the rebuilt pages.
            if (auto again = prepareNote(shownFormat_)) preview.setReport(std::move(*again));
        });
        preview.exec();
    };
    // The default designer gets a callback, so its preview fills the template being edited with
    // this dialog's note through designerReport. The designer is shown only when its template file
    // loaded.
    designHook = [this](const QString& templatePath) {
        DesignerWindow designer(templatePath, this);
        designer.noteReport = [this](const Template& tpl, const QString& fileName) {
            return designerReport(tpl, fileName);
        };
        if (designer.isLoaded()) designer.exec();
    };
}

void TSprnForm::printFromEntryTab(const notes::PrintRequest& request) {
    open(entryTabData(request));
}

void TSprnForm::printFromNoteList() {
    // The note list's current row decides which note is printed; a closed dataset or no current
    // row (-1) ends with a message.
    const data::Dataset& notesDs = *hub_.shdTqry;
    if (!notesDs.isOpen() || notesDs.currentRow() < 0) {
        ui::dialogs().inform(QStringLiteral("没有可以打印的送货单"));
        return;
    }
    NoteData note;
    try {
        // noteListData reads from the database; on an error the message is shown and the dialog is
        // never opened.
        note = noteListData(hub_);
    } catch (const data::DbError& e) {
        ui::dialogs().error(e.text());
        return;
    }
    open(note);
}

void TSprnForm::open(const NoteData& note) {
    // note_ must be set before exec, because every button and both hooks work from it.
    note_ = note;
    exec();
}

void TSprnForm::showEvent(QShowEvent* event) {
    // loaded_ is set only after a successful read, so a failed first read is tried again on each
    // later show.
    if (!loaded_) loadFormats();
    // Centres the frame on the available area of the primary screen; with no primary screen the
    // position is left to Qt.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    QDialog::showEvent(event);
}

void TSprnForm::loadFormats() {
    try {
        const auto formats = data::rows(
            hub_.cnn,
            data::Statement{QStringLiteral("select distinct 编号, 报表名称 from bbmc order by 编号")});
        // The list is cleared only after the query has returned, so a failed read keeps the
        // previous list.
        rlist_->clear();
        // Items appear in 编号 order, which is the order addFormat's max-plus-one numbering assigns.
        for (const QVariantMap& f : formats) rlist_->addItem(data::textOf(f.value(kNameColumn)));
        loaded_ = true;
    } catch (const data::DbError& e) {
        ui::dialogs().error(e.text());
    }
}

void TSprnForm::formatClicked(QListWidgetItem* item) {
    if (item) REdit_->setText(item->text());
}

void TSprnForm::print() {
    if (REdit_->text().trimmed().isEmpty()) {
        // The company record is read first, as always: a database error there is the one to see.
        try {
            companyTexts(*hub_.xhqry);
        } catch (const data::DbError& e) {
            ui::dialogs().error(e.text());
            return;
        }
        ui::dialogs().warn(QStringLiteral("请先选择打印报表格式"));
        return;
    }
    const std::optional<PreparedReport> pages = prepareNote(REdit_->text());
    if (!pages) return;
    // shownFormat_ is set only after the pages exist; the preview's rebuild and notePrinted's
    // record both use it.
    shownFormat_ = REdit_->text().trimmed();
    if (showPreview) showPreview(*pages, QStringLiteral("送货单 ") + note_.number);
}

std::optional<PreparedReport> TSprnForm::prepareNote(const QString& format) {
    CompanyTexts company;
    // Works on a copy, so the print number set here never changes note_.
    NoteData note = note_;
    try {
        company = companyTexts(*hub_.xhqry);
        // A note on record prints as its next print; one not stored yet as its first.
        if (!note.number.isEmpty()) note.printNumber = notes::printCount(hub_.cnn, note.number) + 1;
    } catch (const data::DbError& e) {
        ui::dialogs().error(e.text());
        return std::nullopt;
    }
    Report report;
    QString error;
    // Stops at the first step that fails; that step leaves its reason in error, and the reason is
    // then shown.
    if (!loadDeliveryNote(report, format, &error) || !fillDeliveryNote(report, company, note, &error)) {
        ui::dialogs().warn(error);
        return std::nullopt;
    }
    PreparedReport pages = report.prepare();
    if (!pages.refusal.isEmpty()) {  // a layout that ran past the page limit
        ui::dialogs().warn(pages.refusal);
        return std::nullopt;
    }
    return pages;
}

bool TSprnForm::notePrinted(const QString& target, int copies) {
    // A note that has no number has no ledger, so nothing is recorded and the preview keeps its
    // pages.
    if (note_.number.isEmpty()) return false;
    notes::PrintRecord record;
    record.number = note_.number;
    record.user = users::currentUserName(hub_);
    record.when = data::now();
    record.printer = target;
    record.format = shownFormat_;
    record.copies = copies;
    try {
        // The stock question is passed as a callback, not asked here, so it appears only when
        // recordNotePrint calls it.
        const int count = recordNotePrint(
            hub_, record, [] { return ui::dialogs().confirm(QStringLiteral("是否扣除货品库存?")); });
        // A count of zero is treated as nothing recorded.
        return count > 0;
    } catch (const data::DbError& e) {
        ui::dialogs().error(e.text());
        return false;
    }
}

std::optional<Report> TSprnForm::designerReport(const Template& tpl, const QString& fileName) const {
    // A number, header rows or line rows each count as a note, so a note without a number still
    // fills the designer's preview.
    const bool hasNote =
        !note_.number.isEmpty() || !note_.header.rows.isEmpty() || !note_.lines.rows.isEmpty();
    if (!hasNote) return std::nullopt;
    CompanyTexts company;
    try {
        company = companyTexts(*hub_.xhqry);
    } catch (const data::DbError& e) {
        ui::dialogs().error(e.text());
        return std::nullopt;
    }
    // Built from the designer's in-memory template, so unsaved edits show. The print number is
    // used as note_ holds it, with no count read.
    Report report(tpl, fileName);
    QString error;
    if (!fillDeliveryNote(report, company, note_, &error)) {
        ui::dialogs().warn(error);
        return std::nullopt;
    }
    return report;
}

void TSprnForm::addFormat() {
    // Loads the list first so the item appended below is not wiped by a later first load in
    // showEvent.
    if (!loaded_) loadFormats();
    const QString name = rmc_->text().trimmed();
    if (name.isEmpty()) {
        ui::dialogs().warn(QStringLiteral("请先输入报表名称"));
        return;
    }
    if (!validFileName(name)) {
        ui::dialogs().warn(
            QStringLiteral("报表名称“%1”不能用作文件名，请不要使用 \\ / : * ? \" < > | 等字符").arg(name));
        return;
    }
    try {
        const auto existing =
            data::rows(hub_.cnn, data::Statement{QStringLiteral("select 报表名称 from bbmc")});
        // Names are compared trimmed and ignoring case, so " Abc " already in bbmc blocks "abc".
        for (const QVariantMap& f : existing)
            if (data::textOf(f.value(kNameColumn)).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                ui::dialogs().warn(QStringLiteral("报表格式“%1”已经存在").arg(name));
                return;
            }

        // An existing file for the name is kept and reused; only a missing one is copied from the
        // reference template.
        const QString target = templateFileForFormat(name);
        if (!QFileInfo::exists(target)) {
            const QString reference = data::programFile(kReferenceTemplate);
            if (!QFileInfo::exists(reference)) {
                ui::dialogs().warn(
                    QStringLiteral("参考报表格式文件“%1”不存在，无法加入新的报表格式")
                        .arg(QDir::toNativeSeparators(QFileInfo(reference).absoluteFilePath())));
                return;
            }
            if (!QFile::copy(reference, target)) {
                ui::dialogs().warn(QStringLiteral("无法建立报表格式文件“%1”")
                                       .arg(QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath())));
                return;
            }
            // Adds owner write permission so the new template file can be saved from the designer.
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
        }
        // The number is computed inside the insert, within a write transaction: ifnull gives 1 for
        // an empty table, otherwise max+1, so existing numbers 1, 2 and 5 give 6.
        data::inWriteTransaction(hub_.cnn, [&] {
            data::exec(hub_.cnn,
                       data::Statement{QStringLiteral("insert into bbmc (编号, 报表名称)"),
                                       QStringLiteral("select ifnull(max(编号), 0) + 1, :name from bbmc")}
                           .bind(QStringLiteral("name"), name));
        });
    } catch (const data::DbError& e) {
        ui::dialogs().error(e.text());
        return;
    }
    // The list gains the item only after both the file and the row exist; every error above
    // returns before this point.
    rlist_->addItem(name);
    rlist_->setCurrentRow(rlist_->count() - 1);
    rmc_->clear();
}

void TSprnForm::design() {
    // Only REdit_'s text is checked, so the name need not be in the list. The path is made
    // absolute before the hook receives it.
    const QString name = REdit_->text().trimmed();
    if (name.isEmpty()) {
        ui::dialogs().warn(QStringLiteral("请先选择打印报表格式"));
        return;
    }
    if (designHook) designHook(QFileInfo(templateFileForFormat(name)).absoluteFilePath());
}

void TSprnForm::done(int result) {
    // Closes first, then re-reads shdDqry whatever the dialog's result; an error there is shown
    // after the window has gone.
    QDialog::done(result);
    try {
        if (hub_.shdDqry->isOpen()) hub_.shdDqry->refresh();
    } catch (const data::DbError& e) {
        ui::dialogs().error(e.text());
    }
}

}  // namespace printing
