#pragma once
#include "printing/NotePrinting.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace data {
class DataHub;
}
namespace notes {
struct PrintRequest;
}

namespace printing {

// "选择送货单打印格式": the print formats of bbmc (read once, the first time the window is shown), the
// format to print in REdit (kept from one printing to the next), "打印 &P" which fills the chosen
// template with the note of the print source and shows it in the preview, "加入 &T" for a new format
// and "报表设置&S" for a format's template. Closing the window re-reads the note list's lines.
class TSprnForm : public QDialog {
    Q_OBJECT
  public:
    explicit TSprnForm(data::DataHub& hub, QWidget* parent = nullptr);

    // The two places a note is printed from. Both set the print source and open the window modally.
    void printFromEntryTab(const notes::PrintRequest& request);  // step 7 of issuing with print now
    // "送货单打印&P" of the note list: the window for the current note. Opening it changes nothing; a
    // print made from it does (notePrinted). With no note in the list it says so and does nothing else.
    void printFromNoteList();

    // Sets the print source and its data, then shows the window modally (returns when it is closed).
    void open(const NoteData& note);
    // Sets the print source and its data without showing the window.
    void setNote(const NoteData& note) { note_ = note; }
    const NoteData& note() const { return note_; }
    PrintSource source() const { return note_.source; }

    // The prepared note is shown here; by default in the preview window (modal), whose prints and PDF
    // files go to notePrinted. Tests capture it.
    std::function<void(const PreparedReport& pages, const QString& documentName)> showPreview;
    // A print or a PDF of the note shown has actually been made (target: the printer's name or
    // "PDF：" and the file): it goes on the note's print ledger, the note becomes 已打印 and, while it was
    // 未打印, "是否扣除货品库存?" is asked (printing::recordNotePrint). False when nothing was recorded (a
    // note not stored; an error, which is shown). The preview then shows the pages of the next print.
    bool notePrinted(const QString& target, int copies);
    // "报表设置&S" with the template file of the format in REdit: by default the template designer,
    // whose "预览" shows the note of the print source (designerReport).
    std::function<void(const QString& templatePath)> designHook;
    // The note of the print source, as "打印 &P" fills it, in a template held in memory (the one the
    // designer is editing, unsaved changes included); nullopt when the window has no note or the
    // template cannot take it (the reason is shown).
    std::optional<Report> designerReport(const Template& tpl, const QString& fileName) const;

    bool formatsLoaded() const { return loaded_; }

  public slots:
    void print();      // "打印 &P"
    void addFormat();  // "加入 &T"
    void design();     // "报表设置&S"

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    void loadFormats();
    // The note of the print source in the format, prepared as its next print; the reason is shown when
    // it cannot be.
    std::optional<PreparedReport> prepareNote(const QString& format);
    void formatClicked(QListWidgetItem* item);

    data::DataHub& hub_;
    NoteData note_;
    QString shownFormat_;  // the format of the note the preview shows
    bool loaded_ = false;

    QLineEdit* REdit_;
    QListWidget* rlist_;
    QLineEdit* rmc_;
    QPushButton* printBtn_;
    QPushButton* closeBtn_;
    QPushButton* addBtn_;
    QPushButton* designBtn_;
};

}  // namespace printing
