#pragma once
#include <QDialog>
#include <QStringList>
#include <QVariant>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace data {
class DataHub;
class Dataset;
}  // namespace data
namespace ui {
class DataGrid;
}

namespace users {

// "增加用户、设置权限、密码": the rows of usertable on a dataset of its own, so that moving between
// users here leaves the current user (the row userqry stands on) where he is. Saving or deleting
// re-reads userqry in place, so a change to one's own row counts from the next rights check.
// A user is never stored without a name (he would log in from the list without a password); a new
// row nobody typed into is dropped. Every action settles the rows first; closing asks about
// unsaved work.
//
// Who may do what is asked at each use (users/UserAdmin.h): with 管理 every user, and the log of
// changes and refusals (loggrid) under the users; without it only one's own row, its password and job
// title. A typed password is stored hashed (users/Passwords.h), and a stored one is never shown.
class TepassForm : public QDialog {
    Q_OBJECT
  public:
    explicit TepassForm(data::DataHub& hub, QWidget* parent = nullptr);

    data::Dataset* users() const { return users_; }
    data::Dataset* userLog() const { return log_; }

    void addUser();     // "&A增加"
    void editUser();    // "&E修改"
    void saveUser();    // "&S保存"
    void deleteUser();  // "&D删除"

  public slots:
    void reject() override;  // "&X关闭", Esc and the window's X: asks about unsaved work

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void applyAccess();       // reads the rows the current user may see, fits the controls to it
    void checkPendingUser();  // throws a refusal for a pending row that may not be stored
    void refuse(const QString& refusal);
    QVariant ownKey() const;  // the key of the current user's row
    void showRow();
    void fieldEdited(const QString& field, const QString& text);
    void userPosted();
    void userRowsChanged();

    data::DataHub& hub_;
    data::Dataset* users_;  // usertable, positioned independently of userqry
    data::Dataset* log_;    // userlog, newest first
    QLineEdit* uedit_;      // 用户
    QLineEdit* pedit_;      // 密码: a new password, never the stored one
    QLineEdit* zwedit_;     // 职务
    QComboBox* qxedit_;     // 权限
    ui::DataGrid* ugrid_;   // 用户, 职务, 权限 of every user
    QLabel* logLabel_;
    ui::DataGrid* loggrid_;        // 时间, 用户, 内容 of the log, for 管理 only
    bool showing_ = false;         // filling the fields from the row, not the user typing
    bool administering_ = false;   // the rows were read for someone who may administer every user
    QVariant readFor_;             // the key of the user the rows were read for
    bool passwordTyped_ = false;   // the pending row holds a typed password, not hashed yet
    bool passwordHashed_ = false;  // the pending row's typed password was hashed for storing
    QStringList pendingLog_;       // what the pending row changes, logged once it is stored
};

}  // namespace users
