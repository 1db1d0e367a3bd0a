/*
 * Lets the user edit the copy captions as plain text, one per line, starting from the caller's
 * list, and hands the cleaned list back through captions(). The preset button replaces the text
 * with the three usual captions. A label appears when the caller says the template has no caption
 * object. accept() checks the cleaned count against kMaxCopies before closing, so a refused count
 * keeps the dialog open with the text as typed.
 */
#include "printing/CopyCaptionsDialog.h"

#include "reportengine/TemplateSettings.h"
#include "ui/Dialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace printing {

CopyCaptionsDialog::CopyCaptionsDialog(const QStringList& captions, bool templateShowsCaption,
                                       QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("CopyCaptionsDialog"));
    setWindowTitle(QStringLiteral("打印联次"));

    auto* hint = new QLabel(QStringLiteral("每行一联，按顺序各打印一份，每份印上它这一联的名称。"
                                           "不填则只打印一份。"),
                            this);
    hint->setWordWrap(true);

    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QStringLiteral("captionsEdit"));
    edit_->setTabChangesFocus(true);
    // Joining with newlines is the inverse of captions(): untouched captions come back the same,
    // apart from any outer blanks, which are trimmed.
    edit_->setPlainText(captions.join(QLatin1Char('\n')));

    auto* missing = new QLabel(QStringLiteral("这个格式里没有名为 %1 的文本，各联的名称印不出来，"
                                              "只打印相应的份数。")
                                   .arg(QLatin1String(kCopyCaptionObject)),
                               this);
    missing->setObjectName(QStringLiteral("noCaptionObjectLabel"));
    missing->setWordWrap(true);
    // The label only informs; the dialog accepts captions whether or not the template can print
    // them.
    missing->setVisible(!templateShowsCaption);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* preset = buttons->addButton(QStringLiteral("常用三联"), QDialogButtonBox::ActionRole);
    preset->setObjectName(QStringLiteral("presetButton"));
    // Not auto-default, so it never becomes the dialog's default button on taking focus; pressing
    // it discards everything typed.
    preset->setAutoDefault(false);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(preset, &QPushButton::clicked, this,
            [this] { edit_->setPlainText(usualCaptions().join(QLatin1Char('\n'))); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(edit_, 1);
    layout->addWidget(missing);
    layout->addWidget(buttons);
    resize(360, 260);
    edit_->setFocus();
}

QStringList CopyCaptionsDialog::captions() const {
    QStringList out;
    // e.g. "  第一联 存根\n\n第二联 客户 " yields two captions; the blank middle line is dropped and the
    // outer blanks trimmed.
    for (const QString& line : edit_->toPlainText().split(QLatin1Char('\n'))) {
        const QString caption = line.trimmed();
        if (!caption.isEmpty()) out.append(caption);
    }
    return out;
}

QStringList CopyCaptionsDialog::usualCaptions() {
    return {QStringLiteral("第一联 存根"), QStringLiteral("第二联 客户"), QStringLiteral("第三联 回单")};
}

void CopyCaptionsDialog::accept() {
    // Only non-empty trimmed lines count toward kMaxCopies, so blank lines never cause a refusal.
    if (captions().size() > kMaxCopies) {
        ui::dialogs().warn(
            QStringLiteral("最多只能打印 %1 联，现在填了 %2 联。").arg(kMaxCopies).arg(captions().size()));
        edit_->setFocus();
        // Returning without QDialog::accept keeps exec() running, with the focus back in the text.
        return;
    }
    QDialog::accept();
}

}  // namespace printing
