#pragma once
// "打印联次": the parts of a multi-part note printed as copies on plain paper, one caption a line, in
// the order they print (第一联 存根, 第二联 客户, 第三联 回单). Each copy prints its caption in the text
// object kCopyCaptionObject; no caption at all prints one plain copy.
//
//   printing::CopyCaptionsDialog dlg(settings.copyCaptions, report.hasObject(kCopyCaptionObject), this);
//   if (dlg.exec() == QDialog::Accepted) settings.copyCaptions = dlg.captions();
//
// Controls (objectName): captionsEdit (one caption a line), presetButton "常用三联" (puts the three usual
// captions in), noCaptionObjectLabel (shown when the template has no object for the caption),
// okButton "确定", cancelButton "取消". More lines than kMaxCopies are refused at "确定".

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

namespace printing {

class CopyCaptionsDialog : public QDialog {
    Q_OBJECT
  public:
    CopyCaptionsDialog(const QStringList& captions, bool templateShowsCaption, QWidget* parent = nullptr);

    // The captions as edited: each line without surrounding blanks, empty lines left out.
    QStringList captions() const;
    // The three captions "常用三联" puts in.
    static QStringList usualCaptions();

    void accept() override;  // refuses more than kMaxCopies captions (told through ui::dialogs())

  private:
    QPlainTextEdit* edit_;
};

}  // namespace printing
