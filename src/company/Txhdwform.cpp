/*
 * Lets the user edit the current row of the hub's company-profile dataset (xhqry) in a modal
 * dialog. The row is shown as eight line edits, a logo picture, a monthly or daily start for note
 * numbers, and a count of sign-back days. Each user change is written straight into that row
 * through setProfileField. showEvent reloads every control each time the dialog opens, with
 * showing_ set so that the signals fired by the reload are not written back. The row reaches the
 * database only when save() posts it, and reject() closes the dialog only when settleBeforeClosing
 * agrees.
 */
#include "company/Txhdwform.h"

#include "data/DataHub.h"
#include "data/DbError.h"
#include "ui/Dialogs.h"
#include "ui/EditProtocol.h"

#include <QButtonGroup>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace company {

namespace {
// The stored value of 月天 is the caption of the chosen radio button, so changing this text no
// longer matches rows saved with the old one.
const QString kMonthly = QStringLiteral("每月从 1 开始");
const QString kDaily = QStringLiteral("每天从 1 开始");
const QString kLogo = QStringLiteral("公司图标");
const QString kPeriod = QStringLiteral("月天");
const QString kSignBackDays = QStringLiteral("签回天数");
// Also used when the stored value is not a number, or is zero or below.
constexpr int kDefaultSignBackDays = 7;  // a row without a value (the column's default)

struct FieldRow {
    const char* column;
    const char* label;
    bool wide;
};
// The fields of the window from top to bottom (the invoice columns are not shown here).
const FieldRow kFields[] = {
    {"中文名称", "中文名称：", true},  {"英文名称", "英文名称：", true},  {"中文简称", "中文简称：", false},
    {"公司地址", "公司地址：", true},  {"公司电话", "公司电话：", false}, {"公司传真", "公司传真：", false},
    {"公司网址", "公司网址：", false}, {"公司邮箱", "公司邮箱：", false},
};
}  // namespace

