#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

class QAbstractButton;
class QLineEdit;

namespace data {
class DataHub;
}

namespace notes {

// What the print window gets when a note is issued for printing now: the header dataset is the current
// customer record (hub.sele_qry), the lines are the list rows with a quantity, and the texts the
// template fills in.
struct PrintRequest {
    data::DataHub* hub = nullptr;
    QList<QVariantMap> lines;  // the rows of cust_sp with 数量 > 0, by 商品编号
    QString number;            // the number the note was stored under
    QString dateText;          // kpdate
    QString amountInWords;     // jedx
};

// The controls of the entry tab that issuing reads and writes.
struct IssueWidgets {
    QLineEdit* shdno = nullptr;             // 送货单号 of the next note
    QLineEdit* kpdate = nullptr;            // the delivery date text
    QLineEdit* custname = nullptr;          // 客户名称 of the current customer
    QLineEdit* shdz = nullptr;              // 送货地址
    QLineEdit* lxdh = nullptr;              // 联系电话
    QLineEdit* shcp = nullptr;              // 送货车牌
    QLineEdit* kdr = nullptr;               // 开单人员
    QLineEdit* ywy = nullptr;               // 业务员
    QLineEdit* fhedit = nullptr;            // 发货方式
    QLineEdit* bz = nullptr;                // 备注
    QLineEdit* jedx = nullptr;              // the list total in words
    QAbstractButton* printNow = nullptr;    // "送货单打印&P"
    QAbstractButton* printLater = nullptr;  // "以后打印&L"
};

// The two issue buttons of the entry tab.
//
// Both store the note in one transaction before anything else happens: lines, header with status 未打印,
// the counter, the list's quantities emptied; no stock is touched. Print later then says
// "送货单已经保存!". Print now opens the print window (printHook) for the stored note: a print or a PDF
// actually made there puts it on the print ledger, marks it 已打印 and, at the first print, asks
// "是否扣除货品库存?" (printing::recordNotePrint); closed without printing it stays 未打印, as after
// print later. No write transaction is ever held open while a window waits for the user.
class IssueController : public QObject {
    Q_OBJECT
  public:
    IssueController(data::DataHub& hub, const IssueWidgets& widgets, QObject* parent = nullptr);

    // Printing now: the print window, shown modally for the note just stored. The printing part plugs
    // its window in here; it returns when the user closes the window, whether or not anything was
    // printed. Unset, the note stays as stored (未打印).
    std::function<void(const PrintRequest&)> printHook;
    // After a note has been stored and the list emptied, and again after its print window closed: the
    // note list re-reads itself (set by the window that owns the note list).
    std::function<void()> afterIssue;

  public slots:
    void printNow();    // "送货单打印&P"
    void printLater();  // "以后打印&L"
    // Works out the next note number into shdno and gives it the focus (errors are shown).
    void proposeNumber();
    // The proposal again, unless the clerk typed a number of his own (the entry tab is shown again).
    void refreshProposal();

  signals:
    void issued(const QString& number);  // after a note has been stored

  private:
    void issue(bool now);
    bool holdsProposal() const;  // shdno still shows the program's own proposal
    void refuseNumber(const QString& refusal);

    QString proposal_;  // the number last proposed into shdno

    data::DataHub& hub_;
    IssueWidgets w_;
};

}  // namespace notes
