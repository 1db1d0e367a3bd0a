#include "notes/IssueController.h"

#include "data/DataHub.h"
#include "data/DbError.h"
#include "data/Environment.h"
#include "notes/AmountInWords.h"
#include "notes/Issuing.h"
#include "notes/NoteNumbering.h"
#include "ui/Dialogs.h"
#include "ui/EditProtocol.h"
#include "users/Rights.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace notes {

namespace {
QString textOf(QLineEdit* e) {
    return e ? e->text() : QString();
}
}  // namespace

IssueController::IssueController(data::DataHub& hub, const IssueWidgets& widgets, QObject* parent)
    : QObject(parent), hub_(hub), w_(widgets) {
    // The header fields are the customer's standing delivery details: they show the selected
    // customer and typing (or a value taken from a drop-down) edits the customer record.
    const std::pair<QLineEdit*, const char*> fields[] = {
        {w_.custname, "客户名称"}, {w_.shdz, "送货地址"}, {w_.lxdh, "联系电话"},   {w_.shcp, "送货车牌"},
        {w_.kdr, "开单人员"},      {w_.ywy, "业务员"},    {w_.fhedit, "发货方式"}, {w_.bz, "备注"},
    };
    for (const auto& [edit, field] : fields)
        if (edit) ui::bindField(edit, hub_.sele_qry, QString::fromUtf8(field));
    if (w_.printNow) connect(w_.printNow, &QAbstractButton::clicked, this, &IssueController::printNow);
    if (w_.printLater) connect(w_.printLater, &QAbstractButton::clicked, this, &IssueController::printLater);
}

void IssueController::printNow() {
    issue(true);
}
void IssueController::printLater() {
    issue(false);
}

void IssueController::proposeNumber() {
    if (!w_.shdno) return;
    try {
        proposal_ = NextNoteNumber(hub_.cnn);
    } catch (const data::DbError& e) {
        ui::dialogs().error(e.text());
        return;
    }
    w_.shdno->setText(proposal_);
    w_.shdno->setFocus();
}

void IssueController::refreshProposal() {
    if (holdsProposal()) proposeNumber();
}

bool IssueController::holdsProposal() const {
    return w_.shdno && !proposal_.isEmpty() && normalizedNoteNumber(w_.shdno->text()) == proposal_;
}

void IssueController::refuseNumber(const QString& refusal) {
    ui::dialogs().warn(refusal);
    // A free number in its place, selected: the clerk types over it or issues with it.
    proposeNumber();
    if (w_.shdno) w_.shdno->selectAll();
}

void IssueController::issue(bool now) {
    const IssueMode mode = now ? IssueMode::PrintNow : IssueMode::PrintLater;
    const QString customer = textOf(w_.custname);
    data::Dataset* list = hub_.seledt_qry;
    QList<QVariantMap> rows;
    // What the header fields and an open cell still show goes into the customer and the list first.
    if (!ui::settle({hub_.sele_qry, list})) return;
    // While the field still holds the program's own proposal, the note takes the next free number when
    // it is stored: another workstation may have used the proposal meanwhile. A typed number is kept.
    const QString shown = normalizedNoteNumber(textOf(w_.shdno));
    const bool proposed = holdsProposal();
    try {
        rows = rowsToDeliver(hub_.cnn, customer, mode);
        if (rows.isEmpty()) {
            ui::dialogs().warn(QStringLiteral("送货数量不能为零!"));
            return;
        }
        if (!proposed) {
            const QString refusal = numberRefusal(hub_.cnn, shown);
            if (!refusal.isEmpty()) return refuseNumber(refusal);
        }
    } catch (const data::DbError& e) {
        ui::dialogs().error(e.text());
        return;
    }

    // Print now is stored exactly as print later (未打印, stock untouched) before the print window
    // opens: the note is on record whatever happens to the window. A print or a PDF actually made
    // marks it 已打印 and asks the stock question (the print window's ledger does); closed without
    // printing it stays 未打印.
    IssueContext context;
    context.mode = IssueMode::PrintLater;
    context.user = users::currentUserName(hub_);

    NoteHeader header;
    header.number = proposed ? QString() : shown;
    header.customer = customer;
    header.address = textOf(w_.shdz);
    header.phone = textOf(w_.lxdh);
    header.plate = textOf(w_.shcp);
    header.clerk = textOf(w_.kdr);
    header.dispatch = textOf(w_.fhedit);
    header.remark = textOf(w_.bz);
    header.salesperson = textOf(w_.ywy);
    header.date = textOf(w_.kpdate);
    header.amountInWords = textOf(w_.jedx);

    IssuedNote stored;
    try {
        if (list->isOpen()) list->refresh();
        context.now = data::now();
        stored = issueNote(hub_.cnn, header, context);
        proposal_ = stored.next;
        if (w_.shdno) {
            w_.shdno->setText(stored.next);
            w_.shdno->setFocus();
        }
        if (list->isOpen()) list->refresh();
        if (w_.jedx) w_.jedx->setText(AmountInWordsText(listTotal(hub_.cnn, customer)));
        emit issued(stored.number);
        if (afterIssue) afterIssue();
    } catch (const data::DbError& e) {
        ui::dialogs().error(e.text());
        return;
    }
    if (now) {
        if (printHook) {
            printHook(PrintRequest{&hub_, rows, stored.number, header.date, header.amountInWords});
            // The note list shows what the prints made of the note (已打印, 打印次数).
            if (afterIssue) afterIssue();
        }
        return;
    }
    // The number the note got, when it is not the one the field showed.
    QString saved = QStringLiteral("送货单已经保存!");
    if (stored.number != shown) saved += QStringLiteral("\n送货单号：%1").arg(stored.number);
    ui::dialogs().warn(saved);
}

}  // namespace notes
