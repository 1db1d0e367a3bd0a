/*
 * Shows the print ledger of one note in a modal, read-only grid. The constructor binds a dataset
 * to the ledger statement and binds the grid to that dataset. showNote fills the statement's :sno
 * parameter, reads the rows and writes a caption from their count. Until showNote runs, the
 * dataset stays closed and the grid is empty. The same dialog can be shown again for another note.
 */
#include "notes/PrintLedgerDialog.h"

#include "data/Dataset.h"
#include "notes/PrintLedger.h"
#include "ui/DataGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace notes {

PrintLedgerDialog::PrintLedgerDialog(const QSqlDatabase& db, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PrintLedgerDialog"));
    setWindowTitle(QStringLiteral("打印记录"));
    setModal(true);
    resize(640, 320);

    dyjlqry_ = new data::Dataset(QStringLiteral("dyjlqry"), this);
    dyjlqry_->setDatabase(db);
    // The statement carries the :sno parameter that showNote fills, so nothing is read here.
    dyjlqry_->setStatement(ledgerStatementLines());
    dyjlqry_->setReadOnly(true);

    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("ledgerCaption"));
    grid_ = new ui::DataGrid(this);
    grid_->setObjectName(QStringLiteral("dyjlgrid"));
    grid_->setDataset(dyjlqry_);
    grid_->setColumns({ui::reportColumn("打印时间", "打印时间", 140),
                       ui::reportColumn("打印人员", "打印人员", 80),
                       ui::reportColumn("打印机", "打印机/PDF", 220),
                       ui::reportColumn("报表名称", "打印格式", 100), ui::reportColumn("份数", "份数", 50)});
    grid_->setReadOnly(true);

    auto* close = new QPushButton(QStringLiteral("关闭 &X"), this);
    close->setObjectName(QStringLiteral("closeBtn"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption_);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
}

void PrintLedgerDialog::showNote(const QString& number) {
    setWindowTitle(QStringLiteral("打印记录 - ") + number);
    dyjlqry_->setParam(QStringLiteral("sno"), number);
    // A dialog reused for a second note already has its dataset open, so it requeries with the new
    // parameter instead of opening it again.
    if (dyjlqry_->isOpen())
        dyjlqry_->requery();
    else
        dyjlqry_->open();
    // The count is the number of ledger rows read, so a note printed three times reads "共打印 3 次".
    caption_->setText(dyjlqry_->isEmpty()
                          ? QStringLiteral("送货单 %1 还没有打印记录。").arg(number)
                          : QStringLiteral("送货单 %1 共打印 %2 次：").arg(number).arg(dyjlqry_->count()));
}

}  // namespace notes