// Returns a null pixmap when the bytes are empty or are not an image Qt can read. Otherwise the
// image is scaled to fit size, keeping its aspect ratio; for example, 258×105 into 129×105 gives
// 129×53.
QPixmap scaledLogo(const QByteArray& bytes, const QSize& size) {
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes)) return {};
    return QPixmap::fromImage(image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

Txhdwform::Txhdwform(data::DataHub& hub, QWidget* parent) : QDialog(parent), hub_(hub) {
    setObjectName(QStringLiteral("Txhdwform"));
    setWindowTitle(QStringLiteral("公司资料"));
    setModal(true);

    auto* form = new QFormLayout;
    for (const FieldRow& f : kFields) {
        const QString column = QString::fromUtf8(f.column);
        auto* edit = new QLineEdit;
        edit->setObjectName(column);
        edit->setMinimumWidth(f.wide ? 380 : 200);
        // textEdited fires only on typing, not on setText, so filling the edits in showProfile
        // does not write back.
        connect(edit, &QLineEdit::textEdited, this,
                [this, column](const QString& t) { setProfileField(column, t); });
        edits_.insert(column, edit);
        form->addRow(QString::fromUtf8(f.label), edit);
    }

    gsbz_ = new QLabel;
    gsbz_->setObjectName(QStringLiteral("gsbz"));
    gsbz_->setFixedSize(129, 105);
    gsbz_->setFrameShape(QFrame::StyledPanel);
    gsbz_->setAlignment(Qt::AlignCenter);
    auto* addLogoButton = new QPushButton(QStringLiteral("加入图标"));
    addLogoButton->setObjectName(QStringLiteral("jrtbBtn"));
    connect(addLogoButton, &QPushButton::clicked, this, &Txhdwform::addLogo);
    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(gsbz_);
    logoRow->addWidget(addLogoButton, 0, Qt::AlignBottom);
    logoRow->addStretch();
    form->addRow(QStringLiteral("公司图标："), logoRow);

    auto* period = new QGroupBox(QStringLiteral("送货单号按 每月 或 每天 开始"));
    period->setObjectName(QStringLiteral("ytGroup"));
    monthly_ = new QRadioButton(kMonthly);
    monthly_->setObjectName(QStringLiteral("monthly"));
    daily_ = new QRadioButton(kDaily);
    daily_->setObjectName(QStringLiteral("daily"));
    // The group keeps the two radio buttons exclusive of each other.
    auto* group = new QButtonGroup(this);
    group->addButton(monthly_);
    group->addButton(daily_);
    auto* periodRow = new QHBoxLayout(period);
    periodRow->addWidget(monthly_);
    periodRow->addWidget(daily_);
    for (QRadioButton* b : {monthly_, daily_})
        connect(b, &QRadioButton::toggled, this, [this, b](bool on) {
            if (on) setProfileField(kPeriod, b->text());
        });

    // The note list's 未签回超期 shows the printed notes not signed back after this many days.
    qhts_ = new QSpinBox;
    qhts_->setObjectName(QStringLiteral("qhts"));
    qhts_->setRange(1, 365);
    qhts_->setSuffix(QStringLiteral(" 天"));
    // The 1 to 365 range means a stored value outside it is clamped when shown, and any change is
    // written at once.
    connect(qhts_, &QSpinBox::valueChanged, this, [this](int days) { setProfileField(kSignBackDays, days); });
    form->addRow(QStringLiteral("未签回超期天数："), qhts_);

    auto* saveButton = new QPushButton(QStringLiteral("&S保存"));
    saveButton->setObjectName(QStringLiteral("saveBtn"));
    connect(saveButton, &QPushButton::clicked, this, [this] {
        if (save()) ui::dialogs().warn(QStringLiteral("资料已经保存!"));
    });
    auto* closeButton = new QPushButton(QStringLiteral("&X关闭"));
    closeButton->setObjectName(QStringLiteral("closeBtn"));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(period);
    layout->addLayout(buttons);
}

data::Dataset& Txhdwform::profile() const {
    return *hub_.xhqry;
}

void Txhdwform::showEvent(QShowEvent* e) {
    showProfile();
    QDialog::showEvent(e);
}

void Txhdwform::showProfile() {
    // While showing_ is set, setProfileField ignores the signals that setText, setValue and
    // setChecked fire here.
    showing_ = true;
    for (auto it = edits_.cbegin(); it != edits_.cend(); ++it) it.value()->setText(profile().text(it.key()));
    bool known = false;
    const int days = profile().field(kSignBackDays).toInt(&known);
    qhts_->setValue(known && days > 0 ? days : kDefaultSignBackDays);
    const QString period = profile().text(kPeriod);
    // Neither caption stored: no button selected.
    for (QRadioButton* b : {monthly_, daily_}) b->setAutoExclusive(false);
    monthly_->setChecked(period == kMonthly);
    daily_->setChecked(period == kDaily);
    for (QRadioButton* b : {monthly_, daily_}) b->setAutoExclusive(true);
    showLogo();
    showing_ = false;
}

void Txhdwform::showLogo() {
    const QPixmap logo = scaledLogo(profile().field(kLogo).toByteArray(), gsbz_->size());
    gsbz_->setPixmap(logo);
    // A null pixmap alone may leave the old picture in place, so the label is cleared explicitly.
    if (logo.isNull()) gsbz_->clear();
}

void Txhdwform::setProfileField(const QString& column, const QVariant& value) {
    if (showing_) return;
    try {
        // With no current row there is nothing to write into, so this case is raised as a DbError
        // and shown as an error like any write failure.
        if (profile().currentRow() < 0) throw data::DbError(QStringLiteral("没有公司资料记录，无法修改。"));
        profile().setField(column, value);
    } catch (const data::DbError& e) {
        ui::dialogs().error(e.text());
        // Reloads the stored values, so the edit that failed disappears from the screen.
        showProfile();
    }
}

void Txhdwform::addLogo() {
    const QString path =
        ui::dialogs().openFile(QStringLiteral("加入图标"), QString(),
                               QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.bmp *.gif);;所有文件 (*)"));
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ui::dialogs().warn(QStringLiteral("无法读取文件 %1").arg(path));
        return;
    }
    const QByteArray bytes = file.readAll();
    // The file is checked as an image before being stored, so the logo field only gets bytes that
    // scaledLogo can show.
    if (QImage::fromData(bytes).isNull()) {
        ui::dialogs().warn(
            QStringLiteral("文件 %1 不是可以识别的图片（请选择 PNG、JPEG、BMP 或 GIF 图片）。").arg(path));
        return;
    }
    setProfileField(kLogo, bytes);
    showLogo();
}

bool Txhdwform::save() {
    try {
        // Only posting writes the profile to the database; each setProfileField before it changes
        // only the current row.
        profile().post();
        return true;
    } catch (const data::DbError& e) {
        ui::dialogs().error(e.text());
        return false;
    }
}

void Txhdwform::reject() {
    // The close button, Esc and the window's X all come here: unsaved changes are asked about once.
    if (ui::settleBeforeClosing({&profile()})) QDialog::reject();
}

}  // namespace company
